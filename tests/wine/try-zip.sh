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
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset WINEPATH
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
failures=0
xvfb_pid=

cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$root/scripts/mariadb-server" stop "$work/server" >/dev/null 2>&1 || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok:     $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq 1 $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

echo "== A throwaway server with the demo restaurant"
"$root/scripts/mariadb-server" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/server.env"
admin() {
    mariadb --no-defaults --protocol=tcp --batch --skip-column-names --host="$VORTAN_DB_HOST" \
        --port="$VORTAN_DB_PORT" --user="$VORTAN_DB_ADMIN_USER" --password="$VORTAN_DB_ADMIN_PASSWORD" \
        "$VORTAN_DB_NAME" "$@"
}
admin <"$root/scripts/demo-data/schema.sql"
admin <"$root/scripts/demo-data/seed.sql"
letters() { admin -e "SELECT GROUP_CONCAT(codigo, status ORDER BY codigo) FROM mesa WHERE codigo IN (2, 3, 4, 6, 9, 13, 14)"; }
letters_are() { [[ $(letters) == "$1" ]]; }
check "the seeded letters are wrong for tables 2, 3, 4, 6, 9, 13 and 14" letters_are 2L,3L,4L,6C,9F,13P,14P

echo "== An X display"
if [[ -z ${DISPLAY:-} ]]; then
    for display in $(seq 90 120); do
        [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] || break
    done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
    export DISPLAY=:$display
    wait_for 10 test -S "/tmp/.X11-unix/X$display"
fi

echo "== A clean wine prefix, the zip unpacked into C:\\"
"$wine" wineboot --init >"$out/wineboot.log" 2>&1
drive_c=$WINEPREFIX/drive_c
(cd "$drive_c" && cmake -E tar xf "$zip")
folder_name=$(basename "$zip" .zip)
folder=$drive_c/$folder_name
check "the zip holds one folder, $folder_name, with vortan.exe" test -f "$folder/vortan.exe"

# As the ERP's tools write it: Windows-1252, CRLF, the ERP's section before Vortan's, comments kept.
printf '%s\r\n' \
    '[EMPRESA]' 'NOME=Restaurante São João' 'CIDADE=Florianópolis' '' \
    '; Vortan' '[VORTAN]' "DATABASE=$VORTAN_DB_NAME" "HOST=$VORTAN_DB_HOST" "LOGIN=$VORTAN_DB_USER" \
    "PASSWORD=$VORTAN_DB_PASSWORD" "PORT=$VORTAN_DB_PORT" 'TIMER=2000' 'SSLMODE=PREFERRED' |
    iconv -f UTF-8 -t WINDOWS-1252 >"$folder/ERP.INI"
cp "$folder/ERP.INI" "$work/ERP.INI.before"

echo "== vortan.exe started from another folder, as a shortcut does"
title=': : Vortan : :  --> SISTEMA ATIVO'
(cd "$drive_c" && WINEDEBUG=+loaddll exec "$wine" "C:\\$folder_name\\vortan.exe" >"$out/vortan.log" 2>&1) &
vortan=$!
main_window() { xdotool search --onlyvisible --name "$title\$" 2>/dev/null | head -n 1 || true; }
window_open() { [[ -n $(main_window) ]]; }
no_message_box() { [[ -z $(xdotool search --onlyvisible --name "^Vortan\$" 2>/dev/null || true) ]]; }
check "its window opens, titled \"$title\"" wait_for 60 window_open
check "it corrects the letters: 2 C, 3 F, 4 P, 6 L, 9 L, 13 C, 14 L" wait_for 30 letters_are 2C,3F,4P,6L,9L,13C,14L
check "no message box" no_message_box
import -window root "$out/vortan-under-wine.png" 2>/dev/null || true

# The DLLs it loaded that are not wine's own: each from the zip's folder (Windows' own DLLs are wine's builtin ones).
sed -n 's/.*Loaded L"\([^"]*\)" at [0-9a-fA-F]*: native$/\1/p' "$out/vortan.log" | sed 's/\\\\/\\/g' | sort -u \
    >"$out/loaded-native.txt"
all_from_folder() { [[ -s $out/loaded-native.txt ]] && ! grep -v -i -F "C:\\$folder_name\\" "$out/loaded-native.txt"; }
check "every DLL it loaded that Windows lacks came from its folder ($(wc -l <"$out/loaded-native.txt") of them)" \
    all_from_folder
# The zip's list, proven: it holds what was loaded and nothing more, Windows' own look and platform plugin among it.
(cd "$folder" && find . -type f \( -name '*.dll' -o -name '*.exe' \)) | while read -r file; do
    file=${file#./}
    printf '%s\n' "C:\\$folder_name\\${file//\//\\}"
done | sort -u >"$out/shipped.txt"
check "it loaded every DLL the zip holds, and no other" diff -i "$out/shipped.txt" "$out/loaded-native.txt"
for plugin in 'vortan-plugins\platforms\qwindowsVortan.dll' 'vortan-plugins\styles\qwindowsvistastyleVortan.dll'; do
    check "it loaded $plugin from its folder" grep -q -i -F "C:\\$folder_name\\$plugin" "$out/loaded-native.txt"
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

echo "Screenshot and logs: $out"
if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "All checks passed"
