#include "support/test_lobby.h"

#include "Base/nfy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

sockaddr_in loopbackAddr(int port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::string addrText(const sockaddr_in& a)
{
    char text[40];
    std::snprintf(text, sizeof text, "%s:%d", inet_ntoa(a.sin_addr), int(ntohs(a.sin_port)));
    return text;
}

// Binding port 0 lets the system choose the port, and getsockname reads it back. If either call
// fails the socket is closed and ok() turns false.
UdpSocket::UdpSocket()
{
    fd_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd_ < 0)
        return;
    sockaddr_in a = loopbackAddr(0);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

UdpSocket::~UdpSocket()
{
    if (fd_ >= 0)
        close(fd_);
}

int UdpSocket::sendTo(const sockaddr_in& to, const std::string& bytes)
{
    if (fd_ < 0 || to.sin_family != AF_INET || (ntohl(to.sin_addr.s_addr) >> 24) != 127)
        return -1;
    return int(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

bool UdpSocket::receive(std::string* data, sockaddr_in* from, int waitMs)
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // poll bounds the wait; both a timeout (0) and an error (below 0) mean no datagram.
    if (poll(&p, 1, waitMs) <= 0)
        return false;
    // The buffer fits the largest UDP payload, so a datagram is never truncated.
    char buf[65536];
    sockaddr_in sender;
    socklen_t len = sizeof sender;
    const ssize_t n = recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &len);
    if (n < 0)
        return false;
    if (data)
        data->assign(buf, size_t(n));
    if (from)
        *from = sender;
    return true;
}

void TestLobby::sendHeld()
{
    const auto now = std::chrono::steady_clock::now();
    // i only moves past entries that are not yet due, because erase shifts the next entry into
    // place.
    for (size_t i = 0; i < held_.size();) {
        if (held_[i].due > now) {
            ++i;
            continue;
        }
        sendTo(held_[i].to, held_[i].data);
        held_.erase(held_.begin() + long(i));
    }
}

int TestLobby::pump(int waitMs)
{
    sendHeld();
    // While a MATCH is held the wait is capped at 10 ms, so the held reply goes out close to its
    // due time on a later pump.
    if (!held_.empty() && waitMs > 10)
        waitMs = 10;
    int handled = 0;
    std::string data;
    sockaddr_in from;
    // Only the first receive may wait; the rest take only what is already queued.
    while (handled < 64 && sock_.receive(&data, &from, handled == 0 ? waitMs : 0)) {
        received.push_back({data, from});
        handle(data, from);
        ++handled;
    }
    return handled;
}

void TestLobby::handle(const std::string& bytes, const sockaddr_in& from)
{
    const std::string text(bytes.c_str()); // the keys end at a NUL, as in the game
    const char* t = text.c_str();
    auto sameClient = [&](const client_t& c) {
        return c.addr.sin_port == from.sin_port && c.addr.sin_addr.s_addr == from.sin_addr.s_addr;
    };
    auto forget = [&]() {
        for (size_t i = 0; i < waiting.size();)
            if (sameClient(waiting[i]))
                waiting.erase(waiting.begin() + long(i));
            else
                ++i;
    };
    char reply[512];

    if (nfy_beginsWith(t, "PAIRME ")) {
        // A uid that is not positive is replaced by the next fresh one and announced with ASSIGN,
        // before any SERVERSTAT or MATCH.
        int uid = nfy_getInt(t, "uid=");
        if (uid <= 0) {
            uid = nextUid++;
            std::snprintf(reply, sizeof reply, "ASSIGN uid=%d", uid);
            sendTo(from, reply);
        }
        char tag[32];
        nfy_getStr(t, "tag=", tag, int(sizeof tag));
        const int pc = nfy_getInt(t, "pc=");
        // Forgetting the sender first means a repeated PAIRME replaces its own wait instead of
        // pairing the client with itself.
        forget();
        const client_t me{from, uid, tag, pc};
        if (waiting.empty()) {
            waiting.push_back(me);
            sendTo(from, "SERVERSTAT vpm=1.5 mpm=0.25 uptimed=0 uptimeh=2 uptimem=17");
            ++serverStatsSent;
            return;
        }
        const client_t other = waiting.front();
        waiting.erase(waiting.begin());
        // The pair gets pc=1 only when both clients sent pc=1.
        const int pairPc = other.pc == 1 && me.pc == 1 ? 1 : 0;
        const client_t* pair[2] = {&other, &me};
        for (int slot = 0; slot < 2; ++slot) {
            const client_t& c = *pair[slot];
            const client_t& o = *pair[1 - slot];
            // Without peerAddressFor each side gets the other's real address; the hook can put a
            // relay face there instead.
            const sockaddr_in via = peerAddressFor ? peerAddressFor(slot, c, o) : o.addr;
            const std::string own = inet_ntoa(c.addr.sin_addr);
            const std::string opp = inet_ntoa(via.sin_addr);
            std::snprintf(reply, sizeof reply,
                          "MATCH uid=%d pc=%d playeraddr=%s opponentaddr=%s opponentport=%d opponentuid=%d "
                          "opponenttag=%s slot=%d",
                          c.uid, pairPc, own.c_str(), opp.c_str(), int(ntohs(via.sin_port)), o.uid,
                          o.tag.c_str(), slot);
            if (slot == 1 && matchGapMs > 0)
                held_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(matchGapMs), reply,
                                 c.addr});
            else
                sendTo(c.addr, reply);
            // The MATCH is recorded when it is built, so a held MATCH already appears here before
            // it is sent.
            matchesSent.push_back({reply, c.addr});
        }
        return;
    }
    if (nfy_beginsWith(t, "PAIRSTOP ")) {
        forget();
        return;
    }
    if (nfy_beginsWith(t, "CLAIMWIN ")) {
        const int uid = nfy_getInt(t, "uid=");
        char cc[3];
        nfy_getStr(t, "cc=", cc, int(sizeof cc));
        // The reply lists every claimed uid, in ascending uid order from the map, with that uid's
        // latest cc; after claims by 1001 and then 1002, each count is 1.
        ++wins[uid];
        countryOf[uid] = cc;
        // One entry per player: country, separator, rounds won, blank.
        std::string scores = "SCORES ";
        for (const auto& w : wins)
            scores += countryOf[w.first] + ":" + std::to_string(w.second) + " ";
        sendTo(from, scores);
    }
}
