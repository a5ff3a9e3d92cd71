// The online match against a real GL context: a stand-in lobby and a test
// peer on loopback talk to the game's own transport, and frames are driven
// with ctl_drawFrame on a fed clock, so a round's seconds (and the datagram
// timeout's twelve) pass without waiting for them.
#include "support/testutil.h"
#include "glfixture.h"
#include "support/test_lobby.h"

#include "Base/kv.h"
#include "Base/netw.h"
#include "Base/nfy.h"
#include "Base/sidelib.h"
#include "Base/text.h"
#include "PI/ctl.h"
#include "PI/menu.h"
#include "PI/netstate.h"
#include "PI/view.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/wld.h"
#include "ip2ostrel/src/ip2ostrel.h"
#include "platform/sdlshell.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

double fedTime = 0.0;
double fedClock() { return fedTime; }

std::string trimmed(const std::string& s)
{
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// A console row without its padding.
std::string row(int r) { return trimmed(std::string(tty_row(r), TTY_COLS)); }

// A peer record: zero poses and aim (the game keeps its own copy where it
// is), the given flags and rank byte.
netstate_t record(uint8_t flags, uint8_t rank = 0)
{
    netstate_t r{};
    r.bytes[NETSTATE_FLAGS] = flags;
    r.bytes[NETSTATE_RANK] = rank;
    return r;
}

// The first address of a range the country tables give code, dotted.
std::string addressOf(const char* code)
{
    for (int i = 0; i < country_rangeCount; ++i)
        if (country_rangeCode[2 * i] == code[0] && country_rangeCode[2 * i + 1] == code[1]) {
            in_addr a;
            a.s_addr = htonl(country_rangeStart[i]);
            return inet_ntoa(a);
        }
    return "";
}

class OnlineMatchTest : public GLTest {
protected:
    static constexpr float DT = 0.25f; // seconds per fed frame, exact in float
    TempDir tmp{"gh-online"};
    TestLobby lobby;
    UdpSocket peer;
    sockaddr_in game{}; // the game's socket, as the lobby and the peer see it
    std::string log;    // everything printed since init

    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_NE(tmp.path()[0], 0);
        ASSERT_TRUE(lobby.ok());
        ASSERT_TRUE(peer.ok());
        capture([] { ctl_reset(); }); // the controller as at program start
        ctl_dataDir = tmp.path();
        ctl_lobbyHost = "127.0.0.1";
        ctl_lobbyPort = lobby.port();
        ctl_clock = fedClock;
        fedTime = 1000.0;
    }
    void TearDown() override
    {
        // Any world, match, lobby visit and socket ends with the controller.
        capture([] { ctl_reset(); });
        lobby.waiting.clear();
        ctl_clock = ctl_monotonicSeconds;
        ctl_lobbyHost = "localhost";
        ctl_lobbyPort = CTL_LOBBY_PORT;
        GLTest::TearDown();
    }

    template <typename F>
    std::string capture(F f)
    {
        testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        log += out;
        return out;
    }
    std::string post(const char* msg)
    {
        return capture([&] { nfy_post(msg); });
    }
    void init()
    {
        bool ok = false;
        const std::string out = capture([&] { ok = ctl_init(W, H, true, 1.0f); });
        ASSERT_TRUE(ok) << out;
        ASSERT_TRUE(menu_onlinePossible) << out;
    }
    // Releases the controller and ends any match, lobby visit and world, as
    // the next case of a table starts from.
    void endCase()
    {
        ctl_exit();
        leaveEverything();
    }
    // Ends any match, lobby visit and world, closes the transport and has
    // the lobby forget its clients: the state a fresh start finds.
    void leaveEverything()
    {
        ctl_leaveMatch();
        viewEnabled[VIEW_LOBBY] = false;
        netw_exit();
        if (wld_created)
            wld_destroy();
        lobby.waiting.clear();
    }
    // A window resize: the controller is released and initialised again.
    std::string resize(int w = W, int h = H)
    {
        bool ok = false;
        const std::string out = capture([&] {
            ctl_exit();
            ok = ctl_init(w, h, true, 1.0f);
        });
        EXPECT_TRUE(ok) << out;
        return out;
    }
    std::string frame(float dt = DT)
    {
        fedTime += double(dt);
        return capture([] { ctl_drawFrame(); });
    }
    // Frames until the log of these frames shows what; at most n frames.
    std::string framesUntil(const char* what, int n)
    {
        std::string out;
        for (int i = 0; i < n && out.find(what) == std::string::npos; ++i) {
            lobby.pump(0);
            out += frame();
        }
        return out;
    }
    // The online entry of the menu: PAIRME goes out, and the lobby learns
    // (and answers to) the game's address.
    void enterLobby()
    {
        menu_selected = -1;
        const std::string out = post("networkMatch nr=-1 name=online");
        ASSERT_NE(out.find("We have entered the network lobby."), std::string::npos) << out;
        ASSERT_TRUE(viewEnabled[VIEW_LOBBY]);
        const size_t before = lobby.received.size();
        for (int i = 0; i < 50 && lobby.received.size() == before; ++i)
            lobby.pump(10);
        ASSERT_GT(lobby.received.size(), before);
        const auto& got = lobby.received.back();
        ASSERT_EQ(got.data.compare(0, 7, "PAIRME "), 0) << got.data;
        game = got.from;
        frame(); // the lobby's answers
    }
    void fromLobby(const std::string& text)
    {
        ASSERT_GT(lobby.sendTo(game, text), 0);
        usleep(500);
    }
    void fromPeer(const std::string& framing, const netstate_t& rec, int len)
    {
        std::string bytes = framing;
        bytes.append(reinterpret_cast<const char*>(rec.bytes), size_t(len));
        ASSERT_GT(peer.sendTo(game, bytes), 0);
        usleep(500);
    }
    // "MATCH <keys>" from the lobby, naming the test peer; returns once
    // round 0 has started.
    void match(const std::string& keys)
    {
        char peerKeys[96];
        std::snprintf(peerKeys, sizeof peerKeys, "opponentaddr=127.0.0.1 opponentport=%d ", peer.port());
        std::string text = "MATCH " + keys;
        const size_t at = text.find("opponentuid=");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, peerKeys);
        fromLobby(text);
        const std::string out = framesUntil("Starting round 0 with map 0", 20);
        ASSERT_NE(out.find("Starting round 0 with map 0"), std::string::npos) << out;
        ASSERT_TRUE(wld_created);
    }
    // A fresh game matched from the lobby with the test peer, in slot 0 with
    // the round framing; returns once round 0 has started.
    void startMatch()
    {
        init();
        enterLobby();
        match("uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");
    }
    // The state datagrams the game has sent to the peer (punches skipped).
    std::vector<std::string> statesAtPeer()
    {
        std::vector<std::string> states;
        std::string got;
        sockaddr_in from{};
        while (peer.receive(&got, &from, 0))
            if (got.compare(0, 6, "PUNCH ") != 0)
                states.push_back(got);
        return states;
    }
    // A whole match from the lobby: round 0 won, round 1 lost, round 2 won;
    // returns with the match over and the peer's inbox read.
    void playWholeMatch()
    {
        startMatch();
        playRound(true);
        playRound(false);
        playRound(true);
        ASSERT_FALSE(ctl_matchActive);
        statesAtPeer();
    }
    std::vector<std::string> claimsAtLobby()
    {
        std::vector<std::string> claims;
        for (const auto& r : lobby.received)
            if (r.data.compare(0, 9, "CLAIMWIN ") == 0)
                claims.push_back(r.data);
        return claims;
    }
    // Plays the current round to its end with the peer acknowledging every
    // frame: won makes the peer's vehicle explode here (our shot), lost has
    // the peer's records say ours is wrecked. Returns once the next round
    // has started or the match is over.
    void playRound(bool won)
    {
        const int r = ctl_round;
        char framing[8];
        std::snprintf(framing, sizeof framing, "RS%d ", r);
        bool done = false;
        for (int i = 0; i < 200 && ctl_matchActive && ctl_round == r; ++i) {
            uint8_t flags = NETSTATE_RECEIVED;
            if (!won && ctl_peerReady && !done) {
                flags |= NETSTATE_DESTROYED;
                done = true;
            }
            fromPeer(framing, record(flags), NETSTATE_SHORT_SIZE);
            frame();
            lobby.pump(0);
            statesAtPeer();
            if (won && ctl_peerReady && !done && ctl_round == r) {
                const vec3_t up = {0.0f, 0.0f, 1.0f};
                static_cast<VantorObj*>(wld_vehicle(1))->explode(&up);
                done = true;
            }
        }
        ASSERT_TRUE(done) << "round " << r;
        ASSERT_TRUE(!ctl_matchActive || ctl_round == r + 1) << "round " << r;
    }
    static bool menuShows()
    {
        return viewEnabled[VIEW_MENUGRAPHIC] && viewEnabled[VIEW_MENUBUTTONS] && !viewEnabled[VIEW_LOBBY] &&
               !viewEnabled[VIEW_PAUSE] && !viewEnabled[VIEW_SCENE] && !viewEnabled[VIEW_CAMSEL];
    }
    static bool controlsOn()
    {
        return viewEnabled[VIEW_SCENE] && viewEnabled[VIEW_ACCEL] && viewEnabled[VIEW_STEER] &&
               viewEnabled[VIEW_CAMSEL];
    }
    static bool controlsOff()
    {
        return !viewEnabled[VIEW_SCENE] && !viewEnabled[VIEW_ACCEL] && !viewEnabled[VIEW_STEER] &&
               !viewEnabled[VIEW_CAMSEL];
    }
};

TEST_F(OnlineMatchTest, FirstAssignedUidIsStoredAndALaterOneIgnored)
{
    lobby.nextUid = 42;
    init();
    enterLobby();
    framesUntil("We have been assigned uid", 10);
    EXPECT_EQ(countOf(log, "We have been assigned uid 42"), 1) << log;
    EXPECT_EQ(netw_uid, 42);
    EXPECT_EQ(kv_get_int("uid"), 42);
    // The lobby's statistics came with it and show on the console.
    EXPECT_EQ(row(2), "LOBBY UPTIME 0 DAYS 2 HRS 17 MIN.");
    EXPECT_EQ(row(3), "1.50 VISITS/MIN. 0.25 MATCHES/MIN.");

    fromLobby("ASSIGN uid=43");
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(log.find("assigned uid 43"), std::string::npos) << log;
    EXPECT_EQ(netw_uid, 42);
    EXPECT_EQ(kv_get_int("uid"), 42);
}

// The MATCH's uid is adopted only by a player without one; its pc picks the
// state framing: 1 the round framing, anything else or nothing "PST ".
TEST_F(OnlineMatchTest, MatchAdoptsUidOnlyWithoutOneAndItsPcPicksTheFraming)
{
    init();
    const struct {
        int uidBefore;
        const char* keys;
        int uidAfter;
        const char* framing;
    } cases[] = {
        {0, "uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0", 7, "RS0 "},
        {5, "uid=8 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=1", 5, "PST "},
        {5, "uid=9 pc=2 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0", 5, "PST "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ctl_leaveMatch(); // the last case's match; a MATCH during one is ignored
        statesAtPeer();   // and its leftovers
        netw_uid = 5;     // so that the lobby assigns none
        enterLobby();     // a MATCH outside the lobby is refused
        netw_uid = c.uidBefore;
        const size_t logBefore = log.size();
        match(c.keys);
        const std::string out = log.substr(logBefore);
        EXPECT_EQ(netw_uid, c.uidAfter);
        EXPECT_EQ(countOf(out, "We have been assigned uid"), c.uidBefore == 0 ? 1 : 0) << out;
        EXPECT_EQ(kv_get_int("uid"), 7); // stored by the first case, never by the others

        int seen = 0;
        for (int i = 0; i < 4; ++i) {
            frame();
            for (const std::string& s : statesAtPeer()) {
                EXPECT_EQ(s.size(), 200u);
                EXPECT_EQ(s.substr(0, 4), c.framing);
                ++seen;
            }
        }
        EXPECT_GE(seen, 3);
    }
}

// Record lengths: the short (196) and long (412) forms are taken, anything
// else refused by its length; every state datagram resets the timer.
TEST_F(OnlineMatchTest, StateDatagramsOfOtherLengthsAreRefused)
{
    startMatch();
    const struct {
        const char* framing;
        int datagram;     // bytes on the wire, framing included
        uint8_t rankByte; // in the record
        int rank;         // ctl_opponentRank afterwards; 100: untouched
        const char* refusal;
    } cases[] = {
        {"RS0 ", 200, 3, 3, nullptr},
        {"PST ", 200, 4, 4, nullptr},
        {"RS0 ", 300, 5, 100, "ERR Got data from peer 9 of sz 296 (expected sz 412 or 196)"},
        {"PST ", 300, 5, 100, "ERR Got data from peer 9 of sz 296 (expected sz 412 or 196)"},
        {"RS0 ", 201, 6, 100, "ERR Got data from peer 9 of sz 197 (expected sz 412 or 196)"},
        {"RS0 ", 3, 0, 100, "ERR Got data from peer 9 of sz -1 (expected sz 412 or 196)"},
        // A framing without a round digit is no plain framing either.
        {"RS/ ", 200, 5, 100, "ERR Received state from peer for wrong round -2, expected state for round 0."},
        {"RSx ", 200, 5, 100, "ERR Received state from peer for wrong round -2, expected state for round 0."},
        // Last: the long form, which only a wreck sends, ends the round.
        {"RS0 ", 416, 0xF9, -7, nullptr}, // the rank byte is signed and taken as received
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.framing) + std::to_string(c.datagram));
        for (int i = 0; i < 5; ++i) // a second apart: each refusal is said
            frame();
        ctl_opponentRank = 100;
        ctl_stateReceived = false;
        ctl_datagramTimer = 7.0f;
        netstate_t rec = record(0, c.rankByte);
        if (c.datagram < 4) {
            ASSERT_GT(peer.sendTo(game, std::string(c.framing, size_t(c.datagram))), 0);
            usleep(500);
        } else {
            fromPeer(c.framing, rec, c.datagram - 4);
        }
        const std::string out = frame();
        EXPECT_EQ(ctl_opponentRank, c.rank);
        EXPECT_EQ(ctl_stateReceived, c.refusal == nullptr);
        // A record the game can use shows the peer alive; a refused one
        // does not.
        EXPECT_EQ(ctl_datagramTimer, c.refusal ? 7.0f + DT : DT);
        if (c.refusal) {
            EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("ERR"), std::string::npos) << out;
        }
    }
}

// Without the peer's acknowledgement the controls stay off however long its
// records keep coming (and keep the match alive); once it falls silent, the
// round is won by the timeout after twelve seconds, claimed, and the match
// left after the replay.
TEST_F(OnlineMatchTest, UnacknowledgedPeerKeepsControlsOffAndSilentPeerLosesByTimeout)
{
    init();
    enterLobby();
    netw_uid = 1001;
    match("uid=1001 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");
    EXPECT_TRUE(controlsOff());
    EXPECT_TRUE(viewEnabled[VIEW_PAUSE]);

    // Before any record of the peer, ours do not acknowledge.
    frame();
    std::vector<std::string> sent = statesAtPeer();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[4 + NETSTATE_FLAGS] & NETSTATE_RECEIVED, 0);

    for (int i = 0; i < 60; ++i) { // 15 s
        fromPeer("RS0 ", record(0), NETSTATE_SHORT_SIZE);
        frame();
        ASSERT_TRUE(controlsOff()) << "frame " << i;
    }
    EXPECT_EQ(log.find("Timeout on datagrams."), std::string::npos);
    EXPECT_TRUE(ctl_stateReceived);
    EXPECT_FALSE(ctl_peerReady);
    sent = statesAtPeer();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[4 + NETSTATE_FLAGS] & NETSTATE_RECEIVED, NETSTATE_RECEIVED);
    ASSERT_EQ(ctl_datagramTimer, DT); // the last record arrived in the last frame

    // Silence: 48 more frames make 12.25 s, the first time over 12.
    for (int k = 1; k < 48; ++k) {
        const std::string out = frame();
        ASSERT_EQ(out.find("Timeout on datagrams."), std::string::npos) << "silent frame " << k;
    }
    EXPECT_NE(frame().find("Timeout on datagrams."), std::string::npos);
    EXPECT_TRUE(wld_peerForfeited);
    frame();
    ASSERT_NE(ctl_bannerText, nullptr);
    EXPECT_STREQ(ctl_bannerText, "OPPONENT FORFEITS");
    EXPECT_TRUE(ctl_lastGameWon);

    const std::string out = framesUntil("Left online match because of forfeit.", 100);
    EXPECT_NE(out.find("Left online match because of forfeit."), std::string::npos) << out;
    EXPECT_EQ(log.find("Starting round 1"), std::string::npos);
    EXPECT_FALSE(ctl_matchActive);
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(menu_onlinePossible);
    // A round won by the timeout is claimed like any other.
    lobby.pump(20);
    EXPECT_EQ(claimsAtLobby().size(), 1u);
}

// A whole match: round 0 won (the peer's vehicle wrecked here), round 1
// lost (the peer's record says ours is wrecked; the peer frames it "PST "),
// round 2 won. Each round's datagrams carry its number; during a replay
// only the round's last record goes out again, which tells how the round
// ended; each won round is claimed with both countries, and the match ends
// quietly on the menu.
TEST_F(OnlineMatchTest, ThreeRoundsPlayedEndTheMatchQuietly)
{
    const std::string ownAddr = addressOf("fr");
    ASSERT_FALSE(ownAddr.empty());
    float u, v;
    const std::string peerCode = ip2country(0x7f000001u, &u, &v);

    init();
    enterLobby();
    netw_uid = 1001;
    match("uid=1001 pc=1 playeraddr=" + ownAddr + " opponentuid=9 opponenttag=rival slot=1");
    EXPECT_NE(log.find("Got matched with opponent rival(9) in slot 1 using protocol 1"), std::string::npos);
    EXPECT_STREQ(ctl_ownCountry, "fr");
    EXPECT_EQ(std::string(ctl_opponentCountry), peerCode);

    // A record of a round that no match has is refused, and does not count
    // as a sign of life.
    const float timerBefore = ctl_datagramTimer;
    fromPeer("RS9 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
    std::string out = frame();
    EXPECT_NE(out.find("ERR Received state from peer for wrong round 9, expected state for round 0."),
              std::string::npos)
        << out;
    EXPECT_FALSE(ctl_stateReceived);
    EXPECT_FALSE(ctl_peerReady);
    EXPECT_EQ(ctl_datagramTimer, timerBefore + DT);

    const char* peerFraming[3] = {"RS0 ", "PST ", "RS2 "};
    const char* banner[3] = {"YOU WIN", "YOU LOSE", "YOU WIN"};
    bool ended[3] = {false, false, false};
    bool controlsSeen[3] = {false, false, false};
    int statesSeen[3] = {0, 0, 0};
    int replaySends[3] = {0, 0, 0};
    std::string lastLive; // the last record sent before a replay
    std::string lastFrame;
    for (int i = 0; i < 400 && ctl_matchActive; ++i) {
        const int r = ctl_round;
        ASSERT_TRUE(r >= 0 && r <= 2);
        uint8_t flags = NETSTATE_RECEIVED;
        if (r == 1 && ctl_peerReady && !ended[1]) {
            flags |= NETSTATE_DESTROYED; // our vehicle, wrecked in the peer's world
            ended[1] = true;
        }
        fromPeer(peerFraming[r], record(flags), NETSTATE_SHORT_SIZE);
        lastFrame = frame();
        lobby.pump(0);
        if (!ctl_matchActive)
            break;
        controlsSeen[ctl_round] = controlsSeen[ctl_round] || controlsOn();
        for (const std::string& s : statesAtPeer()) {
            char framing[8];
            std::snprintf(framing, sizeof framing, "RS%d ", ctl_round);
            EXPECT_EQ(s.substr(0, 4), framing);
            if (ctl_replaying) {
                std::string want = lastLive;
                want[4 + NETSTATE_FLAGS] = char(want[4 + NETSTATE_FLAGS] & ~NETSTATE_FIRED);
                EXPECT_EQ(s, want) << "round " << ctl_round;
                const bool tellsEnd = s.size() == 416u || (s[4 + NETSTATE_FLAGS] & NETSTATE_DESTROYED);
                EXPECT_TRUE(tellsEnd) << "round " << ctl_round;
                ++replaySends[ctl_round];
                continue;
            }
            EXPECT_EQ(s.size(), wld_playerDestroyed() ? 416u : 200u);
            lastLive = s;
            ++statesSeen[ctl_round];
        }
        if ((r == 0 || r == 2) && ctl_round == r && ctl_peerReady && !ended[r]) {
            VantorObj* other = static_cast<VantorObj*>(wld_vehicle(1));
            ASSERT_NE(other, nullptr);
            const vec3_t up = {0.0f, 0.0f, 1.0f};
            other->explode(&up);
            ended[r] = true;
        }
        if (ctl_round == r && ctl_bannerText && ctl_endTimer >= 0.0f) {
            EXPECT_STREQ(ctl_bannerText, banner[r]) << "round " << r;
        }
    }
    ASSERT_FALSE(ctl_matchActive) << log.substr(0, 3000);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(ended[r]) << "round " << r;
        EXPECT_TRUE(controlsSeen[r]) << "round " << r;
        EXPECT_GT(statesSeen[r], 0) << "round " << r;
        EXPECT_GT(replaySends[r], 0) << "round " << r;
    }
    EXPECT_NE(log.find("Starting round 1 with map 1"), std::string::npos);
    EXPECT_NE(log.find("Starting round 2 with map 2"), std::string::npos);
    EXPECT_EQ(ctl_round, 3);
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(menu_onlinePossible);
    EXPECT_EQ(lastFrame.find("Starting round"), std::string::npos) << lastFrame;
    EXPECT_EQ(log.find("Left online match"), std::string::npos);
    EXPECT_EQ(log.find("Timeout on datagrams."), std::string::npos);
    EXPECT_EQ(countOf(log, "ERR Received state"), 1) << log.substr(0, 3000);
    EXPECT_EQ(log.find("ERR Got data"), std::string::npos);
    EXPECT_EQ(log.find("ERR Failed"), std::string::npos);

    // Two rounds won, two claims, each naming both countries, no terminator.
    lobby.pump(20);
    const std::vector<std::string> claims = claimsAtLobby();
    ASSERT_EQ(claims.size(), 2u);
    const std::string claim = "CLAIMWIN uid=1001 opponentuid=9 cc=fr opponentcc=" + peerCode;
    EXPECT_EQ(claims[0], claim);
    EXPECT_EQ(claims[1], claim);
    EXPECT_EQ(lobby.wins[1001], 2);
    // The lobby's answer to the last claim reached the menu's frames too.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_STREQ(ctl_scoresText, "fr:2 ");
}

// A failed pairing returns to the menu only while the lobby shows; on the
// menu the lobby's word is just printed.
TEST_F(OnlineMatchTest, FailedPairingLeavesTheLobbyButOnTheMenuIsOnlyPrinted)
{
    init();
    const struct {
        const char* text;
        bool inLobby;
    } cases[] = {
        {"SERVERFULL no room left here, please come back a little later", true},
        {"SERVEREMPTY", true},
        {"SERVERSTOP going down", true},
        {"SERVERFULL again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        enterLobby();
        frame();
        if (!c.inLobby)
            post("leaveLobby userRQ=1");
        std::string before[TTY_ROWS];
        for (int r = 0; r < TTY_ROWS; ++r)
            before[r] = row(r);

        fromLobby(c.text);
        std::string out = frame();
        out += frame();
        EXPECT_EQ(countOf(out, c.text), 1) << out;
        EXPECT_TRUE(menuShows());
        EXPECT_TRUE(menu_onlinePossible);
        if (c.inLobby) {
            EXPECT_EQ(row(1), "FAILED TO MEET OPPONENT IN LOBBY.");
            EXPECT_EQ(row(2), trimmed(std::string(c.text).substr(0, TTY_COLS)));
            EXPECT_EQ(row(3), "");
        } else {
            for (int r = 0; r < TTY_ROWS; ++r)
                EXPECT_EQ(row(r), before[r]) << "row " << r;
        }
    }
}

// Every way out of the lobby tells the lobby (a tap on the lobby screen,
// ESC, a failed pairing), and a MATCH the lobby sends all the same is
// refused with one line and another PAIRSTOP: the game stays on the menu,
// and in an offline level, where it is.
TEST_F(OnlineMatchTest, EveryWayOutOfTheLobbyTellsItAndALateMatchIsRefused)
{
    init();
    const int ids[1] = {1};
    const float xs[1] = {32.0f}, ys[1] = {32.0f};
    const struct {
        const char* way;
        std::function<void()> leave;
        const char* said; // a row of the console afterwards
    } ways[] = {
        {"tap",
         [&] {
             capture([&] {
                 view_touchDown(1, 0, ids, xs, ys);
                 view_touchUp(1, 0, ids);
             });
         },
         "RETURNED FROM LOBBY."},
        {"esc",
         [&] {
             capture([] {
                 sdl_onKey(SDLK_ESCAPE, true);
                 sdl_onKey(SDLK_ESCAPE, false);
             });
         },
         "YOU LEFT THE NETWORK LOBBY."},
        {"serverempty", [&] { fromLobby("SERVEREMPTY no opponent"); frame(); }, "FAILED TO MEET OPPONENT IN LOBBY."},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        enterLobby();
        frame();
        ASSERT_EQ(lobby.waiting.size(), 1u);
        const size_t logBefore = log.size();
        w.leave();
        EXPECT_TRUE(menuShows());
        EXPECT_TRUE(menu_onlinePossible);
        EXPECT_TRUE(row(0) == w.said || row(1) == w.said || row(2) == w.said) << row(0) << "|" << row(1);
        std::string stop;
        for (int i = 0; i < 50 && stop.empty(); ++i) {
            lobby.pump(10);
            for (const auto& r : lobby.received)
                if (r.data.compare(0, 9, "PAIRSTOP ") == 0)
                    stop = r.data;
        }
        char want[32];
        std::snprintf(want, sizeof want, "PAIRSTOP uid=%d", netw_uid);
        EXPECT_EQ(stop, want); // exactly its text, no terminator
        EXPECT_TRUE(lobby.waiting.empty());
        EXPECT_NE(log.find("did notify the lobby of leaving.", logBefore), std::string::npos);
        lobby.received.clear();
    }

    // The lobby pairs the player all the same: refused on the menu and in
    // an offline level, with one line and a PAIRSTOP each time; no punch.
    char text[256];
    std::snprintf(text, sizeof text,
                  "MATCH uid=7 pc=1 playeraddr=127.0.0.1 opponentaddr=127.0.0.1 opponentport=%d opponentuid=9 "
                  "opponenttag=rival slot=0",
                  peer.port());
    for (const bool inLevel : {false, true}) {
        SCOPED_TRACE(inLevel ? "in level 1" : "on the menu");
        if (inLevel) {
            menu_selected = 1;
            post("start nr=1 name=target practice");
            ASSERT_TRUE(wld_created);
        }
        fromLobby(text);
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += frame();
        EXPECT_EQ(countOf(out, "ERR Refused a MATCH outside the lobby."), 1) << out;
        EXPECT_EQ(countOf(out, "ERR"), 1) << out;
        EXPECT_EQ(out.find("Got matched"), std::string::npos) << out;
        EXPECT_FALSE(ctl_matchActive);
        EXPECT_FALSE(peer.receive(nullptr, nullptr, 0)); // not punched
        if (inLevel) {
            EXPECT_EQ(wld_level, 1);
            EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
            EXPECT_FALSE(viewEnabled[VIEW_MENUGRAPHIC]);
        } else {
            EXPECT_TRUE(menuShows());
        }
        bool stopped = false;
        for (int i = 0; i < 50 && !stopped; ++i) {
            lobby.pump(10);
            for (const auto& r : lobby.received)
                stopped = stopped || r.data.compare(0, 9, "PAIRSTOP ") == 0;
        }
        EXPECT_TRUE(stopped);
        lobby.received.clear();
    }
}

// Thirteen score entries: twelve flags down the left with their scores, the
// thirteenth at the top of the right column; an entry without digits gets
// its flag and no score. The flags come from the game's own atlas.
TEST_F(OnlineMatchTest, ScoresOfThirteenEntriesFillTheLeftColumnThenTheRight)
{
    sidelib_dir = GH_BUILD_DIR;
    init();
    const char* codes[13] = {"fr", "it", "ie", "ch", "jp", "ca", "at", "be", "pl", "dk", "se", "fi", "no"};
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += std::string(codes[i]) + ":1234567890/1234567890 ";
    body += std::string(codes[12]) + ":";
    for (const char* code : codes) {
        float u, v;
        ASSERT_EQ(country_atlas_coords(code, &u, &v), 0) << code;
    }

    enterLobby();
    fromLobby("SCORES " + body);
    ctl_drawShadows(); // nothing of a world while the lobby shows
    frame();
    EXPECT_EQ(std::string(ctl_scoresText), body);
    EXPECT_TRUE(viewEnabled[VIEW_LOBBY]);
    frame(); // the scores' line colour is the one the last frame left

    // Whether anything is drawn around pixel (x, y), +-1.
    auto painted = [&](float x, float y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px < 0 || py < 0 || px >= W || py >= H)
                    continue;
                const std::vector<unsigned char> p = pixel(px, py);
                if (p[0] | p[1] | p[2])
                    return true;
            }
        return false;
    };
    auto toPixel = [&](float ndc, int size) { return (ndc + 1.0f) * 0.5f * float(size); };
    for (int j = 0; j < 12; ++j)
        EXPECT_TRUE(painted(toPixel(-0.92f, W), toPixel(0.92f - 0.16f * float(j), H))) << "left row " << j;
    EXPECT_TRUE(painted(toPixel(0.92f, W), toPixel(0.92f, H))) << "right row 0";
    EXPECT_FALSE(painted(toPixel(0.92f, W), toPixel(0.76f, H))) << "right row 1";

    // Scores: the left top row has one, the right top row's entry has none.
    const int top = int(toPixel(0.88f, H)), bottom = H;
    auto paintedIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::vector<unsigned char> p = pixel(x, y);
                n += (p[0] | p[1] | p[2]) != 0;
            }
        return n;
    };
    EXPECT_GT(paintedIn(int(toPixel(-0.84f, W)) + 1, W / 2), 0);
    EXPECT_EQ(paintedIn(W / 2, int(toPixel(0.84f, W))), 0);
}

// A resize in each round of a match comes back to the running round with
// the same socket and peer: the round goes on, the match completes with its
// claims, and an offline level afterwards has nothing of it.
TEST_F(OnlineMatchTest, AResizeInEachRoundComesBackToTheMatch)
{
    init();
    enterLobby();
    netw_uid = 1001;
    // A resize in the lobby shows the lobby again; the MATCH still finds us.
    std::string out = resize(W + 8, H);
    EXPECT_EQ(out.find("Closed network socket"), std::string::npos) << out;
    EXPECT_TRUE(viewEnabled[VIEW_LOBBY]);
    EXPECT_FALSE(viewEnabled[VIEW_MENUGRAPHIC]);
    EXPECT_FALSE(menu_onlinePossible);
    match("uid=1001 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");

    const bool won[3] = {true, false, true};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(ctl_round, r);
        // Acknowledged: the controls open.
        for (int i = 0; i < 10 && !ctl_peerReady; ++i) {
            fromPeer("RS" + std::to_string(r) + " ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            frame();
        }
        ASSERT_TRUE(controlsOn());
        out = resize(r % 2 ? W : W + 8, H);
        EXPECT_EQ(out.find("Closed network socket"), std::string::npos) << out;
        EXPECT_TRUE(ctl_matchActive);
        EXPECT_TRUE(wld_created);
        EXPECT_FALSE(viewEnabled[VIEW_MENUGRAPHIC]);
        EXPECT_TRUE(controlsOn());
        EXPECT_TRUE(viewEnabled[VIEW_PAUSE]);
        // The peer still reaches the same socket, and the game the peer.
        statesAtPeer();
        fromPeer("RS" + std::to_string(r) + " ", record(NETSTATE_RECEIVED, 2), NETSTATE_SHORT_SIZE);
        out = frame();
        EXPECT_EQ(ctl_opponentRank, 2);
        EXPECT_EQ(ctl_datagramTimer, DT);
        EXPECT_FALSE(statesAtPeer().empty());
        playRound(won[r]);
    }
    EXPECT_FALSE(ctl_matchActive);
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(menu_onlinePossible);
    EXPECT_EQ(log.find("Timeout on datagrams."), std::string::npos);
    lobby.pump(20);
    EXPECT_EQ(claimsAtLobby().size(), 2u);

    // An offline level afterwards sends nothing to the old peer and never
    // times out.
    statesAtPeer();
    menu_selected = 3;
    post("start nr=3 name=combat");
    ASSERT_TRUE(wld_created);
    for (int i = 0; i < 60; ++i) // 15 s
        out += frame();
    EXPECT_EQ(out.find("Timeout on datagrams."), std::string::npos) << out;
    EXPECT_EQ(out.find("ERR Failed to send state"), std::string::npos) << out;
    EXPECT_TRUE(statesAtPeer().empty());
    EXPECT_FALSE(ctl_matchActive);
}

// A resize that ends an offline game on the menu offers RESTART only for a
// level whose world exists: after a paused level, that level; at a fresh
// start or after a finished game, none.
TEST_F(OnlineMatchTest, AResizeCountsOnlyALevelWithAWorldAsPaused)
{
    init();
    resize();
    EXPECT_EQ(menu_pausedLevel, -1); // a fresh start
    menu_selected = 2;
    post("start nr=2 name=drones");
    frame();
    menu_selected = 5; // the player may have moved on the menu meanwhile
    resize();
    EXPECT_EQ(menu_pausedLevel, 2);
    EXPECT_TRUE(menuShows());
}

// A stranger's flood in the middle of a round costs the peer nothing: its
// records keep the round alive and no timeout fires.
TEST_F(OnlineMatchTest, AStrangersFloodDoesNotEndTheRound)
{
    startMatch();
    UdpSocket stranger;
    ASSERT_TRUE(stranger.ok());
    for (int i = 0; i < 60; ++i) { // 15 s, a flood every frame
        for (int k = 0; k < 200; ++k)
            stranger.sendTo(game, "x");
        fromPeer("RS0 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        const std::string out = frame();
        ASSERT_EQ(out.find("Timeout on datagrams."), std::string::npos) << "frame " << i;
    }
    EXPECT_TRUE(ctl_matchActive);
    EXPECT_TRUE(ctl_peerReady);
    EXPECT_FALSE(wld_peerForfeited);
    EXPECT_LE(ctl_datagramTimer, 2 * DT);
}

// The end of a round as the peer's records tell it. A wrecked peer (its
// records come in the long form; it may have fallen) has lost: the round
// ends here at once as a win. A peer that won but whose records saying so
// were all lost shows it by its first record of the next round: the round
// ends here too, as a loss. Either way both games go on in the same round,
// and only the winner claims.
TEST_F(OnlineMatchTest, ARecordOfTheNextRoundEndsARoundWhoseEndWasLost)
{
    const struct {
        int lastLength; // of the peer's last round-0 record
        bool won;
    } cases[] = {{NETSTATE_SHORT_SIZE, false}, {NETSTATE_LONG_SIZE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLength);
        init();
        enterLobby();
        netw_uid = 1001;
        match("uid=1001 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");
        for (int i = 0; i < 4; ++i) {
            fromPeer("RS0 ", record(NETSTATE_RECEIVED), i == 3 ? c.lastLength : NETSTATE_SHORT_SIZE);
            frame();
        }
        ASSERT_TRUE(ctl_peerReady);
        const size_t claimsBefore = claimsAtLobby().size();

        // The peer is in round 1 now; it keeps sending while we catch up.
        std::string out;
        for (int i = 0; i < 200 && ctl_round == 0; ++i) {
            fromPeer("RS1 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            out += frame();
            if (ctl_endTimer >= 0.0f && ctl_round == 0) {
                ASSERT_NE(ctl_bannerText, nullptr);
                EXPECT_STREQ(ctl_bannerText, c.won ? "YOU WIN" : "YOU LOSE");
            }
        }
        ASSERT_EQ(ctl_round, 1) << out;
        EXPECT_EQ(ctl_lastGameWon, c.won);
        EXPECT_TRUE(ctl_matchActive);
        EXPECT_EQ(out.find("Timeout on datagrams."), std::string::npos);
        // Said once, then counted, not once a record.
        EXPECT_LE(countOf(out, "ERR Received state from peer for wrong round 1"), 12) << out;
        // In round 1 the peer's records are taken again.
        fromPeer("RS1 ", record(NETSTATE_RECEIVED, 4), NETSTATE_SHORT_SIZE);
        frame();
        EXPECT_EQ(ctl_opponentRank, 4);
        EXPECT_TRUE(ctl_peerReady);
        lobby.pump(20);
        EXPECT_EQ(claimsAtLobby().size() - claimsBefore, c.won ? 1u : 0u);
        endCase();
    }
}

// A peer left behind in an earlier round keeps sending it: those records
// are refused and do not count as signs of life, so the game is not held in
// its round forever; a round still times out after twelve silent seconds.
TEST_F(OnlineMatchTest, RecordsOfAnEarlierRoundDoNotHoldOffTheTimeout)
{
    startMatch();
    playRound(true);
    ASSERT_EQ(ctl_round, 1);
    std::string out;
    for (int i = 0; i < 60 && out.find("Timeout on datagrams.") == std::string::npos; ++i) {
        fromPeer("RS0 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        out += frame();
    }
    EXPECT_NE(out.find("Timeout on datagrams."), std::string::npos);
    EXPECT_LE(countOf(out, "ERR Received state from peer for wrong round 0"), 14) << out;
    EXPECT_NE(out.find("last message repeated"), std::string::npos) << out;
}

// The last round's end was lost on the way to the peer, and this game has
// left the match: the peer's records of that round are answered with the
// last record of the match, which tells the peer it was destroyed, so it
// does not time out and claim the round too. Records of other rounds are
// not answered, and a new match replaces the old one's record.
TEST_F(OnlineMatchTest, APeerLeftInTheLastRoundIsToldHowItEnded)
{
    ASSERT_NO_FATAL_FAILURE(playWholeMatch());

    for (const char* framing : {"RS2 ", "RS1 "}) {
        SCOPED_TRACE(framing);
        fromPeer(framing, record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        frame();
        const std::vector<std::string> answers = statesAtPeer();
        if (framing[2] == '2') {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].substr(0, 4), "RS2 ");
            const uint8_t flags = uint8_t(answers[0][4 + NETSTATE_FLAGS]);
            EXPECT_EQ(flags & NETSTATE_DESTROYED, NETSTATE_DESTROYED);
            EXPECT_EQ(flags & NETSTATE_FIRED, 0);
        } else {
            EXPECT_TRUE(answers.empty());
        }
    }
    // A peer that knows how the round ended (its record tells it: wrecked,
    // or ours wrecked in its world; it is replaying the round) gets no
    // answer, so two games that have both left never answer each other's
    // answers, and it is no error.
    for (const int len : {NETSTATE_LONG_SIZE, NETSTATE_SHORT_SIZE}) {
        fromPeer("RS2 ", record(NETSTATE_RECEIVED | (len == NETSTATE_SHORT_SIZE ? NETSTATE_DESTROYED : 0)), len);
        const std::string out = frame();
        EXPECT_TRUE(statesAtPeer().empty()) << len;
        EXPECT_EQ(out.find("ERR"), std::string::npos) << out;
    }

    // After a new match, round 2 of the old one is no longer answered; and
    // a match left in the middle of a round answers nothing for it either:
    // its last record does not tell an end, and would only hold the peer
    // in a round without one.
    enterLobby();
    match("uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");
    frame();
    ctl_leaveMatch();
    statesAtPeer();
    for (const char* framing : {"RS2 ", "RS0 "}) {
        fromPeer(framing, record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        frame();
        EXPECT_TRUE(statesAtPeer().empty()) << framing;
    }
}

// A one-way outage in round 0 or in the last round. Either our records stop
// reaching the peer, which times out on us and leaves the match, telling
// us so in every record it sends afterwards (we lose the round as a
// forfeit, claim nothing, and leave the match too), or the peer's records
// stop reaching us: we time out, claim the round once, and every record we
// send afterwards, in the round's end, its replay and in answer once the
// path is back, tells the peer the same. Neither game stays in the round,
// and never do both claim it.
TEST_F(OnlineMatchTest, AOneWayOutageEndsTheRoundForBothGames)
{
    const uint8_t left = NETSTATE_DESTROYED | NETSTATE_FORFEIT;
    for (const int round : {0, 2}) {
        for (const bool oursLost : {true, false}) {
            SCOPED_TRACE(std::string(oursLost ? "our records lost" : "the peer's records lost") + ", round " +
                         std::to_string(round));
            startMatch();
            if (round == 2) {
                playRound(true);
                playRound(false);
            }
            ASSERT_EQ(ctl_round, round);
            char framing[8];
            std::snprintf(framing, sizeof framing, "RS%d ", round);
            for (int i = 0; i < 4; ++i) {
                fromPeer(framing, record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
                frame();
            }
            ASSERT_TRUE(ctl_peerReady);
            statesAtPeer();
            lobby.pump(20);
            const size_t claimsBefore = claimsAtLobby().size();
            const size_t logBefore = log.size();
            std::string out;
            if (oursLost) {
                // The peer hears nothing from us for twelve seconds while we
                // hear it; then it has timed out: what it sends says so.
                for (int i = 0; i < 48; ++i) {
                    fromPeer(framing, record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
                    out += frame();
                }
                for (int i = 0; i < 200 && ctl_matchActive; ++i) {
                    if (i < 28) // its end and its replay; then it has left
                        fromPeer(framing, record(NETSTATE_RECEIVED | left), NETSTATE_SHORT_SIZE);
                    out += frame();
                    if (ctl_endTimer >= 0.0f && ctl_matchActive)
                        EXPECT_STREQ(ctl_bannerText, "YOU FORFEIT");
                }
                EXPECT_EQ(countOf(out, "The opponent has left the match."), 1) << out;
                EXPECT_FALSE(ctl_lastGameWon);
            } else {
                // Nothing from the peer: we time out after twelve seconds.
                out = framesUntil("Timeout on datagrams.", 60);
                ASSERT_NE(out.find("Timeout on datagrams."), std::string::npos);
                statesAtPeer(); // sent before it
                int sent = 0;
                for (int i = 0; i < 200 && ctl_matchActive; ++i) {
                    out += frame();
                    for (const std::string& st : statesAtPeer()) {
                        EXPECT_EQ(st.substr(0, 4), framing);
                        EXPECT_EQ(uint8_t(st[4 + NETSTATE_FLAGS]) & left, left);
                        ++sent;
                    }
                }
                EXPECT_GT(sent, 20); // the round's end and its replay
                EXPECT_TRUE(ctl_lastGameWon);
                // The path is back: the peer's records of the round are
                // answered with the same word.
                fromPeer(framing, record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
                out += frame();
                const std::vector<std::string> answers = statesAtPeer();
                ASSERT_EQ(answers.size(), 1u);
                EXPECT_EQ(uint8_t(answers[0][4 + NETSTATE_FLAGS]) & left, left);
            }
            EXPECT_FALSE(ctl_matchActive);
            EXPECT_TRUE(menuShows());
            EXPECT_NE(out.find("Left online match because of forfeit."), std::string::npos) << out;
            EXPECT_EQ(log.find("Starting round " + std::to_string(round + 1), logBefore), std::string::npos);
            lobby.pump(20);
            EXPECT_EQ(claimsAtLobby().size() - claimsBefore, oursLost ? 0u : 1u);
            endCase();
        }
    }
}

// A peer that lost the round before this one and takes long to finish it
// (its end and replay count frames: on a busy machine they last long) keeps
// sending that round's last record, which tells how it ended: the round
// here does not time out, however long it takes, and goes on when the
// peer's first record of it arrives. A peer that falls silent instead is
// noticed twelve seconds after its last record.
TEST_F(OnlineMatchTest, APeerStillFinishingThePreviousRoundIsNoTimeout)
{
    for (const bool staysAlive : {true, false}) {
        SCOPED_TRACE(staysAlive ? "finishing slowly" : "gone");
        startMatch();
        playRound(true);
        ASSERT_EQ(ctl_round, 1);
        std::string out;
        double lastRecord = fedTime;
        for (int i = 0; i < (staysAlive ? 100 : 20); ++i) { // 25 s, or 5 s
            fromPeer("RS0 ", record(NETSTATE_RECEIVED), NETSTATE_LONG_SIZE);
            out += frame();
            lastRecord = fedTime;
        }
        EXPECT_EQ(out.find("ERR"), std::string::npos) << out;
        if (staysAlive) {
            EXPECT_EQ(out.find("Timeout on datagrams."), std::string::npos) << out;
            fromPeer("RS1 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            frame();
            EXPECT_TRUE(ctl_peerReady);
            EXPECT_FALSE(wld_ended);
        } else {
            out = framesUntil("Timeout on datagrams.", 60);
            ASSERT_NE(out.find("Timeout on datagrams."), std::string::npos);
            // Counted from the frame that took it.
            EXPECT_GE(fedTime - lastRecord, 12.0 - DT);
            EXPECT_LE(fedTime - lastRecord, 12.0 + DT);
        }
        endCase();
    }
}

// A whole match between two games of different frame rates, the other
// game played by a model of this one: it ends a round when the records say
// so, keeps the end for 150 frames or two seconds, replays 2.6 frames for
// each of those, sending the round's last record again meanwhile, and
// times out after twelve seconds without a record it can use. The game
// that finishes a round first waits for the other without a timeout on
// either side, also when the other's frames slow down during its replay.
TEST_F(OnlineMatchTest, GamesOfDifferentFrameRatesPlayAWholeMatchWithoutATimeout)
{
    struct PeerModel {
        double fps, replayFps;
        int round = 0;
        enum { playing, ended, replaying, done } phase = playing;
        bool received = false, won = false, lost = false;
        int framesSinceEnd = 0, replayLeft = 0;
        double endTimer = 0.0, sinceSend = 0.0, sinceUsable = 0.0, clock = 0.0;
        bool timedOut = false;
        std::string last;
    };
    const struct {
        double gameFps, peerFps, peerReplayFps;
    } cases[] = {{180, 60, 60}, {60, 180, 180}, {20, 60, 60}, {60, 20, 20}, {60, 60, 8}, {60, 180, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE("game " + std::to_string(int(c.gameFps)) + " fps, peer " + std::to_string(int(c.peerFps)) +
                     " (" + std::to_string(int(c.peerReplayFps)) + " in its replays)");
        startMatch();
        PeerModel m{c.peerFps, c.peerReplayFps};
        const char peerWins[3] = {0, 1, 0}; // the peer wins round 1
        const float gameDt = float(1.0 / c.gameFps);
        std::string out;
        bool hit[3] = {false, false, false};
        for (int f = 0; f < 40000 && (ctl_matchActive || m.phase != PeerModel::done); ++f) {
            // The peer's frames up to the game's time.
            m.clock += double(gameDt);
            while (m.clock > 0.0 && m.phase != PeerModel::done) {
                const double dt = m.phase == PeerModel::replaying ? 1.0 / m.replayFps : 1.0 / m.fps;
                m.clock -= dt;
                std::string got;
                sockaddr_in from{};
                while (peer.receive(&got, &from, 0)) {
                    if (got.size() < 4 || got.compare(0, 2, "RS") != 0)
                        continue;
                    const int r = got[2] - '0';
                    const bool tells = got.size() == 416 || (got[4 + NETSTATE_FLAGS] & NETSTATE_DESTROYED);
                    if (r == m.round || (r == m.round + 1) || (r == m.round - 1 && tells))
                        m.sinceUsable = 0.0;
                    if (m.phase != PeerModel::playing)
                        continue;
                    if (r == m.round) {
                        m.received = true;
                        if (got[4 + NETSTATE_FLAGS] & NETSTATE_DESTROYED)
                            m.lost = true;
                        if (got.size() == 416)
                            m.won = true;
                    } else if (r == m.round + 1) {
                        m.lost = true;
                    }
                }
                if (m.phase == PeerModel::playing && m.received && peerWins[m.round])
                    m.won = true; // its shot, in its world
                if (m.phase == PeerModel::playing && (m.won || m.lost)) {
                    m.phase = PeerModel::ended;
                    m.framesSinceEnd = 0;
                    m.endTimer = 0.0;
                } else if (m.phase == PeerModel::ended && (m.framesSinceEnd > 150 || m.endTimer > 2.0)) {
                    m.phase = PeerModel::replaying;
                    m.replayLeft = int(2.6 * m.framesSinceEnd);
                } else if (m.phase == PeerModel::replaying && --m.replayLeft <= 0) {
                    m.phase = ++m.round > 2 ? PeerModel::done : PeerModel::playing;
                    m.received = m.won = m.lost = false;
                    m.sinceUsable = 0.0;
                    m.last.clear();
                }
                if (m.phase == PeerModel::ended) {
                    ++m.framesSinceEnd;
                    m.endTimer += dt;
                }
                m.sinceSend += dt;
                m.sinceUsable += dt;
                if (m.phase == PeerModel::playing && m.sinceUsable > 12.0)
                    m.timedOut = true;
                if (m.phase != PeerModel::done && m.sinceSend >= 0.1) {
                    m.sinceSend = 0.0;
                    if (m.phase != PeerModel::replaying) {
                        uint8_t flags = m.received ? NETSTATE_RECEIVED : 0;
                        if (m.won && !m.lost)
                            flags |= NETSTATE_DESTROYED;
                        const netstate_t rec = record(flags);
                        char framing[8];
                        std::snprintf(framing, sizeof framing, "RS%d ", m.round);
                        m.last = framing;
                        m.last.append(reinterpret_cast<const char*>(rec.bytes),
                                      size_t(m.lost ? NETSTATE_LONG_SIZE : NETSTATE_SHORT_SIZE));
                    }
                    if (!m.last.empty())
                        peer.sendTo(game, m.last);
                }
            }
            fedTime += double(gameDt);
            out += capture([] { ctl_drawFrame(); });
            lobby.pump(0);
            // Our shot, in rounds the peer loses.
            if (ctl_matchActive && ctl_peerReady && !peerWins[ctl_round] && !hit[ctl_round] && !wld_ended) {
                const vec3_t up = {0.0f, 0.0f, 1.0f};
                static_cast<VantorObj*>(wld_vehicle(1))->explode(&up);
                hit[ctl_round] = true;
            }
        }
        EXPECT_FALSE(ctl_matchActive);
        EXPECT_EQ(m.phase, PeerModel::done);
        EXPECT_FALSE(m.timedOut);
        EXPECT_EQ(out.find("Timeout on datagrams."), std::string::npos);
        EXPECT_EQ(out.find("Left online match"), std::string::npos);
        EXPECT_NE(out.find("Starting round 2 with map 2"), std::string::npos);
        lobby.pump(20);
        EXPECT_EQ(claimsAtLobby().size(), 2u);
        endCase();
        lobby.received.clear();
        log.clear();
    }
}

// A MATCH during a match, repeated or late, is ignored: no new round 0, no
// new peer.
TEST_F(OnlineMatchTest, AMatchDuringAMatchIsIgnored)
{
    init();
    enterLobby();
    const std::string keys = "uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0";
    match(keys);
    playRound(true);
    ASSERT_EQ(ctl_round, 1);
    UdpSocket other;
    ASSERT_TRUE(other.ok());
    char text[256];
    std::snprintf(text, sizeof text,
                  "MATCH uid=7 pc=1 playeraddr=127.0.0.1 opponentaddr=127.0.0.1 opponentport=%d opponentuid=9 "
                  "opponenttag=rival slot=1",
                  peer.port());
    fromLobby(text);
    std::snprintf(text, sizeof text,
                  "MATCH uid=7 pc=1 playeraddr=127.0.0.1 opponentaddr=127.0.0.1 opponentport=%d opponentuid=5 "
                  "opponenttag=other slot=0",
                  other.port());
    fromLobby(text);
    std::string out;
    for (int i = 0; i < 4; ++i) {
        fromPeer("RS1 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        out += frame();
    }
    EXPECT_EQ(out.find("Starting round"), std::string::npos) << out;
    EXPECT_EQ(out.find("Got matched"), std::string::npos) << out;
    EXPECT_EQ(ctl_round, 1);
    EXPECT_EQ(ctl_slot, 0);
    EXPECT_EQ(ctl_opponentUid, 9);
    EXPECT_FALSE(other.receive(nullptr, nullptr, 0)); // neither punched nor sent to
    EXPECT_FALSE(statesAtPeer().empty());
    EXPECT_EQ(out.find("ERR Received state"), std::string::npos) << out;
}

// A MATCH without a slot of 0 or 1 is refused with one line; the game stays
// in the lobby and can still be matched.
TEST_F(OnlineMatchTest, AMatchWithoutAUsableSlotIsRefused)
{
    init();
    enterLobby();
    for (const char* slot : {"slot=5", "slot=-1", "slot=2", ""}) {
        SCOPED_TRACE(slot);
        char text[256];
        std::snprintf(text, sizeof text,
                      "MATCH uid=7 pc=1 playeraddr=127.0.0.1 opponentaddr=127.0.0.1 opponentport=%d "
                      "opponentuid=9 opponenttag=rival %s",
                      peer.port(), slot);
        fromLobby(text);
        std::string out = frame();
        out += frame();
        EXPECT_EQ(countOf(out, "ERR Refused a MATCH without a slot of 0 or 1."), 1) << out;
        EXPECT_EQ(countOf(out, "ERR"), 1) << out;
        EXPECT_FALSE(ctl_matchActive);
        EXPECT_FALSE(wld_created);
        EXPECT_TRUE(viewEnabled[VIEW_LOBBY]);
        EXPECT_FALSE(viewEnabled[VIEW_SCENE]);
    }
    match("uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=1");
    EXPECT_TRUE(ctl_matchActive);
}

// Leaving the lobby: only a leave that says it was not asked for is quiet.
TEST_F(OnlineMatchTest, LeaveLobbyIsQuietOnlyWhenNotAskedFor)
{
    init();
    for (const auto& c : {std::make_pair("leaveLobby userRQ=0", false), std::make_pair("leaveLobby", true),
                          std::make_pair("leaveLobby userRQ=1", true)}) {
        SCOPED_TRACE(c.first);
        enterLobby();
        post(c.first);
        EXPECT_TRUE(menuShows());
        EXPECT_EQ(row(0) == "CANCELLED MATCH MAKING.", c.second);
    }
}

} // namespace

namespace {

// How the first match of a rematch ends, in round 0, and what the game's
// last record then tells.
enum firstEnd_t { WE_FORFEIT, PEER_FORFEITS, WE_TIME_OUT, PEER_TIMED_OUT };

} // namespace

// Two games that just ended a match in round 0 are paired again. The other
// game's records of the new round 0 may arrive before this game has its
// MATCH (up to a second early), or after it (up to a second late). In the
// lobby they are not answered with the last match's record (that answer
// ended the other game's new match as a forfeit); and the new round 0 runs
// from its own records alone: no forfeit, no claim, nothing of the first
// match.
class RematchTest : public OnlineMatchTest {
protected:
    // The first match ends as end says; the peer's records of the new
    // round 0 come framesEarly frames before our MATCH (after it when
    // negative).
    void rematch(firstEnd_t end, int framesEarly)
    {
        SCOPED_TRACE("first match's end " + std::to_string(end) + ", the peer's records " +
                     std::to_string(framesEarly * DT) + " s before our MATCH");
        const char* keys = "uid=7 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0";
        const size_t firstMatch = log.size();
        startMatch();
        for (int i = 0; i < 4; ++i) {
            fromPeer("RS0 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            frame();
        }
        ASSERT_TRUE(ctl_peerReady);
        if (end == WE_FORFEIT)
            capture([] { ctl_back(); });
        const uint8_t peerEnd = end == PEER_FORFEITS    ? NETSTATE_FORFEIT
                                : end == PEER_TIMED_OUT ? NETSTATE_FORFEIT | NETSTATE_DESTROYED
                                                        : 0;
        for (int i = 0; i < 300 && ctl_matchActive; ++i) {
            if (end != WE_TIME_OUT)
                fromPeer("RS0 ", record(NETSTATE_RECEIVED | peerEnd), NETSTATE_SHORT_SIZE);
            frame();
        }
        ASSERT_FALSE(ctl_matchActive);
        ASSERT_NE(log.find("Left online match because of forfeit.", firstMatch), std::string::npos) << log;
        lobby.pump(20);
        const size_t claimsBefore = claimsAtLobby().size();
        statesAtPeer();

        // Back in the lobby at once; the other game starts its new
        // round 0 before or after our MATCH comes.
        enterLobby();
        const size_t logBefore = log.size();
        for (int i = 0; i < framesEarly; ++i) {
            fromPeer("RS0 ", record(0), NETSTATE_SHORT_SIZE);
            frame();
        }
        EXPECT_TRUE(statesAtPeer().empty()) << "answered in the lobby";
        match(keys);
        for (int i = 0; i < -framesEarly; ++i)
            frame();
        for (int i = 0; i < 8; ++i) {
            fromPeer("RS0 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            frame();
        }
        const std::string out = log.substr(logBefore);
        EXPECT_TRUE(ctl_matchActive) << out;
        EXPECT_EQ(ctl_round, 0);
        EXPECT_TRUE(ctl_peerReady);
        EXPECT_TRUE(controlsOn());
        EXPECT_FALSE(wld_ended);
        EXPECT_FALSE(wld_localForfeit);
        EXPECT_FALSE(wld_peerForfeited);
        EXPECT_FALSE(ctl_peerLeft);
        // What goes out in the new round tells no end.
        for (const std::string& st : statesAtPeer()) {
            EXPECT_EQ(st.substr(0, 4), "RS0 ");
            EXPECT_EQ(uint8_t(st[4 + NETSTATE_FLAGS]) & (NETSTATE_FORFEIT | NETSTATE_DESTROYED), 0);
        }
        EXPECT_EQ(out.find("forfeit"), std::string::npos) << out;
        EXPECT_EQ(out.find("Left online match"), std::string::npos) << out;
        EXPECT_EQ(out.find("opponent has left"), std::string::npos) << out;
        lobby.pump(20);
        EXPECT_EQ(claimsAtLobby().size(), claimsBefore);
        endCase();
    }
};

TEST_F(RematchTest, AfterEveryEndOfTheFirstMatch)
{
    for (const firstEnd_t end : {WE_FORFEIT, PEER_FORFEITS, WE_TIME_OUT, PEER_TIMED_OUT})
        ASSERT_NO_FATAL_FAILURE(rematch(end, 4));
}

TEST_F(RematchTest, WhicheverMatchComesFirst)
{
    for (const int framesEarly : {1, 0, -1, -4})
        ASSERT_NO_FATAL_FAILURE(rematch(WE_FORFEIT, framesEarly));
}

// After a match its last record answers a peer still in that round only as
// long as the peer could be waiting for its end; a refused MATCH ends the
// answers at once, like a visit to the lobby.
TEST_F(OnlineMatchTest, TheLastMatchAnswersOnlyWhileItsPeerCouldWait)
{
    for (const bool refusedMatch : {false, true}) {
        SCOPED_TRACE(refusedMatch ? "a MATCH refused on the menu" : "the window running out");
        ASSERT_NO_FATAL_FAILURE(playWholeMatch());
        fromPeer("RS2 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        frame();
        ASSERT_EQ(statesAtPeer().size(), 1u); // within the window: answered
        if (refusedMatch) {
            fromLobby("MATCH uid=7 pc=1 playeraddr=127.0.0.1 opponentaddr=127.0.0.1 opponentport=9 "
                      "opponentuid=9 opponenttag=rival slot=1");
            const std::string out = frame();
            ASSERT_NE(out.find("ERR Refused a MATCH outside the lobby."), std::string::npos) << out;
        } else {
            for (int i = 0; i < 60; ++i) // 15 s
                frame();
        }
        fromPeer("RS2 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
        frame();
        EXPECT_TRUE(statesAtPeer().empty());
        endCase();
    }
}

// A round the peer never played is not won by the timeout: a peer that
// never answers a MATCH, or that played round 0 and then sent nothing of
// round 1, ends the match after twelve seconds without a claim or a win
// counted. A peer that has left the match with the round before this one
// says so in its records of that round: the match ends at once, unclaimed.
// One that left after going on to a later round has won this one; the match
// ends with its replay.
TEST_F(OnlineMatchTest, ARoundThePeerNeverPlayedIsNotClaimed)
{
    const struct {
        const char* what;
        bool playRound0;    // the peer plays round 0 (and loses it) first
        const char* framing; // then sends this in our round, or nothing
        uint8_t flags;
        const char* consoleLine;
    } cases[] = {
        {"the MATCH never answered", false, nullptr, 0, "THE OPPONENT DID NOT ANSWER."},
        {"silent in round 1", true, nullptr, 0, "THE OPPONENT DID NOT ANSWER."},
        {"timed out in round 0", true, "RS0 ", NETSTATE_FORFEIT | NETSTATE_DESTROYED, "THE OPPONENT HAS LEFT THE MATCH."},
        {"forfeited round 0", true, "RS0 ", NETSTATE_FORFEIT, "THE OPPONENT HAS LEFT THE MATCH."},
        {"won round 0 and left in round 1", false, "RS1 ", NETSTATE_FORFEIT, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        init();
        enterLobby();
        netw_uid = 1001;
        match("uid=1001 pc=1 playeraddr=127.0.0.1 opponentuid=9 opponenttag=rival slot=0");
        if (c.playRound0)
            playRound(true);
        statesAtPeer();
        lobby.pump(20);
        const size_t claimsBefore = claimsAtLobby().size();
        const int winsBefore = kv_get_int("numwin");
        const int roundBefore = ctl_round;
        const size_t logBefore = log.size();
        for (int i = 0; i < 120 && ctl_matchActive; ++i) {
            if (c.framing)
                fromPeer(c.framing, record(NETSTATE_RECEIVED | c.flags), NETSTATE_SHORT_SIZE);
            frame();
        }
        const std::string out = log.substr(logBefore);
        EXPECT_FALSE(ctl_matchActive) << out;
        EXPECT_TRUE(menuShows());
        EXPECT_TRUE(menu_onlinePossible);
        EXPECT_FALSE(wld_created);
        EXPECT_EQ(ctl_round, roundBefore) << out; // no further round
        lobby.pump(20);
        EXPECT_EQ(claimsAtLobby().size(), claimsBefore);
        EXPECT_EQ(kv_get_int("numwin"), winsBefore);
        if (c.consoleLine) {
            // At once when the peer says it left; after 12 s of silence.
            EXPECT_EQ(countOf(out, c.framing ? "The opponent has left the match." : "Timeout on datagrams."), 1)
                << out;
            EXPECT_EQ(countOf(out, "Left online match: "), 1) << out;
            EXPECT_EQ(row(0), c.consoleLine);
            EXPECT_EQ(row(1), "MATCH OVER. NO ROUND CLAIMED.");
        } else {
            // The round lost here, then the match left after its replay.
            EXPECT_FALSE(ctl_lastGameWon);
            EXPECT_NE(out.find("Left online match because of forfeit."), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("Starting round"), std::string::npos) << out;
        endCase();
    }
}

// Quitting the game tells whoever waits on it: from the lobby the lobby
// (PAIRSTOP), in a round the peer, with a few copies of a record that
// forfeits the round; once the round has its result, the record that tells
// it, with the forfeit that says we have left. The match is over here.
TEST_F(OnlineMatchTest, QuittingTellsTheLobbyOrThePeer)
{
    init();
    enterLobby();
    size_t before = lobby.received.size();
    std::string out = capture([] { ctl_quit(); });
    EXPECT_NE(out.find("did notify the lobby of leaving."), std::string::npos) << out;
    for (int i = 0; i < 50 && lobby.received.size() == before; ++i)
        lobby.pump(10);
    ASSERT_GT(lobby.received.size(), before);
    EXPECT_EQ(lobby.received.back().data, "PAIRSTOP uid=" + std::to_string(netw_uid));
    endCase();

    for (const bool afterTheEnd : {false, true}) {
        SCOPED_TRACE(afterTheEnd ? "in the round's replay" : "in the round");
        startMatch();
        playRound(true);
        for (int i = 0; i < 4; ++i) {
            fromPeer("RS1 ", record(NETSTATE_RECEIVED), NETSTATE_SHORT_SIZE);
            frame();
        }
        if (afterTheEnd) {
            const vec3_t up = {0.0f, 0.0f, 1.0f};
            static_cast<VantorObj*>(wld_vehicle(1))->explode(&up);
            for (int i = 0; i < 40 && !ctl_replaying; ++i)
                frame();
            ASSERT_TRUE(ctl_replaying);
        }
        statesAtPeer();
        out = capture([] { ctl_quit(); });
        EXPECT_EQ(countOf(out, "We forfeit the match."), afterTheEnd ? 0 : 1) << out;
        EXPECT_NE(out.find("Left online match because we quit."), std::string::npos) << out;
        EXPECT_FALSE(ctl_matchActive);
        std::vector<std::string> sent;
        std::string got;
        for (int i = 0; i < 50 && sent.size() < 3; ++i) {
            sockaddr_in from{};
            if (peer.receive(&got, &from, 10))
                sent.push_back(got);
        }
        ASSERT_EQ(sent.size(), 3u);
        for (const std::string& st : sent) {
            EXPECT_EQ(st.substr(0, 4), "RS1 ");
            EXPECT_EQ(st.size(), 200u);
            const uint8_t flags = uint8_t(st[4 + NETSTATE_FLAGS]);
            EXPECT_EQ(flags & NETSTATE_FORFEIT, NETSTATE_FORFEIT);
            EXPECT_EQ(flags & NETSTATE_DESTROYED, afterTheEnd ? NETSTATE_DESTROYED : 0);
        }
        endCase();
    }
}
