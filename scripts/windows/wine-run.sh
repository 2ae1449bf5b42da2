#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one program under Wine and passes on its output and status.
# Wine's helper processes (explorer, conhost) outlive the program and hold every handle it had open, so
# Wine gets a file to write to and never CTest's pipes, which would then stay open to the end.
set -uo pipefail
. "$(dirname "$0")/wine-env.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Now and then, with several programs starting at once, Wine fails to start one at all: it exits at once,
# having printed nothing. A test that ran always prints its plan, so only such a start is tried again.
for attempt in 1 2 3; do
    wine "$@" </dev/null >"$log" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$log" ]; then
        break
    fi
    echo "wine-run: Wine started nothing (status $status, try $attempt)" >&2
    sleep 1
done
cat "$log"
exit "$status"
