// The online match: entering and leaving the lobby, the lobby screen, the
// lobby's and the peer's datagrams, the three rounds of a match on arenas 0,
// 1 and 2, the exchange of the vehicles' states with its acknowledgement,
// forfeits and the datagram timeout, and the claim of each won round.
//
// A state datagram is 4 framing bytes ("PST ", or "RS<round> " when the
// match uses the round framing) and the peer state record (196 bytes, or
// 412 with velocities while the sender's vehicle is wrecked). The controller
// writes two bytes of the record itself: byte 14 bit 0, "a record of this
// round has arrived", and byte 15, the sender's rank.
//
// Every record sent after a round has ended for this game tells how it
// ended: the long form (our vehicle is wrecked), 0x08 (the peer's is), or
// 0x02 (we forfeit). Once the peer has forfeited or gone silent for the
// timeout, 0x08 and 0x02 together: "this round is lost for you, and the
// match is over". During the replay the round's last record goes out again
// every 0.1 s (round framing only): a peer that has started the next round
// takes those as signs of life, so the end of a round, which lasts longer on
// a game with more frames a second or fewer, never times out a match.
// A record with 0x02 (alone or with 0x08) also says that its sender leaves
// the match after that round; ctl_meaningOf decides, in one table, what
// each received record means for the match here.
//
// A round is won by the datagram timeout only when a record of it came from
// the peer; a peer that never played the round (it never answered, or it
// left after the round before) ends the match without a claim. After a
// match the last record answers a peer still in its last round, for as long
// as that peer could wait for its end (ANSWER_WINDOW); a visit to the lobby
// or a MATCH ends that at once.
//
// Main thread only; the datagram observers run while the transport holds
// its queue.
#include "PI/ctl.h"

#include "Base/glinc.h"

#include "Base/kv.h"
#include "Base/log.h"
#include "Base/netw.h"
#include "Base/nfy.h"
#include "Base/text.h"
#include "PI/flag.h"
#include "PI/menu.h"
#include "PI/netstate.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "ip2ostrel/src/ip2ostrel.h"
#include "platform/shellstate.h"
#include "sound/soundengine.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

bool ctl_matchActive = false;
int ctl_round = -1;
int ctl_slot = 0;
int ctl_protocol = 0;
int ctl_opponentUid = 0;
char ctl_opponentTag[11];
char ctl_playerAddr[32], ctl_opponentAddr[32];
char ctl_ownCountry[3] = "zz", ctl_opponentCountry[3] = "zz";
float ctl_ownFlagCell[2], ctl_opponentFlagCell[2];
int ctl_opponentRank = 0;
bool ctl_stateReceived = false;
bool ctl_peerReady = false;
float ctl_sendAccum = 0.0f;
float ctl_datagramTimer = 0.0f;
bool ctl_peerLeft = false;
float ctl_lobbyVisitsPerMin = 0.0f, ctl_lobbyMatchesPerMin = 0.0f;
int ctl_lobbyUptimeDays = 0, ctl_lobbyUptimeHours = 0, ctl_lobbyUptimeMinutes = 0;
char ctl_scoresText[1500];

namespace {

const int SHORT_RECORD = NETSTATE_SHORT_SIZE;
const int LONG_RECORD = NETSTATE_LONG_SIZE;
const float DATAGRAM_TIMEOUT = 12.0f;
const float SEND_INTERVAL = 0.1f;
// How long after a match its last record still answers the peer: the
// peer's timeout and a margin for its slower frames.
const double ANSWER_WINDOW = DATAGRAM_TIMEOUT + 3.0;
// How often the record that tells the peer we quit goes out.
const int QUIT_COPIES = 3;

// Both together: in the sender's world this round went against the
// receiver, and the sender has left the match.
const uint8_t PEER_LEFT = NETSTATE_DESTROYED | NETSTATE_FORFEIT;

// Lines that a peer, a stranger or a broken network can repeat many times a
// second are said once, then counted (clocked by the frames' time).
loglimit_t limitNoMatch, limitWrongRound, limitBadSize, limitSendFailed, limitLateMatch, limitStrayMatch;

// The last state datagram sent in the last match (without its "fired"
// flag), and the round whose framing it carries (-1 for "PST "). It goes out
// again during the round's replay, and it is kept after the match: a peer
// still playing that round, whose records of its end were all lost and which
// would otherwise time out and claim it, gets it again in answer to each of
// its records that tell no end and so learns how it ended. Only a record
// that tells the end is sent again: one that does not would keep such a
// peer in its round.
unsigned char lastState[4 + NETSTATE_LONG_SIZE];
int lastStateLen = 0;
int lastStateRound = -1;
double answerUntil = 0.0; // on the frames' clock

bool isRecord(int len) { return len == LONG_RECORD || len == SHORT_RECORD; }

// Whether a record (its bytes after the framing) tells that its round has
// ended for its sender.
bool tellsEnd(const unsigned char* rec, int len)
{
    const uint8_t endFlags = NETSTATE_DESTROYED | NETSTATE_FORFEIT;
    return len == LONG_RECORD || (len == SHORT_RECORD && (rec[NETSTATE_FLAGS] & endFlags));
}

// Whether a record tells that its sender leaves the match with its round: it
// forfeits the round, or has won it by our forfeit or silence.
bool tellsLeaving(const unsigned char* rec, int len)
{
    return isRecord(len) && (rec[NETSTATE_FLAGS] & NETSTATE_FORFEIT);
}

// Packs and frames the player's state as the record to send next.
void packState()
{
    const bool destroyed = wld_playerDestroyed();
    const int size = destroyed ? LONG_RECORD : SHORT_RECORD;
    netstate_t record{};
    wld_netState(&record, true, destroyed);
    if (ctl_stateReceived)
        record.bytes[NETSTATE_FLAGS] |= NETSTATE_RECEIVED;
    if (wld_peerForfeited)
        record.bytes[NETSTATE_FLAGS] |= PEER_LEFT;
    record.bytes[NETSTATE_RANK] = static_cast<uint8_t>(ctl_ownRank & 0xff);
    char framing[8];
    if (ctl_protocol == 1)
        std::snprintf(framing, sizeof framing, "RS%d ", ctl_round);
    else
        std::snprintf(framing, sizeof framing, "PST ");
    std::memcpy(lastState, framing, 4);
    std::memcpy(lastState + 4, record.bytes, size_t(size));
    lastStateLen = size + 4;
    lastStateRound = ctl_protocol == 1 ? ctl_round : -1;
}

void sendLastState()
{
    if (netw_send_to_peer(lastState, lastStateLen) < 0)
        logline_limited(&limitSendFailed, ctl_prevTime, "ERR Failed to send state to peer.");
}

// Sends the kept record again when it tells how its round ended.
void resendLastState()
{
    if (lastStateLen <= 4 || !tellsEnd(lastState + 4, lastStateLen - 4))
        return;
    sendLastState();
}

// Packs, frames and sends the player's state, and keeps what was sent
// (without its "fired" flag, which is said once).
void sendState()
{
    packState();
    sendLastState();
    wld_clearPlayerFired();
    lastState[4 + NETSTATE_FLAGS] &= uint8_t(~NETSTATE_FIRED);
}

// The match ends here and now with no claim: the peer did not play the
// round being played here. The menu shows, and the console says why.
void endMatchUnclaimed(const char* why, const char* consoleLine)
{
    if (wld_ended || ctl_replaying || ctl_replayDone) {
        // This round has its result already: the match ends after its replay.
        ctl_peerLeft = true;
        return;
    }
    logline("Left online match: %s", why);
    if (wld_created)
        wld_destroy();
    SoundEngineStop();
    ctl_endMatch();
    tty_print(consoleLine);
    tty_print("MATCH OVER. NO ROUND CLAIMED.");
    tty_print("");
    tty_print("");
    tty_update(2.0f);
}

// Leaving the lobby, whichever way: the lobby is told to stop pairing us,
// and a MATCH it sends all the same is refused.
void leaveLobby()
{
    netw_holdPeer(true);
    logline("%s notify the lobby of leaving.", netw_pairstop() >= 0 ? "did" : "could not");
    menu_onlinePossible = true;
    ctl_setViews({VIEW_MENUGRAPHIC, VIEW_MENUBUTTONS}, {VIEW_LOBBY});
}

// The first two bytes of a country code (the lookup's static buffer).
void copyCountry(char* dst, const char* code)
{
    if (!code || !code[0] || !code[1])
        code = "zz";
    dst[0] = code[0];
    dst[1] = code[1];
    dst[2] = 0;
}

// Where score entry i goes: the first twelve down the left, the rest down
// the right, each 0.16 below the last from the top.
void entryPlace(int i, float* x, float* y)
{
    const int j = i <= 11 ? i : i - 12;
    *x = i <= 11 ? -0.92f : 0.92f;
    *y = 0.92f - 0.16f * float(j);
}

// Walks the SCORES body: an entry is a two-letter code, one more byte, a
// run of score characters ('/' to '9') and an optional blank. The text is
// NUL-padded to the end of its buffer, whose last byte is always NUL.
template <typename F>
void forEachScore(F f)
{
    const char* p = ctl_scoresText;
    const char* const end = ctl_scoresText + sizeof ctl_scoresText - 1;
    for (int i = 0; p + 3 <= end && *p; ++i) {
        const char code[3] = {p[0], p[1], 0};
        const char* q = p + 3;
        const char* digits = q;
        while (q < end && *q >= '/' && *q <= '9')
            ++q;
        char score[80];
        const int n = q - digits > 79 ? 79 : int(q - digits);
        std::memcpy(score, digits, size_t(n));
        score[n] = 0;
        f(i, code, score);
        if (q < end && *q == ' ')
            ++q;
        p = q;
    }
}

} // namespace

void ctl_onNetworkMatch(const char*)
{
    if (netw_pairme("anonymous") < 0) {
        logline("ERR Failed to enter network lobby.");
        return;
    }
    logline("We have entered the network lobby.");
    ctl_forgetMatch(); // whoever pairs with us next gets nothing of it
    netw_holdPeer(false); // a MATCH may come now
    menu_onlinePossible = false;
    ctl_setViews({VIEW_LOBBY}, {VIEW_MENUGRAPHIC, VIEW_MENUBUTTONS});
    ctl_lobbyVisitsPerMin = ctl_lobbyMatchesPerMin = 0.0f;
    ctl_lobbyUptimeDays = ctl_lobbyUptimeHours = ctl_lobbyUptimeMinutes = 0;
    ctl_showLobbyStatus();
}

void ctl_showLobbyStatus()
{
    tty_print("TRYING TO FIND A MATCH IN THE LOBBY.");
    tty_print("PLEASE WAIT FOR OPPONENT.");
    char line[80];
    if (ctl_lobbyUptimeDays || ctl_lobbyUptimeHours)
        std::snprintf(line, sizeof line, "LOBBY UPTIME %d DAYS %d HRS %d MIN.", ctl_lobbyUptimeDays,
                      ctl_lobbyUptimeHours, ctl_lobbyUptimeMinutes);
    else if (ctl_lobbyUptimeMinutes)
        std::snprintf(line, sizeof line, "LOBBY UPTIME %d DAYS %d HRS %d MIN.", 0, 0, ctl_lobbyUptimeMinutes);
    else
        line[0] = 0;
    tty_print(line);
    if (ctl_lobbyVisitsPerMin > 0.0f || ctl_lobbyMatchesPerMin > 0.0f)
        std::snprintf(line, sizeof line, "%.2f VISITS/MIN. %.2f MATCHES/MIN.", double(ctl_lobbyVisitsPerMin),
                      double(ctl_lobbyMatchesPerMin));
    else
        line[0] = 0;
    tty_print(line);
    tty_update(2.0f);
}

void ctl_onLeaveLobby(const char* msg)
{
    if (!viewEnabled[VIEW_LOBBY])
        return; // not in the lobby: nothing to leave
    // Only a leave that says it was not asked for (userRQ=0) is quiet.
    if (nfy_getInt(msg, "userRQ") != 0) {
        tty_print("CANCELLED MATCH MAKING.");
        tty_print("RETURNED FROM LOBBY.");
        tty_print("");
        tty_print("");
        tty_update(2.0f);
    }
    leaveLobby();
}

void ctl_backFromLobby()
{
    leaveLobby();
    tty_print("YOU LEFT THE NETWORK LOBBY.");
    tty_print("");
    tty_print("");
    tty_update(2.0f);
}

void ctl_setUid(int uid)
{
    netw_uid = uid;
    logline("We have been assigned uid %d", uid);
    kv_set_int("uid", uid);
}

void ctl_onDatagram(const char* msg)
{
    const int sz = nfy_getInt(msg, "sz");
    if (sz == INT_MIN)
        return;
    const char* text = nullptr;
    const int len = netw_current_datagram(&text);
    if (!text || len <= 0)
        return;
    if (nfy_beginsWith(text, "ASSIGN ")) {
        const int uid = nfy_getInt(text, "uid");
        if (uid > 0 && netw_uid == 0)
            ctl_setUid(uid);
    } else if (nfy_beginsWith(text, "MATCH ")) {
        nfy_post(text);
    } else if (nfy_beginsWith(text, "PST ")) {
        // Only a record the game can use shows that the peer still plays.
        if (ctl_receiveState(text + 4, len - 4, -1))
            ctl_datagramTimer = 0.0f;
    } else if (nfy_beginsWith(text, "RS")) {
        // A runt shorter than its framing is refused by its length like any
        // other bad record (the transport's slot is terminated and holds far
        // more than four bytes, so the pointer stays inside it; nothing is
        // read from it at a negative length).
        // A third byte that is no digit names no round, and is not taken
        // for the plain framing's -1 either.
        const int digit = static_cast<unsigned char>(text[2]);
        const int round = digit >= '0' && digit <= '9' ? digit - '0' : -2;
        if (ctl_receiveState(text + 4, len - 4, round))
            ctl_datagramTimer = 0.0f;
    } else if (nfy_beginsWith(text, "SERVERSTAT")) {
        ctl_lobbyVisitsPerMin = nfy_getFloat(text, "vpm");
        ctl_lobbyMatchesPerMin = nfy_getFloat(text, "mpm");
        ctl_lobbyUptimeDays = nfy_getInt(text, "uptimed");
        ctl_lobbyUptimeHours = nfy_getInt(text, "uptimeh");
        ctl_lobbyUptimeMinutes = nfy_getInt(text, "uptimem");
        ctl_showLobbyStatus();
    } else if (nfy_beginsWith(text, "SERVERFULL") || nfy_beginsWith(text, "SERVEREMPTY") ||
               nfy_beginsWith(text, "SERVERSTOP")) {
        logline("%s", text);
        if (viewEnabled[VIEW_LOBBY]) {
            tty_print("FAILED TO MEET OPPONENT IN LOBBY.");
            char line[38];
            std::snprintf(line, sizeof line, "%s", text);
            tty_print(line);
            tty_print("");
            tty_update(2.0f);
            nfy_post("leaveLobby userRQ=0");
        }
    } else if (nfy_beginsWith(text, "SCORES ")) {
        std::memset(ctl_scoresText, 0, sizeof ctl_scoresText);
        const int n = len - 7 < int(sizeof ctl_scoresText) - 1 ? len - 7 : int(sizeof ctl_scoresText) - 1;
        std::memcpy(ctl_scoresText, text + 7, size_t(n));
    }
}

void ctl_onMatch(const char* msg)
{
    if (ctl_matchActive) {
        // A late or repeated MATCH: the match in progress goes on.
        logline_limited(&limitLateMatch, ctl_prevTime, "ERR Ignored a MATCH during a match.");
        return;
    }
    ctl_forgetMatch(); // a new match, taken or refused: the last one is over for good
    if (!viewEnabled[VIEW_LOBBY]) {
        // The lobby paired a player who has left it: the game stays where
        // it is, and the lobby is told again to stop pairing it.
        logline_limited(&limitStrayMatch, ctl_prevTime, "ERR Refused a MATCH outside the lobby.");
        netw_pairstop();
        return;
    }
    const int slot = nfy_getInt(msg, "slot");
    if (slot != 0 && slot != 1) {
        logline("ERR Refused a MATCH without a slot of 0 or 1.");
        return;
    }
    viewEnabled[VIEW_LOBBY] = false;
    ctl_showGame();
    const int uid = nfy_getInt(msg, "uid");
    const int pc = nfy_getInt(msg, "pc");
    ctl_protocol = pc == INT_MIN ? 0 : pc;
    if (uid > 0 && netw_uid == 0)
        ctl_setUid(uid);
    nfy_getStr(msg, "playeraddr", ctl_playerAddr, sizeof ctl_playerAddr);
    nfy_getStr(msg, "opponentaddr", ctl_opponentAddr, sizeof ctl_opponentAddr);
    ctl_opponentUid = nfy_getInt(msg, "opponentuid");
    nfy_getStr(msg, "opponenttag", ctl_opponentTag, 10);
    ctl_opponentTag[10] = 0;
    ctl_slot = slot;
    logline("Got matched with opponent %s(%d) in slot %d using protocol %d", ctl_opponentTag, ctl_opponentUid,
            ctl_slot, ctl_protocol);
    copyCountry(ctl_ownCountry, host2ostrel(ctl_playerAddr, &ctl_ownFlagCell[0], &ctl_ownFlagCell[1]));
    copyCountry(ctl_opponentCountry,
                host2ostrel(ctl_opponentAddr, &ctl_opponentFlagCell[0], &ctl_opponentFlagCell[1]));
    ctl_round = -1;
    ctl_matchActive = true;
    netw_holdPeer(true); // the peer stays this one until the next visit to the lobby
    ctl_datagramTimer = 0.0f;
    ctl_nextRound();
}

void ctl_nextRound()
{
    ctl_round += 1;
    if (ctl_round > 2) {
        ctl_endMatch();
        return;
    }
    // The peer sends nothing during its replay: its silence is counted from
    // the start of each round.
    ctl_datagramTimer = 0.0f;
    const int arena = ctl_round % 3;
    logline("Starting round %d with map %d", ctl_round, arena);
    char msg[80];
    std::snprintf(msg, sizeof msg, "start nr=-1 slot=%d map=%d", ctl_slot, arena);
    nfy_post(msg);
}

recordMeaning_t ctl_meaningOf(const matchView_t& m, int round, const unsigned char* rec, int len)
{
    if (!m.matchActive) {
        // After a match: a peer still in its last round (its record tells no
        // end) is told how it ended, while it could still be waiting; one
        // that knows is expected and needs no word, or two games that both
        // know would answer each other's answers for ever.
        if (!m.answerKept || round != m.answerRound || !isRecord(len))
            return RECORD_NO_MATCH;
        return tellsEnd(rec, len) ? RECORD_KNOWN_END : RECORD_ANSWER;
    }
    if (round == -1 || round == m.round)
        return RECORD_APPLY; // "PST " records cannot be told apart: any round
    if (round >= 0 && round < m.round) {
        // A peer that left the match with an earlier round never plays this
        // one. One still finishing the round before this one (its end, its
        // replay) is alive and on its way here.
        if (tellsLeaving(rec, len))
            return RECORD_PEER_LEFT;
        return round == m.round - 1 && tellsEnd(rec, len) ? RECORD_ALIVE : RECORD_WRONG_ROUND;
    }
    if (round > m.round && round <= 2) {
        // The peer has finished this round and gone on while it still runs
        // here: the peer won it (had its vehicle been wrecked, its records
        // would have ended it here already).
        return tellsLeaving(rec, len) ? RECORD_PEER_AHEAD_LEFT : RECORD_PEER_AHEAD;
    }
    return RECORD_WRONG_ROUND;
}

bool ctl_receiveState(const void* data, int len, int round)
{
    const auto* rec = static_cast<const unsigned char*>(data);
    const bool answerKept =
        lastStateLen > 0 && ctl_prevTime >= answerUntil - ANSWER_WINDOW && ctl_prevTime <= answerUntil;
    const recordMeaning_t meaning = ctl_meaningOf({ctl_matchActive, ctl_round, answerKept, lastStateRound}, round,
                                                  rec, len);
    switch (meaning) {
    case RECORD_APPLY:
        return ctl_applyPeerState(data, len);
    case RECORD_ALIVE:
        return true;
    case RECORD_PEER_LEFT:
        logline("The opponent has left the match.");
        endMatchUnclaimed("the opponent has left it.", "THE OPPONENT HAS LEFT THE MATCH.");
        return true;
    case RECORD_KNOWN_END:
        return false;
    case RECORD_ANSWER:
        resendLastState();
        [[fallthrough]];
    case RECORD_NO_MATCH:
        logline_limited(&limitNoMatch, ctl_prevTime,
                        "ERR Received state from peer on round nr %d but match was not launched?", round);
        return false;
    case RECORD_PEER_AHEAD_LEFT:
    case RECORD_PEER_AHEAD:
    case RECORD_WRONG_ROUND:
        break;
    }
    logline_limited(&limitWrongRound, ctl_prevTime,
                    "ERR Received state from peer for wrong round %d, expected state for round %d.", round,
                    ctl_round);
    if (meaning == RECORD_WRONG_ROUND)
        return false;
    // The peer won this round: every record that told of our vehicle's end
    // was lost on the way. The round ends here too, and with it the match
    // when the peer has left it since.
    if (meaning == RECORD_PEER_AHEAD_LEFT)
        ctl_peerLeft = true;
    if (!wld_ended && !ctl_replaying && !ctl_replayDone)
        wld_explodeVehicle(0);
    return true;
}

bool ctl_applyPeerState(const void* data, int len)
{
    if (len != LONG_RECORD && len != SHORT_RECORD) {
        logline_limited(&limitBadSize, ctl_prevTime, "ERR Got data from peer %d of sz %d (expected sz %d or %d)",
                        ctl_opponentUid, len, LONG_RECORD, SHORT_RECORD);
        return false;
    }
    ctl_stateReceived = true;
    // Only a wrecked vehicle sends the long form: the peer's vehicle is
    // wrecked here too (it may have fallen, which no flag tells), and that
    // decides the round here as it did there.
    if (len == LONG_RECORD)
        wld_explodeVehicle(1);
    netstate_t record{};
    std::memcpy(record.bytes, data, size_t(len));
    uint8_t& flags = record.bytes[NETSTATE_FLAGS];
    if ((flags & PEER_LEFT) == PEER_LEFT) {
        // The peer's world decided this round against us and the peer has
        // left the match (our records stopped reaching it, or it left after
        // winning). Read one by one, the two flags would make a win of it
        // here; the round is lost as a forfeit, and the match ends with it.
        flags = uint8_t(flags & ~PEER_LEFT);
        if (wld_created && !wld_localForfeit) {
            wld_localForfeit = true;
            logline("The opponent has left the match.");
        }
    }
    if (wld_created) // a world exists whenever a match runs between frames
        wld_netState(&record, false, len == LONG_RECORD);
    ctl_opponentRank = int(static_cast<signed char>(record.bytes[NETSTATE_RANK]));
    if (!ctl_peerReady && (record.bytes[NETSTATE_FLAGS] & NETSTATE_RECEIVED)) {
        ctl_peerReady = true;
        ctl_setViews({VIEW_SCENE, VIEW_ACCEL, VIEW_STEER, VIEW_CAMSEL}, {});
    }
    return true;
}

void ctl_leaveMatch()
{
    if (ctl_matchActive)
        answerUntil = ctl_prevTime + ANSWER_WINDOW;
    ctl_matchActive = false;
    ctl_peerLeft = false;
    netw_holdPeer(true);
    ctl_datagramTimer = 0.0f;
    ctl_sendAccum = 0.0f;
    ctl_stateReceived = ctl_peerReady = false;
    for (loglimit_t* l :
         {&limitNoMatch, &limitWrongRound, &limitBadSize, &limitSendFailed, &limitLateMatch, &limitStrayMatch})
        logline_flush(l);
}

void ctl_endMatch()
{
    ctl_leaveMatch();
    ctl_showMenu();
    menu_onlinePossible = true;
}

void ctl_forgetMatch()
{
    lastStateLen = 0;
    lastStateRound = -1;
    answerUntil = 0.0;
}

void ctl_quit()
{
    if (viewEnabled[VIEW_LOBBY] && !ctl_matchActive) {
        leaveLobby();
        return;
    }
    if (!ctl_matchActive || !wld_created)
        return;
    // As the back key would: the round is lost as a forfeit, unless it
    // has its result already. Either way the peer is told at once that we
    // have left, in a few copies: nothing will be here to send it again.
    if (!wld_ended) {
        wld_localForfeit = true;
        logline("We forfeit the match.");
        packState();
    }
    if (lastStateLen > 4) {
        lastState[4 + NETSTATE_FLAGS] |= NETSTATE_FORFEIT;
        for (int i = 0; i < QUIT_COPIES; ++i)
            sendLastState();
    }
    logline("Left online match because we quit.");
    ctl_leaveMatch();
}

void ctl_showMatchScreen()
{
    viewEnabled[VIEW_LOBBY] = false;
    ctl_showGame();
    if (!ctl_peerReady)
        ctl_setViews({}, {VIEW_SCENE, VIEW_ACCEL, VIEW_STEER, VIEW_CAMSEL});
    if (ctl_endTimer >= 0.0f)
        viewEnabled[VIEW_PAUSE] = false;
}

void ctl_claimWin()
{
    char msg[1500];
    std::snprintf(msg, sizeof msg, "CLAIMWIN uid=%d opponentuid=%d cc=%s opponentcc=%s", netw_uid, ctl_opponentUid,
                  ctl_ownCountry, ctl_opponentCountry);
    if (netw_send_to_lobby(msg, int(std::strlen(msg))) < 0)
        logline("ERR Failed to claim win.");
}

void ctl_sendStateAndTimeout(float dt)
{
    ctl_sendAccum += dt;
    if (wld_created && ctl_matchActive) {
        if (!ctl_replaying && !ctl_replayDone) {
            if (ctl_sendAccum >= SEND_INTERVAL || wld_playerFired()) {
                ctl_sendAccum = 0.0f;
                sendState();
            }
        } else if (ctl_sendAccum >= SEND_INTERVAL && ctl_protocol == 1 && lastStateRound == ctl_round) {
            // Replaying: the round's end again, for a peer already in the
            // next round (without the round framing it could not tell it
            // from a record of its own round).
            ctl_sendAccum = 0.0f;
            if (wld_peerForfeited)
                lastState[4 + NETSTATE_FLAGS] |= PEER_LEFT;
            if (wld_localForfeit) // also when the back key came after the round's end
                lastState[4 + NETSTATE_FLAGS] |= NETSTATE_FORFEIT;
            resendLastState();
        }
    }
    ctl_datagramTimer += dt;
    if (ctl_datagramTimer > DATAGRAM_TIMEOUT && ctl_matchActive && !ctl_replaying && !ctl_replayDone) {
        ctl_datagramTimer = 0.0f;
        logline("Timeout on datagrams.");
        // Only a peer that played this round can lose it by its silence.
        if (ctl_stateReceived)
            wld_peerForfeited = true;
        else
            endMatchUnclaimed("the opponent did not answer.", "THE OPPONENT DID NOT ANSWER.");
    }
}

void ctl_drawLobby()
{
    ctl_viewportOf(VIEW_LOBBY);
    glUseProgram(ctl_progHud);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    const float w = float(ctl_screenWidth), h = float(ctl_screenHeight);
    if (ctl_scoresText[0]) {
        forEachScore([&](int i, const char* code, const char*) {
            float x, y;
            entryPlace(i, &x, &y);
            float cell[2];
            country_atlas_coords(code, &cell[0], &cell[1]);
            const float translation[2] = {x, y};
            const float xaxis[2] = {w > 0.0f ? h * 0.05f / w : 0.0f, 0.0f};
            const float yaxis[2] = {0.0f, 0.05f};
            flag_draw(&ctl_renderCtx, translation, xaxis, yaxis, cell);
        });
    }
    glUseProgram(ctl_progEdge);
    if (ctl_scoresText[0]) {
        forEachScore([&](int i, const char*, const char* score) {
            const int j = i <= 11 ? i : i - 12;
            const float pos[2] = {i <= 11 ? -0.84f : 0.84f, 0.92f - 0.16f * (float(j) + 0.25f)};
            const float cell[2] = {0.03f, w > 0.0f ? h * 0.1f / w : 0.0f};
            text_draw(score, &ctl_renderCtx, pos, cell, i <= 11 ? "left" : "right");
        });
    }
    ctl_viewportOf(VIEW_CONSOLE);
    glUniform4f(ctl_renderCtx.edgeUniforms.linecolour, 1.0f, 1.8f, 0.2f, 1.0f);
    tty_draw("tty", &ctl_renderCtx);
}
