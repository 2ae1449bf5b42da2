#!/usr/bin/env bash
# Builds Qt for 64-bit Windows with MinGW-w64, from Debian's own qt6-base source of the same version as the
# host Qt, and installs it into the cache (env.sh says where). A later run finds it there and does nothing.
# Also installs MinGW, Wine and what the Windows tests need (through scripts/install-deps.sh). Takes minutes:
# 3 with 15 jobs, 23 on 2 cores.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# MinGW and the host Qt for building; Wine, a virtual screen and wixl for trying the zip and the installer.
bash "$here/../install-deps.sh" perl dpkg-dev xz-utils \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    wine wine64 wixl \
    xvfb xauth x11-utils imagemagick

. "$here/env.sh"
prefix="$FROSTWEND_QT_MINGW"
# What the installed Qt was built from and how; a change of either builds it anew.
source_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)"
configure_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DINPUT_opengl=dynamic
    -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_md4c=OFF
)
stamp="qt6-base $source_version; ${configure_options[*]}"
if [ -f "$prefix/frostwend-build.stamp" ] && [ "$(cat "$prefix/frostwend-build.stamp")" = "$stamp" ]; then
    echo "build-qt-mingw: Qt $FROSTWEND_QT_VERSION for MinGW is in $prefix"
    exit 0
fi

work="$FROSTWEND_CACHE/qt-mingw-work"
echo "build-qt-mingw: building Qt $FROSTWEND_QT_VERSION for MinGW in $work, to be installed in $prefix"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d"

# The source comes from the archive the host Qt was installed from: its address is the one apt reports for
# the installed version. A private apt configuration knows only that source line and leaves the machine's
# own lists alone.
read -r uri dist < <(apt-cache policy qt6-base-dev-tools | awk '
    /^ \*\*\* / { installed = 1; next }
    installed && /^     [0-9]/ { next }
    installed && $2 ~ /:\/\// { print $2, $3; exit }
    installed && /^ [^ ]/ { exit }')
if [ -z "${uri:-}" ]; then
    echo "build-qt-mingw: apt knows no archive for the installed qt6-base-dev-tools" >&2
    exit 1
fi
suite="${dist%%/*}"
component="${dist#*/}"
[ "$component" = "$dist" ] && component=""
echo "deb-src $uri $suite $component" >"$work/apt/sources.list"
echo "build-qt-mingw: source line: $(cat "$work/apt/sources.list")"
cat >"$work/apt/apt.conf" <<CONF
Dir::Etc::SourceList "$work/apt/sources.list";
Dir::Etc::SourceParts "$work/apt/sources.list.d";
Dir::State::Lists "$work/apt/lists";
Dir::Cache "$work/apt/cache";
APT::Sandbox::User "root";
CONF
export APT_CONFIG="$work/apt/apt.conf"
apt-get -q update
(cd "$work" && apt-get -q source --download-only "qt6-base=$source_version")
unset APT_CONFIG
# apt checked the files against the archive's signed index; dpkg-source need not look for the uploader's key.
(cd "$work" && dpkg-source --no-check -x ./qt6-base_*.dsc src >/dev/null)

fetched="$(sed -nE 's/^set\(QT_REPO_MODULE_VERSION "([^"]+)"\)/\1/p' "$work/src/.cmake.conf")"
if [ "$fetched" != "$FROSTWEND_QT_VERSION" ]; then
    echo "build-qt-mingw: the fetched source is Qt $fetched, the host Qt $FROSTWEND_QT_VERSION" >&2
    exit 1
fi

echo "build-qt-mingw: configuring (log: $work/configure.log)"
start=$SECONDS
if ! cmake -S "$work/src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$FROSTWEND_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${configure_options[@]}" >"$work/configure.log" 2>&1; then
    tail -n 40 "$work/configure.log" >&2
    exit 1
fi
echo "build-qt-mingw: building with $FROSTWEND_JOBS jobs (log: $work/build.log)"
if ! cmake --build "$work/build" --parallel "$FROSTWEND_JOBS" >"$work/build.log" 2>&1; then
    grep -m 20 -B 2 -A 10 'error' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
    exit 1
fi
cmake --install "$work/build" >"$work/install.log"
echo "$stamp" >"$prefix/frostwend-build.stamp"
rm -rf "$work"
echo "build-qt-mingw: Qt configured and built in $((SECONDS - start)) s and installed in $prefix ($(du -sh "$prefix" | cut -f1))"
