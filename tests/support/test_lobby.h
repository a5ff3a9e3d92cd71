// A stand-in lobby server for the transport's tests, and a plain UDP socket
// for test peers and strangers. Both bind 127.0.0.1 with a port the system
// chooses, so parallel test runs never collide, and they only ever send to
// loopback addresses. Nothing runs in the background: a test calls pump()
// between its frames, and every wait is bounded.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// 127.0.0.1 at port.
sockaddr_in loopbackAddr(int port);

class UdpSocket {
public:
    UdpSocket(); // bound to 127.0.0.1, port chosen by the system
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // Refuses (returns -1) any address outside 127.0.0.0/8.
    int sendTo(const sockaddr_in& to, const std::string& bytes);
    // The next datagram within waitMs milliseconds; false when none came.
    bool receive(std::string* data, sockaddr_in* from, int waitMs);

private:
    int fd_ = -1;
    int port_ = 0;
};

// What the game expects of its lobby: an id for a client that has none
// (ASSIGN), the pairing of two waiting clients (one MATCH to each, slots 0
// and 1), SERVERSTAT to a client left waiting, PAIRSTOP to stop waiting, and
// the rounds reported by CLAIMWIN counted and answered with SCORES. Every
// datagram it receives is recorded with its sender.
class TestLobby {
public:
    struct received_t {
        std::string data;
        sockaddr_in from;
    };
    struct client_t {
        sockaddr_in addr;
        int uid;
        std::string tag;
        int pc;
    };

    bool ok() const { return sock_.ok(); }
    int port() const { return sock_.port(); }
    // Sends the held MATCHes that are due, then handles what has arrived,
    // waiting up to waitMs for the first datagram (less while a MATCH is
    // held); returns how many were handled (at most 64 a call).
    int pump(int waitMs = 0);
    // Sends raw bytes from the lobby's own address.
    int sendTo(const sockaddr_in& to, const std::string& bytes) { return sock_.sendTo(to, bytes); }

    // Where the MATCH tells client c (in slot 0 or 1) to reach its opponent
    // o: o's own address unless a relay stands in between.
    std::function<sockaddr_in(int slot, const client_t& c, const client_t& o)> peerAddressFor;

    std::vector<received_t> received;
    std::vector<received_t> matchesSent; // each MATCH text with its addressee
    std::vector<client_t> waiting;
    std::map<int, int> wins;                // uid -> rounds claimed
    std::map<int, std::string> countryOf;   // uid -> cc from its claims
    int nextUid = 1001;
    int serverStatsSent = 0;
    // The MATCH to the second player of a pair (slot 1) goes out so many
    // milliseconds after the first player's, at the first pump after that.
    int matchGapMs = 0;

private:
    struct held_t {
        std::chrono::steady_clock::time_point due;
        std::string data;
        sockaddr_in to;
    };
    void handle(const std::string& text, const sockaddr_in& from);
    void sendHeld();
    UdpSocket sock_;
    std::vector<held_t> held_;
};

// The address as "127.0.0.1:port".
std::string addrText(const sockaddr_in& a);
