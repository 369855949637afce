# The tests of the Windows build run here under wine64, on the display of the run (scripts/test starts Xvfb):
# ctest starts each test program through wine-run, which gives it a wine prefix of the build's own and finds it
# the DLLs it loads where they were built. The server and its scripts stay Linux's.
find_program(VORTAN_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(VORTAN_WINESERVER wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VORTAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# Qt's DLLs (its plugins it finds from there), Connector/C's and the MinGW runtime's, as wine names their folders.
set(dirs ${VORTAN_WINDOWS_CACHE}/qt/bin)
foreach(dll ${VORTAN_RUNTIME_DLLS})
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES dirs)
list(TRANSFORM dirs PREPEND "Z:")
list(JOIN dirs ";" VORTAN_WINEPATH)
string(REPLACE "/" "\\" VORTAN_WINEPATH "${VORTAN_WINEPATH}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/wine/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run --qtest)

# The prefix is made once, before any test, so that no two tests make it at once.
add_test(NAME wine_prefix COMMAND ${CMAKE_BINARY_DIR}/wine-run wineboot --init)
add_test(NAME wine_stop COMMAND ${CMAKE_BINARY_DIR}/wine-run --stop)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
set(VORTAN_TEST_FIXTURES wine)
# Qt for Windows has no offscreen plugin: the windows go on the run's X display. Wine hands no QT_ variable of
# Linux's on to a Windows program anyway.
set(VORTAN_TEST_ENVIRONMENT "")

# A test under wine cannot start scripts/mariadb-server: scripts/mariadb-relay runs it for them, beside the server.
add_test(NAME mariadb_relay_start COMMAND ${VORTAN_RELAY_SCRIPT} start ${VORTAN_TEST_SERVER_DIR})
add_test(NAME mariadb_relay_stop COMMAND ${VORTAN_RELAY_SCRIPT} stop ${VORTAN_TEST_SERVER_DIR})
set_tests_properties(mariadb_relay_start PROPERTIES FIXTURES_SETUP mariadb DEPENDS mariadb_start LABELS db)
set_tests_properties(mariadb_relay_stop PROPERTIES FIXTURES_CLEANUP mariadb LABELS db)
