#!/bin/sh
# Usage: with-window-manager.sh WINDOW-MANAGER TEST [ARG...]
# Runs TEST on the X server of $DISPLAY with the window manager running beside it, and ends the window manager
# with the test. The test itself waits until the window manager has taken over the screen.
wm=$1
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
"$@"
status=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit "$status"
