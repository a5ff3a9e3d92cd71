#!/usr/bin/env bash
# End-to-end check of a whole online match through a bad network: two real
# game processes, A and B, are paired by the stand-in lobby on 127.0.0.1,
# and every datagram between them goes through the lobby's seeded relay,
# which drops 20 %, holds back 20 % long enough to be overtaken, delays all
# by 60 ms and sends 5 % twice; the lobby also repeats each MATCH 1.5 s
# late, and game A's window is resized during round 1. The relay plays the
# rounds' ends: B is destroyed in round 0, A in
# round 1, B in round 2, by marking the records to the loser "in my world
# you are destroyed" (the loser's own world then ends the round; the winner
# learns of it only from what crosses the relay). All three rounds must
# complete in both games, with exactly one claim per round at the lobby,
# and the two games' statistics must agree.
#
#   bash tests/e2e/online_lossy.sh <path-to-gravelhorn> <path-to-test_lobby_server>
#
# Exit status 0 when every check passes; on a failure the output of both
# games and of the lobby is printed. No traffic leaves the loopback
# interface, and every wait is bounded.
set -uo pipefail

# shellcheck source=tests/e2e/online_common.sh
source "$(dirname "$0")/online_common.sh" "$@"

# The errors a bad network may rightly cause: records of another round while
# the two games change rounds, a repeated MATCH during the match.
expect_only_network_errors() {
    local errs
    errs=$(grep '^ERR' "${LOG[$1]}" | grep -vE '^ERR (SDL_GL_SetSwapInterval\(\) failed\.|Received state from peer for wrong round [0-2], expected state for round [0-2]\.|Ignored a MATCH during a match\.)$')
    [ -z "$errs" ] || fail "game $1 reports errors: $errs"
}

# --- set-up ------------------------------------------------------------------

start_xvfb 2080x768x24
# The lobby ends by itself after 300 s, should this script be killed first.
start_lobby 300 loss=0.2 reorder=0.2 dup=0.05 delay=60 seed=7 losers=BAB
start_two_games
pass "two games show their menus; the lobby relays their datagrams through a lossy link"

# --- matched -------------------------------------------------------------------

pair_two_games
wait_lobby '^relay repeated to ' 2
pass "the lobby pairs them through the relay and repeats each MATCH late"

# --- three rounds ----------------------------------------------------------------

TIMEOUT=90
LOSER=(B A B)
for r in 0 1 2; do
    wait_lobby "^relay round $r: ${LOSER[$r]} is destroyed\$"
    for g in A B; do
        if [ "$r" -lt 2 ]; then
            wait_log "$g" "^Starting round $((r + 1)) with map $((r + 1))\$"
        else
            wait_log "$g" '^world destroyed$' 3
        fi
    done
    pass "round $r: ${LOSER[$r]} is destroyed, and both games go on together"
    if [ "$r" -eq 0 ]; then
        # A resize in the middle of a round comes back to the round: the
        # socket stays open and the match goes on.
        xdotool windowsize --sync "${WIN[A]}" 1000 700 2>/dev/null
        wait_log A '^VIDEORESIZE 1000x700'
        xdotool windowsize --sync "${WIN[A]}" 1024 720 2>/dev/null
        wait_log A '^VIDEORESIZE 1024x720'
        expect_none A '^Closed network socket$'
        poll scene_drawn A || fail "game A: no scene after the resize: $PIXELS"
        pass "game A's window is resized twice in round 1 and the round goes on"
    fi
done
TIMEOUT=30

for g in A B; do
    poll menu_drawn "$g" || fail "game $g: no menu after the match: $PIXELS"
    alive "${PID[$g]}" || fail "game $g ended after the match"
    [ "$(count_in "${LOG[$g]}" '^Got matched with opponent ')" -eq 1 ] || fail "game $g was matched more than once"
    for r in 0 1 2; do
        [ "$(count_in "${LOG[$g]}" "^Starting round $r with map $r\$")" -eq 1 ] ||
            fail "game $g started round $r other than once"
    done
    expect_none "$g" '^Timeout on datagrams\.$'
    expect_none "$g" '^Left online match'
    expect_none "$g" '^We forfeit the match\.$'
    expect_only_network_errors "$g"
done
pass "both games played rounds 0, 1 and 2 once each, without a timeout or a forfeit, and show the menu"

# One claim per round, by its winner: A won rounds 0 and 2, B round 1.
CLAIMS_A=$(count_in "$LOBBY_LOG" '^from 127\.0\.0\.1:[0-9]+ CLAIMWIN uid=1001 opponentuid=1002 ')
CLAIMS_B=$(count_in "$LOBBY_LOG" '^from 127\.0\.0\.1:[0-9]+ CLAIMWIN uid=1002 opponentuid=1001 ')
CLAIMS=$(count_in "$LOBBY_LOG" ' CLAIMWIN ')
[ "$CLAIMS_A" -eq 2 ] && [ "$CLAIMS_B" -eq 1 ] && [ "$CLAIMS" -eq 3 ] ||
    fail "claims at the lobby: A $CLAIMS_A, B $CLAIMS_B, all $CLAIMS; expected 2, 1 and 3"
pass "exactly one claim per round reached the lobby: A two, B one"

expect_key A numply 3
expect_key A numwin 2
expect_key B numply 3
expect_key B numwin 1
pass "the statistics agree: 3 rounds each, A's 2 wins are B's 2 losses"

# --- quitting ------------------------------------------------------------------

for g in A B; do
    quit_game "$g"
    expect_only_network_errors "$g"
done
stop_lobby
RELAY=$(grep -m1 '^relay forwarded=' "$LOBBY_LOG")
for what in dropped duplicated reordered; do
    n=$(sed -n "s/.* $what=\\([0-9]*\\).*/\\1/p" <<<"$RELAY")
    [ -n "$n" ] && [ "$n" -gt 0 ] || fail "the relay never $what a datagram: $RELAY"
done
pass "both games end with status 0; the relay did its worst ($RELAY)"

echo "$PASSED passed, 0 failed"
