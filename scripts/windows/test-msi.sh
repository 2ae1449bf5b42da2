#!/usr/bin/env bash
# Tries the MSI in a new Wine prefix, as an administrator would use it: installs it (msiexec /i /qn) and checks
# the files, the Start-menu entry and the registry values; converts the example it installed with the
# installed frostwend-convert.exe; opens a mission with frostwend.exe through the ProgId's open command, on a virtual
# screen (Xvfb; the window is saved as build-windows/wine-msi-window.png); uninstalls it (msiexec /x) and
# checks that nothing is left. Then a newer version, made from the same files, must replace an installed one,
# and the older one must not go over it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
. "$here/wine-env.sh"
. "$here/../xvfb.sh"
msi="$(ls "$FROSTWEND_WIN_BUILD"/frostwend-*-windows-x64.msi)"
zip="${msi%.msi}.zip"
version="$(basename "$msi" | sed -E 's/^frostwend-(.*)-windows-x64\.msi$/\1/')"
unset WINEPATH

work="$(mktemp -d)"
cleanup() {
    wine_stop
    xvfb_stop
    rm -rf "$work" || echo "test-msi: $work could not be removed" >&2
}
trap cleanup EXIT
fail() {
    echo "test-msi: $*" >&2
    exit 1
}
# Wine now and then fails to start a program at all; wine-run.sh tries such a start again.
wine_do() { "$here/wine-run.sh" "$@"; }

xvfb_start "$work"
wine_start "$work/prefix"
installdir="$WINEPREFIX/drive_c/Program Files/Frostwend"
classes='HKLM\Software\Classes'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
command_value='"C:\Program Files\Frostwend\frostwend.exe" "%1"'
# The game's own tools have the missions' type already: Frostwend must leave their default alone.
game_progid=GameTool.Mission
wine_do reg add "$classes\\.mis" /ve /d "$game_progid" /f </dev/null >/dev/null

# reg_value KEY [NAME]: prints the data of the value NAME of KEY (without NAME, the key's default value);
# fails when there is none.
reg_value() {
    local query
    if [ $# -eq 2 ]; then
        query=$(wine_do reg query "$1" /v "$2" </dev/null 2>/dev/null) || return 1
    else
        query=$(wine_do reg query "$1" /ve </dev/null 2>/dev/null) || return 1
    fi
    tr -d '\r' <<<"$query" | sed -nE 's/^    .*    REG_[A-Z_]+( {4}|$)//p' | head -n 1
}
key_exists() { wine_do reg query "$1" </dev/null >/dev/null 2>&1; }
# The Uninstall keys of the installed Frostwend products, one a line.
products() {
    wine_do reg query "$uninstall" /s </dev/null 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0 } /^ +DisplayName +REG_SZ +Frostwend$/ { print key }'
}
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Frostwend.lnk'; }

# msiexec i|x MSI: installs or removes quietly, with a log that is shown when it fails.
msiexec() {
    local log="$work/msiexec-$1-$(basename "$2").log"
    wine_do msiexec "/$1" "$(wine_path "$2")" /qn /l*v "$(wine_path "$log")" </dev/null >/dev/null 2>&1 || {
        tail -n 30 "$log" >&2
        fail "msiexec /$1 $(basename "$2") failed"
    }
}

# check_installed VERSION: one Frostwend product of VERSION, the zip's folder in Program Files, the Start-menu
# entry and the "Open with" registration.
check_installed() {
    mapfile -t installed < <(products)
    ((${#installed[@]} == 1)) || fail "${#installed[@]} Frostwend products are installed: ${installed[*]}"
    [ "$(reg_value "${installed[0]}" DisplayVersion)" = "$1" ] ||
        fail "the installed version is $(reg_value "${installed[0]}" DisplayVersion), not $1"
    diff <(cd "$installdir" && find . -type f | sed 's|^\./||' | sort) \
        <(cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort) >&2 ||
        fail "Program Files\\Frostwend does not hold what the zip holds"
    [ "$(shortcuts | wc -l)" -eq 1 ] || fail "no Start-menu entry Frostwend.lnk"
    [ "$(reg_value "$classes\\Frostwend.Mission\\shell\\open\\command")" = "$command_value" ] ||
        fail "the ProgId's open command is: $(reg_value "$classes\\Frostwend.Mission\\shell\\open\\command")"
    reg_value "$classes\\.mis\\OpenWithProgids" Frostwend.Mission >/dev/null ||
        fail ".mis does not list Frostwend.Mission under OpenWithProgids"
    [ "$(reg_value "$classes\\.mis")" = "$game_progid" ] || fail ".mis was taken over: $(reg_value "$classes\\.mis")"
}

# Nothing of Frostwend's is left but the game's type of missions, as it was before.
check_removed() {
    [ ! -e "$installdir" ] || fail "left after uninstalling: $(find "$installdir" | head -n 5)"
    [ -z "$(shortcuts)" ] || fail "the Start-menu entry is left: $(shortcuts)"
    [ -z "$(products)" ] || fail "a Frostwend product is still registered: $(products)"
    ! key_exists "$classes\\Frostwend.Mission" || fail "the ProgId Frostwend.Mission is left"
    ! reg_value "$classes\\.mis\\OpenWithProgids" Frostwend.Mission >/dev/null ||
        fail ".mis still lists Frostwend.Mission under OpenWithProgids"
    [ "$(reg_value "$classes\\.mis")" = "$game_progid" ] || fail "the game's .mis type was changed"
    left=$(find "$WINEPREFIX/drive_c" -iname '*frostwend*' | head -n 5)
    [ -z "$left" ] || fail "left after uninstalling: $left"
}

echo "test-msi: msiexec /i $(basename "$msi")"
msiexec i "$msi"
check_installed "$version"

cmp "$installdir/examples/raid.mis" "$FROSTWEND_ROOT/examples/raid.mis" ||
    fail "Program Files\\Frostwend holds no examples\\raid.mis, or another one"
cp "$installdir/examples/raid.mis" "$work/raid.mis"
wine_do "$installdir/frostwend-convert.exe" -o "$work/raid-summer.mis" "$work/raid.mis"
grep -q '^  Map Brightvale/load.ini' "$work/raid-summer.mis" || fail "the installed tables did not convert the map"
if [ -x "$FROSTWEND_ROOT/build/frostwend-convert" ]; then
    "$FROSTWEND_ROOT/build/frostwend-convert" -o "$work/raid-linux.mis" "$work/raid.mis" >/dev/null
    cmp "$work/raid-summer.mis" "$work/raid-linux.mis" || fail "the installed program converted otherwise than Linux"
fi
echo "test-msi: the installed frostwend-convert.exe converted the example"

# As Explorer's "Open with" does: the ProgId's command, with the mission's path (a space and an accent in it).
mission="$work/missions d'été/raid.mis"
mkdir -p "$(dirname "$mission")"
cp "$FROSTWEND_ROOT/examples/raid.mis" "$mission"
(cd "$work" && exec wine start /ProgIDOpen Frostwend.Mission "$(wine_path "$mission")" </dev/null \
    >"$work/frostwend.log" 2>&1) &
disown
id=$(wine_main_window 60) || { cat "$work/frostwend.log" >&2; fail "frostwend.exe showed no window within 60 s"; }
sleep 2 # let it draw
shot="$FROSTWEND_WIN_BUILD/wine-msi-window.png"
import -window "$id" "$shot"
# The window's layout is fixed: the path's text darkens the source box, while the output box stays empty.
brightness() { convert "$shot" -crop "$1" -colorspace Gray -format '%[fx:mean]' info:; }
source_box=$(brightness 340x12+20+37)
output_box=$(brightness 340x12+20+106)
awk -v s="$source_box" -v o="$output_box" 'BEGIN { exit !(s < o - 0.03) }' ||
    fail "the source box looks empty in $shot (brightness $source_box, the empty output box $output_box)"
echo "test-msi: the ProgId's command opened the mission in frostwend.exe (saved as $shot)"
wine taskkill /im frostwend.exe /f </dev/null >/dev/null 2>&1 || true

echo "test-msi: msiexec /x $(basename "$msi")"
msiexec x "$msi"
check_removed

# The same files as a newer version, made as CPack makes the MSI: installed over this one, it replaces it.
IFS=. read -r major minor patch <<<"$version"
newer="$major.$minor.$((patch + 1))"
(cd "$work" && cmake -E tar xf "$zip")
cat >"$work/newer.cmake" <<CMAKE
include("$FROSTWEND_WIN_BUILD/CPackConfig.cmake")
set(CPACK_TEMPORARY_DIRECTORY "$(echo "$work"/frostwend-*-windows-x64)")
set(CPACK_TOPLEVEL_DIRECTORY "$work/newer")
set(CPACK_PACKAGE_VERSION $newer)
set(CPACK_PACKAGE_FILE_NAME frostwend-$newer-windows-x64)
include("\${CPACK_EXTERNAL_PACKAGE_SCRIPT}")
CMAKE
cmake -P "$work/newer.cmake" >/dev/null
echo "test-msi: $(basename "$msi"), then frostwend-$newer-windows-x64.msi over it"
msiexec i "$msi"
msiexec i "$work/newer/frostwend-$newer-windows-x64.msi"
check_installed "$newer"
! (msiexec i "$msi" 2>/dev/null) || fail "$(basename "$msi") was installed over the newer version"
grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/msiexec-i-$(basename "$msi").log" ||
    fail "the older MSI failed for another reason than the newer version"
check_installed "$newer"
msiexec x "$work/newer/frostwend-$newer-windows-x64.msi"
check_removed
echo "test-msi: passed"
