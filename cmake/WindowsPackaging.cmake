# The window for Windows as a zip (scripts/windows): one folder that runs alone once unzipped, with vortan.exe and
# every library it loads that Windows itself does not carry:
#   Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll      the window
#   platforms/qwindows.dll                       Qt's link to Windows' windows, without which Qt refuses to start
#   styles/qwindowsvistastyle.dll                the look of Windows' own programs
#   imageformats/qjpeg.dll                       the banner, a JPEG
#   libmariadb.dll                               MariaDB Connector/C, TLS through Windows' Schannel
#   libstdc++-6.dll, libgcc_s_seh-1.dll,         the runtime of mingw-w64's GCC (posix threads), which Qt and
#   libwinpthread-1.dll                          the program are built with
# Qt looks for its plugins in the folders above beside the executable; the DLLs beside it are found first.

install(TARGETS vortan RUNTIME DESTINATION .)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QJpegPlugin> DESTINATION imageformats)

# The import library pkg-config names is liblibmariadb.dll.a; the DLL lies beside it.
find_file(VORTAN_MARIADB_DLL libmariadb.dll PATHS ${MariaDB_LIBRARY_DIRS} NO_DEFAULT_PATH REQUIRED)
set(VORTAN_RUNTIME_DLLS ${VORTAN_MARIADB_DLL})

# The compiler knows where its own runtime lies; winpthreads comes with mingw-w64's headers and libraries.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        find_file(path_${dll} ${dll} PATHS /usr/${VORTAN_MINGW_TRIPLET}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
        set(path ${path_${dll}})
    endif()
    list(APPEND VORTAN_RUNTIME_DLLS ${path})
endforeach()
install(FILES ${VORTAN_RUNTIME_DLLS} DESTINATION .)
# Debian's MinGW runtime comes with its symbols (libstdc++-6.dll is 23 MB with them, 2 MB without), which
# CPACK_STRIP_FILES leaves alone in files that are not targets.
foreach(dll ${VORTAN_RUNTIME_DLLS})
    get_filename_component(name ${dll} NAME)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\" COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vortan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vortan-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
