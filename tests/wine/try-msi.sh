#!/usr/bin/env bash
# The Windows MSI as a restaurant chain's IT meets it, each case in a clean wine prefix of its own (a fresh Windows
# PC) whose ERP folder, "C:\Restaurante ERP", holds the ERP's ERP.INI (pointing at a throwaway MariaDB server with
# the demo restaurant) and files of the ERP's own:
#   refused    without ERPDIR, silent or not, it installs nothing and says which property it wants; into an ERP
#              folder that has no ERP.INI yet it makes none;
#   install    msiexec /i MSI ERPDIR=... /qn puts exactly the zip's files into the ERP folder, a Start-menu
#              shortcut and an entry in "Apps & features"; the window started from the shortcut corrects the tables;
#              msiexec /x removes all of that again;
#   upgrade    an older version (made here from the same files: 0.9.0, a README of its own and a file only it has)
#              installed, then this one over it without ERPDIR: the older one's files are gone, the window works,
#              and the older one is refused over the newer;
#   decoys     the ERP folder holds files under every name another program's copies of Qt, MariaDB's client and
#              the compiler's runtime go by (a qt.conf among them), several unusable on purpose; the zip is copied
#              over them, replacing what it would, then the MSI installed: the window loads only Vortan's DLLs.
# In every case ERP.INI and every other file that is not Vortan's keep their bytes, and the ERP folder stays. The
# prefixes write nothing into the user's home (no menu entries, no links to its folders).
#
#   tests/wine/try-msi.sh ZIP MSI [OUTPUT_DIR]    OUTPUT_DIR gets the screenshots and logs (default: a temporary one)
#
# A try-out of the finished MSI, not a test of the build: ctest does not run it, scripts/test-windows does. Needs
# wine64, Xvfb, xdotool, ImageMagick's import, msitools, the mariadb client and server. Exits 1 when a check fails.
set -euo pipefail

zip=$(realpath "$1")
msi=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${3:-$(mktemp -d)}
mkdir -p "$out"
out=$(realpath "$out")
source "$root/tests/wine/try-lib.sh"

echo "== The zip's files, and an older version made of them"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
zip_folder=$(echo "$work/zip"/*)
zip_files "$zip_folder"
version=$(basename "$msi" .msi)
version=${version#vortan-}
version=${version%-windows-x64}
# The older version: a README of its own, and a file that only it has.
cp -a "$zip_folder" "$work/older"
echo "Vortan 0.9.0" >>"$work/older/vortan-readme.md"
echo "only in 0.9.0" >"$work/older/vortan-0.9.0-only.txt"
"$root/scripts/windows-msi" "$work/older" 0.9.0 "$work/vortan-0.9.0-windows-x64.msi" >/dev/null
older_msi=$work/vortan-0.9.0-windows-x64.msi
check "the MSI is for every user of the machine (ALLUSERS=1)" \
    grep -q -x -P 'ALLUSERS\t1' <(msiinfo export "$msi" Property | tr -d '\r')

echo "== A throwaway server with the demo restaurant, an X display"
start_demo_server
start_display

erp_name='Restaurante ERP'
erp_windows="C:\\$erp_name"
msiexec() { "$wine" msiexec "$@" >>"$out/msiexec.log" 2>&1; }
# msiexec's exit status; the shell sees its low byte only (1603, a failed install: 67).
status_is() {
    local expected=$1 status=0
    shift
    "$@" || status=$?
    [[ $status -eq $((expected & 255)) ]]
}

# The ERP's folder as the ERP left it: ERP.INI, a program and a report folder of its own. What else a case puts
# there is its own. erp_files_kept compares every file there that is not Vortan's with what it was.
make_erp_folder() {
    erp=$WINEPREFIX/drive_c/$erp_name
    mkdir -p "$erp/Relatorios"
    write_erp_ini "$erp/ERP.INI"
    head -c 70000 /dev/urandom >"$erp/ERP.EXE"
    printf 'Fechamento do caixa\r\n' >"$erp/Relatorios/caixa.txt"
}
# Every file of the ERP folder before Vortan came, with its hash. erp_files_kept: each keeps its bytes, and no
# file came that is neither one of those nor one of the zip's.
snapshot_erp_folder() {
    (cd "$erp" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum) >"$work/erp-before.txt"
}
erp_files_kept() {
    (cd "$erp" && sha256sum --quiet --check "$work/erp-before.txt") || return 1
    local others
    others=$(cd "$erp" && find . -type f | sed 's|^\./||' |
        { grep -v -x -F -f "$work/zip-files.txt" -f <(sed 's|^[0-9a-f]*  \./||' "$work/erp-before.txt") || true; })
    [[ -z $others ]] || { echo "neither the ERP's nor the zip's: $others"; return 1; }
}
# Every file of FOLDER (the zip's, or the older version's) is in the ERP folder, byte for byte.
files_match() {
    local from=$1 file
    while read -r file; do
        cmp -s "$from/$file" "$erp/$file" || { echo "differs or missing: $file"; return 1; }
    done < <(cd "$from" && find . -type f | sed 's|^\./||')
}
no_vortan_file() {
    local file
    while read -r file; do
        [[ ! -e $erp/$file ]] || { echo "left: $file"; return 1; }
    done <"$work/zip-files.txt"
    [[ -z $(find "$erp" -iname 'vortan-*' -print -quit) ]]
}
uninstall_entries() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0 } $1 == "DisplayName" && $3 == "Vortan" { print key }'
}
uninstall_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
# The shortcut the MSI makes in the Start menu's programs: wine's msi puts it in the installing user's menu even
# for every user (ALLUSERS=1, checked above), where Windows puts it in the one of all users.
shortcut() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Vortan.lnk' 2>/dev/null | head -n 1; }
has_shortcut() { [[ -n $(shortcut) ]]; }
no_shortcut() { [[ -z $(shortcut) ]]; }
one_entry_of_version() {
    local entries
    entries=$(uninstall_entries)
    [[ $(wc -l <<<"$entries") -eq 1 && -n $entries ]] &&
        [[ $(uninstall_value "$entries" DisplayVersion) == "$1" ]]
}
entry_reads() {
    local entry found
    entry=$(uninstall_entries)
    [[ -n $entry && $(wc -l <<<"$entry") -eq 1 ]] || { echo "entries: ${entry:-none}"; return 1; }
    found="$(uninstall_value "$entry" Publisher)|$(uninstall_value "$entry" DisplayVersion)"
    found+="|$(uninstall_value "$entry" InstallLocation)"
    [[ $found == "Vortan|$version|$erp_windows\\" ]] || { echo "publisher, version, folder: $found"; return 1; }
}
nothing_registered() { [[ -z $(uninstall_entries) ]] && ! "$wine" reg query 'HKLM\Software\Vortan' >/dev/null 2>&1; }
# Started from the Start menu, as a user would.
run_from_shortcut() {
    demo_restaurant
    watch_vortan "$1" "$erp" "$wine" start "$(windows_path "$(shortcut)")"
}

echo "== Refused: no ERPDIR"
new_prefix refused
make_erp_folder
snapshot_erp_folder
check "msiexec /i MSI /qn fails (1603)" status_is 1603 msiexec /i "$(windows_path "$msi")" /qn
check "nothing of Vortan's is in the ERP folder" no_vortan_file
check "the ERP's files keep their bytes" erp_files_kept
check "nothing of Vortan's anywhere on drive C:" \
    test -z "$(find "$WINEPREFIX/drive_c" -iname vortan.exe -print -quit)"
check "no entry in \"Apps & features\", nothing in the registry" nothing_registered
check "no shortcut" no_shortcut
# As a double click starts it: the reason in a message box, which wine's trace shows the text of.
WINEDEBUG=+msgbox "$wine" msiexec /i "$(windows_path "$msi")" >"$out/refused-with-ui.log" 2>&1 &
installer=$!
message_box() { xdotool search --onlyvisible --name '^(Install Failed|Vortan)$' 2>/dev/null | head -n 1 || true; }
message_box_open() { [[ -n $(message_box) ]]; }
check "without /qn, a message box" wait_for 30 message_box_open
check "its message names ERPDIR" grep -q 'MSGBOX_OnInit.*ERPDIR' "$out/refused-with-ui.log"
import -window root "$out/refused.png" 2>/dev/null || true
box=$(message_box)
if [[ -n $box ]]; then
    xdotool key --window "$box" Return
else
    kill "$installer" 2>/dev/null || true
fi
closed_with() {
    local status=0
    wait "$installer" || status=$?
    [[ $status -eq $((1603 & 255)) ]]
}
check "once it is closed, msiexec fails (1603)" closed_with
check "nothing of Vortan's is in the ERP folder" no_vortan_file
check "no entry in \"Apps & features\"" nothing_registered
# An ERP folder whose ERP.INI the ERP has not written yet: the MSI makes none.
new_erp="$WINEPREFIX/drive_c/ERP novo"
mkdir "$new_erp"
head -c 70000 /dev/urandom >"$new_erp/ERP.EXE"
check "into an ERP folder without ERP.INI, msiexec /i MSI ERPDIR=... /qn succeeds" \
    status_is 0 msiexec /i "$(windows_path "$msi")" "ERPDIR=$(windows_path "$new_erp")" /qn
check "it makes no ERP.INI" test -z "$(find "$new_erp" -iname erp.ini)"
check "msiexec /x MSI /qn succeeds" status_is 0 msiexec /x "$(windows_path "$msi")" /qn
check "the folder stays with the ERP's file alone" test "$(ls -A "$new_erp" 2>&1)" == ERP.EXE
end_prefix

echo "== Install, run, uninstall"
new_prefix install
make_erp_folder
snapshot_erp_folder
check "msiexec /i MSI ERPDIR=\"$erp_windows\" /qn succeeds" \
    status_is 0 msiexec /i "$(windows_path "$msi")" "ERPDIR=$erp_windows" /qn
check "the ERP folder holds the zip's files" files_match "$zip_folder"
check "the ERP's files keep their bytes, ERP.INI among them" erp_files_kept
check "a shortcut in the Start menu" has_shortcut
check "one entry in \"Apps & features\": Vortan $version, by Vortan, in $erp_windows" entry_reads
if has_shortcut; then
    run_from_shortcut install
fi
"$wineserver" -k 2>/dev/null || true
check "msiexec /x MSI /qn succeeds" status_is 0 msiexec /x "$(windows_path "$msi")" /qn
check "no file or folder of Vortan's is left" no_vortan_file
check "the ERP folder stays, its files with their bytes" erp_files_kept
check "the shortcut is gone" no_shortcut
check "the entry in \"Apps & features\" and the registry key are gone" nothing_registered
end_prefix

echo "== Upgrade from 0.9.0, without ERPDIR"
new_prefix upgrade
make_erp_folder
snapshot_erp_folder
check "0.9.0 installs" status_is 0 msiexec /i "$(windows_path "$older_msi")" "ERPDIR=$erp_windows" /qn
check "0.9.0's own file is there" test -f "$erp/vortan-0.9.0-only.txt"
check "msiexec /i MSI /qn, without ERPDIR, succeeds" status_is 0 msiexec /i "$(windows_path "$msi")" /qn
check "0.9.0's own file is gone" test ! -e "$erp/vortan-0.9.0-only.txt"
check "the ERP folder holds this version's files" files_match "$zip_folder"
check "the ERP's files keep their bytes, ERP.INI among them" erp_files_kept
check "one entry in \"Apps & features\", of $version" one_entry_of_version "$version"
check "a shortcut in the Start menu" has_shortcut
if has_shortcut; then
    run_from_shortcut upgrade
fi
"$wineserver" -k 2>/dev/null || true
check "0.9.0 over it is refused (1603)" status_is 1603 msiexec /i "$(windows_path "$older_msi")" /qn
check "and changes nothing" files_match "$zip_folder"
check "one entry in \"Apps & features\", still of $version" one_entry_of_version "$version"
end_prefix

echo "== Decoys: other programs' files under the generic names, the zip copied over them, then the MSI"
new_prefix decoys
make_erp_folder
# Usable: the compiler's runtime of another build, which a program linked to it would load. Unusable: the rest,
# which no program can load; a loose qt.conf that would send Qt to plugins of the ERP's.
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
cp "$gcc_dlls/libstdc++-6.dll" "$gcc_dlls/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$erp/"
decoys=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll qt.conf)
for decoy in libmariadb.dll libmysql.dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll imageformats/qjpeg.dll; do
    mkdir -p "$(dirname "$erp/$decoy")"
    echo "not $decoy, the ERP's" >"$erp/$decoy"
    decoys+=("$decoy")
done
printf '[Paths]\r\nPrefix=.\r\nPlugins=erp-plugins\r\n' >"$erp/qt.conf"
snapshot_erp_folder
cp -a "$zip_folder/." "$erp/"
check "the zip copied over them replaces none of them" erp_files_kept
check "msiexec /i MSI ERPDIR=\"$erp_windows\" /qn succeeds" \
    status_is 0 msiexec /i "$(windows_path "$msi")" "ERPDIR=$erp_windows" /qn
check "every decoy keeps its bytes, ERP.INI too" erp_files_kept
check "the ERP folder holds the zip's files" files_match "$zip_folder"
if has_shortcut; then
    run_from_shortcut decoys
    none_loaded() { ! grep -i -F -f <(printf '\\%s\n' "${decoys[@]//\//\\}") "$out/decoys-loaded-native.txt"; }
    check "it loaded none of them" none_loaded
fi
"$wineserver" -k 2>/dev/null || true
check "msiexec /x MSI /qn succeeds" status_is 0 msiexec /x "$(windows_path "$msi")" /qn
check "no file or folder of Vortan's is left" no_vortan_file
check "every decoy keeps its bytes, ERP.INI too" erp_files_kept
end_prefix

check "nothing new in the user's home: no menu entry, no link" home_unchanged
try_summary
