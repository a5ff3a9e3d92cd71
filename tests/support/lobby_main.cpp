// A stand-in lobby server for the end-to-end tests of online play: the
// TestLobby on a port of 127.0.0.1 that the system chooses.
//
//   test_lobby_server [seconds]
//
// The first line of stdout is "port N". Then every datagram received is
// printed as one line, "from ADDR:PORT TEXT", with the bytes that are not
// printable shown as '?'. The server ends by itself after the given number
// of seconds (default 120, at most 3600), or earlier on SIGTERM or SIGINT,
// with status 0; status 1 when it could not open its socket.
#include "support/test_lobby.h"

#include <csignal>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    long seconds = 120;
    if (argc > 1) {
        char* end = nullptr;
        seconds = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end || seconds < 1 || seconds > 3600) {
            std::fprintf(stderr, "usage: %s [seconds, 1 to 3600]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);

    TestLobby lobby;
    if (!lobby.ok()) {
        std::perror("test_lobby_server: socket");
        return 1;
    }
    std::printf("port %d\n", lobby.port());
    std::fflush(stdout);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopRequested && std::chrono::steady_clock::now() < deadline) {
        if (lobby.pump(100) == 0)
            continue;
        for (const TestLobby::received_t& r : lobby.received)
            std::printf("from %s %s\n", addrText(r.from).c_str(), printable(r.data).c_str());
        std::fflush(stdout);
        lobby.received.clear();
    }
    std::printf("lobby %s\n", stopRequested ? "stopped" : "timed out");
    return 0;
}
