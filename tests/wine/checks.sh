# The checks of the scripts that try the Windows build under wine (try-lib.sh, tst_vortandservice.sh): each says
# what it checks, ok or FAILED, and counts its failures in failures, which the sourcing script sets to 0.
# shellcheck shell=bash

# check WHAT COMMAND...: COMMAND's exit status decides.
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

# wait_for SECONDS COMMAND...: COMMAND again every 0.2 s until it succeeds, for at most SECONDS.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq 1 $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
