#!/usr/bin/env bash
# Tries the portable zip as a user would: unpacked into a new, empty Wine prefix that knows no WINEPATH, it
# converts the example mission it ships (as the Linux build does, byte for byte, where build/ has one), and
# frostwend.exe shows its main window on a virtual screen (Xvfb). Saves it as build-windows/wine-window.png.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
. "$here/wine-env.sh"
. "$here/../xvfb.sh"
zip="$(ls "$FROSTWEND_WIN_BUILD"/frostwend-*-windows-x64.zip)"
unset WINEPATH

work="$(mktemp -d)"
cleanup() {
    wine_stop
    xvfb_stop
    rm -rf "$work" || echo "test-zip: $work could not be removed" >&2
}
trap cleanup EXIT
(cd "$work" && cmake -E tar xf "$zip")
folder="$(echo "$work"/frostwend-*-windows-x64)"

# The screen comes first: Wine's desktop, started with the prefix, draws on the display it finds then.
xvfb_start "$work"
wine_start "$work/prefix"

cmp "$folder/examples/raid.mis" "$FROSTWEND_ROOT/examples/raid.mis" || {
    echo "test-zip: the zip holds no examples\\raid.mis, or another one" >&2
    exit 1
}
cp "$folder/examples/raid.mis" "$work/raid.mis"
"$here/wine-run.sh" "$folder/frostwend-convert.exe" -o "$work/raid-summer.mis" "$work/raid.mis"
if [ -x "$FROSTWEND_ROOT/build/frostwend-convert" ]; then
    "$FROSTWEND_ROOT/build/frostwend-convert" -o "$work/raid-linux.mis" "$work/raid.mis" >/dev/null
    cmp "$work/raid-summer.mis" "$work/raid-linux.mis"
    echo "test-zip: the example converted as on Linux, byte for byte"
else
    [ -s "$work/raid-summer.mis" ]
fi

(cd "$work" && exec wine "$folder/frostwend.exe" </dev/null >"$work/frostwend.log" 2>&1) &
disown
id=$(wine_main_window 60) || {
    echo "test-zip: frostwend.exe showed no window within 60 s" >&2
    cat "$work/frostwend.log" >&2
    exit 1
}
sleep 2 # let it draw
import -window "$id" "$FROSTWEND_WIN_BUILD/wine-window.png"
echo "test-zip: frostwend.exe showed its window (saved as $FROSTWEND_WIN_BUILD/wine-window.png)"
