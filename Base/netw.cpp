#include "Base/netw.h"

#include "Base/log.h"
#include "Base/nfy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int netw_uid = 0;

namespace {

// A host text longer than this is refused rather than cut (a cut name could
// name another host).
const int HOST_TEXT_MAX = 127;

int sock = -1; // the lobby socket, which is also the peer socket
sockaddr_in lobbyAddr, peerAddr;
bool lobbyKnown = false, peerKnown = false;
bool peerHeld = false; // a match runs with the current peer
bool punched = false;   // a MATCH was punched in this frame's receiving
socklen_t addrLen = sizeof(sockaddr_in);

// The ring: head is the next slot to write, tail the next to hand out;
// empty when they are equal, so at most NETW_QUEUE_SZ-1 datagrams wait.
char slots[NETW_QUEUE_SZ][NETW_DGRAM_SZ + 1];
int lengths[NETW_QUEUE_SZ];
int head = 0, tail = 0;
pthread_mutex_t queueMutex;
bool mutexReady = false;
bool posting = false; // a "datagram" message is being posted

void lockQueue()
{
    const int rv = pthread_mutex_lock(&queueMutex);
    if (rv) {
        errno = rv;
        std::perror("pthread_mutex_lock");
    }
    GH_CHECK(!rv);
}

void unlockQueue()
{
    const int rv = pthread_mutex_unlock(&queueMutex);
    if (rv) {
        errno = rv;
        std::perror("pthread_mutex_unlock");
    }
    GH_CHECK(!rv);
}

// Only a plain unicast address can be a lobby or a peer: no wildcard, no
// broadcast, no multicast group.
bool isUnicast(in_addr a)
{
    const uint32_t h = ntohl(a.s_addr);
    return h != INADDR_ANY && h != INADDR_BROADCAST && !IN_MULTICAST(h);
}

// Host name or dotted IPv4 address to an IPv4 address. Text that cannot be
// a host name (empty, overlong, other characters than letters, digits, '-'
// and '.') and a bad dotted address are refused without asking the resolver.
bool resolveHost(const char* host, in_addr* out)
{
    const size_t n = strnlen(host, size_t(HOST_TEXT_MAX) + 1);
    bool ok = n > 0 && n <= size_t(HOST_TEXT_MAX);
    bool numeric = true;
    for (size_t i = 0; ok && i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        ok = std::isalnum(c) || c == '-' || c == '.';
        numeric = numeric && (std::isdigit(c) || c == '.');
    }
    if (ok && numeric) {
        ok = inet_aton(host, out) != 0;
    } else if (ok) {
        const hostent* he = gethostbyname(host);
        ok = he && he->h_addrtype == AF_INET && he->h_length == 4 && he->h_addr_list && he->h_addr_list[0];
        if (ok) {
            in_addr first;
            std::memcpy(&first, he->h_addr_list[0], sizeof first);
            if (!inet_aton(inet_ntoa(first), out)) {
                std::perror("inet_aton() failed");
                return false;
            }
        }
    }
    if (!ok || !isUnicast(*out)) {
        if (errno == 0)
            errno = EINVAL;
        std::perror("gethostbyname");
        return false;
    }
    return true;
}

bool sameAddress(const sockaddr_in& from, socklen_t fromLen, const sockaddr_in& want)
{
    return fromLen >= socklen_t(sizeof(sockaddr_in)) && from.sin_family == AF_INET && from.sin_port == want.sin_port &&
           from.sin_addr.s_addr == want.sin_addr.s_addr;
}

int sendTo(const sockaddr_in& to, bool known, const void* data, int len)
{
    if (sock < 0 || !known || len < 0 || (!data && len > 0))
        return -1;
    const ssize_t sent = sendto(sock, data, size_t(len), 0, reinterpret_cast<const sockaddr*>(&to), addrLen);
    if (sent < 0)
        std::perror("sendto");
    return int(sent);
}

// A MATCH names the peer; it is punched twice and then queued. A MATCH
// without a usable peer address and port changes nothing and is dropped.
// While the peer is held, a MATCH is queued as it came, unpunched and with
// the peer unchanged, so the controller can refuse it.
void handleMatch(const char* data, int len)
{
    if (peerHeld) {
        netw_enqueue_datagram(data, len);
        return;
    }
    char addr[HOST_TEXT_MAX + 2]; // one more than is kept, to tell an overlong address
    nfy_getStr(data, "opponentaddr=", addr, int(sizeof addr));
    const int port = nfy_getInt(data, "opponentport=");
    if (addr[0] == 0 || port < 1 || port > 65535)
        return;
    in_addr peer;
    errno = 0;
    if (!resolveHost(addr, &peer))
        return;

    std::memset(&peerAddr, 0, sizeof peerAddr);
    peerAddr.sin_family = AF_INET;
    peerAddr.sin_port = htons(uint16_t(port));
    peerAddr.sin_addr = peer;
    peerKnown = true;
    logline("Will start sending to peer at ip %s", inet_ntoa(peer));

    punched = true;
    if (sendTo(peerAddr, true, "PUNCH seq=0", 11) >= 0) {
        usleep(100000);
        sendTo(peerAddr, true, "PUNCH seq=1", 11);
    }
    netw_enqueue_datagram(data, len);
}

// The punch text is printed as received, cut to a line and with anything
// that is not printable shown as '?'.
void printPunch(const char* data)
{
    char line[81];
    int n = 0;
    for (; data[n] && n < 80; ++n) {
        const unsigned char c = static_cast<unsigned char>(data[n]);
        line[n] = std::isprint(c) ? char(c) : '?';
    }
    line[n] = 0;
    logline("%s", line);
}

enum class From { lobby, peer };
enum class Action { match, keepalive, queue, punch };

struct route_t {
    const char* prefix;
    int len;
    From from;
    Action action;
};

const route_t routes[] = {
    {"MATCH ", 6, From::lobby, Action::match},     {"KEEPALIVE", 9, From::lobby, Action::keepalive},
    {"ASSIGN ", 7, From::lobby, Action::queue},    {"SERVEREMPTY", 11, From::lobby, Action::queue},
    {"SERVERFULL", 10, From::lobby, Action::queue}, {"SERVERSTOP", 10, From::lobby, Action::queue},
    {"SERVERSTAT", 10, From::lobby, Action::queue}, {"SCORES", 6, From::lobby, Action::queue},
    {"PST ", 4, From::peer, Action::queue},        {"RS", 2, From::peer, Action::queue},
    {"PUNCH ", 6, From::peer, Action::punch},
};

// data is NUL-terminated after len bytes. At most one prefix matches.
void processDatagram(const char* data, int len, const sockaddr_in& from, socklen_t fromLen)
{
    for (const route_t& r : routes) {
        if (len < r.len || std::memcmp(data, r.prefix, size_t(r.len)) != 0)
            continue;
        const bool fromLobby = lobbyKnown && sameAddress(from, fromLen, lobbyAddr);
        const bool fromPeer = peerKnown && sameAddress(from, fromLen, peerAddr);
        if (r.from == From::lobby ? !fromLobby : !fromPeer)
            return;
        switch (r.action) {
        case Action::match:
            handleMatch(data, len);
            break;
        case Action::keepalive:
            logline("KEEPALIVE");
            break;
        case Action::queue:
            netw_enqueue_datagram(data, len);
            break;
        case Action::punch:
            printPunch(data);
            break;
        }
        return;
    }
}

// Whether a datagram waits, without waiting for one.
bool readable()
{
    if (sock < 0)
        return false;
    if (sock >= FD_SETSIZE)
        return true; // the receives below never wait either
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock, &set);
    timeval zero{0, 0};
    const int rv = select(sock + 1, &set, nullptr, nullptr, &zero);
    if (rv < 0) {
        std::perror("select");
        return false;
    }
    return rv > 0 && FD_ISSET(sock, &set);
}

// One receive attempt that never waits; false when nothing was waiting.
// MSG_DONTWAIT: select may report a datagram the kernel then discards (a
// bad checksum), and the frame must not block on it.
bool receiveOne()
{
    if (sock < 0)
        return false;
    char buf[NETW_DGRAM_SZ + 12];
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    socklen_t fromLen = addrLen;
    const ssize_t n =
        recvfrom(sock, buf, NETW_DGRAM_SZ, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            std::perror("recvfrom");
        return false;
    }
    if (n > 0) {
        buf[n] = 0;
        processDatagram(buf, int(n), from, fromLen);
    }
    return true;
}

// Posts every queued datagram as "datagram sz=%d", in arrival order.
int postQueued()
{
    if (head == tail || !mutexReady)
        return 0;
    lockQueue();
    int count = 0;
    posting = true;
    while (tail != head) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "datagram sz=%d", lengths[tail]);
        nfy_post(msg);
        tail = (tail + 1) % NETW_QUEUE_SZ;
        ++count;
    }
    posting = false;
    unlockQueue();
    return count;
}

} // namespace

bool netw_init(const char* host, int port)
{
    if (posting) {
        logline("ERR The transport cannot be opened while a datagram is handed out.");
        return false;
    }
    if (sock >= 0 || mutexReady)
        netw_exit();
    if (!host || port < 1 || port > 65535) {
        logline("ERR No lobby at %.64s port %d.", host ? host : "(none)", port);
        return false;
    }

    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock < 0) {
        std::perror("socket");
        return false;
    }
    const linger lingerOpt{1, 2};
    if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &lingerOpt, sizeof lingerOpt) < 0)
        std::perror("setsockopt");
    const int rcvbuf = 1048576;
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) < 0)
        std::perror("setsockopt");
    logline("fd of lobbsock: %d", sock);

    std::memset(&lobbyAddr, 0, sizeof lobbyAddr);
    std::memset(&peerAddr, 0, sizeof peerAddr);
    lobbyKnown = peerKnown = peerHeld = false;

    in_addr lobby;
    errno = 0;
    if (!resolveHost(host, &lobby))
        return false;
    lobbyAddr.sin_family = AF_INET;
    lobbyAddr.sin_port = htons(uint16_t(port));
    lobbyAddr.sin_addr = lobby;
    lobbyKnown = true;
    addrLen = sizeof(sockaddr_in);

    const int rv = pthread_mutex_init(&queueMutex, nullptr);
    if (rv) {
        errno = rv;
        std::perror("pthread_mutex_init");
        return false;
    }
    mutexReady = true;
    head = tail = 0;
    return true;
}

bool netw_exit()
{
    if (posting) {
        logline("ERR The transport cannot be closed while a datagram is handed out.");
        return false;
    }
    if (mutexReady) {
        pthread_mutex_destroy(&queueMutex);
        mutexReady = false;
    }
    head = tail = 0;
    lobbyKnown = peerKnown = peerHeld = false;
    if (sock < 0)
        return false;
    const bool closed = close(sock) == 0;
    if (!closed)
        std::perror("close( sock )");
    logline("Closed network socket");
    sock = -1;
    return closed;
}

bool netw_isOpen() { return sock >= 0; }

void netw_holdPeer(bool hold) { peerHeld = hold; }

void netw_enqueue_datagram(const char* data, int len)
{
    if (!mutexReady || len < 0 || (!data && len > 0))
        return;
    if (posting) {
        // The queue is locked by the post in progress on this very thread.
        logline("ERR A datagram observer tried to queue a datagram: dropped.");
        return;
    }
    if (len > NETW_DGRAM_SZ)
        len = NETW_DGRAM_SZ;
    lockQueue();
    const int next = (head + 1) % NETW_QUEUE_SZ;
    if (next == tail) {
        logline("ERR Datagram queue full: dropped a datagram of %d bytes.", len);
    } else {
        if (len > 0)
            std::memcpy(slots[head], data, size_t(len));
        slots[head][len] = 0;
        lengths[head] = len;
        head = next;
    }
    unlockQueue();
}

int netw_dequeue_datagrams()
{
    if (posting)
        return 0; // taken from inside a "datagram" observer: the outer round posts them
    // Everything waiting is taken now, up to NETW_RECV_MAX datagrams, so a
    // burst from anyone delays the peer's records by a frame or two at most
    // instead of queueing up behind them. The ring is emptied onto the bus
    // whenever it fills, so no accepted datagram is dropped.
    // A punched MATCH ends the frame's receiving: its pause between the
    // punches is paid once a frame at most, and the controller sees the
    // match (and holds the peer) before anything else is received.
    int count = 0;
    punched = false;
    if (readable()) {
        for (int i = 0; i < NETW_RECV_MAX && !punched; ++i) {
            if ((head + 1) % NETW_QUEUE_SZ == tail)
                count += postQueued();
            if (!receiveOne())
                break;
        }
    }
    return count + postQueued();
}

int netw_current_datagram(const char** data)
{
    if (!data)
        return 0;
    if (!posting) {
        *data = "";
        return 0;
    }
    *data = slots[tail];
    return lengths[tail];
}

int netw_send_to_peer(const void* data, int len) { return sendTo(peerAddr, peerKnown, data, len); }

int netw_send_to_lobby(const void* data, int len) { return sendTo(lobbyAddr, lobbyKnown, data, len); }

int netw_pairme(const char* tag)
{
    // The tag is one word: it ends at the first blank or control byte, and
    // it is cut so that the keys after it always fit.
    const char* rest = " pc=1 osc=xwin";
    char front[64];
    std::snprintf(front, sizeof front, "PAIRME uid=%d tag=", netw_uid);
    const int room = 255 - int(std::strlen(front)) - int(std::strlen(rest));
    if (!tag)
        tag = "anonymous";
    int tagLen = 0;
    while (tagLen < room && std::isgraph(static_cast<unsigned char>(tag[tagLen])))
        ++tagLen;
    char text[256];
    std::snprintf(text, sizeof text, "%s%.*s%s", front, tagLen, tag, rest);
    return netw_send_to_lobby(text, int(std::strlen(text)));
}

int netw_pairstop()
{
    char text[64];
    std::snprintf(text, sizeof text, "PAIRSTOP uid=%d", netw_uid);
    return netw_send_to_lobby(text, int(std::strlen(text)));
}
