#!/usr/bin/env bash
# The robustness pass: the whole test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# failing on any report (also from frostwend-convert started by the tests), then every libFuzzer target for
# a bounded time from the corpus in fuzz/corpus.
#
# Needs clang (clang++ or clang++-14) with its runtime libraries (Debian: clang, libclang-rt-14-dev), CMake,
# Ninja and Qt 6. Settings: ROBUSTNESS_BUILD_DIR (default build-robustness), FUZZ_SECONDS per target
# (default 30), JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ROBUSTNESS_BUILD_DIR:-build-robustness}
fuzz_seconds=${FUZZ_SECONDS:-30}
jobs=${JOBS:-$(nproc)}

cxx=""
for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then
        cxx=$(command -v "$candidate")
        break
    fi
done
if [ -z "$cxx" ]; then
    echo "robustness: clang++ not found (Debian packages: clang libclang-rt-14-dev)" >&2
    exit 1
fi

echo "== robustness: building with $cxx, ASan + UBSan, fuzzers on, into $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFROSTWEND_WERROR=ON -DFROSTWEND_SANITIZE=ON -DFROSTWEND_FUZZ=ON -DFROSTWEND_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# Every report goes to a file of its own, so that one from a child process that a test expected to
# fail is seen all the same; abort_on_error turns any report into a crash the test sees too.
reports=$(realpath "$build")/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

echo "== robustness: the test suite under the sanitizers"
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=$?
if compgen -G "$reports/*" >/dev/null; then
    echo "robustness: sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "--- $report" >&2
        cat "$report" >&2
    done
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "robustness: the sanitized test run failed" >&2
    exit "$status"
fi

# The fuzzers print their reports themselves and exit non-zero on a crash or a broken invariant. New
# inputs go to a scratch folder; the corpus in the repository is only read.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
artifacts=$(realpath "$build")/fuzz-artifacts
mkdir -p "$artifacts"
for target in read_records convert_line convert_mission; do
    echo "== robustness: fuzz_$target for ${fuzz_seconds}s"
    scratch="$build/fuzz-corpus/$target"
    mkdir -p "$scratch"
    "$build/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$scratch" "fuzz/corpus/$target" 2>&1 |
        grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)' || {
        echo "robustness: fuzz_$target failed; the input is in $artifacts" >&2
        exit 1
    }
done
echo "== robustness: passed"
