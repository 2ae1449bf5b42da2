#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the README's test command, and CI's (.ci/run). The
# legs in order, with their time on 2 cores (measured with `taskset -c 0,1` on a 15-core Debian 12 VM that
# other jobs shared, each leg from a clean build folder):
#
#   install-deps.sh      Debian packages          0.3 s when all are there; a bare system fetches ~230 MB
#   build.sh + ctest     the suite                2 min 4 s + 6 s
#   robustness.sh        ASan/UBSan suite, fuzz   4 min (90 s of it fuzzing)
#   test-package.sh      .deb built, installed    1 min
#   windows/test.sh      Windows leg under Wine   3 min 30 s (cross build 1 min 46 s, tests 36 s, zip and MSI
#                                                 built and tried 1 min), and first on a machine 23 min for
#                                                 Qt for MinGW, kept in ~/.cache/frostwend
#
# About 35 minutes in all on a new 2-core machine, the packages' download and installation aside.
set -euo pipefail
cd "$(dirname "$0")/.."

leg() {
    local start=$SECONDS
    "$@"
    echo "test.sh: $* took $((SECONDS - start)) s"
}
leg bash scripts/install-deps.sh
leg bash scripts/build.sh
leg ctest --test-dir build --output-on-failure -j"$(nproc)"
leg bash scripts/robustness.sh
leg bash scripts/test-package.sh
leg bash scripts/windows/test.sh
