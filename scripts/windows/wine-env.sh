# Sourced by the Windows scripts: a Wine prefix of our own, started so that CTest's output is not held open.
export WINEDEBUG=-all
# No prompt to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns Windows file names into Unix bytes by the locale's character set: without a locale (a bare
# root shell, CI) that is ASCII, and a folder named "été" or "雪" cannot be made. C.UTF-8 is always there.
export LC_ALL=C.UTF-8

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

# wine_main_window SECONDS: prints the id of Frostwend's main window on the virtual screen (scripts/xvfb.sh).
# Under Wine the window's title is its name in the X tree; its fixed size tells it from a message box (a
# missing table, say), which has the same title.
wine_main_window() {
    xvfb_find_window '"Frostwend": \(.* 409x246\+' "$1"
}
