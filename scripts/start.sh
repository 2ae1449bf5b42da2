#!/usr/bin/env bash
# Installs what is missing, builds, and starts Frostwend.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/frostwend ]; then
    exec build/frostwend "$@"
fi
# No window front in this build: convert the example mission with the command-line tool instead.
build/frostwend-convert --force build/examples/raid.mis
echo "Converted the example mission: build/examples/raid-CNV.mis"
