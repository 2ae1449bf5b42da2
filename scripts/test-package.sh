#!/usr/bin/env bash
# Builds the .deb (scripts/package-linux.sh), checks it with lintian, installs it on this machine with apt-get,
# uses the installed programs as a user would, checks that the window's captions fit with only the fonts the
# package depends on, validates the AppStream metainfo, then purges the package and checks that none of its
# files is left. Needs root (or sudo). The package frostwend is purged at the end, also when it was installed before.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/apt.sh
bash scripts/install-deps.sh lintian appstream
bash scripts/package-linux.sh
# The window check is a test of the suite's build, which scripts/build.sh makes.
[ -f build/build.ninja ] || bash scripts/build.sh
cmake --build build --target TestCaptionsFit
captions_check=$(realpath build/tests/ui/TestCaptionsFit)

debs=(build/frostwend_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "test-package: expected one .deb in build/" >&2; exit 1; }
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)

fail() {
    echo "test-package: $*" >&2
    exit 1
}
installed() { dpkg-query -W -f='${Status}' frostwend 2>/dev/null | grep -q 'install ok installed'; }

echo "== test-package: lintian"
# Errors fail the test; the warnings that remain are listed in the README.
lintian --fail-on error "$deb"

work=$(mktemp -d)
cleanup() {
    if installed; then
        apt_get purge -y -q frostwend >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== test-package: apt-get install $deb"
installed && echo "test-package: frostwend is installed already; it is replaced and then purged"
# apt reads the file as its own user: a copy in a folder that user may enter.
chmod 755 "$work"
cp "$deb" "$work/"
chmod 644 "$work/$(basename "$deb")"
apt_get install -y -q --reinstall --allow-downgrades "$work/$(basename "$deb")" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get install failed"
}
installed || fail "frostwend is not installed after apt-get install"
mapfile -t files < <(dpkg -L frostwend)

# Every library a program needs comes from a package that the .deb depends on. On this machine they are all
# present anyway (the build needed them), so apt alone would not notice one missing from Depends.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$')
for program in /usr/lib/frostwend/frostwend /usr/lib/frostwend/frostwend-convert; do
    for library in $(readelf -d "$program" | sed -n -E 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
        owners=$(dpkg-query -S "*/$library" 2>/dev/null | grep -v '^diversion' | sed -E 's/: .*//' | tr ',' '\n' |
            sed -E 's/^ +//; s/:[a-z0-9]+$//')
        grep -qxF -f <(printf '%s\n' "$owners") <<<"$depends" ||
            fail "$program needs $library (from ${owners:-no package}), which Depends does not name:" \
                "$(paste -sd ' ' <<<"$depends")"
    done
done

echo "== test-package: the installed programs"
[ "$(command -v frostwend-convert)" = /usr/bin/frostwend-convert ] || fail "frostwend-convert is not /usr/bin's"
[ "$(readlink /usr/bin/frostwend-convert)" = ../lib/frostwend/frostwend-convert ] || fail "/usr/bin link is wrong"
[ "$(frostwend-convert --version)" = "frostwend-convert $version" ] || fail "--version: $(frostwend-convert --version)"

# As an ordinary user, from a folder of its own, with the tables the package installed.
user_dir="$work/user"
mkdir "$user_dir"
cp examples/raid.mis "$user_dir/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody "$user_dir"
    as_user=(runuser -u nobody --)
fi
(cd "$user_dir" && "${as_user[@]}" env PATH=/usr/local/bin:/usr/bin:/bin frostwend-convert raid.mis \
    >"$work/out" 2>"$work/err") || fail "converting the example failed: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "converting the example printed: $(cat "$work/err")"
[ "$(cat "$work/out")" = "raid-CNV.mis: 15 lines read, 6 object names and 1 map row replaced" ] ||
    fail "unexpected report: $(cat "$work/out")"
grep -q '^  Map Brightvale/load.ini' "$user_dir/raid-CNV.mis" || fail "the map was not converted"
! grep -q -E 'WinterHut|PineSnowy|TruckWhite|TentArctic|LakeIce' "$user_dir/raid-CNV.mis" ||
    fail "winter objects are left in the conversion"

echo "== test-package: the window's captions with only the fonts of the packages it depends on"
# What a bare system has with the package: the packages it depends on, theirs in turn, and so on; of
# alternatives the first one installed here, as apt takes the first. Recommends may be left out, and bring
# nothing the window may count on.
declare -A depends_of needed=([frostwend]=1)
while IFS=$'\t' read -r status package fields; do
    if [[ $status == ii* ]]; then depends_of[$package]=$fields; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Depends}, ${Pre-Depends}\n')
queue=(frostwend)
while ((${#queue[@]})); do
    IFS=',' read -ra groups <<<"${depends_of[${queue[0]}]:-}"
    queue=("${queue[@]:1}")
    for group in "${groups[@]}"; do
        IFS='|' read -ra alternatives <<<"$group"
        for alternative in "${alternatives[@]}"; do
            name=${alternative%%(*}
            name=${name//[[:space:]]/}
            name=${name%%:*}
            [ -n "$name" ] && [ -n "${depends_of[$name]+set}" ] || continue
            if [ -z "${needed[$name]+set}" ]; then
                needed[$name]=1
                queue+=("$name")
            fi
            break
        done
    done
done
# Their font files and fontconfig's rules, and no folder of the user's.
mkdir "$work/fonts" "$work/font-home"
mapfile -t owned < <(dpkg -L "${!needed[@]}" 2>/dev/null | sort -u)
font_count=0
for path in "${owned[@]}"; do
    [[ $path == /usr/share/fonts/* && -f $path ]] || continue
    font_count=$((font_count + 1))
    ln -s "$path" "$work/fonts/$font_count-$(basename "$path")"
done
((font_count > 0)) || fail "the packages frostwend depends on bring no font"
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo "<fontconfig><dir>$work/fonts</dir><cachedir>$work/font-cache</cachedir>"
    printf '%s\n' "${owned[@]}" | grep -E '^/etc/fonts/conf\.d/[^/]+\.conf$' | sort -t/ -k5 |
        sed -E 's|.*|<include ignore_missing="yes">&</include>|'
    echo '</fontconfig>'
} >"$work/fonts.conf"
FONTCONFIG_FILE="$work/fonts.conf" HOME="$work/font-home" XDG_DATA_HOME="$work/font-home" \
    "$captions_check" -platform offscreen >"$work/captions.log" 2>&1 || {
    cat "$work/captions.log" >&2
    fail "captions are cut with the $font_count font files of the packages frostwend depends on"
}
# A check that found no font to measure with skips, which is no pass here.
drawn_in=$(grep -m1 -o 'drawn in .*' "$work/captions.log") ||
    fail "the caption check measured nothing: $(cat "$work/captions.log")"
echo "test-package: the window is $drawn_in"

# The desktop's databases, where their tools are installed: their triggers ran when the package was.
if command -v update-mime-database >/dev/null; then
    [ -f /usr/share/mime/text/x-frostwend-mission.xml ] || fail "the mission type is not in the MIME database"
fi
if command -v update-desktop-database >/dev/null; then
    grep -q 'text/x-frostwend-mission=.*frostwend.desktop' /usr/share/applications/mimeinfo.cache ||
        fail "the desktop entry is not registered for missions"
fi

# What software centres read: valid, offline (the screenshot's address is not fetched), and naming the type.
metainfo=/usr/share/metainfo/org.example.frostwend.metainfo.xml
[ -f "$metainfo" ] || fail "$metainfo is not installed"
appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log" >&2
    fail "appstreamcli finds $metainfo invalid"
}
grep -q '<mediatype>text/x-frostwend-mission</mediatype>' "$metainfo" || fail "the metainfo names no mission type"

echo "== test-package: apt-get purge frostwend"
apt_get purge -y -q frostwend >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get purge failed"
}
installed && fail "frostwend is still installed"
dpkg-query -W frostwend >/dev/null 2>&1 && fail "dpkg still knows frostwend after the purge"
left=()
for path in "${files[@]}"; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder stays when another package owns it or something else lies in it.
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg-query -S "$path" >/dev/null 2>&1 && continue
        [ -n "$(ls -A "$path")" ] && continue
    fi
    left+=("$path")
done
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
[ ! -e /usr/share/mime/text/x-frostwend-mission.xml ] || fail "the mission type outlived the package"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
    ! grep -q frostwend /usr/share/applications/mimeinfo.cache || fail "the desktop entry outlived the package"
fi
echo "== test-package: passed (${#files[@]} paths installed, none left)"
