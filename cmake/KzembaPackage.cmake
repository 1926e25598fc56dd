# The installed package around the targets: CMake package, pkg-config module, docs and the
# embedding example, and the Debian packages CPack makes of the same install rules.
include(CMakePackageConfigHelpers)

install(EXPORT KZembaJsApiLiteTargets
    NAMESPACE KZemba::
    FILE ${KZEMBA_PACKAGE_NAME}Targets.cmake
    DESTINATION ${KZEMBA_INSTALL_CMAKEDIR}
    COMPONENT Development)
if(TARGET kzembaplatformbrowser)
    install(EXPORT KZembaJsApiLiteBrowserTargets
        NAMESPACE KZemba::
        FILE ${KZEMBA_PACKAGE_NAME}BrowserTargets.cmake
        DESTINATION ${KZEMBA_INSTALL_CMAKEDIR}
        COMPONENT Development)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/KZembaJsApiLiteConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/${KZEMBA_PACKAGE_NAME}Config.cmake
    INSTALL_DESTINATION ${KZEMBA_INSTALL_CMAKEDIR})
# One ABI line per version rule: see KZEMBA_SOVERSION.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/${KZEMBA_PACKAGE_NAME}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY ${KZEMBA_VERSION_COMPATIBILITY})
install(FILES
    ${PROJECT_BINARY_DIR}/package/${KZEMBA_PACKAGE_NAME}Config.cmake
    ${PROJECT_BINARY_DIR}/package/${KZEMBA_PACKAGE_NAME}ConfigVersion.cmake
    DESTINATION ${KZEMBA_INSTALL_CMAKEDIR}
    COMPONENT Development)

# The module names its prefix relative to its own folder, so a tree installed with
# `cmake --install --prefix` anywhere is described rightly.
file(RELATIVE_PATH KZEMBA_PC_TO_PREFIX
    ${CMAKE_INSTALL_PREFIX}/${KZEMBA_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KZEMBA_PC_TO_PREFIX "${KZEMBA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/kzembajsapilite.pc.in
    ${PROJECT_BINARY_DIR}/package/${KZEMBA_PKGCONFIG_NAME}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/${KZEMBA_PKGCONFIG_NAME}.pc
    DESTINATION ${KZEMBA_INSTALL_PKGCONFIGDIR}
    COMPONENT Development)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${KZEMBA_INSTALL_DOCDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/embed-store-page
    DESTINATION ${KZEMBA_INSTALL_DOCDIR}/examples COMPONENT Development)

# Debian packages, made with CPack from the install rules above (`cpack -G DEB` in a build
# configured with CMAKE_INSTALL_PREFIX=/usr; scripts/package.sh does it):
#   lib<name><ABI line>  the libraries, reference plug-ins and their resources;
#   lib<name>-dev        headers, CMake package, pkg-config module, docs, example;
#   <name>-tools         zemba-jscall and zemba-storehost.
# dpkg-shlibdeps works out the binary dependencies; the libraries of this project that a
# package needs from another of its packages are named through the component dependencies.
set(KZEMBA_DEB_BASE kzembajsapilite${KZEMBA_QT_TAG})
if(KZEMBA_SOVERSION MATCHES "[0-9]$" AND KZEMBA_DEB_BASE MATCHES "[0-9]$")
    set(KZEMBA_DEB_RUNTIME lib${KZEMBA_DEB_BASE}-${KZEMBA_SOVERSION})
else()
    set(KZEMBA_DEB_RUNTIME lib${KZEMBA_DEB_BASE}${KZEMBA_SOVERSION})
endif()

# Debian's names of the Qt packages the libraries need beyond what dpkg-shlibdeps finds.
if(KZEMBA_QT_MAJOR EQUAL 5)
    set(KZEMBA_DEB_QT_SQLITE libqt5sql5-sqlite)
    set(KZEMBA_DEB_QT_DEV "qtbase5-dev (>= 5.15)")
    set(KZEMBA_DEB_QT_BROWSER_DEV "qtwebengine5-dev, libqt5webchannel5-dev")
else()
    set(KZEMBA_DEB_QT_SQLITE libqt6sql6-sqlite)
    set(KZEMBA_DEB_QT_DEV "qt6-base-dev (>= ${KZEMBA_QT_MIN_VERSION})")
    set(KZEMBA_DEB_QT_BROWSER_DEV "qt6-webengine-dev, qt6-webchannel-dev")
endif()

set(CPACK_PACKAGE_NAME ${KZEMBA_DEB_BASE})
set(CPACK_PACKAGE_VENDOR "Zemba store")
set(CPACK_PACKAGE_CONTACT "Zemba store developers <store-dev@kzemba.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the staging folders, not through installed packages' shlibs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/${KZEMBA_PLUGIN_FOLDER})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KZEMBA_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
# Qt loads its SQLite driver (page local storage) as a plug-in, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${KZEMBA_DEB_QT_SQLITE}")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Zemba store library for Qt ${KZEMBA_QT_MAJOR}
The JS API objects and web widgets that host store pages, the platform layer they run on, the browser page and the reference store plug-ins with their resources.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME lib${KZEMBA_DEB_BASE}-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
# What the CMake package and the public headers need to build against: Qt, jsoncpp, Thrift
# (whose headers need Boost's) and pkg-config. The browser page's Qt modules are only
# needed by components that use it.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${KZEMBA_DEB_QT_DEV}, libjsoncpp-dev, libthrift-dev, libboost-dev, pkg-config")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_RECOMMENDS "${KZEMBA_DEB_QT_BROWSER_DEV}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Zemba store library for Qt ${KZEMBA_QT_MAJOR}: development files
Headers, the CMake package ${KZEMBA_PACKAGE_NAME}, the pkg-config module ${KZEMBA_PKGCONFIG_NAME}, the reference docs and the embedding example.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${KZEMBA_DEB_BASE}-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Zemba store library for Qt ${KZEMBA_QT_MAJOR}: tools
zemba-jscall plays a store page script against a JS API object; zemba-storehost shows a store page (or its own sample store) in a window.")

include(CPack)
