#!/usr/bin/env bash
# vortand.exe as an administrator meets it under wine, against the test server holding the demo restaurant: from a
# console (--check, --once, a missing settings file), then as a Windows service from --install to --uninstall, with
# wine's sc: the service made with its account, recovery and access list, started, RUNNING, the tables corrected,
# --status, PARAMCHANGE, a stop within seconds, a settings file gone (stopped with 78 and not started again), the
# refusals of bad input, and the lines of the Event Log with their levels.
#
#   tst_vortandservice.sh VORTAND_EXE SERVICE_CONTROL_EXE PREFIX SERVER_DIR WINEPATH WORK_DIR
#
# SERVICE_CONTROL_EXE sends a service a control that wine's sc has no command for (servicecontrol.cpp).
#
# vortand.exe goes into C:\Program Files\Vortan of the prefix with the DLLs it loads (found on WINEPATH), as an
# installation puts it: services.exe starts it with nothing of this script's environment.
# PREFIX is the build's wine prefix, copied into WORK_DIR so that the services made here go with it. A wineserver of
# the copy's own stays up all through (services.exe and the services live as long as it does); it starts with
# WINEDEBUG=+eventlog, which services.exe and the services inherit, so that wine's ReportEvent prints the Event
# Log's lines into WORK_DIR/wine.log: errors as err:, warnings as warn:, information as trace:.
# Wine enforces no access lists: the settings file's list is read back where wine keeps it, in the file's
# user.wine.sd attribute. Exits 1 when a check failed.
set -euo pipefail

vortand=$1
control=$2
base_prefix=$3
server_dir=$4
winepath=$5
work=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export WINEPREFIX=$work/prefix
log=$work/wine.log
failures=0

cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}
trap cleanup EXIT

# shellcheck source=tests/wine/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# vortand.exe with its arguments: the output of both streams in $output, the exit status in $status.
vortand() {
    local file=$work/vortand.out
    status=0
    WINEDEBUG=-all "$wine" 'C:\Program Files\Vortan\vortand.exe' "$@" >"$file" 2>&1 || status=$?
    output=$(tr -d '\r' <"$file")
}
sc() {
    local file=$work/sc.out
    WINEDEBUG=-all "$wine" sc "$@" >"$file" 2>&1 || true
    tr -d '\r' <"$file"
}
state_of() { sc query "vortand-$1" | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
state_is() { [[ $(state_of "$1") == "$2" ]]; }
exists() { sc query "vortand-$1" | grep -q 'STATE'; }
# one_sentence PATTERN: the output is one line, which matches the glob PATTERN.
one_sentence() {
    # shellcheck disable=SC2053
    [[ $(wc -l <<<"$output") -eq 1 && $output == $1 ]]
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# shellcheck disable=SC1091
source "$server_dir/server.env"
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
# The letters of the tables that the demo's seed leaves wrong, and what the monitor makes of them.
letters() { admin -e "SELECT GROUP_CONCAT(codigo, status ORDER BY codigo) FROM mesa WHERE codigo IN (2, 3, 4, 6, 9, 13, 14)"; }
letters_are() { [[ $(letters) == "$1" ]]; }
seeded_letters=2L,3L,4L,6C,9F,13P,14P
corrected_letters=2C,3F,4P,6L,9L,13C,14L

# A settings file as an administrator writes it with Notepad: CRLF. The link is plain: the test server's CA is not
# one wine's Schannel knows.
write_settings() {
    local file=$1 timer=$2
    mkdir -p "$(dirname "$file")"
    printf '%s\r\n' '[VORTAN]' "DATABASE=$VORTAN_DB_NAME" "HOST=$VORTAN_DB_HOST" "LOGIN=$VORTAN_DB_USER" \
        "PASSWORD=$VORTAN_DB_PASSWORD" "PORT=$VORTAN_DB_PORT" "TIMER=$timer" 'SSLMODE=DISABLED' >"$file"
}

# The lines of the Event Log that wine printed: "LEVEL TEXT" for each string of each event, LEVEL err, warn or
# trace. Wine writes a backslash as two and cuts a long string, ending it with "...".
event_lines() {
    sed -n 's/^[0-9a-f]*:\(err\|warn\|trace\):eventlog:ReportEventW L"\(.*\)"\(\.\.\.\)\{0,1\}$/\1 \2/p' "$log"
}
# has_event LEVEL TEXT: a line that starts with TEXT, as wine prints it.
has_event() { event_lines | grep -q -F -- "$1 $2"; }
# has_event_like LEVEL ERE: the same with a regular expression.
has_event_like() { event_lines | grep -q -E -- "^$1 $2"; }

echo "== A wine prefix of its own, its wineserver kept up, services.exe started with +eventlog"
rm -rf "$work"
mkdir -p "$work"
cp -a "$base_prefix" "$WINEPREFIX"
WINEDEBUG=+eventlog "$wineserver" -p
WINEDEBUG=+eventlog "$wine" cmd /c exit 0 >>"$log" 2>&1
program_data=$WINEPREFIX/drive_c/ProgramData
# The DLLs that vortand.exe loads, and those they load, from the folders of WINEPATH; Windows' own are wine's.
install_vortand() {
    local folder=$1 file dll dir found
    local queue=("$vortand") dirs=()
    local -A seen=()
    IFS=';' read -r -a dirs <<<"$winepath"
    mkdir -p "$folder"
    while [[ ${#queue[@]} -gt 0 ]]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        cp "$file" "$folder/"
        for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
            [[ -n ${seen[${dll,,}]:-} ]] && continue
            seen[${dll,,}]=1
            for dir in "${dirs[@]}"; do
                found=${dir#Z:}
                found=${found//\\//}/$dll
                if [[ -f $found ]]; then
                    queue+=("$found")
                    break
                fi
            done
        done
    done
}
install_vortand "$WINEPREFIX/drive_c/Program Files/Vortan"
check "vortand.exe is in C:\\Program Files\\Vortan with the DLLs it loads" \
    test -f "$WINEPREFIX/drive_c/Program Files/Vortan/vortand.exe"
demo_restaurant
check "the demo restaurant's letters are wrong as seeded" letters_are "$seeded_letters"

echo "== From a console"
console_ini=$work/console/vortan.ini
write_settings "$console_ini" 1000
vortand --check --config "$(windows_path "$console_ini")"
check "--check connects: status 0 (was $status)" test "$status" -eq 0
check "--check says where it connected on standard error" \
    grep -q "^Connected to database $VORTAN_DB_NAME on $VORTAN_DB_HOST:$VORTAN_DB_PORT as $VORTAN_DB_USER: not encrypted" \
    <<<"$output"
vortand --once --config "$(windows_path "$console_ini")"
check "--once makes one check: status 0 (was $status)" test "$status" -eq 0
check "--once corrected the letters" letters_are "$corrected_letters"
demo_restaurant
vortand --once --config "$(windows_path "$work/console/none.ini")"
check "--once on a missing settings file: status 78 (was $status)" test "$status" -eq 78
check "... with one sentence that names the file" one_sentence 'Cannot read the settings file *none.ini*'
# Wine hands a SIGINT to a console program as Ctrl+C.
WINEDEBUG=-all "$wine" 'C:\Program Files\Vortan\vortand.exe' --config "$(windows_path "$console_ini")" \
    >"$work/foreground.out" 2>&1 </dev/null &
foreground=$!
foreground_said() { tr -d '\r' <"$work/foreground.out" | grep -q -x -E -- "$1"; }
check "a run in the foreground connects" wait_for 30 foreground_said 'Connected to database .*'
check "... and corrects the letters" wait_for 20 letters_are "$corrected_letters"
kill -INT "$foreground"
foreground_status=0
wait "$foreground" || foreground_status=$?
check "Ctrl+C ends it: status 0 (was $foreground_status)" test "$foreground_status" -eq 0
check "... saying so on standard error" foreground_said 'Stopped on Ctrl\+C\.'
demo_restaurant

# Wine takes the recovery actions and keeps none of them: they are for a real Windows to show.
echo "== --install cafe: the service, its account, the access list of its settings"
cafe_ini=$program_data/Vortan/cafe.ini
write_settings "$cafe_ini" 1000
vortand --install cafe
check "--install cafe: status 0 (was $status)" test "$status" -eq 0
check "it names the service and how to start it" grep -q 'vortand-cafe.*sc start vortand-cafe' <<<"$output"
# wine's sc has no qc: the service's configuration as the service control manager keeps it, in the registry.
registry() { WINEDEBUG=-all "$wine" reg query "$@" 2>&1 | tr -d '\r'; }
config=$(registry 'HKLM\System\CurrentControlSet\Services\vortand-cafe')
check "the service runs vortand.exe --service cafe on C:\\ProgramData\\Vortan\\cafe.ini" \
    grep -q -F -- '"C:\Program Files\Vortan\vortand.exe" --service cafe --config "C:\ProgramData\Vortan\cafe.ini"' <<<"$config"
check "as the account NT SERVICE\\vortand-cafe" grep -q -F 'ObjectName    REG_SZ    NT SERVICE\vortand-cafe' <<<"$config"
check "its display name names the restaurant" grep -q -F 'DisplayName    REG_SZ    Vortan monitor for cafe' <<<"$config"
check "it starts with Windows" grep -q -F 'Start    REG_DWORD    0x2' <<<"$config"
check "the Event Log knows the source vortand, its messages in vortand.exe" \
    grep -q -i -F 'C:\Program Files\Vortan\vortand.exe' \
    <<<"$(registry 'HKLM\System\CurrentControlSet\Services\EventLog\Application\vortand' /v EventMessageFile)"
acl_status=0
acl=$(python3 "$root/tests/wine/wine-acl.py" "$cafe_ini" vortand-cafe) || acl_status=$?
if [[ $acl_status -eq 77 ]]; then
    echo "skipped: the access list of cafe.ini: $acl"
else
    check "the access list of cafe.ini: SYSTEM and the Administrators all, NT SERVICE\\vortand-cafe read, nothing inherited" \
        test "$acl_status" -eq 0
    echo "$acl"
fi

echo "== The service started"
sc start vortand-cafe >/dev/null
check "it is RUNNING" wait_for 30 state_is cafe RUNNING
check "it corrects the letters" wait_for 20 letters_are "$corrected_letters"
vortand --status cafe
check "--status cafe: status 0 (was $status)" test "$status" -eq 0
shows_running() { [[ $output == $'vortand-cafe: running.\nLast status: Checked '*' tables at '* ]]; }
check "--status says it runs and shows the last check" shows_running
check "the Event Log says it started, as information" \
    has_event_like trace "vortand [0-9.]+ started: database $VORTAN_DB_NAME on $VORTAN_DB_HOST:$VORTAN_DB_PORT"
check "... and that it connected" has_event_like trace "Connected to database $VORTAN_DB_NAME on $VORTAN_DB_HOST:$VORTAN_DB_PORT"
check "... each line with the service's name" has_event trace 'vortand-cafe'


echo "== PARAMCHANGE takes a new interval"
write_settings "$cafe_ini" 1500
WINEDEBUG=-all "$wine" "$control" vortand-cafe paramchange >/dev/null 2>&1
check "the Event Log says the new interval applies" wait_for 10 has_event trace \
    'Settings read again from C:\\ProgramData\\Vortan\\cafe.ini: a check every 1500 ms from now on.'
check "it is still RUNNING" state_is cafe RUNNING

echo "== A failed check, said once as an error, and the recovery"
admin -e 'RENAME TABLE mesa TO mesa_away'
check "the Event Log has the failure as an error" wait_for 10 has_event_like err "Check failed: .*mesa.*"
sleep 3
check "... said once while it lasts" test "$(event_lines | grep -c '^err Check failed: ')" -eq 1
admin -e 'RENAME TABLE mesa_away TO mesa'
check "the recovery as information" wait_for 10 has_event_like trace "Checks work again after [0-9]+ failed checks? over "

echo "== A stop"
started=$(date +%s)
sc stop vortand-cafe >/dev/null
check "it is STOPPED within 5 seconds" wait_for 5 state_is cafe STOPPED
check "with exit code 0" eval "sc query vortand-cafe | grep -q 'WIN32_EXIT_CODE *: *0 '"
check "the Event Log says why" has_event trace 'Stopped on SERVICE_CONTROL_STOP.'
echo "   (stopped after $(($(date +%s) - started)) s)"

echo "== A settings file gone: stopped with 78, not started again"
gone_ini=$program_data/Vortan/gone.ini
write_settings "$gone_ini" 1000
vortand --install gone
check "--install gone: status 0 (was $status)" test "$status" -eq 0
rm "$gone_ini"
sc start vortand-gone >/dev/null
check "it is STOPPED" wait_for 15 state_is gone STOPPED
query=$(sc query vortand-gone)
check "with the service's own exit code 78" grep -q 'SERVICE_EXIT_CODE *: *78 ' <<<"$query"
check "the Event Log says which file, as an error" \
    has_event_like err 'Cannot read the settings file C:\\\\ProgramData\\\\Vortan\\\\gone.ini: .*'
sleep 8
check "8 seconds later it is still STOPPED, not started again" state_is gone STOPPED
check "... and said so once" test "$(event_lines | grep -c '^err Cannot read the settings file .*gone.ini')" -eq 1
vortand --status gone
check "--status gone: status 3 (was $status)" test "$status" -eq 3
check "... it stopped with 78" one_sentence 'vortand-gone: stopped with exit status 78.'

echo "== Bad input: one sentence, a non-zero status, nothing changed"
vortand --install 'two words'
check "a NAME that cannot name a service: status 64 (was $status)" test "$status" -eq 64
check "... one sentence" one_sentence '*cannot name an instance*'
check "... no service made" eval '! sc query "vortand-two words" | grep -q STATE'
vortand --install cafe
check "an instance that exists: status 1 (was $status)" test "$status" -eq 1
check "... one sentence" one_sentence '*exists already*'
vortand --install typo
check "a settings file that is missing: status 78 (was $status)" test "$status" -eq 78
check "... one sentence naming it" one_sentence '*typo.ini*'
check "... no service made" eval '! exists typo'
vortand --uninstall nosuch
check "--uninstall of an instance that does not exist: status 4 (was $status)" test "$status" -eq 4
check "... one sentence" one_sentence 'There is no service vortand-nosuch to uninstall.'

echo "== --uninstall"
sc start vortand-cafe >/dev/null
wait_for 30 state_is cafe RUNNING || true
vortand --uninstall cafe
check "--uninstall cafe, running: status 0 (was $status)" test "$status" -eq 0
check "the service is gone" wait_for 10 eval '! exists cafe'
check "its settings file stays" test -f "$cafe_ini"
vortand --uninstall gone
check "--uninstall gone: status 0 (was $status)" test "$status" -eq 0
check "that service is gone too" wait_for 10 eval '! exists gone'

echo "== The Event Log's lines, as wine printed them"
event_lines | sed 's/^/   /'
if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed; wine's log: $log"
    exit 1
fi
echo "All checks passed"
