#!/usr/bin/env bash
# The Windows build on a full disk: a drive letter of a new Wine prefix is a small tmpfs filled to its last
# page; converting a mission there in place and to a new file must fail, say why, and keep the old mission
# byte for byte with nothing left beside it. Mounting needs root; elsewhere it says so and passes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
. "$here/wine-env.sh"
build="$FROSTWEND_WIN_BUILD"
if [ "$(id -u)" -ne 0 ]; then
    echo "windows/test-full-disk: mounting a tmpfs needs root; left out"
    exit 0
fi

work="$(mktemp -d)"
disk="$work/disk"
mkdir -p "$disk"
cleanup() {
    wine_stop
    umount -l "$disk" 2>/dev/null || true
    rm -rf "$work" || echo "windows/test-full-disk: $work could not be removed" >&2
}
trap cleanup EXIT
mount -t tmpfs -o size=256k tmpfs "$disk"

WINEPATH="$(for d in "$FROSTWEND_QT_MINGW/bin" $(frostwend_mingw_runtime_dirs); do printf 'Z:%s;' "${d//\//\\}"; done)"
export WINEPATH
wine_start "$work/prefix"
ln -s "$disk" "$WINEPREFIX/dosdevices/f:"

status=0
for size in 400 40000; do
    rm -rf "${disk:?}"/*
    awk -v n="$size" 'BEGIN { while (length(s) < n) s = s sprintf("%010d Snowy 1200.00 3400.00 90.00\n", i++); printf "%s", s }' >"$disk/m.mis"
    cp "$disk/m.mis" "$work/old.mis"
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
    for how in --in-place "-o f:\\m-CNV.mis"; do
        # shellcheck disable=SC2086 # the output option is two words
        if "$here/wine-run.sh" "$build/frostwend-convert.exe" --tables "Z:${FROSTWEND_ROOT//\//\\}\\resources" \
            $how 'f:\m.mis' >"$work/said.txt" 2>&1; then
            echo "windows/test-full-disk: $size bytes, $how: reported success on a full disk" >&2
            status=1
        elif ! grep -q 'm.*mis' "$work/said.txt" || ! grep -qi 'space\|disk' "$work/said.txt"; then
            echo "windows/test-full-disk: $size bytes, $how: the failure does not name the file and the reason:" >&2
            cat "$work/said.txt" >&2
            status=1
        fi
        if ! cmp -s "$disk/m.mis" "$work/old.mis" || [ "$(ls "$disk")" != "$(printf 'filler\nm.mis')" ]; then
            echo "windows/test-full-disk: $size bytes, $how: the mission or its folder changed: $(ls "$disk" | tr '\n' ' ')" >&2
            status=1
        fi
        echo "windows/test-full-disk: $size bytes, $how: $(tr -d '\r' <"$work/said.txt" | head -n 1)"
    done
done
exit "$status"
