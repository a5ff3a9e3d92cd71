# Helpers shared by the end-to-end scripts, sourced after they set HERE
# (this folder), WORK (their temporary folder), TIMEOUT (seconds any single
# wait may take) and PASSED (0), and define show_logs.

# True while process $1 runs (a zombie counts as ended).
alive() {
    local state
    state=$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
}

fail() {
    echo "FAIL: $*"
    show_logs
    exit 1
}

pass() {
    echo "ok - $*"
    PASSED=$((PASSED + 1))
}

# Polls the command "$@" every 0.1 s until it succeeds; false after $TIMEOUT s.
poll() {
    local deadline=$((SECONDS + TIMEOUT))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Builds the X11 helper into $PROBE and starts a private Xvfb with a screen
# of geometry $1 (WIDTHxHEIGHTxDEPTH), leaving its pid in XVFB_PID and
# setting DISPLAY and ROOT (the root window's id). Xvfb picks a free display
# itself and writes its number once it accepts clients. -retro gives the
# root window its stipple pattern, so a window that was never drawn is not
# black. -noreset: by default the server resets when its last client leaves
# and turns away the next game while it does.
start_xvfb() {
    local tool
    for tool in Xvfb xdotool xwininfo "${CC:-cc}"; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    PROBE="$WORK/x11probe"
    "${CC:-cc}" -O1 -o "$PROBE" "$HERE/x11probe.c" -lX11 || fail "could not build x11probe (needs libx11-dev)"
    Xvfb -displayfd 3 -retro -noreset -screen 0 "$1" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    display_ready() {
        alive "$XVFB_PID" || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
        grep -qE '^[0-9]+$' "$WORK/display"
    }
    poll display_ready || fail "Xvfb gave no display number within ${TIMEOUT}s"
    export DISPLAY=":$(head -n1 "$WORK/display")"
    ROOT=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    echo "# Xvfb on $DISPLAY"
}
