# Helpers of the two-game end-to-end scripts, sourced with the script's
# arguments (the game and the stand-in lobby server): GAME, LOBBY, HERE
# (this folder) and TIMEOUT, a temporary folder WORK with the games' own
# folders, their clean-up, and the functions that start, drive, read and
# stop the games, the lobby and the private Xvfb.

if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: bash $0 <path-to-gravelhorn> <path-to-test_lobby_server>" >&2
    exit 2
fi
GAME=$(realpath "$1")
LOBBY=$(realpath "$2")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TIMEOUT=30 # seconds any single wait may take

WORK=$(mktemp -d "${TMPDIR:-/tmp}/gravelhorn-online.XXXXXX")
XVFB_PID=
LOBBY_PID=
LOBBY_LOG="$WORK/lobby.log"
declare -A PID=() WIN=() LOG=() DIR=()
PASSED=0

cleanup() {
    local g
    for g in "${!PID[@]}"; do
        if [ -n "${PID[$g]}" ] && alive "${PID[$g]}"; then
            kill -KILL "${PID[$g]}" 2>/dev/null
            wait "${PID[$g]}" 2>/dev/null
        fi
    done
    if [ -n "$LOBBY_PID" ]; then
        kill -TERM "$LOBBY_PID" 2>/dev/null
        wait "$LOBBY_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill -TERM "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# shellcheck source=tests/e2e/common.sh
source "$HERE/common.sh"

show_logs() {
    local g
    for g in A B; do
        [ -n "${LOG[$g]:-}" ] || continue
        echo "----- game $g stdout (${DIR[$g]}) -----"
        cat "${LOG[$g]}" 2>/dev/null
        echo "----- game $g stderr -----"
        cat "${DIR[$g]}/stderr.log" 2>/dev/null
    done
    echo "----- lobby -----"
    cat "$LOBBY_LOG" 2>/dev/null
    echo "-----------------------"
}

# Number of lines of file $1 matching the extended regex $2.
count_in() { grep -cE -- "$2" "$1" 2>/dev/null; }

# Game $1's log has at least $3 (default 1) lines matching regex $2.
has_lines() { [ "$(count_in "${LOG[$1]}" "$2")" -ge "${3:-1}" ]; }

lobby_has() { [ "$(count_in "$LOBBY_LOG" "$1")" -ge "${2:-1}" ]; }

# Waits until game $1's log has at least $3 (default 1) lines matching $2.
wait_log() {
    poll has_lines "$1" "$2" "${3:-1}" || fail "game $1: no ${3:-1} line(s) matching /$2/ within ${TIMEOUT}s"
}

wait_lobby() {
    poll lobby_has "$1" "${2:-1}" || fail "the lobby received no ${2:-1} datagram(s) matching /$1/ within ${TIMEOUT}s"
}

# Game $1's log holds lines matching the regexes $2... in this order, each
# one after the line that matched the one before it.
expect_in_order() {
    local g=$1 pos=0 re n
    shift
    for re in "$@"; do
        n=$(tail -n +"$((pos + 1))" "${LOG[$g]}" | grep -nE -m1 -- "$re" | cut -d: -f1)
        [ -n "$n" ] || fail "game $g: no line matching /$re/ after line $pos"
        pos=$((pos + n))
    done
}

# Game $1's log has no line matching $2.
expect_none() {
    local n
    n=$(count_in "${LOG[$1]}" "$2")
    [ "$n" -eq 0 ] || fail "game $1: $n line(s) matching /$2/: $(grep -E -m3 -- "$2" "${LOG[$1]}")"
}

# Game $1 reports no error besides the swap interval, which Xvfb refuses, and
# those whose text after "ERR " matches the extended regex $2 if given, and
# its transport no failed system call.
expect_no_errors() {
    local errs
    errs=$(grep '^ERR' "${LOG[$1]}" | grep -v '^ERR SDL_GL_SetSwapInterval() failed\.$')
    [ -z "${2:-}" ] || errs=$(grep -vE "^ERR ($2)\$" <<<"$errs")
    [ -z "$errs" ] || fail "game $1 reports errors: $errs"
    errs=$(grep -E '^(socket|setsockopt|select|recvfrom|sendto|gethostbyname|inet_aton|pthread_mutex_[a-z]+|close\( sock \)):' \
        "${DIR[$1]}/stderr.log")
    [ -z "$errs" ] || fail "game $1's transport failed: $errs"
}

# Starts game $1 in a fresh directory, with the lobby at $LOBBY_PORT.
start_game() {
    local g=$1
    DIR[$g]="$WORK/game-$g"
    mkdir -p "${DIR[$g]}"
    LOG[$g]="${DIR[$g]}/stdout.log"
    (cd "${DIR[$g]}" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
        GRAVELHORN_LOBBY="127.0.0.1:$LOBBY_PORT" "$GAME" >"${LOG[$g]}" 2>"${DIR[$g]}/stderr.log") &
    PID[$g]=$!
}

# Finds game $1's visible window (title Gravelhorn, owned by its process).
find_window() {
    local g=$1 ids=
    found() {
        if ! alive "${PID[$g]}"; then
            wait "${PID[$g]}"
            fail "game $g ended (status $?) before its window showed"
        fi
        ids=$(xdotool search --all --onlyvisible --pid "${PID[$g]}" --name '^Gravelhorn$' 2>/dev/null)
        [ -n "$ids" ]
    }
    poll found || fail "game $g: no visible window titled Gravelhorn within ${TIMEOUT}s"
    [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "game $g opened more than one window: $ids"
    WIN[$g]=$ids
}

# Moves window $1 of game to x $2 and checks that it got there: the pixels
# of a window that another one covers cannot be read.
place_window() {
    local g=$1 x=$2
    xdotool windowmove --sync "${WIN[$g]}" "$x" 0 2>/dev/null
    at() { xwininfo -id "${WIN[$g]}" | grep -q "Absolute upper-left X:  *$x\$"; }
    poll at || fail "game $g's window did not move to x $x"
}

# Gives game $1's window the keyboard focus. With no window manager, Xvfb
# only delivers key presses once the focus has moved away and back.
focus_game() {
    xdotool windowfocus "$ROOT" 2>/dev/null
    xdotool windowfocus --sync "${WIN[$1]}"
}

# Counts of window $2 of game $1 in a rectangle: "nonblack=N foreign=M".
region() {
    REGION=$("$PROBE" region "${WIN[$1]}" "${@:2}") || fail "could not read game $1's pixels"
}
foreign_of() { local n=${REGION##*foreign=}; echo "$n"; }

# Game $1 shows the menu screen: black but for its picture, buttons and text.
menu_drawn() {
    PIXELS=$("$PROBE" pixels "${WIN[$1]}") || fail "could not read game $1's pixels"
    local size=${PIXELS%% *} n=${PIXELS##*nonblack=}
    n=${n%% *}
    [ "$size" = 1024x720 ] && [ "$n" -lt $((1024 * 720 / 3)) ]
}

# Game $1 draws a scene: more than half of its window is not black.
scene_drawn() {
    PIXELS=$("$PROBE" pixels "${WIN[$1]}") || fail "could not read game $1's pixels"
    local n=${PIXELS##*nonblack=}
    n=${n%% *}
    [ "$n" -gt $((1024 * 720 / 2)) ]
}

# Game $1's driving controls are open: the accelerator (x 0, y 420 from the
# top left, 192 x 300) and the steering (724, 528, 300 x 192) widgets are
# drawn over the scene, whose own pixels are greens and light edges only.
# Each widget has some 13000 pixels of other colours.
controls_open() {
    region "$1" 0 420 192 300
    [ "$(foreign_of)" -gt 4000 ] || return 1
    region "$1" 724 528 300 192
    [ "$(foreign_of)" -gt 4000 ]
}

# The menu's picture (x 256, y 104, 512 x 256): the level's picture on
# level 0, the world map on the online entry. Leaves its count in PICTURE
# once two reads 0.2 s apart agree.
steady_picture() {
    local g=$1 first
    region "$g" 256 104 512 256
    first=$REGION
    sleep 0.2
    region "$g" 256 104 512 256
    [ "$REGION" = "$first" ] || return 1
    PICTURE=$REGION
}
picture_changed() {
    region "$1" 256 104 512 256
    [ "$REGION" != "$2" ]
}

# Game $1 shows the lobby screen: no menu picture (x 256, y 104, 512 x 256)
# and the lobby's status lines on the console (256, 376, 512 x 102).
lobby_screen() {
    region "$1" 256 104 512 256
    [ "${REGION%% *}" = nonblack=0 ] || return 1
    region "$1" 256 376 512 102
    local n=${REGION%% *}
    [ "${n#nonblack=}" -gt 50 ]
}

# Selects the online entry on game $1's menu: the menu starts on level 0 and
# Left selects the entry before it, which is the online one. A press the
# server dropped shows no new picture and is made again; one that was taken
# is never repeated, since another would go on to the last level.
select_online() {
    local g=$1 try before
    poll steady_picture "$g" || fail "game $g: the menu's picture does not hold still: $REGION"
    before=$PICTURE
    for try in 1 2 3; do
        focus_game "$g"
        xdotool key Left
        TIMEOUT=5 poll picture_changed "$g" "$before" && return 0
        echo "# game $g: Left press $try was not taken, trying again"
    done
    fail "game $g: Left did not change the menu's picture: $before"
}

# Presses key $2 on game $1 until the command "${@:3}" holds, at most three
# times, 5 s apart.
press_until() {
    local g=$1 key=$2 try
    shift 2
    for try in 1 2 3; do
        focus_game "$g"
        xdotool key "$key"
        TIMEOUT=5 poll "$@" && return 0
        echo "# game $g: $key press $try was not taken, trying again"
    done
    return 1
}

# Reads key file $2 (the key-value store's hidden file) of game $1.
key_value() { cat "${DIR[$1]}/.$2" 2>/dev/null; }

expect_key() {
    local v
    v=$(key_value "$1" "$2")
    [ "$v" = "$3" ] || fail "game $1: key $2 holds '$v', expected '$3'"
}

# Waits until game $1 has ended with status 0.
expect_exit0() {
    local g=$1 status
    poll eval '! alive "${PID[$g]}"' || fail "game $g (pid ${PID[$g]}) did not end within ${TIMEOUT}s"
    wait "${PID[$g]}"
    status=$?
    PID[$g]=
    [ "$status" -eq 0 ] || fail "game $g ended with status $status, expected 0"
}

# Starts the stand-in lobby with the arguments "$@" (its lifetime in
# seconds first) and leaves its port in LOBBY_PORT.
start_lobby() {
    "$LOBBY" "$@" >"$LOBBY_LOG" 2>&1 &
    LOBBY_PID=$!
    lobby_ready() {
        alive "$LOBBY_PID" || fail "the lobby ended at start-up"
        grep -qE '^port [0-9]+$' "$LOBBY_LOG"
    }
    poll lobby_ready || fail "the lobby printed no port within ${TIMEOUT}s"
    LOBBY_PORT=$(sed -n '1s/^port \([0-9]*\)$/\1/p' "$LOBBY_LOG")
    echo "# lobby on 127.0.0.1:$LOBBY_PORT"
}

# Starts games A and B side by side and waits for both menus, each game
# with its lobby socket.
start_two_games() {
    local g
    start_game A
    start_game B
    find_window A
    find_window B
    place_window A 0
    place_window B 1056
    for g in A B; do
        wait_log "$g" '^Loaded [0-9]+ geometry VBOs$'
        poll menu_drawn "$g" || fail "game $g: no menu frame drawn: $PIXELS"
        expect_in_order "$g" '^fd of lobbsock: [0-9]+$'
    done
}

# Quits game $1 with ESC on its menu and checks it ended with status 0,
# closing its socket.
# Both games choose the online entry, A first, so it waits in the lobby,
# gets the first id (1001) and slot 0; returns once both play round 0.
pair_two_games() {
    select_online A
    press_until A Return has_lines A '^We have entered the network lobby\.$' ||
        fail "game A: Return on the online entry did not enter the lobby"
    wait_log A '^We have been assigned uid 1001$'
    select_online B
    press_until B Return has_lines B '^We have entered the network lobby\.$' ||
        fail "game B: Return on the online entry did not enter the lobby"
    local g
    for g in A B; do
        wait_log "$g" '^Starting round 0 with map 0$'
    done
}

quit_game() {
    local g=$1
    press_until "$g" Escape eval '! alive "${PID[$g]}"' || fail "game $g: ESC on the menu did not end it"
    expect_exit0 "$g"
    expect_in_order "$g" '^Shader programs deleted\.$' '^Closed network socket$'
}

# Stops the lobby with SIGTERM and checks it stopped cleanly.
stop_lobby() {
    local status
    kill -TERM "$LOBBY_PID"
    poll eval '! alive "$LOBBY_PID"' || fail "the lobby did not stop on SIGTERM"
    wait "$LOBBY_PID"
    status=$?
    LOBBY_PID=
    [ "$status" -eq 0 ] && grep -q '^lobby stopped$' "$LOBBY_LOG" || fail "the lobby did not stop cleanly ($status)"
}
