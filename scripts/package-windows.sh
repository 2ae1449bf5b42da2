#!/usr/bin/env bash
# Packs the Windows build into build-windows/frostwend-VERSION-windows-x64.zip: both programs, the name
# tables, and every DLL and Qt plugin they load that Windows does not have, so that the folder runs as it is.
# Builds first (scripts/build-qt-mingw.sh and the cross build) where that has not been done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/build-qt-mingw.sh" >/dev/null
. "$here/windows-env.sh"
frostwend_cross_build >/dev/null

version="$(sed -nE 's/^project\(Frostwend VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$FROSTWEND_ROOT/CMakeLists.txt")"
name="frostwend-$version-windows-x64"
stage="$FROSTWEND_WIN_BUILD/package/$name"
zip="$FROSTWEND_WIN_BUILD/$name.zip"
rm -rf "$stage" "$zip"
mkdir -p "$stage"

build="$FROSTWEND_WIN_BUILD"
cp "$build/frostwend.exe" "$build/frostwend-convert.exe" "$build/objects.lst" "$build/maps.lst" "$stage/"
# The plugins Qt loads at run time: the window system and the native style. The pictures are PNG, which
# Qt reads without a plugin.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    mkdir -p "$stage/$(dirname "$plugin")"
    cp "$FROSTWEND_QT_MINGW/plugins/$plugin" "$stage/$plugin"
done

# Every DLL that the programs and plugins import, and those DLLs in turn, found in Qt or in the MinGW runtime;
# what is found in neither comes with Windows.
search=("$FROSTWEND_QT_MINGW/bin" $(frostwend_mingw_runtime_dirs))
pending=("$stage"/*.exe "$stage"/*/*.dll)
while ((${#pending[@]})); do
    file="${pending[0]}"
    pending=("${pending[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p'); do
        [ -e "$stage/$dll" ] && continue
        for dir in "${search[@]}"; do
            if [ -e "$dir/$dll" ]; then
                cp "$dir/$dll" "$stage/$dll"
                pending+=("$stage/$dll")
                break
            fi
        done
    done
done

# Without their debugging symbols the files take a third of the room.
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

cat >"$stage/README.txt" <<TEXT
Frostwend $version for 64-bit Windows

Rewrites flight-game missions (.mis) between summer and winter, using the name tables objects.lst and
maps.lst that lie beside the programs. Nothing needs installing: unpack the folder anywhere and start
frostwend.exe (the window) or frostwend-convert.exe (the command-line tool; frostwend-convert --help).

What is inside:
  frostwend.exe, frostwend-convert.exe   the two programs
  objects.lst, maps.lst                  the name tables (small examples: replace them with your game's)
  Qt6*.dll, platforms, styles            Qt $FROSTWEND_QT_VERSION, the library the programs are built on
  libstdc++-6.dll, libgcc_s_seh-1.dll,
  libwinpthread-1.dll                    the C++ runtime of the MinGW-w64 compiler

Settings are kept per user in the registry (HKEY_CURRENT_USER\\Software\\Frostwend).
TEXT
sed -i 's/$/\r/' "$stage/README.txt"

(cd "$FROSTWEND_WIN_BUILD/package" && cmake -E tar cf "$zip" --format=zip "$name")
echo "package-windows: $zip ($(du -h "$zip" | cut -f1)): $(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
