#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one program under Wine and passes on its output and status.
# Wine's helper processes (explorer, conhost) outlive the program and hold every handle it had open, so
# Wine gets a file to write to and never CTest's pipes, which would then stay open to the end.
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
wine "$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
exit "$status"
