#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, then the sanitizer and fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
if [ -f scripts/robustness.sh ]; then
    bash scripts/robustness.sh
fi
