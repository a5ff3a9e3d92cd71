// What a received state record means for an online match: one table of
// cases over the match here (running, and in which round, or over, with or
// without an answer kept), the record's round framing, its length and its
// end flags.
#include "PI/ctl.h"
#include "PI/netstate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const int SHORT = NETSTATE_SHORT_SIZE;
const int LONG = NETSTATE_LONG_SIZE;
const uint8_t F = NETSTATE_FORFEIT;
const uint8_t D = NETSTATE_DESTROYED;
const uint8_t R = NETSTATE_RECEIVED;

const char* nameOf(recordMeaning_t m)
{
    switch (m) {
    case RECORD_APPLY: return "apply";
    case RECORD_ALIVE: return "alive";
    case RECORD_PEER_AHEAD: return "peer ahead";
    case RECORD_PEER_AHEAD_LEFT: return "peer ahead and left";
    case RECORD_PEER_LEFT: return "peer left";
    case RECORD_ANSWER: return "answer";
    case RECORD_KNOWN_END: return "known end";
    case RECORD_NO_MATCH: return "no match";
    case RECORD_WRONG_ROUND: return "wrong round";
    }
    return "?";
}

TEST(MatchRecord, WhatARecordMeansForTheMatch)
{
    const matchView_t round0 = {true, 0, false, -1};
    const matchView_t round1 = {true, 1, false, -1};
    const matchView_t round2 = {true, 2, false, -1};
    const matchView_t answersRound2 = {false, 3, true, 2};
    const matchView_t answersPlain = {false, 3, true, -1};
    const matchView_t over = {false, 3, false, 2};
    const struct {
        const char* what;
        matchView_t match;
        int round; // the framing's, -1 for "PST "
        int len;
        uint8_t flags;
        recordMeaning_t meaning;
    } cases[] = {
        // The round played here, in either framing, is applied whatever it
        // says; a bad length is refused there.
        {"this round", round1, 1, SHORT, R, RECORD_APPLY},
        {"this round, long", round1, 1, LONG, R, RECORD_APPLY},
        {"this round, forfeit", round1, 1, SHORT, F, RECORD_APPLY},
        {"this round, the peer timed out", round1, 1, SHORT, F | D, RECORD_APPLY},
        {"this round, bad length", round1, 1, 297, 0, RECORD_APPLY},
        {"plain framing", round2, -1, SHORT, F | D, RECORD_APPLY},
        {"plain framing, round 0", round0, -1, SHORT, 0, RECORD_APPLY},
        // An earlier round: the peer finishing the round before is alive;
        // one that left with an earlier round ends the match now; one that
        // tells no end, or is further behind, is left behind.
        {"round before, the peer wrecked", round1, 0, LONG, R, RECORD_ALIVE},
        {"round before, ours wrecked", round1, 0, SHORT, R | D, RECORD_ALIVE},
        {"round before, the peer forfeited", round1, 0, SHORT, R | F, RECORD_PEER_LEFT},
        {"round before, the peer timed out", round2, 1, SHORT, R | F | D, RECORD_PEER_LEFT},
        {"round before, wrecked and quit", round2, 1, LONG, F, RECORD_PEER_LEFT},
        {"round before, no end", round1, 0, SHORT, R, RECORD_WRONG_ROUND},
        {"round before, bad length", round1, 0, 300, F, RECORD_WRONG_ROUND},
        {"two rounds before, forfeit", round2, 0, SHORT, F, RECORD_PEER_LEFT},
        {"two rounds before, wrecked", round2, 0, LONG, 0, RECORD_WRONG_ROUND},
        // A later round: the peer won this one; with a forfeit it has left
        // since.
        {"next round", round0, 1, SHORT, R, RECORD_PEER_AHEAD},
        {"two rounds on", round0, 2, SHORT, 0, RECORD_PEER_AHEAD},
        {"next round, forfeit", round1, 2, SHORT, F, RECORD_PEER_AHEAD_LEFT},
        {"next round, bad length", round0, 1, 11, F, RECORD_PEER_AHEAD},
        {"no such round", round2, 3, SHORT, 0, RECORD_WRONG_ROUND},
        {"no round at all", round0, 'x' - '0', SHORT, 0, RECORD_WRONG_ROUND},
        {"no round digit", round1, -2, SHORT, 0, RECORD_WRONG_ROUND},
        {"below round 0", round1, -17, SHORT, 0, RECORD_WRONG_ROUND},
        // After a match: the peer still in its last round is told how it
        // ended, a peer that knows needs nothing, anything else is refused.
        {"last round, no end", answersRound2, 2, SHORT, R, RECORD_ANSWER},
        {"last round, plain", answersPlain, -1, SHORT, R, RECORD_ANSWER},
        {"last round, the peer wrecked", answersRound2, 2, LONG, R, RECORD_KNOWN_END},
        {"last round, ours wrecked", answersRound2, 2, SHORT, D, RECORD_KNOWN_END},
        {"last round, the peer left", answersRound2, 2, SHORT, F | D, RECORD_KNOWN_END},
        {"last round, bad length", answersRound2, 2, 100, 0, RECORD_NO_MATCH},
        {"another round", answersRound2, 1, SHORT, 0, RECORD_NO_MATCH},
        {"answers ended", over, 2, SHORT, 0, RECORD_NO_MATCH},
        {"answers ended, the peer left", over, 2, SHORT, F, RECORD_NO_MATCH},
        {"before any match", {false, -1, false, -1}, 0, SHORT, 0, RECORD_NO_MATCH},
    };
    for (const auto& c : cases) {
        unsigned char rec[NETSTATE_LONG_SIZE] = {};
        rec[NETSTATE_FLAGS] = c.flags;
        const recordMeaning_t got = ctl_meaningOf(c.match, c.round, rec, c.len);
        EXPECT_EQ(got, c.meaning) << c.what << ": " << nameOf(got) << ", expected " << nameOf(c.meaning);
    }
}

// A length below the framing's four bytes (a runt) is no record in any
// state, and nothing is read from it.
TEST(MatchRecord, ARuntIsNoRecord)
{
    for (const int len : {-4, -1, 0}) {
        EXPECT_EQ(ctl_meaningOf({false, 3, true, 0}, 0, nullptr, len), RECORD_NO_MATCH) << len;
        EXPECT_EQ(ctl_meaningOf({true, 1, false, -1}, 0, nullptr, len), RECORD_WRONG_ROUND) << len;
        EXPECT_EQ(ctl_meaningOf({true, 0, false, -1}, 1, nullptr, len), RECORD_PEER_AHEAD) << len;
    }
}

} // namespace
