#!/usr/bin/env bash
# Takes the README's picture of the main window: starts Frostwend on a virtual screen (Xvfb) with empty
# settings of its own and saves the window as docs/screenshot.png. Needs xvfb, x11-utils and imagemagick.
# Usage: scripts/screenshot.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/frostwend" ] || { echo "No $build/frostwend: build it first (scripts/build.sh)." >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A free display number, and a screen of its own.
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# Settings and runtime folders of its own, so the picture never depends on the user's values.
DISPLAY=":$display" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
    "$build/frostwend" >"$work/frostwend.log" 2>&1 &
app=$!

# The window, found by its title once it is mapped.
id=""
for _ in $(seq 100); do
    id=$(DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | awk '/"Frostwend": \("frostwend"/ { print $1; exit }')
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "Frostwend did not show its window:" >&2; cat "$work/frostwend.log" >&2; exit 1; }
sleep 1 # let the window draw itself completely
mkdir -p docs
DISPLAY=":$display" import -window "$id" docs/screenshot.png
echo "Saved docs/screenshot.png ($(identify -format '%wx%h' docs/screenshot.png))"
