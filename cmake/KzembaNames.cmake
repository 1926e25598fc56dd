# Names and folders of the installed library, decided in one place.
#
# The Qt major version the tree builds with. Everything that a Qt 5 and a Qt 6 install would
# both claim (library files, header folder, plug-in folder, CMake package, pkg-config module,
# Debian packages) carries KZEMBA_QT_TAG / KZEMBA_QT_PACKAGE_TAG, so that both can sit side by
# side as KF5 and KF6 do. Qt 5 keeps the plain names the suite already uses.
set(KZEMBA_QT_MAJOR 5 CACHE STRING "Qt major version to build with (5 or 6)")
set_property(CACHE KZEMBA_QT_MAJOR PROPERTY STRINGS 5 6)
if(KZEMBA_QT_MAJOR EQUAL 5)
    set(KZEMBA_QT_MIN_VERSION 5.15)
elseif(KZEMBA_QT_MAJOR EQUAL 6)
    # What Debian 12 ships.
    set(KZEMBA_QT_MIN_VERSION 6.4)
else()
    message(FATAL_ERROR "KZEMBA_QT_MAJOR is ${KZEMBA_QT_MAJOR}: the tree builds with Qt 5 or Qt 6")
endif()
if(KZEMBA_QT_MAJOR EQUAL 5)
    set(KZEMBA_QT_TAG "")
    set(KZEMBA_QT_PACKAGE_TAG "")
else()
    set(KZEMBA_QT_TAG "-qt${KZEMBA_QT_MAJOR}")
    set(KZEMBA_QT_PACKAGE_TAG "Qt${KZEMBA_QT_MAJOR}")
endif()

# The ABI line. Before 1.0 every minor release may break the ABI, so the line is
# "major.minor" (libkzembajsapilite.so.0.1); from 1.0 on it is the major version. The
# CMake package's version rule and the runtime Debian package's name follow the same line.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(KZEMBA_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    set(KZEMBA_VERSION_COMPATIBILITY SameMinorVersion)
else()
    set(KZEMBA_SOVERSION "${PROJECT_VERSION_MAJOR}")
    set(KZEMBA_VERSION_COMPATIBILITY SameMajorVersion)
endif()

set(KZEMBA_LIBRARY_NAME kzembajsapilite${KZEMBA_QT_TAG})
set(KZEMBA_PLATFORM_NAME kzembaplatform${KZEMBA_QT_TAG})
set(KZEMBA_BROWSER_NAME kzembaplatformbrowser${KZEMBA_QT_TAG})
set(KZEMBA_PACKAGE_NAME KZembaJsApiLite${KZEMBA_QT_PACKAGE_TAG})
set(KZEMBA_PKGCONFIG_NAME kzembajsapilite${KZEMBA_QT_TAG})
# Installed programs carry the tag too, so that both tools packages install side by side.
set(KZEMBA_JSCALL_NAME zemba-jscall${KZEMBA_QT_TAG})
set(KZEMBA_STOREHOST_NAME zemba-storehost${KZEMBA_QT_TAG})

# Install folders, relative to the prefix. The reference plug-ins and the resources shipped
# with them live in one folder beside the platform library, which finds it from its own
# location (see platform/krt/kpluginconfig.cpp): a tree installed anywhere works as it is.
set(KZEMBA_PLUGIN_FOLDER kzemba-plugins${KZEMBA_QT_TAG})
set(KZEMBA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kzembajsapilite${KZEMBA_QT_TAG})
set(KZEMBA_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/${KZEMBA_PLUGIN_FOLDER})
set(KZEMBA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${KZEMBA_PACKAGE_NAME})
set(KZEMBA_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KZEMBA_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR}${KZEMBA_QT_TAG})
set(KZEMBA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kzembajsapilite${KZEMBA_QT_TAG})

# Installed programs and libraries find their libraries relative to themselves, never
# through the build tree.
file(RELATIVE_PATH _kzemba_bin_to_lib
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(KZEMBA_PROGRAM_RPATH "$ORIGIN/${_kzemba_bin_to_lib}")
set(KZEMBA_LIBRARY_RPATH "$ORIGIN")
