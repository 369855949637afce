# Shared by the scripts: the Debian packages the project needs, and the build.
# shellcheck shell=bash

VORTAN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What building and testing need on Debian 12 (ip, of iproute2, brings up the loopback of the tests' own network;
# Qt's translations, which the window loads, and locales, whose pt_BR a test compiles for a Brazilian system).
# What building the Debian packages needs (cpack runs file and dpkg-shlibdeps), and what their test adds: lintian,
# systemd-analyze to verify the service's unit, desktop-file-validate and appstreamcli for the window's menu entry
# and metainfo.
VORTAN_DEB_PACKAGES=(dpkg-dev file lintian systemd desktop-file-utils appstream)
VORTAN_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libmariadb-dev libsystemd-dev mariadb-server mariadb-client
    clang-format e2fsprogs fonts-liberation2 openssl iproute2 qt6-translations-l10n locales "${VORTAN_DEB_PACKAGES[@]}")
# What the fuzzers add: libFuzzer comes with clang's runtime.
VORTAN_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# What the Windows build adds: the mingw-w64 cross compilers (posix threads), Debian's Qt tools (moc, uic, rcc),
# which generate the code of Qt for Windows too, dpkg-dev for apt-get source, gendef (mingw-w64-tools) to give
# Connector/C's DLL a name of Vortan's own, Qt's translations to build into vortan.exe, msitools (wixl) to make the
# MSI, and wine64 with Xvfb to run the Windows programs here.
VORTAN_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n msitools dpkg-dev perl wine64 xvfb xauth)
# What testing the Windows build adds (scripts/test-windows): the throwaway server its tests and the zip's try-out
# talk to, ip (iproute2) for the tests' own network, locales for a Brazilian Windows under wine, for the try-out
# clicks and keys (xdotool) and a screenshot (ImageMagick's import), and osslsigncode and msitools (msiextract) to
# sign the packages and check their signatures.
VORTAN_WINDOWS_TEST_PACKAGES=(mariadb-server mariadb-client openssl iproute2 locales xdotool imagemagick osslsigncode
    msitools)

# Installs the missing packages when run as root; otherwise prints the one command needed and fails.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds into DIR: build_vortan DIR TYPE [CMAKE_ARGUMENT...] [-- TARGET...]
# Without targets everything is built, the tests included.
build_vortan() {
    local dir=$1 type=$2
    shift 2
    local configure=() targets=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        configure+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift
    targets=("$@")
    cmake -S "$VORTAN_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DVORTAN_WERROR=ON "${configure[@]}" >/dev/null
    if [[ ${#targets[@]} -gt 0 ]]; then
        cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
    else
        cmake --build "$dir" -j"$(nproc)"
    fi
}

# Runs a command in a network namespace of its own whose only interface is its loopback: in_test_network CMD...
# Every port the tests take there is theirs, 3306 included, where the program's built-in connection (an empty HOST)
# goes and the tests put an impostor: a MySQL or MariaDB of this machine's own, listening outside, neither stands
# in their way nor gets anything from them. Their throwaway server, Xvfb and wine all run inside with them. Root
# needs nothing more; any other user gets a user namespace too, in which they keep their own user ID, and the
# capabilities that bring the loopback up are dropped before the command runs.
in_test_network() {
    local enter=(unshare --net)
    [[ $(id -u) -ne 0 ]] && enter=(unshare --user --map-current-user --net --keep-caps)
    local why
    if ! why=$("${enter[@]}" true 2>&1); then
        echo "The tests run in a network namespace of their own, which this system refuses: ${enter[*]}: $why" >&2
        echo "Run them as root, or allow unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1;" >&2
        echo "in a container, a seccomp profile that allows unshare)." >&2
        return 1
    fi
    "${enter[@]}" -- bash -c 'ip link set lo up && exec setpriv --inh-caps=-all --ambient-caps=-all -- "$@"' \
        in_test_network "$@"
}
