#!/usr/bin/env bash
# Installs what is missing, builds, and starts Frostwend.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "$(uname -s)" != Linux ]; then
    exec build/frostwend "$@"
fi
# No desktop to open the window on: show what a conversion does with the command-line tool instead.
echo "No display found (DISPLAY is not set), so the window cannot open; converting the example mission instead."
build/frostwend-convert --force build/examples/raid.mis
echo "The result is build/examples/raid-CNV.mis. Start the window on a desktop with: build/frostwend"
