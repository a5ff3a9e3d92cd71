// The UDP transport against a stand-in lobby and test peers on 127.0.0.1:
// the texts it sends, which datagrams it queues, prints or drops and from
// whom, its ring, the MATCH handling with its punches (also between two
// transports paired by the lobby), malformed datagrams, and re-opening.
#include "support/test_lobby.h"
#include "support/testutil.h"

#include "Base/netw.h"
#include "Base/nfy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every "datagram" message with the bytes netw_current_datagram gave for it.
struct post_t {
    std::string msg;
    std::string data;
    bool terminated; // a NUL right after the datagram
};
std::vector<post_t> posts;

void recordPost(const char* msg)
{
    const char* d = nullptr;
    const int n = netw_current_datagram(&d);
    posts.push_back({msg, std::string(d, size_t(n)), d[n] == 0});
}

std::vector<std::string> dataOf(const std::vector<post_t>& ps)
{
    std::vector<std::string> out;
    for (const post_t& p : ps)
        out.push_back(p.data);
    return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string matchFor(const std::string& host, int port)
{
    return "MATCH uid=1001 pc=1 playeraddr=127.0.0.1 opponentaddr=" + host +
           " opponentport=" + std::to_string(port) + " opponentuid=1002 opponenttag=anonymous slot=0";
}

class NetwTest : public ::testing::Test {
protected:
    TestLobby lobby;
    sockaddr_in client{}; // the transport's socket as the lobby sees it

    void SetUp() override
    {
        ASSERT_TRUE(lobby.ok());
        posts.clear();
        netw_uid = 0;
        nfy_addObserver("datagram", recordPost);
    }

    void TearDown() override
    {
        netw_exit();
        nfy_removeObserver("datagram", recordPost);
    }

    // Opens the transport towards the lobby and has it send once, so that
    // its socket has a port and the lobby knows it.
    void open()
    {
        ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
        ASSERT_GT(netw_pairstop(), 0);
        ASSERT_TRUE(lobbyHas(lobby.received.size() + 1));
        client = lobby.received.back().from;
    }

    // Pumps the lobby until it has received n datagrams in all (at most 3 s).
    bool lobbyHas(size_t n)
    {
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (lobby.received.size() < n && Clock::now() < end)
            lobby.pump(10);
        return lobby.received.size() >= n;
    }

    // Frames (the lobby answers, the transport polls and posts) until done()
    // holds; at most 3 s.
    template <class Done>
    bool frames(Done done)
    {
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            lobby.pump(0);
            netw_dequeue_datagrams();
            if (done())
                return true;
            usleep(1000);
        }
        return false;
    }

    // Sends a marker from the lobby and runs frames until it is posted: all
    // that reached the transport before it has been handled by then. Returns
    // the posts before the marker.
    std::vector<post_t> settle()
    {
        static int serial = 0;
        const std::string marker = "SERVERSTAT marker=" + std::to_string(++serial);
        posts.clear();
        EXPECT_GT(lobby.sendTo(client, marker), 0);
        const bool seen = frames([&] { return !posts.empty() && posts.back().data == marker; });
        EXPECT_TRUE(seen) << "the marker never came through";
        std::vector<post_t> before(posts.begin(), posts.end() - (seen ? 1 : 0));
        posts.clear();
        return before;
    }

    // Runs settle() and returns what the transport printed meanwhile.
    std::string settlePrinted(std::vector<post_t>* before)
    {
        testing::internal::CaptureStdout();
        *before = settle();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    // Frames, 1 ms apart, until n datagrams have been posted (at most 5 s);
    // returns how many each frame posted.
    std::vector<int> framesUntilPosted(size_t n)
    {
        std::vector<int> perFrame;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (posts.size() < n && Clock::now() < end) {
            perFrame.push_back(netw_dequeue_datagrams());
            if (posts.size() < n)
                usleep(1000);
        }
        return perFrame;
    }

    // Has the lobby name peer in a MATCH and takes the two punches off it.
    void matchWith(UdpSocket& peer, const std::string& host = "127.0.0.1")
    {
        const std::string match = matchFor(host, peer.port());
        ASSERT_GT(lobby.sendTo(client, match), 0);
        posts.clear();
        ASSERT_TRUE(frames([] { return !posts.empty(); }));
        ASSERT_EQ(dataOf(posts), std::vector<std::string>{match});
        posts.clear();
        for (const char* punch : {"PUNCH seq=0", "PUNCH seq=1"}) {
            std::string got;
            sockaddr_in from;
            ASSERT_TRUE(peer.receive(&got, &from, 2000)) << punch;
            EXPECT_EQ(got, punch);
            EXPECT_EQ(from.sin_port, client.sin_port);
        }
    }
};

TEST_F(NetwTest, ClientTextsReachTheLobbyByteForByteWithoutTerminator)
{
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    const std::string claim = "CLAIMWIN uid=1234 opponentuid=1001 cc=de opponentcc=zz";
    netw_uid = 0;
    EXPECT_EQ(netw_pairme("anonymous"), 40);
    netw_uid = 1234;
    EXPECT_EQ(netw_pairstop(), 17);
    EXPECT_EQ(netw_send_to_lobby(claim.data(), int(claim.size())), int(claim.size()));
    ASSERT_TRUE(lobbyHas(3));
    EXPECT_EQ(lobby.received[0].data, "PAIRME uid=0 tag=anonymous pc=1 osc=xwin");
    EXPECT_EQ(lobby.received[1].data, "PAIRSTOP uid=1234");
    EXPECT_EQ(lobby.received[2].data, claim);
    // One socket for everything: all three come from the same port.
    EXPECT_EQ(lobby.received[1].from.sin_port, lobby.received[0].from.sin_port);
    EXPECT_EQ(lobby.received[2].from.sin_port, lobby.received[0].from.sin_port);
    EXPECT_EQ(lobby.wins[1234], 1);
    EXPECT_TRUE(lobby.waiting.empty()); // PAIRSTOP withdrew the PAIRME
}

TEST_F(NetwTest, PairmeTagIsOneWordCutToLeaveRoomForTheKeys)
{
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    netw_uid = 7;
    const std::string longTag(300, 'x');
    const std::string front = "PAIRME uid=7 tag=", rest = " pc=1 osc=xwin";
    const struct {
        const char* tag;
        std::string text;
    } cases[] = {
        {nullptr, front + "anonymous" + rest},
        {"two words", front + "two" + rest},
        {"tab\there", front + "tab" + rest},
        {longTag.c_str(), front + std::string(255 - front.size() - rest.size(), 'x') + rest},
    };
    for (const auto& c : cases) {
        const size_t before = lobby.received.size();
        EXPECT_EQ(netw_pairme(c.tag), int(c.text.size()));
        ASSERT_TRUE(lobbyHas(before + 1));
        EXPECT_EQ(lobby.received.back().data, c.text);
        EXPECT_LE(lobby.received.back().data.size(), 255u);
    }
}

TEST_F(NetwTest, LobbyAnswersArePostedInArrivalOrder)
{
    open();
    ASSERT_GT(netw_pairme("anonymous"), 0); // uid 0: the lobby assigns one and keeps us waiting
    ASSERT_TRUE(frames([] { return posts.size() >= 2; }));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].data, "ASSIGN uid=1001");
    EXPECT_EQ(posts[0].msg, "datagram sz=15");
    EXPECT_TRUE(startsWith(posts[1].data, "SERVERSTAT vpm=1.5 "));
    EXPECT_EQ(posts[1].msg, "datagram sz=" + std::to_string(posts[1].data.size()));
    EXPECT_TRUE(posts[0].terminated && posts[1].terminated);
}

TEST_F(NetwTest, LobbyTextsAreQueuedPrintedOrDroppedByTheirLeadingBytes)
{
    open();
    const std::string nulEnded("ASSIGN uid=6\0", 13);
    const std::string binary("\x00\xff\x01MATCH \x80", 10);
    const std::string overlong = "SCORES " + std::string(1600, 'z');
    const struct {
        std::string text;
        bool queued;
    } cases[] = {
        {"ASSIGN uid=5", true},
        {nulEnded, true}, // the lobby may end a text with a NUL
        {"SERVEREMPTY", true},
        {"SERVERFULL try later", true},
        {"SERVERSTOP", true},
        {"SERVERSTAT vpm=2.0 mpm=0.5", true},
        {"SCORES", true}, // no blank: still queued
        {"SCORES de:3 fr:1 ", true},
        {overlong, true}, // cut to 1500 bytes below
        {"KEEPALIVE and whatever follows", false},
        {"ASSIGNuid=5", false},
        {"assign uid=5", false},
        {"MATCH", false},
        {"HELLO", false},
        {"PST from the lobby", false}, // peer datagrams only from the peer
        {"RS0 x", false},
        {"PUNCH seq=0", false},
        {"", false},
        {binary, false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ASSERT_EQ(lobby.sendTo(client, c.text), int(c.text.size())) << c.text;
        if (c.queued)
            expected.push_back(c.text.substr(0, NETW_DGRAM_SZ));
    }
    std::vector<post_t> got;
    const std::string printed = settlePrinted(&got);
    EXPECT_EQ(dataOf(got), expected);
    for (const post_t& p : got) {
        EXPECT_EQ(p.msg, "datagram sz=" + std::to_string(p.data.size()));
        EXPECT_TRUE(p.terminated) << p.data.substr(0, 20);
    }
    // KEEPALIVE prints the word alone; a PUNCH from the lobby prints nothing.
    EXPECT_EQ(countOf(printed, "KEEPALIVE\n"), 1) << printed;
    EXPECT_EQ(countOf(printed, "whatever"), 0) << printed;
    EXPECT_EQ(countOf(printed, "PUNCH"), 0) << printed;
}

// A frame takes everything that waits, in arrival order, even more than the
// ring holds: the ring is handed out whenever it fills.
TEST_F(NetwTest, AFrameTakesEverythingWaitingInArrivalOrder)
{
    open();
    std::vector<std::string> sent;
    for (int i = 0; i < 3 * NETW_QUEUE_SZ; ++i) {
        sent.push_back("SERVERSTAT n=" + std::to_string(i));
        ASSERT_GT(lobby.sendTo(client, sent.back()), 0);
    }
    posts.clear();
    const std::vector<int> perFrame = framesUntilPosted(sent.size());
    EXPECT_EQ(dataOf(posts), sent);
    // Loopback delivers within the send: the first frame takes them all,
    // unless a busy machine delivers them late, and then in batches.
    EXPECT_GT(*std::max_element(perFrame.begin(), perFrame.end()), 2);
    const char* d = nullptr;
    EXPECT_EQ(netw_current_datagram(&d), 0); // outside a post
    EXPECT_STREQ(d, "");
}

// A stranger's flood costs the peer a few frames, not one frame per two
// datagrams: the peer's record is posted within a few frames of a burst of
// two thousand, and no frame takes more than its share.
TEST_F(NetwTest, AStrangersFloodDelaysThePeerByAFewFramesAtMost)
{
    open();
    UdpSocket peer, stranger;
    ASSERT_TRUE(peer.ok() && stranger.ok());
    matchWith(peer);
    const int burst = 2000;
    for (int i = 0; i < burst; ++i)
        stranger.sendTo(client, "x");
    ASSERT_GT(peer.sendTo(client, "RS0 record"), 0);
    posts.clear();
    const std::vector<int> perFrame = framesUntilPosted(1);
    ASSERT_EQ(dataOf(posts), std::vector<std::string>{"RS0 record"});
    // At two datagrams a frame, even the few hundred a small receive buffer
    // keeps would take well over a hundred frames.
    EXPECT_LE(perFrame.size(), 100u);
}

TEST_F(NetwTest, ClosedTransportSendsAndPostsNothing)
{
    const char x[] = "PST x";
    EXPECT_EQ(netw_dequeue_datagrams(), 0);
    EXPECT_EQ(netw_send_to_lobby(x, 5), -1);
    EXPECT_EQ(netw_send_to_peer(x, 5), -1);
    EXPECT_EQ(netw_pairme("anonymous"), -1);
    EXPECT_EQ(netw_pairstop(), -1);
    netw_enqueue_datagram(x, 5); // no queue without a transport
    EXPECT_FALSE(netw_exit());
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    EXPECT_EQ(netw_dequeue_datagrams(), 0);
    EXPECT_TRUE(posts.empty());
    // Open, but no MATCH yet: there is no peer to send to.
    EXPECT_EQ(netw_send_to_peer(x, 5), -1);
    EXPECT_EQ(netw_send_to_lobby(x, -1), -1);
    EXPECT_EQ(netw_send_to_lobby(nullptr, 5), -1);
    EXPECT_EQ(netw_send_to_lobby(nullptr, 0), 0); // an empty datagram is a datagram
}

TEST_F(NetwTest, RingHoldsFifteenAndDropsTheNewestWhenFull)
{
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    std::vector<std::string> expected;
    for (int i = 0; i < NETW_QUEUE_SZ - 1; ++i) {
        expected.push_back("d" + std::to_string(i));
        netw_enqueue_datagram(expected.back().data(), int(expected.back().size()));
    }
    testing::internal::CaptureStdout();
    netw_enqueue_datagram("late", 4);
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERR Datagram queue full"), std::string::npos);
    EXPECT_EQ(netw_dequeue_datagrams(), NETW_QUEUE_SZ - 1);
    EXPECT_EQ(dataOf(posts), expected);
    // Room again once taken.
    posts.clear();
    netw_enqueue_datagram("late", 4);
    EXPECT_EQ(netw_dequeue_datagrams(), 1);
    EXPECT_EQ(dataOf(posts), std::vector<std::string>{"late"});
}

TEST_F(NetwTest, RingSlotsKeepWholeDatagramsFollowedByANul)
{
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    const std::string full(NETW_DGRAM_SZ, 'X');
    const std::string longer(NETW_DGRAM_SZ + 100, 'Y');
    // A round of full-size datagrams through every slot, one longer one cut.
    for (int i = 0; i < NETW_QUEUE_SZ; ++i) {
        const std::string& in = i == 3 ? longer : full;
        posts.clear();
        netw_enqueue_datagram(in.data(), int(in.size()));
        ASSERT_EQ(netw_dequeue_datagrams(), 1);
        EXPECT_EQ(posts[0].data, in.substr(0, NETW_DGRAM_SZ));
        EXPECT_EQ(posts[0].msg, "datagram sz=1500");
        EXPECT_TRUE(posts[0].terminated);
    }
    // Short ones in the same slots read back without the old bytes.
    for (int i = 0; i < NETW_QUEUE_SZ; ++i) {
        const std::string in = "s" + std::to_string(i);
        posts.clear();
        netw_enqueue_datagram(in.data(), int(in.size()));
        ASSERT_EQ(netw_dequeue_datagrams(), 1);
        EXPECT_EQ(posts[0].data, in);
        EXPECT_TRUE(posts[0].terminated);
    }
    // Nonsense lengths queue nothing; zero bytes is an empty datagram.
    posts.clear();
    netw_enqueue_datagram("abc", -1);
    netw_enqueue_datagram(nullptr, 3);
    netw_enqueue_datagram(nullptr, 0);
    EXPECT_EQ(netw_dequeue_datagrams(), 1);
    EXPECT_EQ(posts[0].msg, "datagram sz=0");
    EXPECT_EQ(posts[0].data, "");
}

int nestedTake = -1;
void takeAndQueueInside(const char*)
{
    nestedTake = netw_dequeue_datagrams();
    netw_enqueue_datagram("inner", 5);
    netw_send_to_lobby("SENT INSIDE", 11);
}

TEST_F(NetwTest, ObserversCanSendButNotTakeOrQueue)
{
    ASSERT_TRUE(netw_init("127.0.0.1", lobby.port()));
    nfy_addObserver("datagram", takeAndQueueInside);
    netw_enqueue_datagram("outer", 5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(netw_dequeue_datagrams(), 1); // returns instead of locking the queue again
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERR"), std::string::npos);
    EXPECT_EQ(nestedTake, 0);
    EXPECT_EQ(dataOf(posts), std::vector<std::string>{"outer"});
    nfy_removeObserver("datagram", takeAndQueueInside);
    EXPECT_EQ(netw_dequeue_datagrams(), 0); // the inner one was dropped
    ASSERT_TRUE(lobbyHas(1));
    EXPECT_EQ(lobby.received[0].data, "SENT INSIDE");
}

TEST_F(NetwTest, MatchPunchesThePeerTwiceAndIsPostedInTheSameFrame)
{
    open();
    UdpSocket peer;
    ASSERT_TRUE(peer.ok());
    const std::string match = matchFor("127.0.0.1", peer.port());
    ASSERT_GT(lobby.sendTo(client, match), 0);

    testing::internal::CaptureStdout();
    int taken = 0;
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (taken == 0 && Clock::now() < end)
        taken = netw_dequeue_datagrams();
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(dataOf(posts), std::vector<std::string>{match});
    EXPECT_NE(printed.find("Will start sending to peer at ip 127.0.0.1\n"), std::string::npos) << printed;

    // Exactly two 11-byte punches from the transport's own socket, sent
    // before the MATCH was posted.
    for (const char* punch : {"PUNCH seq=0", "PUNCH seq=1"}) {
        std::string got;
        sockaddr_in from;
        ASSERT_TRUE(peer.receive(&got, &from, 0)) << punch;
        EXPECT_EQ(got, punch);
        EXPECT_EQ(got.size(), 11u);
        EXPECT_EQ(from.sin_port, client.sin_port);
    }
    EXPECT_FALSE(peer.receive(nullptr, nullptr, 50));

    // The path is open both ways now.
    ASSERT_EQ(netw_send_to_peer("PST mine", 8), 8);
    std::string got;
    ASSERT_TRUE(peer.receive(&got, nullptr, 2000));
    EXPECT_EQ(got, "PST mine");
    peer.sendTo(client, "PUNCH seq=1");
    peer.sendTo(client, "RS2 state");
    std::vector<post_t> queued;
    const std::string printedLater = settlePrinted(&queued);
    EXPECT_EQ(dataOf(queued), std::vector<std::string>{"RS2 state"});
    EXPECT_EQ(countOf(printedLater, "PUNCH seq=1\n"), 1) << printedLater; // printed, not queued
}

TEST_F(NetwTest, LaterMatchReplacesThePeer)
{
    open();
    UdpSocket first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    matchWith(first);
    matchWith(second, "localhost"); // a host name resolves too
    ASSERT_EQ(netw_send_to_peer("PST to second", 13), 13);
    std::string got;
    ASSERT_TRUE(second.receive(&got, nullptr, 2000));
    EXPECT_EQ(got, "PST to second");
    EXPECT_FALSE(first.receive(nullptr, nullptr, 0));
    first.sendTo(client, "PST from first");
    second.sendTo(client, "PST from second");
    EXPECT_EQ(dataOf(settle()), std::vector<std::string>{"PST from second"});
}

// A burst of MATCHes costs one pause between punches a frame: the frame in
// which one is punched receives nothing after it.
TEST_F(NetwTest, AMatchEndsTheFramesReceiving)
{
    open();
    UdpSocket peer;
    ASSERT_TRUE(peer.ok());
    const std::string match = matchFor("127.0.0.1", peer.port());
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(lobby.sendTo(client, match), 0);
    ASSERT_GT(lobby.sendTo(client, "SERVERSTAT after"), 0);
    posts.clear();
    const std::vector<int> perFrame = framesUntilPosted(4);
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts.back().data, "SERVERSTAT after");
    for (int n : perFrame)
        EXPECT_LE(n, 1);
}

// While the peer is held (the game is not in the lobby), a MATCH changes
// nothing: no punch, the peer stays; it is only handed on, for the
// controller to refuse. Released, the next MATCH is taken.
TEST_F(NetwTest, AHeldPeerIsKeptAgainstLaterMatches)
{
    open();
    UdpSocket first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    matchWith(first);
    netw_holdPeer(true);
    lobby.sendTo(client, matchFor("127.0.0.1", second.port()));
    lobby.sendTo(client, matchFor("127.0.0.1", first.port())); // a repeat of its own MATCH
    // Both are handed on for the controller to refuse, unpunched.
    const std::vector<post_t> held = settle();
    ASSERT_EQ(held.size(), 2u);
    for (const post_t& p : held)
        EXPECT_EQ(p.data.compare(0, 6, "MATCH "), 0) << p.data;
    EXPECT_FALSE(second.receive(nullptr, nullptr, 0));
    EXPECT_FALSE(first.receive(nullptr, nullptr, 0));
    ASSERT_EQ(netw_send_to_peer("PST still", 9), 9);
    std::string got;
    ASSERT_TRUE(first.receive(&got, nullptr, 2000));
    EXPECT_EQ(got, "PST still");

    netw_holdPeer(false);
    matchWith(second);
    ASSERT_EQ(netw_send_to_peer("PST new", 7), 7);
    ASSERT_TRUE(second.receive(&got, nullptr, 2000));
    EXPECT_EQ(got, "PST new");

    // Reopening releases a held peer.
    netw_holdPeer(true);
    open();
    matchWith(first);
}

TEST_F(NetwTest, OnlyTheLobbyAndTheMatchedPeerAreHeard)
{
    open();
    UdpSocket peer, stranger;
    ASSERT_TRUE(peer.ok() && stranger.ok());

    // No peer before a MATCH: peer datagrams are dropped, whoever sends them.
    peer.sendTo(client, "PST early");
    peer.sendTo(client, "RS0 early");
    // Lobby texts from anyone but the lobby are dropped, a MATCH too.
    stranger.sendTo(client, "ASSIGN uid=9");
    stranger.sendTo(client, "SCORES de:9 ");
    stranger.sendTo(client, "KEEPALIVE");
    stranger.sendTo(client, matchFor("127.0.0.1", stranger.port()));
    std::vector<post_t> got;
    std::string printed = settlePrinted(&got);
    EXPECT_TRUE(got.empty()) << got.front().data;
    EXPECT_EQ(countOf(printed, "KEEPALIVE"), 0);
    EXPECT_FALSE(stranger.receive(nullptr, nullptr, 0)); // not punched

    matchWith(peer);
    peer.sendTo(client, "PST one");
    stranger.sendTo(client, "PST stranger");
    stranger.sendTo(client, "PUNCH seq=0 stranger");
    lobby.sendTo(client, "PST lobby");
    peer.sendTo(client, "ASSIGN uid=3"); // lobby text from the peer
    peer.sendTo(client, "RS1 two");
    peer.sendTo(client, "PUNCH seq=7 peer");
    printed = settlePrinted(&got);
    EXPECT_EQ(dataOf(got), (std::vector<std::string>{"PST one", "RS1 two"}));
    EXPECT_EQ(countOf(printed, "PUNCH seq=7 peer\n"), 1) << printed;
    EXPECT_EQ(countOf(printed, "stranger"), 0) << printed;
}

TEST_F(NetwTest, MalformedMatchIsRefusedAndKeepsThePeer)
{
    open();
    UdpSocket peer, other;
    ASSERT_TRUE(peer.ok() && other.ok());
    matchWith(peer);
    const std::string port = std::to_string(other.port());
    const std::string addr = "127.0.0.1";
    // Every case would otherwise name the other socket as the peer.
    const std::string cases[] = {
        "MATCH uid=1 pc=1",
        "MATCH opponentport=" + port,
        "MATCH opponentaddr=" + addr,
        "MATCH opponentaddr= opponentport=" + port,
        "MATCH opponentaddr=" + addr + " opponentport=0",
        "MATCH opponentaddr=" + addr + " opponentport=-1",
        "MATCH opponentaddr=" + addr + " opponentport=65536",
        "MATCH opponentaddr=" + addr + " opponentport=99999999999",
        "MATCH opponentaddr=" + addr + " opponentport=abc",
        "MATCH opponentaddr=" + addr + " opponentport=",
        "MATCH opponentaddr " + addr + " opponentport " + port,
        "MATCH opponentaddr=" + std::string(128, '1') + " opponentport=" + port,
        "MATCH opponentaddr=" + std::string(200, 'a') + ".localhost opponentport=" + port,
        "MATCH opponentaddr=bad_host! opponentport=" + port,
        "MATCH opponentaddr=127.0.0.1;x opponentport=" + port,
        "MATCH opponentaddr=\x01\x02\x7f opponentport=" + port,
        "MATCH opponentaddr=999.0.0.1 opponentport=" + port,
        "MATCH opponentaddr=0.0.0.0 opponentport=" + port,
        "MATCH opponentaddr=255.255.255.255 opponentport=" + port,
        "MATCH opponentaddr=224.0.0.1 opponentport=" + port,
        std::string("MATCH opponentaddr=\0", 20) + addr + " opponentport=" + port,
        // The port lies past the 1500 bytes kept, so it is missing.
        "MATCH opponentaddr=" + addr + " x=" + std::string(1500, 'p') + " opponentport=" + port,
    };
    for (const std::string& c : cases)
        ASSERT_EQ(lobby.sendTo(client, c), int(c.size()));
    std::vector<post_t> got;
    settlePrinted(&got);
    EXPECT_TRUE(got.empty()) << got.front().data;
    EXPECT_FALSE(other.receive(nullptr, nullptr, 20)); // never punched
    // The peer stays the one of the last good MATCH.
    peer.sendTo(client, "PST still here");
    other.sendTo(client, "PST other");
    EXPECT_EQ(dataOf(settle()), std::vector<std::string>{"PST still here"});
    // And a good MATCH still goes through.
    matchWith(other);
}

TEST_F(NetwTest, ReopeningGivesAFreshSocketAndForgetsQueueAndPeer)
{
    open();
    UdpSocket peer;
    ASSERT_TRUE(peer.ok());
    matchWith(peer);
    const sockaddr_in before = client;
    netw_enqueue_datagram("pending", 7);
    lobby.sendTo(client, "SCORES pending");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(netw_exit());
    EXPECT_FALSE(netw_exit()); // nothing left to close
    const bool reopened = netw_init("127.0.0.1", lobby.port());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(countOf(printed, "Closed network socket\n"), 1) << printed;
    EXPECT_EQ(countOf(printed, "fd of lobbsock: "), 1) << printed;
    EXPECT_EQ(netw_dequeue_datagrams(), 0);
    EXPECT_EQ(netw_send_to_peer("PST x", 5), -1); // the peer is forgotten

    ASSERT_GT(netw_pairstop(), 0);
    ASSERT_TRUE(lobbyHas(lobby.received.size() + 1));
    client = lobby.received.back().from;
    EXPECT_NE(client.sin_port, before.sin_port);
    peer.sendTo(client, "PST old peer");
    EXPECT_TRUE(settle().empty());

    // Opening again without closing first closes the old socket.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(netw_init("127.0.0.1", lobby.port()));
    std::fflush(stdout);
    EXPECT_EQ(countOf(testing::internal::GetCapturedStdout(), "Closed network socket\n"), 1);
}

TEST_F(NetwTest, InitRefusesWhatCannotBeALobby)
{
    const std::string overlong(200, 'a');
    const struct {
        const char* host;
        int port;
    } cases[] = {
        {nullptr, 7460},        {"127.0.0.1", 0},      {"127.0.0.1", -1},   {"127.0.0.1", 65536},
        {"", 7460},             {"no such host!", 7460}, {"999.0.0.1", 7460}, {"0.0.0.0", 7460},
        {"255.255.255.255", 7460}, {"224.0.0.1", 7460}, {overlong.c_str(), 7460},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const bool ok = netw_init(c.host, c.port);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << (c.host ? c.host : "(null)") << ":" << c.port;
        EXPECT_EQ(netw_send_to_lobby("PAIRSTOP uid=0", 14), -1);
        EXPECT_EQ(netw_dequeue_datagrams(), 0);
        netw_exit();
    }
    EXPECT_TRUE(netw_init("localhost", lobby.port()));
    EXPECT_EQ(netw_pairstop(), 14);
    ASSERT_TRUE(lobbyHas(1));
    EXPECT_EQ(lobby.received[0].data, "PAIRSTOP uid=0");
}

// One side of a match between two transports: asks the lobby for a pair,
// then sends "PST side=<s> seen=<0|1>" to its peer every few frames until it
// has seen the other side's state and the other side has seen its own.
// Runs in both processes; the parent also pumps the lobby.
int playSide(int lobbyPort, char side, TestLobby* lobby, std::string* match)
{
    if (!netw_init("127.0.0.1", lobbyPort))
        return 2;
    if (netw_pairme("anonymous") < 0)
        return 3;
    bool seenPeer = false, peerSawMe = false;
    auto sendState = [&] {
        char text[32];
        std::snprintf(text, sizeof text, "PST side=%c seen=%d", side, seenPeer ? 1 : 0);
        netw_send_to_peer(text, int(std::strlen(text)));
    };
    const auto end = Clock::now() + std::chrono::seconds(8);
    for (int frame = 0; Clock::now() < end && !(seenPeer && peerSawMe); ++frame) {
        if (lobby)
            lobby->pump(0);
        posts.clear();
        netw_dequeue_datagrams();
        for (const post_t& p : posts) {
            if (startsWith(p.data, "MATCH "))
                *match = p.data;
            if (startsWith(p.data, "PST side=") && p.data.size() > 9 && p.data[9] != side) {
                seenPeer = true;
                peerSawMe = peerSawMe || p.data.find("seen=1") != std::string::npos;
            }
        }
        if (!match->empty() && frame % 5 == 0)
            sendState();
        usleep(1000);
    }
    if (!match->empty())
        sendState(); // the other side may still wait to hear that its state came through
    return seenPeer && peerSawMe ? 0 : 1;
}

TEST_F(NetwTest, TwoTransportsPairedByTheLobbyPunchAndTradeStates)
{
    TempDir tmp("gh-netw");
    ASSERT_NE(tmp.path()[0], 0);
    const std::string childLog = std::string(tmp.path()) + "/child.log";
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: a second transport in a process of its own.
        alarm(15);
        const int fd = ::open(childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::string match;
        const int rc = playSide(lobby.port(), 'b', nullptr, &match);
        std::printf("child MATCH: %s\n", match.c_str());
        netw_exit();
        std::fflush(stdout);
        _exit(rc);
    }
    ASSERT_GT(pid, 0);
    std::string match;
    const int rc = playSide(lobby.port(), 'a', &lobby, &match);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();

    int status = -1;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(5000);
    }
    std::ifstream in(childLog);
    std::stringstream childOut;
    childOut << in.rdbuf();
    const std::string child = childOut.str();

    EXPECT_EQ(rc, 0) << printed;
    ASSERT_TRUE(WIFEXITED(status)) << child;
    EXPECT_EQ(WEXITSTATUS(status), 0) << child;

    // The lobby paired the two with distinct ids and slots.
    const size_t at = child.find("child MATCH: ");
    ASSERT_NE(at, std::string::npos) << child;
    const std::string childMatch = child.substr(at + 13, child.find('\n', at) - at - 13);
    ASSERT_TRUE(startsWith(match, "MATCH ")) << printed;
    ASSERT_TRUE(startsWith(childMatch, "MATCH ")) << child;
    EXPECT_EQ(nfy_getInt(match.c_str(), "opponentuid="), nfy_getInt(childMatch.c_str(), "uid="));
    EXPECT_EQ(nfy_getInt(childMatch.c_str(), "opponentuid="), nfy_getInt(match.c_str(), "uid="));
    EXPECT_EQ(nfy_getInt(match.c_str(), "slot=") + nfy_getInt(childMatch.c_str(), "slot="), 1);
    EXPECT_EQ(nfy_getInt(match.c_str(), "pc="), 1);
    // Each punched the other: both printed a punch they received.
    EXPECT_NE(printed.find("Will start sending to peer at ip 127.0.0.1"), std::string::npos) << printed;
    EXPECT_NE(child.find("Will start sending to peer at ip 127.0.0.1"), std::string::npos) << child;
    EXPECT_NE(printed.find("PUNCH seq="), std::string::npos) << printed;
    EXPECT_NE(child.find("PUNCH seq="), std::string::npos) << child;
}

} // namespace
