#!/usr/bin/env bash
# watchdog_test.sh HANG_PROBE: runs a program that deadlocks on purpose under
# a 5 s watchdog and checks that it is ended with exit code 124, that the log
# names both deadlocked functions with their source lines, and that no
# process of it is left.
set -uo pipefail
probe=$1
tools=$(cd "$(dirname "$0")/../../tools/wine" && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
KW_HANG_SECONDS=5 "$tools/run" "$probe" >"$log" 2>&1
code=$?
took=$(( $(date +%s) - start ))
cat "$log"
fail=0
expect() { if grep -q "$1" "$log"; then echo "ok: $2"; else echo "FAILED: $2"; fail=1; fi; }
[ "$code" = 124 ] && echo "ok: exit code 124" || { echo "FAILED: exit code $code, not 124"; fail=1; }
expect 'still running after 5 s' "the log says the program was taken for hung"
expect 'MainWaitsForTheWorker.*hang_probe.c:[0-9]' "the main thread's stack, with its source line"
expect 'WorkerTakesTheLock.*hang_probe.c:[0-9]' "the worker's stack, with its source line"
# The probe itself, not this script (whose arguments name it too).
left() { pgrep -f '^[^ ]*hang_probe\.exe' >/dev/null; }
for _ in 1 2 3 4 5; do left || break; sleep 1; done
if left; then echo "FAILED: a hang_probe process is left"; fail=1; else echo "ok: nothing left"; fi
echo "took ${took} s"
exit $fail
