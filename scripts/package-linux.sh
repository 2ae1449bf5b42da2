#!/usr/bin/env bash
# Builds the Linux packages, build/frostwend_<version>_<arch>.deb and build/frostwend-<version>-linux-<cpu>.tar.gz
# (the same tree, for systems without dpkg), from a build of their own in build/package (or $PACKAGE_BUILD_DIR):
# the optimisation of scripts/build.sh with Debian's hardening flags, and no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-dev finds the dependencies from the shared libraries, file tells CPack which files are programs.
bash scripts/install-deps.sh dpkg-dev file

build=${PACKAGE_BUILD_DIR:-build/package}
out=build
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
umask 022 # the package's folders and files take the permissions they are installed with

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTWEND_WERROR=ON \
    -DBUILD_TESTING=OFF -DFROSTWEND_BENCH=OFF -DFROSTWEND_GUI=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@"
cmake --build "$build" -j"$(nproc)"

rm -f "$build"/frostwend*.deb "$build"/frostwend-*.tar.gz
(cd "$build" && cpack)
mkdir -p "$out"
for package in "$build"/frostwend*.deb "$build"/frostwend-*.tar.gz; do
    mv -f "$package" "$out/"
    echo "Built $out/$(basename "$package")"
done
