# The window for Windows as a zip (scripts/windows): one folder that runs alone once unzipped into the ERP's own
# folder, beside its ERP.INI. Every name in it is Vortan's own, so that nothing of it replaces a file of the ERP or
# of another program there (many ship libmariadb.dll, Qt6Core.dll, the MinGW runtime or a qt.conf), and nothing of
# theirs is loaded in place of Vortan's:
#   vortan.exe                                   the window, the compiler's runtime linked in
#   Qt6CoreVortan.dll, Qt6GuiVortan.dll,         Qt, built with the library infix "Vortan" and the compiler's
#   Qt6WidgetsVortan.dll                         runtime linked into each DLL
#   vortan-plugins/platforms/qwindowsVortan.dll  Qt's link to Windows' windows, without which Qt refuses to start
#   vortan-plugins/styles/...                    the look of Windows' own programs
#   vortan-plugins/imageformats/qjpegVortan.dll  the banner, a JPEG
#   VortanMariaDB.dll                            MariaDB Connector/C, TLS through Windows' Schannel
#   vortan-licences/                             the licences of what it ships, and where their source is
#   vortan-readme.md                             the README
# Qt finds its plugins through the qt.conf built into vortan.exe (src/CMakeLists.txt); Windows loads the DLLs
# beside the executable before any other of the same name. Qt and Connector/C stay DLLs, which their licences
# (LGPL) let a user replace.

install(TARGETS vortan vortand RUNTIME DESTINATION .)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
set(VORTAN_PLUGINS_DIR vortan-plugins)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION ${VORTAN_PLUGINS_DIR}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION ${VORTAN_PLUGINS_DIR}/styles)
install(FILES $<TARGET_FILE:Qt6::QJpegPlugin> DESTINATION ${VORTAN_PLUGINS_DIR}/imageformats)

# scripts/windows-deps names Connector/C's DLL for Vortan and gives it an import library of that name.
find_file(VORTAN_MARIADB_DLL VortanMariaDB.dll PATHS ${MariaDB_LIBRARY_DIRS} NO_DEFAULT_PATH REQUIRED)
set(VORTAN_RUNTIME_DLLS ${VORTAN_MARIADB_DLL})
install(FILES ${VORTAN_RUNTIME_DLLS} DESTINATION .)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME vortan-readme.md)

# The licences: each library's as Debian records it for the source package it was built from, the licence texts
# those name, and a notice of versions, sources and build options. The versions are those of the build.
function(vortan_debian_version package variable)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" ${package} OUTPUT_VARIABLE version
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "+" "%2B" url "${version}")
    string(REPLACE ":" "%3A" url "${url}")
    set(${variable} ${version} PARENT_SCOPE)
    set(${variable}_URL ${url} PARENT_SCOPE)
endfunction()
vortan_debian_version(qt6-base-dev-tools VORTAN_QT_DEBIAN_VERSION)
vortan_debian_version(gcc-mingw-w64-x86-64-posix VORTAN_GCC_DEBIAN_VERSION)
vortan_debian_version(mingw-w64-x86-64-dev VORTAN_MINGW_DEBIAN_VERSION)
set(VORTAN_QT_VERSION ${Qt6_VERSION})
set(VORTAN_MARIADB_VERSION ${MariaDB_VERSION})
# The mariadb source a build used can be older than Debian's client here (a mirror may lack the newest): its
# pkg-config file names it.
file(STRINGS ${VORTAN_WINDOWS_CACHE}/mariadb/lib/pkgconfig/libmariadb.pc description REGEX "^Description:")
if(NOT description MATCHES "Debian's mariadb ([^ ,)]+)")
    message(FATAL_ERROR "No Debian version of mariadb in ${description}")
endif()
set(VORTAN_MARIADB_DEBIAN_VERSION ${CMAKE_MATCH_1})
string(REPLACE "+" "%2B" VORTAN_MARIADB_DEBIAN_VERSION_URL "${VORTAN_MARIADB_DEBIAN_VERSION}")
string(REPLACE ":" "%3A" VORTAN_MARIADB_DEBIAN_VERSION_URL "${VORTAN_MARIADB_DEBIAN_VERSION_URL}")
# The options as scripts/windows-deps gave them to Qt's configure: its stamp, less the line naming the source.
file(STRINGS ${VORTAN_WINDOWS_CACHE}/qt.stamp options)
list(POP_FRONT options)
list(JOIN options " " VORTAN_QT_OPTIONS)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/NOTICE.txt.in ${CMAKE_BINARY_DIR}/NOTICE.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/NOTICE.txt DESTINATION vortan-licences)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION vortan-licences RENAME LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION vortan-licences RENAME GPL-3.txt)
install(FILES /usr/share/common-licenses/LGPL-2.1 DESTINATION vortan-licences RENAME LGPL-2.1.txt)
install(FILES /usr/share/doc/qt6-base-dev/copyright DESTINATION vortan-licences RENAME Qt-copyright.txt)
install(FILES /usr/share/doc/libmariadb-dev/copyright DESTINATION vortan-licences
    RENAME MariaDB-Connector-C-copyright.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION vortan-licences
    RENAME GCC-runtime-copyright.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION vortan-licences
    RENAME MinGW-w64-runtime-copyright.txt)

# Every .exe and .dll signed once installed, when the administrator gives a certificate.
include(${PROJECT_SOURCE_DIR}/cmake/WindowsSigning.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vortan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vortan-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
