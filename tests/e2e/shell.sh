#!/usr/bin/env bash
# End-to-end checks of the real game binary: each run opens the game's window
# on a private Xvfb server, drives it with xdotool (and the small X11 helper
# x11probe.c beside this script) and reads the game's log.
#
#   bash tests/e2e/shell.sh <path-to-gravelhorn>
#
# Exit status 0 when every check passes. On a failure the game's output is
# printed. Every game instance runs in a fresh temporary working directory,
# since the game keeps its key files in the directory it runs in.
set -uo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: bash $0 <path-to-gravelhorn>" >&2
    exit 2
fi
GAME=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
TIMEOUT=30 # seconds any single wait may take

WORK=$(mktemp -d "${TMPDIR:-/tmp}/gravelhorn-e2e.XXXXXX")
XVFB_PID=
GAME_PID=
RUN_DIR=
LOG=
PASSED=0

cleanup() {
    if [ -n "$GAME_PID" ] && alive "$GAME_PID"; then
        kill -KILL "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- helpers -----------------------------------------------------------------

# shellcheck source=tests/e2e/common.sh
source "$HERE/common.sh"

show_logs() {
    [ -n "$LOG" ] || return 0
    echo "----- game stdout ($RUN_DIR) -----"
    cat "$LOG" 2>/dev/null
    echo "----- game stderr -----"
    cat "$RUN_DIR/stderr.log" 2>/dev/null
    echo "-----------------------"
}

# Number of log lines matching the extended regex $1.
count_lines() { grep -cE -- "$1" "$LOG" 2>/dev/null; }

has_lines() { [ "$(count_lines "$1")" -ge "$2" ]; }

# Waits until the log has at least $2 (default 1) lines matching regex $1.
wait_log() {
    local re=$1 n=${2:-1}
    poll has_lines "$re" "$n" || fail "no $n line(s) matching /$re/ within ${TIMEOUT}s"
}

# Checks that the log holds lines matching the given regexes in this order,
# each one after the line that matched the one before it.
expect_in_order() {
    local pos=0 re n
    for re in "$@"; do
        n=$(tail -n +"$((pos + 1))" "$LOG" | grep -nE -m1 -- "$re" | cut -d: -f1)
        [ -n "$n" ] || fail "no line matching /$re/ after line $pos"
        pos=$((pos + n))
    done
}

# Starts the game with the arguments "$@" in a fresh directory named after
# the scenario in $SCENARIO. Extra environment comes from $GAME_ENV (array).
start_game() {
    RUN_DIR="$WORK/$SCENARIO"
    mkdir -p "$RUN_DIR"
    LOG="$RUN_DIR/stdout.log"
    (cd "$RUN_DIR" && exec env "${GAME_ENV[@]}" "$GAME" "$@" >"$LOG" 2>"$RUN_DIR/stderr.log") &
    GAME_PID=$!
}

# Waits until the game has ended and leaves its exit status in EXIT_STATUS.
wait_exit() {
    poll eval '! alive "$GAME_PID"' || fail "the game (pid $GAME_PID) did not end within ${TIMEOUT}s"
    wait "$GAME_PID"
    EXIT_STATUS=$?
    GAME_PID=
}

expect_exit() {
    wait_exit
    [ "$EXIT_STATUS" -eq "$1" ] || fail "exit status $EXIT_STATUS, expected $1"
}

# Finds the game's visible window (title exactly "Gravelhorn", owned by the
# game's process) and leaves its id in WIN.
find_window() {
    WIN=
    local ids
    found() {
        if ! alive "$GAME_PID"; then
            wait "$GAME_PID"
            fail "the game ended (status $?) before its window showed"
        fi
        ids=$(xdotool search --all --onlyvisible --pid "$GAME_PID" --name '^Gravelhorn$' 2>/dev/null)
        [ -n "$ids" ]
    }
    poll found || fail "no visible window titled Gravelhorn within ${TIMEOUT}s"
    [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "the game opened more than one window: $ids"
    WIN=$ids
    # xdotool matches names without regard to case; the title is exact.
    local title
    title=$(xwininfo -id "$WIN" | sed -n 's/^xwininfo: Window id: [0-9a-fx]* "\(.*\)"$/\1/p')
    [ "$title" = Gravelhorn ] || fail "the window is titled '$title', expected 'Gravelhorn'"
}

# Prints "WIDTHxHEIGHT" of window $1.
window_size() {
    xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'
}

size_is() { [ "$(window_size "$1")" = "$2" ]; }

expect_window_size() {
    poll size_is "$1" "$2" || fail "window $1 is $(window_size "$1"), expected $2"
}

# Gives the game's window the keyboard focus. With no window manager, Xvfb
# only delivers key presses once the focus has moved away and back.
focus_game() {
    xdotool windowfocus "$ROOT" 2>/dev/null
    xdotool windowfocus --sync "$WIN"
}

# True when window $WIN has size $1 and shows the menu screen: black but for
# its picture, buttons and text (under a third of the window). The root
# window's stipple (half its pixels lit) shows through until the game draws
# a frame, so this also tells that the game's event loop has run.
menu_drawn() {
    PIXELS=$("$PROBE" pixels "$WIN") || fail "could not read the window's pixels"
    local size=${PIXELS%% *} n=${PIXELS##*nonblack=}
    n=${n%% *}
    [ "$size" = "$1" ] && [ "$n" -lt $((1024 * 720 / 3)) ]
}

# Asks the game to quit through SIGTERM, which SDL turns into a quit event.
quit_by_sigterm() {
    kill -TERM "$GAME_PID"
    expect_exit 0
    expect_in_order '^Shader programs deleted\.$'
}

# The start-up lines of one controller initialisation.
INIT_LINES=(
    '^Does support depth textures\.$'
    '^Hud program loaded as [0-9]+$'
    '^Main program loaded as [0-9]+$'
    '^Shadow program loaded as [0-9]+$'
    '^Edge program loaded as [0-9]+$'
    '^Loaded [0-9]+ geometry VBOs$'
)

# --- set-up --------------------------------------------------------------------

start_xvfb 1280x1024x24

BASE_ENV=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1)
GAME_ENV=("${BASE_ENV[@]}")

# --- start-up, pixels and resize ----------------------------------------------

SCENARIO=startup
start_game
find_window
[ "$(xdotool search --onlyvisible --name '^Gravelhorn$' | wc -l)" -eq 1 ] ||
    fail "more than one window titled Gravelhorn on the display"
expect_window_size "$WIN" 1024x720
# A window of fixed size tells the window manager so by equal minimum and
# maximum sizes.
xprop -id "$WIN" WM_NORMAL_HINTS | grep -q 'program specified maximum size' &&
    fail "the window is not resizable: $(xprop -id "$WIN" WM_NORMAL_HINTS)"
wait_log '^ERR SDL_GL_SetSwapInterval\(\) failed\.$'
expect_in_order '^OPTIMIZED build$' "${INIT_LINES[@]}" \
    '^Late swap tearing not available\. Using hard v-sync with display\.$' \
    '^ERR SDL_GL_SetSwapInterval\(\) failed\.$'
for re in "${INIT_LINES[@]}"; do
    [ "$(count_lines "$re")" -eq 1 ] || fail "the controller was initialised more than once at start-up: /$re/"
done
pass "start-up: one 1024x720 window titled Gravelhorn and the start-up log in order"

# The root window's stipple shows through until the game draws; the menu
# screen is cleared to black.
"$PROBE" pixels root | grep -q ' nonblack=0$' &&
    fail "the root window is black: a window that was never drawn could not be told apart"
poll menu_drawn 1024x720 || fail "no menu frame drawn: $PIXELS"
pass "pixels: the menu frame is drawn over the whole window"

xdotool windowsize "$WIN" 800 600
wait_log '^VIDEORESIZE 800x600$'
wait_log '^Loaded [0-9]+ geometry VBOs$' 2
expect_in_order '^OPTIMIZED build$' "${INIT_LINES[@]}" \
    '^Unloaded [0-9]+ geometry VBOs$' '^Shader programs deleted\.$' '^Destroyed shadow framebufer$' \
    '^VIDEORESIZE 800x600$' "${INIT_LINES[@]}"
[ "$(count_lines '^OPTIMIZED build$')" -eq 1 ] || fail "\"OPTIMIZED build\" printed more than once"
[ "$(count_lines '^VIDEORESIZE ')" -eq 1 ] || fail "more than one resize reported"
expect_window_size "$WIN" 800x600
alive "$GAME_PID" || fail "the game ended after the resize"
pass "resize: released and initialised again at 800x600, once"
quit_by_sigterm
pass "SIGTERM: the game releases the controller and ends with status 0"

# --- quitting -------------------------------------------------------------------

SCENARIO=escape
start_game
find_window
wait_log '^Loaded [0-9]+ geometry VBOs$'
# Up to three tries: a key press sent before the window has really taken the
# focus is lost on a server without a window manager.
for try in 1 2 3; do
    focus_game
    xdotool key Escape
    TIMEOUT=5 poll eval '! alive "$GAME_PID"' && break
    echo "# ESC press $try was not taken, trying again"
done
expect_exit 0
expect_in_order '^Shader programs deleted\.$'
pass "ESC on the menu ends the game with status 0"

SCENARIO=close
start_game
find_window
wait_log '^Loaded [0-9]+ geometry VBOs$'
"$PROBE" close "$WIN" || fail "could not send WM_DELETE_WINDOW"
expect_exit 0
expect_in_order '^Shader programs deleted\.$'
pass "the close button (WM_DELETE_WINDOW) ends the game with status 0"

# --- playing a level ----------------------------------------------------------

# True when more than half of window $WIN's pixels are not black: the scene.
scene_drawn() {
    PIXELS=$("$PROBE" pixels "$WIN") || fail "could not read the window's pixels"
    local n=${PIXELS##*nonblack=}
    n=${n%% *}
    [ "$n" -gt $((1024 * 720 / 2)) ]
}

# True when the HUD's pause button (the view at x 960, y 0 from the top
# left, 64 x 64) is drawn; it is not while the tutorial shows.
pause_button_drawn() {
    REGION=$("$PROBE" region "$WIN" 960 0 64 64) || fail "could not read the window's pixels"
    local n=${REGION##*foreign=}
    [ "$n" -gt 50 ]
}

# The first start of level 0 shows the tutorial, which takes the keys and
# taps until its six stages are done. Presses Return, a stage at a time,
# until the HUD shows; a press the server dropped is made up by the next,
# and one too many only fires the gun.
finish_tutorial() {
    local press
    for press in $(seq 1 12); do
        TIMEOUT=2 poll pause_button_drawn && return 0
        focus_game
        xdotool key Return
    done
    poll pause_button_drawn || fail "the tutorial did not close after 12 Return presses: $REGION"
}

# Starts the game, waits for its menu and starts level 0 with Return.
start_level0() {
    local try
    start_game
    find_window
    poll menu_drawn 1024x720 || fail "no menu frame drawn: $PIXELS"
    for try in 1 2 3; do
        focus_game
        xdotool key Return
        TIMEOUT=5 poll has_lines '^world created for level 0$' 1 && break
        echo "# Return press $try was not taken, trying again"
    done
    wait_log '^world created for level 0$'
    poll scene_drawn || fail "the level's scene is not drawn: $PIXELS"
}

SCENARIO=level
start_level0
finish_tutorial
# A tap in the scene fires; the game goes on.
xdotool mousemove --window "$WIN" 512 360 click 1
sleep 0.5
alive "$GAME_PID" || fail "the game ended after a click in the scene"
# ESC in a game pauses into the menu; ESC on the menu quits.
focus_game
xdotool key Escape
poll menu_drawn 1024x720 || fail "ESC in the game did not show the menu: $PIXELS"
alive "$GAME_PID" || fail "ESC in the game ended it"
xdotool key Escape
expect_exit 0
pass "Return starts level 0, its scene is drawn, Return goes through the tutorial, ESC pauses into the menu, ESC again quits"

# Keys held down: the X server repeats their key-downs. A held Return is
# passed on with its repeats, so one long press goes through all six stages
# of the tutorial, which shows that the repeats reach the game. A held ESC
# acts once: it pauses into the menu, and its repeats never quit.
SCENARIO=held-keys
start_level0
pause_button_drawn && fail "the tutorial did not show"
focus_game
xdotool keydown Return
TIMEOUT=10 poll pause_button_drawn
held=$?
xdotool keyup Return
[ "$held" -eq 0 ] || fail "one held Return did not go through the tutorial: no auto-repeat reached the game"
focus_game
xdotool keydown Escape
sleep 2 # held: the X server repeats the key-down many times meanwhile
xdotool keyup Escape
alive "$GAME_PID" || fail "a held ESC in the game ended it"
poll menu_drawn 1024x720 || fail "a held ESC in the game did not show the menu: $PIXELS"
# Nothing was waiting to quit when the key came up.
TIMEOUT=1 poll eval '! alive "$GAME_PID"' && fail "the game ended after a held ESC was released"
focus_game
xdotool key Escape
expect_exit 0
pass "a held Return repeats through the tutorial; ESC held for 2 s pauses into the menu and the game runs on until the next press"

# --- the pictures -------------------------------------------------------------

# With its texture side libraries beside its executable, the game shows every
# element of the menu and of a level's HUD in its view. The
# views' rectangles at 1024x720, as x, y from the top left, width, height.
foreign_in() {
    REGION=$("$PROBE" region "$WIN" "$@") || fail "could not read the window's pixels"
    local n=${REGION##*foreign=}
    [ "$n" -gt 50 ]
}
lit_in() {
    REGION=$("$PROBE" region "$WIN" "$@") || fail "could not read the window's pixels"
    local n=${REGION#nonblack=}
    n=${n%% *}
    [ "$n" -gt 50 ]
}

SCENARIO=pictures
# Libraries in the working directory are never loaded: the game takes its
# own, beside its executable.
mkdir -p "$WORK/$SCENARIO"
for lib in assetshud assetslvl assetsbut assetstut; do
    printf 'not a library\n' >"$WORK/$SCENARIO/lib$lib.so"
done
start_game
find_window
wait_log '^Loaded [0-9]+ geometry VBOs$'
grep '^ERR' "$LOG" | grep -qv 'SDL_GL_SetSwapInterval' && fail "the game reports an error with its libraries beside it"
poll lit_in 256 104 512 256 || fail "no menu picture: $REGION"
poll lit_in 0 567 1024 153 || fail "no menu buttons: $REGION"
poll lit_in 256 376 512 102 || fail "no description on the console: $REGION"
for try in 1 2 3; do
    focus_game
    xdotool key Return
    TIMEOUT=5 poll has_lines '^world created for level 0$' 1 && break
done
wait_log '^world created for level 0$'
poll scene_drawn || fail "the level's scene is not drawn: $PIXELS"
# The tutorial takes the keys while it shows; the HUD is there once it is done.
finish_tutorial
for view in "724 528 300 192 steering" "0 420 192 300 accelerator" "0 0 192 150 camera-select" \
            "0 150 192 96 rank"; do
    read -r x y w h name <<<"$view"
    poll foreign_in "$x" "$y" "$w" "$h" || fail "no $name widget in its view: $REGION"
done
quit_by_sigterm
pass "pictures: the menu's picture, buttons and console, and every HUD widget in its view"

# --- command line -------------------------------------------------------------

# Without a window manager nobody resizes the X window of a fullscreen-desktop
# window; SDL itself reports the desktop's size at once, and the controller
# must come up again at that size.
SCENARIO=fullscreen
start_game fs=1
find_window
wait_log '^VIDEORESIZE 1280x1024$'
wait_log '^Loaded [0-9]+ geometry VBOs$' 2
expect_in_order '^OPTIMIZED build$' "${INIT_LINES[@]}" '^VIDEORESIZE 1280x1024$' "${INIT_LINES[@]}"
[ "$(count_lines '^VIDEORESIZE ')" -eq 1 ] || fail "more than one resize reported in fullscreen"
quit_by_sigterm
pass "fs=1: the game runs at the screen's size, 1280x1024"

n=0
for args in "xfs=1" "fs1" "fs=abc" "fs=1 fs=0"; do
    n=$((n + 1))
    SCENARIO="windowed-$n"
    # shellcheck disable=SC2086 # the arguments are meant to split
    start_game $args
    find_window
    expect_window_size "$WIN" 1024x720
    # Once a frame is out, a fullscreen window would have reported the
    # screen's size.
    poll menu_drawn 1024x720 || fail "no menu frame drawn: $PIXELS"
    [ "$(count_lines '^VIDEORESIZE ')" -eq 0 ] || fail "arguments '$args' gave a resize: not windowed"
    quit_by_sigterm
    pass "arguments '$args': an ordinary 1024x720 window"
done

SCENARIO=no-video
GAME_ENV=("${BASE_ENV[@]}" SDL_VIDEODRIVER=nonexistent)
start_game
expect_exit 1
GAME_ENV=("${BASE_ENV[@]}")
expect_in_order '^ERR Unable to initialize SDL:'
pass "no video driver: the SDL error is logged and the exit status is 1"

echo "$PASSED passed, 0 failed"
