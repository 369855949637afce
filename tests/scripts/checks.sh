# What the tests of the scripts share: a failure said and counted in failures, which the sourcing test sets to 0,
# and whether a process is still alive.
# shellcheck shell=bash

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Alive and not yet a zombie: a child of the test that was killed stays in the process table until reaped.
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}
