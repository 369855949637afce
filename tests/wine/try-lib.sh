# Shared by the try-outs of the Windows zip and MSI (tests/wine/try-zip.sh, try-msi.sh): their checks, a throwaway
# MariaDB server with the demo restaurant, an X display, clean wine prefixes that write nothing outside themselves,
# and vortan.exe started and watched as a user would see it.
#
# Source it after setting root (the clone) and out (the folder for logs and screenshots); it makes work, a
# temporary folder, and sets a trap that ends what it started and removes work.
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets is for its callers, what it reads theirs

work=$(mktemp -d)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# No mono or gecko installer, and no menu builder: wine's would turn every shortcut a program makes into a
# .desktop file in the user's own menu, outside the prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset WINEPATH WINEPREFIX
failures=0
xvfb_pid=
prefixes=()

try_cleanup() {
    local prefix
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    done
    "$root/scripts/mariadb-server" stop "$work/server" >/dev/null 2>&1 || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap try_cleanup EXIT

# shellcheck source=tests/wine/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# The exit status: 1 when a check failed.
try_summary() {
    echo "Screenshots and logs: $out"
    if [[ $failures -gt 0 ]]; then
        echo "$failures check(s) failed"
        return 1
    fi
    echo "All checks passed"
}

# The demo restaurant on a throwaway server; demo_restaurant loads it again, its letters wrong as seeded.
start_demo_server() {
    "$root/scripts/mariadb-server" start "$work/server" >/dev/null
    # shellcheck disable=SC1091
    source "$work/server/server.env"
    demo_restaurant
}
admin() {
    mariadb --no-defaults --protocol=tcp --batch --skip-column-names --host="$VORTAN_DB_HOST" \
        --port="$VORTAN_DB_PORT" --user="$VORTAN_DB_ADMIN_USER" --password="$VORTAN_DB_ADMIN_PASSWORD" \
        "$VORTAN_DB_NAME" "$@"
}
demo_restaurant() {
    admin -e 'DROP TABLE IF EXISTS items_atendimento, mesa, parametros'
    admin <"$root/scripts/demo-data/schema.sql"
    admin <"$root/scripts/demo-data/seed.sql"
}
letters() {
    admin -e "SELECT GROUP_CONCAT(codigo, status ORDER BY codigo) FROM mesa WHERE codigo IN (2, 3, 4, 6, 9, 13, 14)"
}
letters_are() { [[ $(letters) == "$1" ]]; }
seeded_letters=2L,3L,4L,6C,9F,13P,14P
corrected_letters=2C,3F,4P,6L,9L,13C,14L

# An ERP.INI as the ERP's tools write it: Windows-1252, CRLF, the ERP's section before Vortan's, comments kept.
write_erp_ini() {
    printf '%s\r\n' \
        '[EMPRESA]' 'NOME=Restaurante São João' 'CIDADE=Florianópolis' '' \
        '; Vortan' '[VORTAN]' "DATABASE=$VORTAN_DB_NAME" "HOST=$VORTAN_DB_HOST" "LOGIN=$VORTAN_DB_USER" \
        "PASSWORD=$VORTAN_DB_PASSWORD" "PORT=$VORTAN_DB_PORT" 'TIMER=2000' 'SSLMODE=PREFERRED' |
        iconv -f UTF-8 -t WINDOWS-1252 >"$1"
}

start_display() {
    [[ -n ${DISPLAY:-} ]] && return 0
    local display
    for display in $(seq 90 120); do
        [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] || break
    done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
    export DISPLAY=:$display
    wait_for 10 test -S "/tmp/.X11-unix/X$display"
}

# What a wine prefix may leave outside itself, in the user's home: a menu entry or icon of Vortan's, which wine's
# menu builder makes for each shortcut, and a file in the home folder itself, to which a new prefix links Desktop,
# Documents and the like. Only Vortan's are looked for in the menus: another wine on the machine may add its own.
home_places() {
    local data=${XDG_DATA_HOME:-$HOME/.local/share} config=${XDG_CONFIG_HOME:-$HOME/.config}
    find "$HOME" -maxdepth 1 -not -name '.*'
    find "$data/applications" "$data/desktop-directories" "$data/icons" "$config/menus" "$HOME/Desktop" \
        -iname '*vortan*' 2>/dev/null || true
}
home_unchanged() { home_places | sort | diff "$work/home-before.txt" -; }

# A clean prefix, like a fresh Windows PC: new_prefix NAME makes it once, then gives each caller a copy of its
# own in $work/NAME and sets WINEPREFIX to it. Its user folders are made folders of its own, not links to the
# user's home folders.
new_prefix() {
    local pristine=$work/pristine-prefix
    if [[ ! -d $pristine ]]; then
        home_places | sort >"$work/home-before.txt"
        prefixes+=("$pristine")
        WINEPREFIX=$pristine "$wine" wineboot --init >"$out/wineboot.log" 2>&1
        WINEPREFIX=$pristine "$wineserver" -w
        local link
        for link in "$pristine/drive_c/users/$(id -un)"/*; do
            if [[ -L $link ]]; then
                rm "$link"
                mkdir "$link"
            fi
        done
    fi
    export WINEPREFIX=$work/$1
    cp -a "$pristine" "$WINEPREFIX"
    prefixes+=("$WINEPREFIX")
}
end_prefix() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}

# The files of the zip's top folder, as paths below it: zip_files ZIP_FOLDER, once, before watch_vortan.
zip_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/zip-files.txt"; }

# vortan.exe as the user sees it, started by a command (in the background: vortan holds its process): its window
# opens, it corrects the letters of the demo restaurant, shows no message box, and the DLLs it loaded that are not
# wine's own are exactly the zip's, from FOLDER, with vortan.exe. The log, the lists of what it loaded and of what it should have,
# and a screenshot go to $out/NAME*.
#   watch_vortan NAME FOLDER COMMAND...    FOLDER: where vortan.exe is, as a folder of this system
main_window_title=': : Vortan : :  --> SISTEMA ATIVO'
main_window() { xdotool search --onlyvisible --name "$main_window_title\$" 2>/dev/null | head -n 1 || true; }
window_open() { [[ -n $(main_window) ]]; }
no_message_box() { [[ -z $(xdotool search --onlyvisible --name "^Vortan\$" 2>/dev/null || true) ]]; }
# Some paths are listed in FILE, each in FOLDER: all_in FOLDER FILE
all_in() { [[ -s $2 ]] && ! grep -v -i -F "$1\\" "$2"; }
watch_vortan() {
    local name=$1 folder=$2
    shift 2
    WINEDEBUG=+loaddll "$@" >"$out/$name.log" 2>&1 &
    vortan=$!
    check "its window opens, titled \"$main_window_title\"" wait_for 60 window_open
    check "it corrects the letters: 2 C, 3 F, 4 P, 6 L, 9 L, 13 C, 14 L" \
        wait_for 30 letters_are "$corrected_letters"
    check "no message box" no_message_box
    import -window root "$out/$name.png" 2>/dev/null || true

    # Windows' own DLLs are wine's builtin ones; the native ones are those a program brings.
    sed -n 's/.*Loaded L"\([^"]*\)" at [0-9a-fA-F]*: native$/\1/p' "$out/$name.log" | sed 's/\\\\/\\/g' |
        LC_ALL=C sort -f -u >"$out/$name-loaded-native.txt"
    local windows_folder file
    windows_folder=$(windows_path "$folder")
    check "every DLL it loaded that Windows lacks came from its folder ($(wc -l <"$out/$name-loaded-native.txt"))" \
        all_in "$windows_folder" "$out/$name-loaded-native.txt"
    # The zip's other programs (vortand.exe) are no part of the window.
    grep -i -e '\.dll$' -e '^vortan\.exe$' "$work/zip-files.txt" | while read -r file; do
        printf '%s\n' "$windows_folder\\${file//\//\\}"
    done | LC_ALL=C sort -f -u >"$out/$name-shipped.txt"
    check "it loaded every DLL the zip holds ($(wc -l <"$out/$name-shipped.txt")), and no other" \
        diff -i "$out/$name-shipped.txt" "$out/$name-loaded-native.txt"
}

# The Windows path of a file of this system: C:\... in the prefix's drive C:, Z:\... elsewhere.
windows_path() {
    local path=$1 drive=Z
    if [[ $path == "$WINEPREFIX/drive_c/"* ]]; then
        path=${path#"$WINEPREFIX/drive_c"}
        drive=C
    fi
    printf '%s:%s' "$drive" "${path//\//\\}"
}
