#!/usr/bin/env bash
# The Windows zip as a restaurant meets it: a clean wine prefix stands for a fresh Windows PC, the zip is unpacked
# into C:\ and an ERP.INI is put beside vortan.exe as the ERP's Windows tools write it (CRLF line ends,
# Windows-1252, an accented value in the ERP's own section). vortan.exe starts on an X display against a throwaway
# MariaDB server holding the demo restaurant: it must load what it needs from its folder and Windows alone,
# correct the tables' letters, and, once the interval is changed and "Fechar" clicked, leave ERP.INI with that one
# value changed and every other byte as it was.
#
#   tests/wine/try-zip.sh ZIP [OUTPUT_DIR]    OUTPUT_DIR gets the screenshot and the logs (default: a temporary one)
#
# A try-out of the finished zip, not a test of the build: ctest does not run it, scripts/test-windows does, after
# the tests under wine. Needs wine64, Xvfb, xdotool, ImageMagick's import, the mariadb client and server. Exits 1
# when a check fails.
set -euo pipefail

zip=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${2:-$(mktemp -d)}
mkdir -p "$out"
out=$(realpath "$out")
source "$root/tests/wine/try-lib.sh"

echo "== A throwaway server with the demo restaurant"
start_demo_server
check "the seeded letters are wrong for tables 2, 3, 4, 6, 9, 13 and 14" letters_are "$seeded_letters"

echo "== An X display"
start_display

echo "== A clean wine prefix, the zip unpacked into C:\\"
new_prefix zip
drive_c=$WINEPREFIX/drive_c
(cd "$drive_c" && cmake -E tar xf "$zip")
folder_name=$(basename "$zip" .zip)
folder=$drive_c/$folder_name
check "the zip holds one folder, $folder_name, with vortan.exe" test -f "$folder/vortan.exe"
zip_files "$folder"

# What the zip ships of others' it ships with their licences, and says which version of which Debian source.
licences=$folder/vortan-licences
licence_is() { grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$1" && grep -q "Version $2" "$1"; }
qt_licences() {
    licence_is "$licences/LGPL-3.txt" 3 && grep -q "Version 3, 29 June 2007" "$licences/GPL-3.txt" &&
        grep -qi "qt" "$licences/Qt-copyright.txt"
}
connector_licences() { licence_is "$licences/LGPL-2.1.txt" 2.1 && grep -qi "mariadb" "$licences/MariaDB-Connector-C-copyright.txt"; }
runtime_licences() {
    grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$licences/GCC-runtime-copyright.txt" &&
        grep -q "winpthreads" "$licences/MinGW-w64-runtime-copyright.txt"
}
check "it carries Qt's licence, the LGPL 3 and the GPL 3 it adds to" qt_licences
check "it carries Connector/C's licence, the LGPL 2.1" connector_licences
check "it carries the licences of the compiler's runtime linked in, GCC's runtime exception among them" runtime_licences
notice_names() { tr -d '\r' <"$licences/NOTICE.txt" | grep -q -F "$1"; }
qt_debian=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
for named in "Debian source package: qt6-base $qt_debian" "Debian source package: mariadb " \
    "gcc-mingw-w64 $(dpkg-query -W -f='${source:Version}' gcc-mingw-w64-x86-64-posix)" \
    "https://snapshot.debian.org/package/qt6-base/" "https://snapshot.debian.org/package/mariadb/"; do
    check "its notice names \"$named\"" notice_names "$named"
done

write_erp_ini "$folder/ERP.INI"
cp "$folder/ERP.INI" "$work/ERP.INI.before"

echo "== vortan.exe started from another folder, as a shortcut does"
watch_vortan vortan "$folder" env -C "$drive_c" "$wine" "C:\\$folder_name\\vortan.exe"
for plugin in 'vortan-plugins\platforms\qwindowsVortan.dll' 'vortan-plugins\styles\qwindowsvistastyleVortan.dll'; do
    check "it loaded $plugin from its folder" grep -q -i -F "C:\\$folder_name\\$plugin" "$out/vortan-loaded-native.txt"
done

echo "== The interval changed to 2500, then \"Fechar\""
window=$(main_window)
if [[ -n $window ]]; then
    # The interval field and "Fechar" where the window's fixed layout has them.
    xdotool mousemove --window "$window" 324 64 click 1
    xdotool key ctrl+a
    xdotool type --delay 50 2500
    xdotool mousemove --window "$window" 558 501 click 1
fi
ended() { ! kill -0 "$1" 2>/dev/null; }
check "the window closes" wait_for 20 ended "$vortan"
bytes_are() { [[ $(od -c "$1") == "$2" ]]; }
check "ERP.INI has TIMER=2500, every other byte as it was (CRLF, Windows-1252, the other section)" \
    bytes_are "$folder/ERP.INI" "$(sed 's/^TIMER=2000\r$/TIMER=2500\r/' "$work/ERP.INI.before" | od -c)"

check "nothing new in the user's home: no menu entry, no link" home_unchanged
try_summary
