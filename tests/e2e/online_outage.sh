#!/usr/bin/env bash
# End-to-end check of a one-way outage in an online match: two real game
# processes, A and B, are paired by the stand-in lobby on 127.0.0.1 through
# its relay, on a clean link. Three seconds into round 0 the relay drops
# every datagram from B to A for 14 s while A's still reach B, then lets
# them through again. A hears nothing for longer than its 12 s datagram
# timeout, so it wins round 0 by the timeout, claims it and leaves the
# match. B must not be left behind in round 0 against a peer that has gone:
# within 40 s of the link coming back both games show the menu, neither
# has started another round, and B has claimed nothing. Nobody fires: the
# round's end never depends on a shot.
#
#   bash tests/e2e/online_outage.sh <path-to-gravelhorn> <path-to-test_lobby_server>
#
# Exit status 0 when every check passes; on a failure the output of both
# games and of the lobby is printed. The lines starting with "# t=" give
# the time of each event, in seconds from the start of the cut, as the
# script saw it (to within its 0.1 s polls). No traffic leaves the loopback
# interface, and every wait is bounded.
set -uo pipefail

# shellcheck source=tests/e2e/online_common.sh
source "$(dirname "$0")/online_common.sh" "$@"

CUT_AFTER=3 # seconds into round 0 at which the cut begins
CUT=14      # seconds the cut lasts: longer than the games' 12 s timeout
BACK=40     # seconds after the cut within which both games must have left
UID_A=1001
UID_B=1002

# The errors an outage may rightly cause, besides those online_lossy.sh
# allows: records that arrive once the match is over here.
NETWORK_ERRORS='Received state from peer for wrong round [0-2], expected state for round [0-2]\.'
NETWORK_ERRORS+='|Ignored a MATCH during a match\.'
NETWORK_ERRORS+='|Received state from peer on round nr [0-2] but match was not launched\?'

# --- the events' times ----------------------------------------------------------

CUT_AT=
declare -A SEEN=()

# Seconds since the cut began, to a tenth.
since_cut() { awk -v a="$CUT_AT" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# Notes the time at which the command "${@:2}" first holds, as event $1.
note() {
    local event=$1
    shift
    [ -z "${SEEN[$event]:-}" ] || return 0
    "$@" || return 0
    SEEN[$event]=$(since_cut)
    echo "# t=${SEEN[$event]} s: $event"
}

# Looks once at everything this script times. Only logs are read here; the
# windows' pixels are read where a check needs them.
watch_events() {
    note "A times out" has_lines A '^Timeout on datagrams\.$'
    note "B times out" has_lines B '^Timeout on datagrams\.$'
    note "A claims a round" lobby_has " CLAIMWIN uid=$UID_A "
    note "B claims a round" lobby_has " CLAIMWIN uid=$UID_B "
    note "A's round-0 world is destroyed" has_lines A '^world destroyed$'
    note "B's round-0 world is destroyed" has_lines B '^world destroyed$'
    note "A leaves the match" has_lines A '^Left online match'
    note "B leaves the match" has_lines B '^Left online match'
    note "A gets a record outside the match" has_lines A 'but match was not launched\?$'
    note "B gets a record outside the match" has_lines B 'but match was not launched\?$'
    note "A starts round 1" has_lines A '^Starting round 1 '
    note "B starts round 1" has_lines B '^Starting round 1 '
    note "the cut is over" lobby_has '^relay cut over$'
}

# True once event $1 has been seen, looking at every event first.
seen() {
    watch_events
    [ -n "${SEEN[$1]:-}" ]
}

# Waits up to $TIMEOUT s for event $1.
wait_event() {
    poll seen "$1" || fail "no event '$1' within ${TIMEOUT}s of waiting ($(since_cut) s after the cut began)"
}

# How many of B's records reached A after A had left the match: the lines
# that said so, with the repeats each held back.
records_after_leaving() {
    awk '/but match was not launched\?$/ { n++; held = 1; next }
         held && /^last message repeated [0-9]+ times$/ { n += $4 }
         { held = 0 }
         END { print n + 0 }' "${LOG[A]}"
}

# Game $1 is out of round 0: its world was destroyed and the menu shows.
out_of_round0() {
    has_lines "$1" '^world destroyed$' && menu_drawn "$1" || return 1
    note "$1 shows the menu" true
}
both_out_of_round0() {
    watch_events
    out_of_round0 A && out_of_round0 B
}

# --- set-up ------------------------------------------------------------------

start_xvfb 2080x768x24
# The lobby ends by itself after 240 s, should this script be killed first.
start_lobby 240 "cut=B>A:0:$CUT:$CUT_AFTER"
start_two_games
pass "two games show their menus; the lobby relays their datagrams"

# --- matched -------------------------------------------------------------------

pair_two_games
for g in A B; do
    poll controls_open "$g" || fail "game $g: the driving controls did not open: $REGION"
done
pass "the lobby pairs them; records flow both ways in round 0 and both players' controls open"

# --- the cut ---------------------------------------------------------------------

wait_lobby "^relay cut B>A from round 0 for $CUT s\$"
CUT_AT=$EPOCHREALTIME
echo "# t=0.0 s: the relay cuts B>A for $CUT s"
for g in A B; do
    expect_none "$g" '^Timeout on datagrams\.$'
    expect_none "$g" '^world destroyed$'
done

# A hears nothing from B: its timeout comes some 12 s into the cut. B
# still hears A and plays on.
wait_event "A times out"
[ -z "${SEEN[B times out]:-}" ] || fail "game B timed out (t=${SEEN[B times out]} s) although A's records reached it"
pass "A hears nothing from B and times out ${SEEN[A times out]} s into the cut; B, which hears A, does not"

wait_event "A claims a round"
pass "A claims round 0 at the lobby (t=${SEEN[A claims a round]} s)"

wait_event "the cut is over"
[ -z "${SEEN[B times out]:-}" ] || fail "game B timed out (t=${SEEN[B times out]} s) during the cut, although A's records reached it"
pass "the cut is over at t=${SEEN[the cut is over]} s: B's datagrams reach A again"

wait_event "A leaves the match"
expect_in_order A '^Timeout on datagrams\.$' '^world destroyed$' '^Left online match because of forfeit\.$'
pass "after its replay of round 0, A leaves the match (t=${SEEN[A leaves the match]} s)"

# --- nobody stays in round 0 -----------------------------------------------------

# Both within $BACK s of the end of the cut.
TIMEOUT=$(awk -v back="$BACK" -v over="${SEEN[the cut is over]}" -v now="$(since_cut)" \
    'BEGIN { t = int(back - (now - over) + 0.5); print (t > 1 ? t : 1) }')
if ! poll both_out_of_round0; then
    for g in A B; do
        out_of_round0 "$g" && continue
        scene_drawn "$g"
        fail "game $g: still in round 0 ${BACK} s after the cut ended" \
            "(world destroyed: $(count_in "${LOG[$g]}" '^world destroyed$')," \
            "timeouts: $(count_in "${LOG[$g]}" '^Timeout on datagrams\.$')," \
            "B's records that reached A after it left: $(records_after_leaving)," \
            "window: $PIXELS)"
    done
fi
TIMEOUT=30
for g in A B; do
    alive "${PID[$g]}" || fail "game $g ended after the match"
    [ "$(count_in "${LOG[$g]}" '^Got matched with opponent ')" -eq 1 ] || fail "game $g was matched more than once"
    [ "$(count_in "${LOG[$g]}" '^Starting round 0 with map 0$')" -eq 1 ] || fail "game $g started round 0 other than once"
    expect_none "$g" '^Starting round [12] '
    expect_in_order "$g" '^Starting round 0 with map 0$' '^world destroyed$'
    expect_no_errors "$g" "$NETWORK_ERRORS"
done
[ "$(count_in "${LOG[A]}" '^Timeout on datagrams\.$')" -eq 1 ] || fail "game A timed out other than once"
pass "both games leave round 0 and show the menu (A at t=${SEEN[A shows the menu]} s, B at t=${SEEN[B shows the menu]} s); neither starts another round"

# The one round played has one claim, A's; B lost it.
CLAIMS_A=$(count_in "$LOBBY_LOG" "^from 127\\.0\\.0\\.1:[0-9]+ CLAIMWIN uid=$UID_A opponentuid=$UID_B ")
CLAIMS_B=$(count_in "$LOBBY_LOG" "^from 127\\.0\\.0\\.1:[0-9]+ CLAIMWIN uid=$UID_B opponentuid=$UID_A ")
CLAIMS=$(count_in "$LOBBY_LOG" ' CLAIMWIN ')
ROUNDS=$(for g in A B; do count_in "${LOG[$g]}" '^Starting round [0-2] '; done | sort -n | tail -n1)
[ "$CLAIMS_A" -eq 1 ] && [ "$CLAIMS_B" -eq 0 ] && [ "$CLAIMS" -eq 1 ] && [ "$CLAIMS" -le "$ROUNDS" ] ||
    fail "claims at the lobby: A $CLAIMS_A, B $CLAIMS_B, all $CLAIMS in $ROUNDS round(s); expected 1, 0 and 1 in 1"
expect_key A numply 1
expect_key A numwin 1
WINS_B=$(key_value B numwin)
[ "${WINS_B:-0}" = 0 ] || fail "game B counts $WINS_B won round(s), expected none"
pass "the lobby has one claim, A's for round 0, and none from B; A counts one round played and won, B none won"

# --- quitting ------------------------------------------------------------------

for g in A B; do
    quit_game "$g"
    expect_none "$g" '^Starting round [12] '
    expect_no_errors "$g" "$NETWORK_ERRORS"
done
stop_lobby
RELAY=$(grep -m1 '^relay forwarded=' "$LOBBY_LOG")
n=$(sed -n 's/.* cut=\([0-9]*\).*/\1/p' <<<"$RELAY")
[ -n "$n" ] && [ "$n" -gt 0 ] || fail "the relay cut no datagram: $RELAY"
n=$(sed -n 's/.* dropped=\([0-9]*\).*/\1/p' <<<"$RELAY")
[ "$n" = 0 ] || fail "the relay lost datagrams outside the cut: $RELAY"
pass "both games end with status 0; the relay dropped only what the cut took ($RELAY)"

echo "$PASSED passed, 0 failed"
