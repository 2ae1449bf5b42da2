#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, the sanitizer and fuzzing pass, the
# Debian package installed and purged again, and the Windows build under Wine (Qt for MinGW is built once
# per machine, into a cache; the first time takes a quarter of an hour on two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
bash scripts/robustness.sh
bash scripts/test-package.sh
bash scripts/windows/test.sh
