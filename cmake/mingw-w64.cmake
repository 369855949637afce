# Cross-building for Windows x64 on Debian 12 with its mingw-w64 toolchain:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Qt for Windows and MariaDB Connector/C for Windows come from the cache that scripts/windows-deps fills
# (VORTAN_WINDOWS_CACHE, default /var/cache/vortan-windows). Qt's moc, uic and rcc must run here, so they are
# Debian's own Qt 6.4.2 tools (qt6-base-dev-tools), the same version as the Qt built for Windows.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour: std::thread, std::mutex and Qt's threads need winpthreads, which the win32 flavour of
# Debian's GCC 12 lacks.
set(VORTAN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORTAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORTAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORTAN_MINGW_TRIPLET}-windres)

# A cache variable so that try_compile projects, which read this file again, see the same folder.
if(NOT DEFINED VORTAN_WINDOWS_CACHE)
    if(DEFINED ENV{VORTAN_WINDOWS_CACHE} AND NOT "$ENV{VORTAN_WINDOWS_CACHE}" STREQUAL "")
        set(VORTAN_WINDOWS_CACHE "$ENV{VORTAN_WINDOWS_CACHE}")
    else()
        set(VORTAN_WINDOWS_CACHE /var/cache/vortan-windows)
    endif()
endif()
set(VORTAN_WINDOWS_CACHE "${VORTAN_WINDOWS_CACHE}" CACHE PATH "Where scripts/windows-deps installed Qt and Connector/C")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORTAN_WINDOWS_CACHE)

# Libraries, headers and CMake packages are searched for only among Windows files, so that nothing built for
# Linux slips into the link; programs are searched for on the host, where they run.
set(CMAKE_FIND_ROOT_PATH "${VORTAN_WINDOWS_CACHE}/qt" "${VORTAN_WINDOWS_CACHE}/mariadb" /usr/${VORTAN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where Qt for Windows finds the Linux tools it generates code with: Debian installs their CMake packages
# (Qt6CoreTools, Qt6WidgetsTools, ...) under the multiarch folder, not under QT_HOST_PATH/lib/cmake.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config reads Connector/C's libmariadb.pc from the cache, never the Linux one.
set(ENV{PKG_CONFIG_LIBDIR} "${VORTAN_WINDOWS_CACHE}/mariadb/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
