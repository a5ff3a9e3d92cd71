// A stand-in lobby server for the end-to-end tests of online play: the
// TestLobby on a port of 127.0.0.1 that the system chooses.
//
//   test_lobby_server [seconds] [key=value ...]
//
// The first line of stdout is "port N". Then every datagram received is
// printed as one line, "from ADDR:PORT TEXT", with the bytes that are not
// printable shown as '?'. The server ends by itself after the given number
// of seconds (default 120, at most 3600), or earlier on SIGTERM or SIGINT,
// with status 0; status 1 when it could not open its sockets, 2 on bad
// arguments.
//
// With any of the keys loss, reorder, dup (shares from 0 to 1), delay
// (milliseconds) or seed, the pair it matches plays through a LossyRelay
// with these settings, and each MATCH is sent once more 1.5 s later, as a
// late duplicate. losers=XYZ (letters A and B, one a round) plays the
// rounds' ends: in round r, once the records have flowed both ways for 3 s,
// the relay marks every record to the loser (A: the first player matched,
// slot 0; B: slot 1) with "in my world you are destroyed".
// cut=B>A:R:S[:D] (or A>B) cuts one direction: D seconds (default 0) after
// the first record of round R that either game sends, every datagram from B
// to A is dropped for S seconds, then they pass again; the lobby prints
// "relay cut B>A from round R for S s" when the cut begins and "relay cut
// over" when it ends. A cut alone relays without any other loss. The
// relay's own lines begin with "relay ". matchgap=MS sends the MATCH to the
// second player of each pair (slot 1) MS milliseconds after the first's.
#include "support/lossy_relay.h"
#include "support/test_lobby.h"

#include <csignal>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

std::string printable(const std::string& bytes)
{
    std::string line;
    line.reserve(bytes.size());
    for (const char c : bytes)
        line += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return line;
}

using Clock = std::chrono::steady_clock;

// The rounds' ends that the relay plays, by marking the loser's records.
struct roundScript_t {
    std::string losers; // 'A' or 'B' per round
    Clock::time_point first[3][2];
    bool seen[3][2] = {};
    bool announced[3] = {};

    void tamper(int fromSlot, std::string& bytes)
    {
        const size_t flags = 4 + 14; // framing, then the record's flag byte
        if (bytes.size() <= flags || bytes[0] != 'R' || bytes[1] != 'S')
            return;
        const int r = bytes[2] - '0';
        if (r < 0 || r > 2 || size_t(r) >= losers.size())
            return;
        const auto now = Clock::now();
        if (!seen[r][fromSlot]) {
            seen[r][fromSlot] = true;
            first[r][fromSlot] = now;
        }
        const int loser = losers[size_t(r)] == 'A' ? 0 : 1;
        if (fromSlot == loser || !seen[r][loser])
            return;
        const auto since = first[r][0] > first[r][1] ? first[r][0] : first[r][1];
        if (now - since < std::chrono::seconds(3))
            return;
        if (!announced[r]) {
            std::printf("relay round %d: %c is destroyed\n", r, losers[size_t(r)]);
            announced[r] = true;
        }
        bytes[flags] = char(bytes[flags] | 0x08);
    }
};

// "B>A:0:14" or "A>B:1:5:3": from, to, round, seconds[, seconds after].
bool parseCut(const char* text, relay_cut_t* out)
{
    if ((text[0] != 'A' && text[0] != 'B') || text[1] != '>' || text[2] != "BA"[text[0] - 'A'] || text[3] != ':')
        return false;
    relay_cut_t cut;
    cut.fromSlot = text[0] == 'A' ? 0 : 1;
    long values[3] = {-1, -1, 0};
    const char* p = text + 4;
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        char* end = nullptr;
        values[i] = std::strtol(p, &end, 10);
        p = end;
        if (!*p)
            break;
        if (*p != ':' || i == 2)
            return false;
        ++p;
    }
    if (values[1] < 0)
        return false;
    cut.round = int(values[0]);
    cut.seconds = int(values[1]);
    cut.after = int(values[2]);
    if (cut.round > 2 || cut.seconds < 1 || cut.seconds > 600 || cut.after > 600)
        return false;
    *out = cut;
    return true;
}

bool parseShare(const char* text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && !*end && *out >= 0.0 && *out <= 1.0;
}

} // namespace

int main(int argc, char** argv)
{
    long seconds = 120;
    relay_settings_t settings;
    bool relayed = false;
    roundScript_t script;
    int matchGapMs = 0;
    bool argsOk = true;
    for (int i = 1; i < argc && argsOk; ++i) {
        const char* a = argv[i];
        const char* eq = std::strchr(a, '=');
        char* end = nullptr;
        if (i == 1 && !eq) {
            seconds = std::strtol(a, &end, 10);
            argsOk = end != a && !*end && seconds >= 1 && seconds <= 3600;
            continue;
        }
        if (!eq) {
            argsOk = false;
            break;
        }
        const std::string key(a, size_t(eq - a));
        const char* value = eq + 1;
        relayed = relayed || (key != "losers" && key != "matchgap");
        if (key == "loss")
            argsOk = parseShare(value, &settings.loss);
        else if (key == "reorder")
            argsOk = parseShare(value, &settings.reorder);
        else if (key == "dup")
            argsOk = parseShare(value, &settings.dup);
        else if (key == "delay") {
            settings.delayMs = int(std::strtol(value, &end, 10));
            argsOk = end != value && !*end && settings.delayMs >= 0 && settings.delayMs <= 5000;
        } else if (key == "seed") {
            settings.seed = unsigned(std::strtoul(value, &end, 10));
            argsOk = end != value && !*end;
        } else if (key == "cut") {
            argsOk = parseCut(value, &settings.cut);
        } else if (key == "matchgap") {
            matchGapMs = int(std::strtol(value, &end, 10));
            argsOk = end != value && !*end && matchGapMs >= 0 && matchGapMs <= 10000;
        } else if (key == "losers") {
            script.losers = value;
            argsOk = script.losers.size() <= 3 && script.losers.find_first_not_of("AB") == std::string::npos;
        } else {
            argsOk = false;
        }
    }
    if (!argsOk) {
        std::fprintf(stderr,
                     "usage: %s [seconds, 1 to 3600] [loss=S] [reorder=S] [dup=S] [delay=MS] [seed=N] "
                     "[losers=ABA] [cut=B>A:ROUND:SECONDS[:AFTER]] [matchgap=MS]\n",
                     argv[0]);
        return 2;
    }
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);

    TestLobby lobby;
    lobby.matchGapMs = matchGapMs;
    if (!lobby.ok()) {
        std::perror("test_lobby_server: socket");
        return 1;
    }
    std::unique_ptr<LossyRelay> relay;
    if (relayed || !script.losers.empty()) {
        relay = std::make_unique<LossyRelay>(settings);
        if (!relay->ok()) {
            std::perror("test_lobby_server: relay socket");
            return 1;
        }
        relay->tamper = [&](int fromSlot, std::string& bytes) { script.tamper(fromSlot, bytes); };
        relay->cutChanged = [&](bool begins) {
            const relay_cut_t& c = settings.cut;
            if (begins)
                std::printf("relay cut %c>%c from round %d for %d s\n", "AB"[c.fromSlot], "AB"[1 - c.fromSlot],
                            c.round, c.seconds);
            else
                std::printf("relay cut over\n");
            std::fflush(stdout);
        };
        lobby.peerAddressFor = [&](int slot, const TestLobby::client_t& c, const TestLobby::client_t& o) {
            return relay->faceFor(slot, slot == 0 ? c.addr : o.addr, slot == 0 ? o.addr : c.addr);
        };
    }
    std::printf("port %d\n", lobby.port());
    std::fflush(stdout);

    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    size_t matchesRepeated = 0;
    Clock::time_point matchedAt;
    while (!stopRequested && Clock::now() < deadline) {
        const size_t matchesBefore = lobby.matchesSent.size();
        const int handled = lobby.pump(relay ? 0 : 100);
        if (relay) {
            relay->pump();
            if (lobby.matchesSent.size() > matchesBefore)
                matchedAt = Clock::now();
            // Each MATCH once more, late.
            if (matchesRepeated < lobby.matchesSent.size() && Clock::now() - matchedAt > std::chrono::milliseconds(1500)) {
                for (; matchesRepeated < lobby.matchesSent.size(); ++matchesRepeated) {
                    const TestLobby::received_t& m = lobby.matchesSent[matchesRepeated];
                    lobby.sendTo(m.from, m.data);
                    std::printf("relay repeated to %s %s\n", addrText(m.from).c_str(), m.data.c_str());
                }
                std::fflush(stdout);
            }
            usleep(2000);
        }
        if (handled == 0)
            continue;
        for (const TestLobby::received_t& r : lobby.received)
            std::printf("from %s %s\n", addrText(r.from).c_str(), printable(r.data).c_str());
        std::fflush(stdout);
        lobby.received.clear();
    }
    if (relay) {
        std::printf("relay forwarded=%ld dropped=%ld duplicated=%ld reordered=%ld", relay->forwarded,
                    relay->dropped, relay->duplicated, relay->reordered);
        if (settings.cut.fromSlot >= 0)
            std::printf(" cut=%ld", relay->cut);
        std::printf("\n");
    }
    std::printf("lobby %s\n", stopRequested ? "stopped" : "timed out");
    return 0;
}
