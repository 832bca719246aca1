# Shared by the two-process link tests. The including script sets OUT (a scratch
# folder holding one log per process) before it calls these.

# Reports a failure with the tail of every process log, and ends the test.
fail() {
    echo "FAIL: $*"
    for f in "$OUT"/*; do echo "---- $(basename "$f")"; tail -n 40 "$f"; done
    exit 1
}

# Waits until file $1 holds a line matching $2, at most $3 seconds.
wait_for() {
    local end=$((SECONDS + $3))
    while [ $SECONDS -lt $end ]; do
        grep -q -- "$2" "$1" 2> /dev/null && return 0
        sleep 0.1
    done
    return 1
}
