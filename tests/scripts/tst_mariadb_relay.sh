#!/usr/bin/env bash
# scripts/mariadb-relay runs scripts/mariadb-server for a program that hands it a request file, as the Windows
# tests under wine do, and answers with the script's exit status and output; it signals only its own loop.
#
#   tst_mariadb_relay.sh SCRIPT alone       the requests and answers beside a folder with no server, the loop's
#                                           life, pid files naming other processes
#   tst_mariadb_relay.sh SCRIPT real DIR    freezes, stops and resumes the running server of DIR through the relay
set -euo pipefail

script=$1
mode=$2
failures=0
helpers=()
relay_dirs=()
tmp=$(mktemp -d)

cleanup() {
    local pid dir
    for dir in "${relay_dirs[@]}"; do
        "$script" stop "$dir" >/dev/null 2>&1 || true
    done
    # Should the relay have run "start" after all.
    if [[ $mode == alone ]]; then
        "$(dirname "$(realpath "$script")")/mariadb-server" stop "$tmp/server" >/dev/null 2>&1 || true
    fi
    for pid in "${helpers[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

start_relay() {
    relay_dirs+=("$1")
    "$script" start "$1" || fail "start $1 failed"
}

# The PID in the relay's pid file, when that is a live process; else nothing.
loop_pid() {
    local pid
    pid=$(cat "$1/relay/pid" 2>/dev/null) || return 0
    alive "$pid" && echo "$pid"
    return 0
}

# Hands the relay of DIR a request of tab-separated WORDS, as a program under wine does, and sets $reply to the
# answer; returns 1 when none comes.
request() {
    local dir=$1
    shift
    rm -f "$dir/relay/reply"
    (
        IFS=$'\t'
        printf '%s\n' "$*"
    ) >"$dir/relay/request.new"
    mv "$dir/relay/request.new" "$dir/relay/request"
    for _ in $(seq 1 1500); do
        if [[ -f $dir/relay/reply ]]; then
            reply=$(cat "$dir/relay/reply")
            return 0
        fi
        sleep 0.02
    done
    reply=
    return 1
}

# Sends a request and checks the answer's first line (the exit status) and that the rest contains TEXT.
expect_reply() {
    local dir=$1 status=$2 text=$3
    shift 3
    if ! request "$dir" "$@"; then
        fail "$*: no reply"
        return
    fi
    [[ ${reply%%$'\n'*} == "$status" ]] || fail "$*: exit status \"${reply%%$'\n'*}\" where $status was due: $reply"
    [[ $reply == *"$text"* ]] || fail "$*: the reply lacks \"$text\": $reply"
}

test_alone() {
    local dir=$tmp/server other=$tmp/other
    mkdir -p "$dir" "$other"

    start_relay "$dir"
    local first
    first=$(loop_pid "$dir")
    [[ -n $first ]] || fail "no loop runs after start"

    # The script's own words come back, its standard error included, with its exit status.
    expect_reply "$dir" 0 "" stop
    expect_reply "$dir" 1 "no server of $dir to freeze" freeze
    expect_reply "$dir" 1 "nothing to resume in $dir" resume --skip-ssl
    # Only the commands a test needs: "start" would make a new server with new passwords under the tests' feet.
    expect_reply "$dir" 2 "no command the relay runs" start
    [[ ! -e $dir/data ]] || fail "the relay ran start"
    expect_reply "$dir" 2 "no command the relay runs" ""
    [[ -n $(loop_pid "$dir") ]] || fail "the loop ended after a request it does not run"

    # One loop per folder: a second start replaces the first.
    start_relay "$dir"
    ! alive "$first" || fail "the first loop still runs after a second start"
    [[ -n $(loop_pid "$dir") ]] || fail "no loop runs after the second start"

    # A relay of another folder, and the server folder reached through a symbolic link.
    start_relay "$other"
    local others
    others=$(loop_pid "$other")
    ln -sfn "$dir" "$tmp/link"
    local loop
    loop=$(loop_pid "$dir")
    "$script" stop "$tmp/link" 2>"$tmp/stderr" || fail "stop failed: $(cat "$tmp/stderr")"
    ! alive "$loop" || fail "the loop still runs after stop"
    [[ ! -e $dir/relay/pid ]] || fail "the pid file is still there after stop"
    [[ ! -s $tmp/stderr ]] || fail "stop: unexpected note: $(cat "$tmp/stderr")"
    alive "$others" || fail "stopping the relay of one folder ended the relay of another"

    # A pid file that names anything but the loop of its folder is stale: nothing is signalled.
    sleep 120 &
    local sleeper=$!
    helpers+=("$sleeper")
    local what text
    for what in "an unrelated process" "the relay of another folder" "text that is no PID"; do
        case $what in
        "an unrelated process") text=$sleeper ;;
        "the relay of another folder") text=$others ;;
        *) text="$sleeper x" ;;
        esac
        printf '%s\n' "$text" >"$dir/relay/pid"
        "$script" stop "$dir" 2>"$tmp/stderr" || fail "$what: stop failed: $(cat "$tmp/stderr")"
        grep -q "stale" "$tmp/stderr" || fail "$what: no note on stderr that the pid file is stale"
        [[ ! -e $dir/relay/pid ]] || fail "$what: the stale pid file is still there"
        alive "$sleeper" || fail "$what: the unrelated process was killed"
        alive "$others" || fail "$what: the relay of the other folder was killed"
    done

    # The loop also ends when its folder goes.
    rm -rf "$other/relay"
    for _ in $(seq 1 100); do
        alive "$others" || break
        sleep 0.05
    done
    if alive "$others"; then
        fail "the loop still runs after its folder was removed"
        kill "$others"
    fi
}

ping_server() {
    timeout 10 mariadb-admin --no-defaults --skip-ssl --connect-timeout=3 --protocol=socket \
        --socket="$1/mariadbd.sock" -uroot ping >/dev/null 2>&1
}

have_ssl() {
    timeout 10 mariadb --no-defaults --skip-ssl --protocol=socket --socket="$1/mariadbd.sock" -uroot \
        --batch --skip-column-names -e 'SELECT @@have_ssl' 2>/dev/null
}

test_real() {
    local dir=$1
    if ! ping_server "$dir"; then
        fail "the server of $dir does not run before the test"
        return
    fi
    # Whatever happens below, the tests after this one find the server running as the fixture started it.
    real_dir=$dir
    server_script=$(dirname "$(realpath "$script")")/mariadb-server
    trap '"$server_script" thaw "$real_dir" >/dev/null 2>&1 || true
        "$server_script" stop "$real_dir" >/dev/null 2>&1 || true
        "$server_script" resume "$real_dir" >/dev/null 2>&1 || true
        cleanup' EXIT

    start_relay "$dir"
    expect_reply "$dir" 0 "" freeze
    ! ping_server "$dir" || fail "the server still answers after freeze"
    expect_reply "$dir" 0 "" thaw
    ping_server "$dir" || fail "the server does not answer after thaw"

    expect_reply "$dir" 0 "" stop
    ! ping_server "$dir" || fail "the server still answers after stop"
    # The options after the command reach mariadbd: a server without TLS.
    expect_reply "$dir" 0 "" resume --skip-ssl
    ping_server "$dir" || fail "the server does not answer after resume"
    [[ $(have_ssl "$dir") == DISABLED ]] || fail "resume --skip-ssl: the server has TLS ($(have_ssl "$dir"))"
}

case $mode in
alone) test_alone ;;
real) test_real "$3" ;;
*)
    echo "usage: $0 SCRIPT alone|real [DIR]" >&2
    exit 2
    ;;
esac

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
