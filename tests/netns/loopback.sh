#!/bin/bash
# The two-process exchange over loopback, for machines where namespaces cannot be
# made: discovery to 127.0.0.1, commands, calls, and a rejoin after the host restarts.
#   loopback.sh <path to bedside-netpeer>
set -u
PEER=${1:?path to bedside-netpeer}
OUT=$(mktemp -d)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -KILL "$p" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$OUT"
}
trap cleanup EXIT
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LOCAL=(--bind 127.0.0.1 --broadcast 127.0.0.1 --key loopback-test --timeout-ms 1500)
# Free ports chosen by the system; the restarted host takes the same ones again.
"$PEER" host "${LOCAL[@]}" --port 0 --discovery-port 0 --duration 60 > "$OUT/host1" 2> "$OUT/host1.err" &
HOST=$!
PIDS+=($HOST)
wait_for "$OUT/host1" "HOST READY" 10 || fail "host did not start"
read -r _ _ PORT _ DPORT < <(grep "HOST READY" "$OUT/host1")

"$PEER" client "${LOCAL[@]}" --discovery-port "$DPORT" --sessions 2 --duration 40 --probe 127.0.0.1 \
    > "$OUT/client" 2> "$OUT/client.err" &
CLIENT=$!
PIDS+=($CLIENT)
wait_for "$OUT/client" "SESSION 1 DONE" 15 || fail "no exchange with the first host"
grep -q "JOINING enet://127.0.0.1:$PORT" "$OUT/client" || fail "client did not join by discovery"
grep -q "CmdAddDevice Vitals netpeer-device 127.0.0.1" "$OUT/host1" || fail "host did not get CmdAddDevice"
grep -q "RpcTreatmentToLoad Patient A \[ECG,Pads,IV\]" "$OUT/client" || fail "client did not get the remote call"

kill -KILL $HOST
wait $HOST 2> /dev/null
wait_for "$OUT/client" "DISCONNECTED" 10 || fail "client did not notice the lost host"
"$PEER" host "${LOCAL[@]}" --port "$PORT" --discovery-port "$DPORT" --duration 60 > "$OUT/host2" 2> "$OUT/host2.err" &
HOST=$!
PIDS+=($HOST)
wait $CLIENT
rc=$?
[ $rc = 0 ] || fail "client exited with $rc before the second session"
grep -q "SESSION 2 DONE" "$OUT/client" || fail "no exchange after the host restart"
echo "PASS"
