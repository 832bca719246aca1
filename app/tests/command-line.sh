#!/usr/bin/env bash
# Usage errors of bedside: exit status 2 and one line on stderr that starts with "bedside:" and
# names what was wrong. Usage: command-line.sh BEDSIDE
set -uo pipefail
bin="$1"
failed=0
# arguments | text the message must contain
cases=(
  "--no-such-option|--no-such-option"
  "--seconds nan|--seconds"
  "--seconds inf|--seconds"
  "--seconds 1e300|--seconds"
  "--seconds -1|--seconds"
  "--seconds 86401|--seconds"
  "--seconds ten|--seconds"
  "--screenshot-every nan|--screenshot-every"
  "--screenshot-every 1e300|--screenshot-every"
  "--log-level loud|loud"
  "--config /no/such/settings.toml|--config"
  "--screen no-such-screen|no-such-screen"
  "--connect controller.local:7777|--connect"
  "--connect 10.0.0.1:0|--connect"
  "--connect 10.0.0.1:70000|--connect"
)
for c in "${cases[@]}"; do
  args="${c%%|*}" want="${c#*|}"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  err=$(timeout 30 "$bin" --headless $args 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 2 ] || [[ "$err" != bedside:* ]] || [[ "$err" != *"$want"* ]]; then
    echo "FAIL: bedside $args: exit $status, stderr: $err" >&2
    failed=1
  fi
done

# Scripts: a line that cannot be read stops the run before it starts, one that cannot be
# carried out stops it when its time comes; both name the file and line, exit status 2.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '# a script\nat 0.5 vitals hr=fast\n' >"$dir/bad-value.txt"
printf 'at 0.2 click AlarmReset\nat 0.4 click NoSuchKey\n' >"$dir/no-node.txt"
printf 'at 0.2 vitals hr=100\n' >"$dir/good.txt"
printf 'at 0.5 dial 0\n' >"$dir/dial-zero.txt"
printf 'at 0.5 dial +2x\n' >"$dir/dial-word.txt"
printf 'at 0.5 dial +1\n' >"$dir/dial-no-dial.txt"
printf 'at 0.5 vent map=-3\n' >"$dir/vent-negative.txt"
printf 'at 0.5 vent alarm="PEEP Leak"\n' >"$dir/vent-no-vent.txt"
# script | stderr must contain | extra arguments
scripts=(
  "bad-value.txt|bad-value.txt:2:|--headless"
  "no-node.txt|no-node.txt:2: there is no node named \"NoSuchKey\"|--headless"
  "good.txt|--script needs --headless|"
  "dial-zero.txt|dial-zero.txt:1: dial takes a number of clicks|--headless --screen vent"
  "dial-word.txt|dial-word.txt:1: dial takes a number of clicks|--headless --screen vent"
  "dial-no-dial.txt|dial-no-dial.txt:1: dial: this screen has no dial|--headless"
  "vent-negative.txt|vent-negative.txt:1: vent: map is a whole cmH2O|--headless --screen vent"
  "vent-no-vent.txt|vent-no-vent.txt:1: vent: this screen has no ventilator|--headless"
)
for c in "${scripts[@]}"; do
  IFS='|' read -r file want extra <<<"$c"
  # shellcheck disable=SC2086
  err=$(timeout 30 "$bin" $extra --script "$dir/$file" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 2 ] || [[ "$err" != *"$want"* ]]; then
    echo "FAIL: bedside $extra --script $file: exit $status, stderr: $err" >&2
    failed=1
  fi
done
# --realtime is for headless runs only.
err=$(timeout 30 "$bin" --realtime --seconds 0.1 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 2 ] || [[ "$err" != *"--realtime needs --headless"* ]]; then
  echo "FAIL: bedside --realtime without --headless: exit $status, stderr: $err" >&2
  failed=1
fi
exit $failed
