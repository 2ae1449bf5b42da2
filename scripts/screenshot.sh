#!/usr/bin/env bash
# Takes the README's picture of the main window: starts Frostwend on a virtual screen (Xvfb) with empty
# settings of its own and saves the window as docs/screenshot.png. Needs xvfb, x11-utils and imagemagick.
# Usage: scripts/screenshot.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb.sh
build=${1:-build}
[ -x "$build/frostwend" ] || { echo "No $build/frostwend: build it first (scripts/build.sh)." >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "${app:-}" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT
xvfb_start "$work"

# Settings and runtime folders of its own, so the picture never depends on the user's values.
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
    "$build/frostwend" >"$work/frostwend.log" 2>&1 &
app=$!

id=$(xvfb_find_window '"Frostwend": \("frostwend"' 10) ||
    { echo "Frostwend did not show its window:" >&2; cat "$work/frostwend.log" >&2; exit 1; }
sleep 1 # let the window draw itself completely
mkdir -p docs
import -window "$id" docs/screenshot.png
echo "Saved docs/screenshot.png ($(identify -format '%wx%h' docs/screenshot.png))"
