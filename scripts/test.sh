#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the README's test command, and CI's (.ci/run). The
# legs in order, with their time from a clean clone on 2 cores (`taskset -c 0,1`, no locale set, an empty
# cache for Qt for MinGW, on a 15-core Debian 12 VM that other jobs shared):
#
#   install-deps.sh      Debian packages          0 s when all are there; a bare system fetches ~230 MB
#   build.sh + ctest     the suite                1 min 45 s + 28 s
#   robustness.sh        ASan/UBSan suite, fuzz   3 min 45 s (90 s of it fuzzing)
#   test-package.sh      .deb built, installed    1 min 5 s
#   windows/test.sh      Windows leg under Wine   24 min: Qt for MinGW built once a machine into
#                                                 ~/.cache/frostwend (20 min 30 s), the cross build (2 min 7 s),
#                                                 the tests under Wine (33 s), a full drive, the zip and the MSI
#
# 31 min 25 s in all, the packages' download and installation aside; 5 min 26 s on 15 cores with Qt cached.
set -euo pipefail
cd "$(dirname "$0")/.."

leg() {
    local start=$SECONDS status=0
    "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "test.sh: $* failed (exit $status) after $((SECONDS - start)) s"
        exit "$status"
    fi
    echo "test.sh: $* took $((SECONDS - start)) s"
}
leg bash scripts/install-deps.sh
leg bash scripts/build.sh
leg ctest --test-dir build --output-on-failure -j"$(nproc)"
leg bash scripts/robustness.sh
leg bash scripts/test-package.sh
leg bash scripts/windows/test.sh
