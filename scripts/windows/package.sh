#!/usr/bin/env bash
# Packs the Windows build with CPack (cmake/Packaging.cmake): build-windows/frostwend-VERSION-windows-x64.zip,
# the folder that runs as it is (both programs, the name tables, and every DLL and Qt plugin they load that
# Windows does not have), and build-windows/frostwend-VERSION-windows-x64.msi, which installs that folder.
# Builds first (build-qt-mingw.sh and the cross build) where that has not been done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/build-qt-mingw.sh" >/dev/null
. "$here/env.sh"
frostwend_cross_build >/dev/null

rm -f "$FROSTWEND_WIN_BUILD"/frostwend-*-windows-x64.{zip,msi}
(cd "$FROSTWEND_WIN_BUILD" && cpack >/dev/null)
rm -f "$FROSTWEND_WIN_BUILD"/frostwend-*-windows-x64.json # what the MSI's generator tells other tools
for package in "$FROSTWEND_WIN_BUILD"/frostwend-*-windows-x64.{zip,msi}; do
    [ -f "$package" ] || { echo "package: cpack made no $(basename "$package")" >&2; exit 1; }
    echo "package: $package ($(du -h "$package" | cut -f1))"
done
