# Install helpers shared by the library folders.

# A shared library of the installed set: versioned after the project, named for the Qt major
# it is built with, finding its sibling libraries beside itself.
function(kzemba_versioned_library target output_name)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${output_name}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${KZEMBA_SOVERSION}
        INSTALL_RPATH "${KZEMBA_LIBRARY_RPATH}")
endfunction()

# Installs the public headers under BASE: every header that declares a name exported with
# MACRO (a regular expression), which is the library's ABI, and the EXTRA headers (relative to
# BASE) that those include without exporting anything themselves. Folders are kept, so the
# installed tree is included the same way as the source tree ("jsapi/…", <vdllite/…>). Only
# the folders listed in FOLDERS are looked at.
function(kzemba_install_headers)
    cmake_parse_arguments(ARG "" "BASE;MACRO" "FOLDERS;EXTRA" ${ARGN})
    set(headers)
    foreach(folder ${ARG_FOLDERS})
        file(GLOB candidates CONFIGURE_DEPENDS RELATIVE ${ARG_BASE} ${ARG_BASE}/${folder}/*.h)
        foreach(header ${candidates})
            file(STRINGS ${ARG_BASE}/${header} exported REGEX "${ARG_MACRO}" LIMIT_COUNT 1)
            if(exported)
                list(APPEND headers ${header})
            endif()
        endforeach()
    endforeach()
    list(APPEND headers ${ARG_EXTRA})
    foreach(header ${headers})
        get_filename_component(folder ${header} DIRECTORY)
        install(FILES ${ARG_BASE}/${header}
            DESTINATION ${KZEMBA_INSTALL_INCLUDEDIR}/${folder}
            COMPONENT Development)
    endforeach()
endfunction()
