#!/usr/bin/env bash
# End-to-end check of online play: two real game processes, A and B, find
# each other through a stand-in lobby on 127.0.0.1 (A leaves the lobby once
# with the back key and comes back), play round 0 of a match against each
# other over loopback, and A forfeits. They are paired again at once, and
# the new match's round 0 runs with nothing of the first; B quits in it
# (SIGTERM), so A wins the round by B's forfeit, and A, quitting from the
# lobby, tells the lobby. Both games' windows are
# on one private Xvfb server, side by side; xdotool presses their keys and
# the small X11 helper x11probe.c beside this script reads their pixels.
#
#   bash tests/e2e/online.sh <path-to-gravelhorn> <path-to-test_lobby_server>
#
# The lobby (tests/support/lobby_main.cpp) prints its port first, then every
# datagram it receives, which is how the claims of won rounds are checked.
# Exit status 0 when every check passes; on a failure the output of both
# games and of the lobby is printed. Every game runs in a fresh temporary
# working directory, since the game keeps its key files where it runs.
# No traffic leaves the loopback interface, and every wait is bounded.
set -uo pipefail

# shellcheck source=tests/e2e/online_common.sh
source "$(dirname "$0")/online_common.sh" "$@"

# --- set-up ------------------------------------------------------------------

start_xvfb 2080x768x24

# The lobby ends by itself after 240 s, should this script be killed first.
# It sends the second player of a pair its MATCH a second after the first
# player's: the first game's records of round 0 reach the second while it
# still waits in the lobby, which refuses them.
start_lobby 240 matchgap=1000
GAP_ERRORS='Received state from peer on round nr 0 but match was not launched\?'


# --- two games on the menu -----------------------------------------------------

start_two_games
pass "two games show their menus side by side, each with its lobby socket"

# --- into the lobby, one after the other ----------------------------------------

# A waits in the lobby first, so it gets the first id and slot 0.
UID_A=1001
UID_B=1002
select_online A
press_until A Return has_lines A '^We have entered the network lobby\.$' ||
    fail "game A: Return on the online entry did not enter the lobby"
wait_lobby '^from 127\.0\.0\.1:[0-9]+ PAIRME uid=0 tag=anonymous pc=1 osc=xwin$'
PORT_A=$(grep -E -m1 ' PAIRME ' "$LOBBY_LOG" | sed 's/^from 127\.0\.0\.1:\([0-9]*\) .*/\1/')
wait_log A "^We have been assigned uid $UID_A\$"
poll lobby_screen A || fail "game A: the lobby screen does not replace the menu: $REGION"
expect_none A '^world created'
pass "game A: Left selects the online entry, Return enters the lobby and sends PAIRME; the lobby assigns uid $UID_A"

# The back key in the lobby leaves it and tells the lobby; the next visit
# keeps the id the lobby gave.
press_until A Escape has_lines A '^did notify the lobby of leaving\.$' || fail "game A: ESC did not leave the lobby"
wait_lobby "^from 127\\.0\\.0\\.1:$PORT_A PAIRSTOP uid=$UID_A\$"
poll menu_drawn A || fail "game A: no menu after leaving the lobby: $PIXELS"
alive "${PID[A]}" || fail "game A ended on leaving the lobby"
press_until A Return has_lines A '^We have entered the network lobby\.$' 2 ||
    fail "game A: Return on the online entry did not enter the lobby again"
wait_lobby "^from 127\\.0\\.0\\.1:$PORT_A PAIRME uid=$UID_A tag=anonymous pc=1 osc=xwin\$"
poll lobby_screen A || fail "game A: the lobby screen does not show again: $REGION"
pass "game A: ESC in the lobby sends PAIRSTOP and shows the menu; Return enters again with uid $UID_A"

select_online B
press_until B Return has_lines B '^We have entered the network lobby\.$' ||
    fail "game B: Return on the online entry did not enter the lobby"
wait_lobby '^from 127\.0\.0\.1:[0-9]+ PAIRME ' 3
PORT_B=$(grep -E ' PAIRME ' "$LOBBY_LOG" | sed -n '3s/^from 127\.0\.0\.1:\([0-9]*\) .*/\1/p')
[ "$(count_in "$LOBBY_LOG" '^from 127\.0\.0\.1:[0-9]+ PAIRME uid=0 tag=anonymous pc=1 osc=xwin$')" -eq 2 ] ||
    fail "the lobby did not receive two PAIRME from players without an id"
[ -n "$PORT_A" ] && [ -n "$PORT_B" ] && [ "$PORT_A" != "$PORT_B" ] ||
    fail "the two PAIRME did not come from two sockets: '$PORT_A' '$PORT_B'"

# --- matched: round 0 ----------------------------------------------------------

declare -A OWN=([A]=$UID_A [B]=$UID_B) OPP=([A]=$UID_B [B]=$UID_A) SLOT=([A]=0 [B]=1)
for g in A B; do
    wait_log "$g" '^world created for level -1$'
done
for g in A B; do
    expect_in_order "$g" '^We have entered the network lobby\.$' \
        "^We have been assigned uid ${OWN[$g]}\$" \
        "^Got matched with opponent anonymous\(${OPP[$g]}\) in slot ${SLOT[$g]} using protocol 1\$" \
        '^Starting round 0 with map 0$' \
        '^world created for level -1$'
    expect_in_order "$g" '^Will start sending to peer at ip 127\.0\.0\.1$' '^Got matched with opponent '
    [ "$(count_in "${LOG[$g]}" '^Got matched with opponent ')" -eq 1 ] || fail "game $g was matched more than once"
    [ "$(count_in "${LOG[$g]}" '^We have been assigned uid ')" -eq 1 ] || fail "game $g took more than one id"
    expect_key "$g" uid "${OWN[$g]}"
done
pass "the lobby pairs them: A in slot 0 against $UID_B, B in slot 1 against $UID_A, round 0 on map 0 in both; the ids are stored"

# Each game punched the other right after its MATCH. B's punches, sent a
# second after A's MATCH, both reach A; A's reach B before B knows its
# peer, as a rule, and B drops them as a stranger's.
wait_log A '^PUNCH seq=0$'
wait_log A '^PUNCH seq=1$'
expect_in_order A '^PUNCH seq=0$' '^PUNCH seq=1$'
pass "the punches: A prints B's PUNCH seq=0 and seq=1, in order"

# The controls open once the peer has acknowledged a record: both directions
# carry state.
for g in A B; do
    poll scene_drawn "$g" || fail "game $g: the arena's scene is not drawn: $PIXELS"
    poll controls_open "$g" || fail "game $g: the driving controls did not open: $REGION"
done
pass "state records flow both ways: the arena is drawn and both players' controls open"

# The records keep coming: longer than the 12 s datagram timeout, neither
# game times out, and the round goes on.
sleep 13
for g in A B; do
    alive "${PID[$g]}" || fail "game $g ended during the round"
    expect_none "$g" '^Timeout on datagrams\.$'
    expect_none "$g" '^Left online match'
    expect_none "$g" '^Starting round 1'
    expect_no_errors "$g" "$GAP_ERRORS"
    controls_open "$g" || fail "game $g: the controls closed during the round: $REGION"
done
pass "13 s of play: no datagram timeout, no error, the round goes on with the controls open"

# --- A forfeits ----------------------------------------------------------------

# The back key during a match forfeits it. A dropped press is made again; a
# second press that was taken only forfeits once more.
press_until A Escape has_lines A '^We forfeit the match\.$' || fail "game A: ESC in the match did not forfeit"
for g in A B; do
    wait_log "$g" '^Left online match because of forfeit\.$'
done
CLAIM="^from 127\\.0\\.0\\.1:$PORT_B CLAIMWIN uid=$UID_B opponentuid=$UID_A cc=([a-z]{2}) opponentcc=\\1\$"
wait_lobby "$CLAIM"
[ "$(count_in "$LOBBY_LOG" ' CLAIMWIN ')" -eq 1 ] || fail "not exactly one CLAIMWIN: $(grep ' CLAIMWIN ' "$LOBBY_LOG")"
expect_in_order A '^We forfeit the match\.$' '^world destroyed$' '^Left online match because of forfeit\.$'
expect_in_order B '^world created for level -1$' '^world destroyed$' '^Left online match because of forfeit\.$'
for g in A B; do
    expect_none "$g" '^Timeout on datagrams\.$'
    expect_none "$g" '^Starting round 1'
    poll menu_drawn "$g" || fail "game $g: no menu after the match: $PIXELS"
    alive "${PID[$g]}" || fail "game $g ended after the match"
done
expect_none B '^We forfeit the match\.$'
pass "A forfeits: B wins the round and claims it at the lobby (uid $UID_B against $UID_A), both replay, leave the match and show the menu"

# Each world ended the round once: one online game played by each, won by B.
expect_key A numply 1
expect_key A numwin 0
expect_key A streak 0
expect_key B numply 1
expect_key B numwin 1
expect_key B streak 1
pass "the statistics count the round: played 1 each, won by B only"

# --- a rematch -----------------------------------------------------------------

# Both go back to the lobby at once; the lobby pairs them again. A gets its
# MATCH a second before B and sends its records of the new round 0 to B,
# which still waits in the lobby: B refuses them and answers nothing of the
# last match (an answer telling that match's end would end A's new one),
# and the new round runs from its own records.
press_until A Return has_lines A '^We have entered the network lobby\.$' 3 ||
    fail "game A: Return on the online entry after the match did not enter the lobby"
press_until B Return has_lines B '^We have entered the network lobby\.$' 2 ||
    fail "game B: Return on the online entry after the match did not enter the lobby"
for g in A B; do
    wait_log "$g" '^Starting round 0 with map 0$' 2
done
for g in A B; do
    poll controls_open "$g" || fail "game $g: the driving controls did not open in the rematch: $REGION"
done
sleep 2
for g in A B; do
    [ "$(count_in "${LOG[$g]}" '^Got matched with opponent ')" -eq 2 ] || fail "game $g was not matched twice"
    [ "$(count_in "${LOG[$g]}" '^Left online match')" -eq 1 ] || fail "game $g left the rematch"
    expect_none "$g" 'opponent has left'
    expect_none "$g" '^Starting round 1'
    expect_no_errors "$g" "$GAP_ERRORS"
done
[ "$(count_in "$LOBBY_LOG" ' CLAIMWIN ')" -eq 1 ] || fail "a round of the rematch was claimed before it was played"
pass "both enter the lobby again and are paired again: the new round 0 runs in both, with no forfeit or claim from the first match"

# --- quitting in a match and in the lobby -------------------------------------------

# SIGTERM, like closing the window, quits B: it forfeits the round and tells
# A at once, which wins the round and claims it, and leaves the match after
# its replay; B ends with status 0.
kill -TERM "${PID[B]}"
expect_exit0 B
expect_in_order B '^We forfeit the match\.$' '^Left online match because we quit\.$' '^Closed network socket$'
CLAIM_A="^from 127\\.0\\.0\\.1:$PORT_A CLAIMWIN uid=$UID_A opponentuid=$UID_B cc=([a-z]{2}) opponentcc=\\1\$"
TIMEOUT=5 poll lobby_has "$CLAIM_A" || fail "game A claimed no round within 5 s of B's quitting"
wait_log A '^Left online match because of forfeit\.$' 2
expect_none A '^Timeout on datagrams\.$'
expect_none A '^Starting round 1'
[ "$(count_in "$LOBBY_LOG" ' CLAIMWIN ')" -eq 2 ] || fail "not exactly two CLAIMWIN: $(grep ' CLAIMWIN ' "$LOBBY_LOG")"
poll menu_drawn A || fail "game A: no menu after the rematch: $PIXELS"
expect_key A numwin 1
pass "B quits with SIGTERM in the rematch (status 0): A wins the round by B's forfeit at once, claims it and shows the menu"

# A quits while it waits in the lobby: the lobby is told to stop pairing it.
press_until A Return has_lines A '^We have entered the network lobby\.$' 4 ||
    fail "game A: Return on the online entry did not enter the lobby a fourth time"
wait_lobby "^from 127\\.0\\.0\\.1:$PORT_A PAIRME uid=$UID_A " 3
kill -TERM "${PID[A]}"
expect_exit0 A
[ "$(count_in "${LOG[A]}" '^did notify the lobby of leaving\.$')" -eq 2 ] || fail "game A did not tell the lobby it quit"
expect_in_order A '^Left online match because of forfeit\.$' '^did notify the lobby of leaving\.$' '^Closed network socket$'
wait_lobby "^from 127\\.0\\.0\\.1:$PORT_A PAIRSTOP uid=$UID_A\$" 2
expect_no_errors A "$GAP_ERRORS"
[ "$(count_in "$LOBBY_LOG" '^from ')" -eq 10 ] ||
    fail "the lobby received other datagrams than six PAIRME, two PAIRSTOP and two CLAIMWIN"
stop_lobby
pass "A quits with SIGTERM in the lobby (status 0) and tells the lobby with PAIRSTOP; the lobby heard nothing more"

echo "$PASSED passed, 0 failed"
