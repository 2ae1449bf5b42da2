#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the README's test command, and CI's (.ci/run). The
# legs in order, with their time from a clean clone on 2 cores (`taskset -c 0,1`, no locale set, on a 15-core
# Debian 12 VM that other jobs shared), Qt for MinGW in its cache:
#
#   install-deps.sh      Debian packages          0 s when all are there; a bare system fetches ~240 MB
#   build.sh + ctest     the suite                1 min 47 s + 2 min 30 s (the strace, power-cut, race and
#                                                 allocation legs most of it)
#   robustness.sh        ASan/UBSan suite, fuzz   3 min 32 s (90 s of it fuzzing)
#   test-package.sh      .deb built, installed    42 s
#   windows/test.sh      Windows leg under Wine   3 min 10 s: the cross build, the tests under Wine, a full
#                                                 drive, the zip and the MSI; with an empty cache Qt for
#                                                 MinGW is built first into ~/.cache/frostwend (20 min 30 s)
#
# 11 min 41 s in all with Qt cached, about 32 min with an empty cache, the packages' download and
# installation aside; 6 min 20 s on 15 cores with Qt cached.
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
