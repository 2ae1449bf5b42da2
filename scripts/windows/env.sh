# Sourced by the Windows scripts: where the MinGW Qt, the Windows build and its Wine prefix live.
# FROSTWEND_CACHE moves the cache (default: ~/.cache/frostwend); FROSTWEND_JOBS caps parallel jobs.
# A failing step names itself: the file, the line and the command.
set -E
trap 'echo "${BASH_SOURCE[0]##*/}: line $LINENO: \`$BASH_COMMAND\` failed (exit $?)" >&2' ERR
FROSTWEND_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FROSTWEND_CACHE="${FROSTWEND_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/frostwend}"
FROSTWEND_JOBS="${FROSTWEND_JOBS:-$(nproc)}"
# The host Qt's version: the MinGW Qt is built from the same source, so that its tools fit.
FROSTWEND_QT_VERSION="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null | sed -E 's/^[0-9]+://; s/[+~-].*//')"
FROSTWEND_QT_MINGW="$FROSTWEND_CACHE/qt-${FROSTWEND_QT_VERSION:-unknown}-mingw-w64-x86_64"
FROSTWEND_WIN_BUILD="$FROSTWEND_ROOT/build-windows"
FROSTWEND_TOOLCHAIN="$FROSTWEND_ROOT/cmake/mingw-w64-x86_64.cmake"
# The MinGW runtime the executables load: libstdc++ and libgcc of the posix compiler, and winpthread.
frostwend_mingw_runtime_dirs() {
    local dll
    for dll in libstdc++-6.dll libwinpthread-1.dll; do
        dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")"
    done
}
export FROSTWEND_QT_MINGW

# Configures and builds the Windows build folder; warnings are errors. Tests run through wine-run.sh.
frostwend_cross_build() {
    cmake -S "$FROSTWEND_ROOT" -B "$FROSTWEND_WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$FROSTWEND_TOOLCHAIN" \
        -DFROSTWEND_QT_MINGW="$FROSTWEND_QT_MINGW" -DCMAKE_CROSSCOMPILING_EMULATOR="$FROSTWEND_ROOT/scripts/windows/wine-run.sh" \
        -DFROSTWEND_WERROR=ON -DFROSTWEND_BENCH=OFF >/dev/null
    cmake --build "$FROSTWEND_WIN_BUILD" --parallel "$FROSTWEND_JOBS"
}
