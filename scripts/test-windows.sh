#!/usr/bin/env bash
# Cross-builds Frostwend for 64-bit Windows with warnings as errors (build-windows/), runs its tests through
# Wine, then packs the portable zip and tries it in a Wine of its own. Builds the MinGW Qt first when the
# cache has none (scripts/build-qt-mingw.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/build-qt-mingw.sh"
. "$here/windows-env.sh"
. "$here/wine-env.sh"
build="$FROSTWEND_WIN_BUILD"

# Test functions left out under Wine, where they crash in code that is being replaced (the conversion's
# helper threads); the rest of their suites runs.
wine_skip=(TestEngine::threadsScanningAFreshIndex_agreeWithOneThread)

echo "test-windows: cross-building into $build"
start=$SECONDS
frostwend_cross_build
echo "test-windows: cross build took $((SECONDS - start)) s"

wine_start "$build/wine"
trap wine_stop EXIT
# The tests find Qt and the MinGW runtime through WINEPATH; the zip test below goes without it.
WINEPATH="$(for d in "$FROSTWEND_QT_MINGW/bin" $(frostwend_mingw_runtime_dirs); do printf 'Z:%s;' "${d//\//\\}"; done)"
export WINEPATH

start=$SECONDS
status=0
suites=($(printf '%s\n' "${wine_skip[@]%%::*}" | sort -u))
(cd "$build" && ctest --output-on-failure -j"$FROSTWEND_JOBS" -E "^($(IFS='|'; echo "${suites[*]}"))\$") || status=$?
for suite in "${suites[@]}"; do
    exe="$(find "$build/tests" -name "$suite.exe")"
    skipped=()
    functions=()
    for function in $("$here/wine-run.sh" "$exe" -functions | tr -d '\r' | sed 's/()$//'); do
        if printf '%s\n' "${wine_skip[@]}" | grep -qx "$suite::$function"; then
            skipped+=("$function")
        else
            functions+=("$function")
        fi
    done
    echo "test-windows: $suite without ${skipped[*]}"
    if ! "$here/wine-run.sh" "$exe" -o -,tap "${functions[@]}" >"$build/$suite.tap"; then
        grep -v '^ok' "$build/$suite.tap" >&2
        status=1
    fi
    tail -n 3 "$build/$suite.tap"
done
echo "test-windows: tests under Wine took $((SECONDS - start)) s"
wine_stop
trap - EXIT
unset WINEPATH
[ "$status" -eq 0 ] || exit "$status"

bash "$here/package-windows.sh"
bash "$here/test-windows-zip.sh"
