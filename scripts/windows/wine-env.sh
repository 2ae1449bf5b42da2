# Sourced by the Windows scripts: a Wine prefix of our own, started so that CTest's output is not held open.
export WINEDEBUG=-all
# No prompt to install Mono or Gecko: nothing here needs them. No winemenubuilder either: it would copy the
# Start-menu entries and file types an installer makes into this machine's own menus, while the prefix goes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine turns Windows file names into Unix bytes by the locale's character set: without a locale (a bare
# root shell, CI) that is ASCII, and a folder named "été" or "雪" cannot be made. C.UTF-8 is always there.
export LC_ALL=C.UTF-8

# wine_start PREFIX: creates the prefix if needed and starts its server. wineserver keeps every pipe it
# inherits open, so it gets none: started first with its output to a file beside the prefix, later Wine
# programs find it. A prefix that does not come up says so, with what Wine said.
wine_start() {
    export WINEPREFIX="$1"
    mkdir -p "$WINEPREFIX"
    local log="$WINEPREFIX.start.log"
    wineserver -p </dev/null >"$log" 2>&1 || {
        echo "wine: the server of $WINEPREFIX did not start:" >&2
        cat "$log" >&2
        return 1
    }
    # wineboot is a Wine program like any: wine-run.sh tries it again if Wine fails to start it.
    "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh" wineboot --init >>"$log" 2>&1 || {
        echo "wine: the prefix $WINEPREFIX did not start:" >&2
        cat "$log" >&2
        return 1
    }
}

# wine_path PATH: the Windows name of a Unix path on drive Z:, the whole file system, as `winepath -w` gives
# it, without starting a Wine program for it.
wine_path() {
    local path
    path=$(realpath -m "$1")
    printf 'Z:%s\n' "${path//\//\\}"
}

# wine_stop: ends the prefix's server and its programs, and waits until the server has saved the prefix and
# gone, so that the prefix may be removed and a new one never meets it.
wine_stop() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}

# wine_main_window SECONDS: prints the id of Frostwend's main window on the virtual screen (scripts/xvfb.sh).
# Under Wine the window's title is its name in the X tree; its fixed size tells it from a message box (a
# missing table, say), which has the same title.
wine_main_window() {
    xvfb_find_window '"Frostwend": \(.* 409x246\+' "$1"
}
