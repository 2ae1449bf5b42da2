# Sourced: a virtual screen (Xvfb) of its own for a script, and its windows found by their line in the X tree.
# Needs xvfb and x11-utils.

# xvfb_start FOLDER: starts Xvfb, keeping its log in FOLDER, and exports DISPLAY. Xvfb picks a free display
# itself and names it (-displayfd) once it takes clients, so there is neither a race for a number nor a wait
# that guesses.
xvfb_start() {
    local folder=$1
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$folder/xvfb.display" 2>"$folder/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$folder/xvfb.display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$folder/xvfb.display" ]; then
        echo "xvfb: Xvfb did not start:" >&2
        cat "$folder/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$folder/xvfb.display")"
}

# xvfb_stop: ends the screen and waits until it has gone.
xvfb_stop() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    xvfb_pid=""
}

# xvfb_find_window REGEX SECONDS: prints the id of the first window whose line in `xwininfo -root -tree`
# matches the extended regular expression, waiting up to SECONDS for one to be mapped.
xvfb_find_window() {
    local id
    for _ in $(seq $(($2 * 10))); do
        id=$(xwininfo -root -tree 2>/dev/null | pattern=$1 awk '$0 ~ ENVIRON["pattern"] { print $1; exit }')
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
