# Sourced by the Windows scripts: a Wine prefix of our own, started so that CTest's output is not held open.
export WINEDEBUG=-all
# No prompt to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# wine_start PREFIX: creates the prefix if needed and starts its server. wineserver keeps every pipe it
# inherits open, so it gets none: started first with its output to /dev/null, later Wine programs find it.
wine_start() {
    export WINEPREFIX="$1"
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot --init </dev/null >/dev/null 2>&1
}

wine_stop() {
    wineserver -k >/dev/null 2>&1 || true
}
