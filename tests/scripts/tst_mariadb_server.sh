#!/usr/bin/env bash
# scripts/mariadb-server signals a process only when its command line shows it is the server of the folder: a
# stale pid file, left by a reboot or a crash, may name any process by then, and as root any process dies.
#
#   tst_mariadb_server.sh SCRIPT stale          pid files naming other processes, with stand-ins for servers
#   tst_mariadb_server.sh SCRIPT real DIR       stops the running server of DIR and resumes it past a stale pid file
set -euo pipefail

script=$1
mode=$2
failures=0
helpers=()
tmp=$(mktemp -d)

cleanup() {
    local pid
    for pid in "${helpers[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Starts a process that sleeps under the given command line (argv[0] first) and sets $helper to its PID.
start_helper() {
    local name=$1
    shift
    (exec -a "$name" perl -e 'sleep 120' -- "$@") &
    helper=$!
    helpers+=("$helper")
    # Until the exec the process still shows this shell's command line, which would make every case stale.
    local args=()
    for _ in $(seq 1 100); do
        mapfile -d '' args 2>/dev/null <"/proc/$helper/cmdline" || true
        [[ ${args[0]:-} == "$name" && ${args[-1]} == "${*: -1}" ]] && return 0
        sleep 0.05
    done
    echo "the stand-in process did not start" >&2
    exit 1
}

# Runs the script with a pid file holding TEXT and checks the stale note, the pid file gone and nothing signalled.
expect_stale() {
    local what=$1 text=$2 dir=$3
    shift 3
    printf '%s\n' "$text" >"$dir/mariadbd.pid"
    if ! "$script" stop "$dir" 2>"$tmp/stderr"; then
        fail "$what: stop failed: $(cat "$tmp/stderr")"
    fi
    grep -q "stale" "$tmp/stderr" || fail "$what: no note on stderr that the pid file is stale"
    [[ ! -e $dir/mariadbd.pid ]] || fail "$what: the stale pid file is still there"
    local pid
    for pid in "$@"; do
        alive "$pid" || fail "$what: process $pid was killed"
    done
}

test_stale() {
    local dir=$tmp/server other=$tmp/other
    mkdir -p "$dir/data" "$other/data"

    sleep 120 &
    local sleeper=$!
    helpers+=("$sleeper")
    expect_stale "an unrelated process" "$sleeper" "$dir" "$sleeper"

    start_helper mariadbd --no-defaults "--datadir=$other/data"
    expect_stale "the server of another folder" "$helper" "$dir" "$helper"

    start_helper perl "--datadir=$dir/data"
    expect_stale "another program with the folder on its command line" "$helper" "$dir" "$helper"

    start_helper mariadbd --no-defaults "--datadir=$dir"
    expect_stale "a server of the folder itself rather than its data" "$helper" "$dir" "$helper"

    expect_stale "text that is no PID" "$sleeper x" "$dir" "$sleeper"
    expect_stale "an empty pid file" "" "$dir" "$sleeper"

    # Whatever the pid file says, the server of the folder is stopped, also when reached through a symbolic link.
    local case path
    for case in direct link; do
        path=$dir
        if [[ $case == link ]]; then
            path=$tmp/link
            ln -sfn "$dir" "$path"
        fi
        start_helper mariadbd --no-defaults "--datadir=$dir/data"
        echo "$helper" >"$dir/mariadbd.pid"
        if ! "$script" stop "$path" 2>"$tmp/stderr"; then
            fail "server of the folder ($case): stop failed: $(cat "$tmp/stderr")"
        fi
        ! alive "$helper" || fail "server of the folder ($case): still running"
        [[ ! -s $tmp/stderr ]] || fail "server of the folder ($case): unexpected note: $(cat "$tmp/stderr")"
        [[ ! -e $dir/mariadbd.pid ]] || fail "server of the folder ($case): the pid file is still there"
    done
}

ping_server() {
    mariadb-admin --no-defaults --protocol=socket --socket="$1/mariadbd.sock" -uroot ping >/dev/null 2>&1
}

test_real() {
    local dir=$1 pid
    pid=$(cat "$dir/mariadbd.pid")
    if ! alive "$pid" || ! ping_server "$dir"; then
        fail "the server of $dir does not run before the test"
        return
    fi
    # Whatever happens below, the tests after this one find the server running.
    resume_at_exit=$dir
    trap '"$script" resume "$resume_at_exit" >/dev/null 2>&1 || true; cleanup' EXIT

    "$script" stop "$dir" || fail "stop failed"
    ! alive "$pid" || fail "the server (pid $pid) still runs after stop"
    ! ping_server "$dir" || fail "the server still answers after stop"
    [[ ! -e $dir/mariadbd.pid ]] || fail "the pid file is still there after stop"

    # A pid file naming a live process must not pass for a running server.
    sleep 120 &
    local sleeper=$!
    helpers+=("$sleeper")
    echo "$sleeper" >"$dir/mariadbd.pid"
    "$script" resume "$dir" 2>"$tmp/stderr" || fail "resume failed: $(cat "$tmp/stderr")"
    grep -q "stale" "$tmp/stderr" || fail "resume: no note on stderr that the pid file is stale"
    ping_server "$dir" || fail "resume did not start the server again"
    alive "$sleeper" || fail "resume killed the process the stale pid file named"
    local resumed
    resumed=$(cat "$dir/mariadbd.pid" 2>/dev/null) || true
    if [[ $resumed == "$sleeper" ]] || ! alive "$resumed"; then
        fail "the pid file does not name the resumed server"
    fi
}

case $mode in
stale) test_stale ;;
real) test_real "$3" ;;
*)
    echo "usage: $0 SCRIPT stale|real [DIR]" >&2
    exit 2
    ;;
esac

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
