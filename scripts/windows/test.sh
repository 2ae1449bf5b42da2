#!/usr/bin/env bash
# Cross-builds Frostwend for 64-bit Windows with warnings as errors (build-windows/), runs its tests through
# Wine, then packs the portable zip and the MSI and tries each in a Wine of its own. Builds the MinGW Qt first
# when the cache has none (build-qt-mingw.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/build-qt-mingw.sh"
. "$here/env.sh"
. "$here/wine-env.sh"
. "$here/../xvfb.sh"
build="$FROSTWEND_WIN_BUILD"

echo "windows/test: cross-building into $build"
start=$SECONDS
frostwend_cross_build
echo "windows/test: cross build took $((SECONDS - start)) s"

# The tests on the windows platform make real windows: Wine's desktop draws on the display it finds when
# the prefix starts. The later steps have the display they had before.
display_before=${DISPLAY-}
xvfb_start "$build"
wine_start "$build/wine"
trap 'wine_stop; xvfb_stop' EXIT
# The tests find Qt and the MinGW runtime through WINEPATH; the zip test below goes without it.
WINEPATH="$(for d in "$FROSTWEND_QT_MINGW/bin" $(frostwend_mingw_runtime_dirs); do printf 'Z:%s;' "${d//\//\\}"; done)"
export WINEPATH

start=$SECONDS
status=0
(cd "$build" && ctest --output-on-failure -j"$FROSTWEND_JOBS") || status=$?
echo "windows/test: tests under Wine took $((SECONDS - start)) s"
wine_stop
xvfb_stop
trap - EXIT
unset WINEPATH
if [ -n "$display_before" ]; then export DISPLAY="$display_before"; else unset DISPLAY; fi
[ "$status" -eq 0 ] || exit "$status"

bash "$here/test-full-disk.sh"
bash "$here/package.sh"
bash "$here/test-zip.sh"
bash "$here/test-msi.sh"
