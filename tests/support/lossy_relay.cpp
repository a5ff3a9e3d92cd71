/*
 * Relays datagrams between two loopback clients through two sockets, one per sender. pump() drains
 * each face without waiting and keeps only datagrams from the client that face serves. It uses the
 * round framing of state records to move the cut on, then either counts a datagram as cut or
 * passes it to schedule(). schedule() draws loss, tamper, delay, reorder and duplication and
 * queues the datagram for the other slot, and sendDue() sends whatever has come due. Until
 * faceFor() has been called paired_ is false, so every datagram is discarded without being
 * counted.
 */
#include "support/lossy_relay.h"

#include <algorithm>

LossyRelay::LossyRelay(const relay_settings_t& settings) : settings_(settings), random_(settings.seed)
{
    faces_[0] = std::make_unique<UdpSocket>();
    faces_[1] = std::make_unique<UdpSocket>();
}

// Records both clients whichever slot is asked for and empties the queue, so nothing left from an
// earlier pairing is delivered; any slot other than 1 gets face 0.
sockaddr_in LossyRelay::faceFor(int slot, const sockaddr_in& client0, const sockaddr_in& client1)
{
    clients_[0] = client0;
    clients_[1] = client1;
    paired_ = true;
    pending_.clear();
    return loopbackAddr(faces_[slot == 1 ? 1 : 0]->port());
}

// The generator is drawn from only when p is positive, so a zero probability leaves the sequence
// untouched and later draws stay repeatable.
bool LossyRelay::chance(double p)
{
    return p > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

void LossyRelay::schedule(int fromSlot, std::string bytes)
{
    if (chance(settings_.loss)) {
        ++dropped;
        return;
    }
    if (tamper)
        tamper(fromSlot, bytes);
    auto due = Clock::now() + std::chrono::milliseconds(settings_.delayMs);
    if (chance(settings_.reorder)) {
        // Longer than the games' 0.1 s between records: the next overtakes.
        due += std::chrono::milliseconds(150 + std::uniform_int_distribution<int>(0, 100)(random_));
        ++reordered;
    }
    // Both copies share the due time and bytes, so they go out in the same sendDue().
    const int copies = chance(settings_.dup) ? 2 : 1;
    duplicated += copies - 1;
    for (int i = 0; i < copies; ++i)
        pending_.push_back({due, 1 - fromSlot, bytes});
}

// Phases only move forward: waiting, then armed for `after` seconds, then cutting for `seconds`
// seconds, then over. Several steps can happen in one call: with after=0 and seconds=0 the cut
// goes from waiting to over at once, and cutChanged(true) is followed by cutChanged(false).
void LossyRelay::advanceCut(Clock::time_point now, int seenRound)
{
    if (settings_.cut.fromSlot < 0)
        return;
    if (cutPhase_ == CutPhase::waiting && seenRound == settings_.cut.round) {
        cutPhase_ = CutPhase::armed;
        cutFrom_ = now + std::chrono::seconds(settings_.cut.after);
    }
    if (cutPhase_ == CutPhase::armed && now >= cutFrom_) {
        cutPhase_ = CutPhase::cutting;
        cutUntil_ = now + std::chrono::seconds(settings_.cut.seconds);
        if (cutChanged)
            cutChanged(true);
    }
    if (cutPhase_ == CutPhase::cutting && now >= cutUntil_) {
        cutPhase_ = CutPhase::over;
        if (cutChanged)
            cutChanged(false);
    }
}

bool LossyRelay::cutting(int fromSlot) const
{
    return cutPhase_ == CutPhase::cutting && fromSlot == settings_.cut.fromSlot;
}

void LossyRelay::sendDue()
{
    const auto now = Clock::now();
    // In due order; among equals, in the order they came.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const pending_t& a, const pending_t& b) { return a.due < b.due; });
    // After the sort the due entries form a prefix of length n, and that prefix is erased whether
    // or not each send succeeded.
    size_t n = 0;
    for (; n < pending_.size() && pending_[n].due <= now; ++n) {
        const pending_t& p = pending_[n];
        // Sent from the face the receiver sends to, which is where it
        // believes its opponent to be.
        if (faces_[p.toSlot]->sendTo(clients_[p.toSlot], p.bytes) >= 0)
            ++forwarded;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
}

int LossyRelay::pump()
{
    int received = 0;
    for (int k = 0; k < 2; ++k) {
        std::string bytes;
        sockaddr_in from{};
        while (received < 256 && faces_[k]->receive(&bytes, &from, 0)) {
            ++received;
            // Only the client this face serves is passed on.
            if (!paired_ || from.sin_port != clients_[k].sin_port ||
                from.sin_addr.s_addr != clients_[k].sin_addr.s_addr)
                continue;
            // A record starts with "RS", one digit and a space, so "RS3 ..." gives round 3;
            // anything else passes -1, which only lets the timed phases advance.
            const bool record = bytes.size() >= 4 && bytes[0] == 'R' && bytes[1] == 'S' && bytes[3] == ' ' &&
                                bytes[2] >= '0' && bytes[2] <= '9';
            advanceCut(Clock::now(), record ? bytes[2] - '0' : -1);
            if (cutting(k))
                ++cut;
            else
                schedule(k, bytes);
        }
    }
    // Runs again after draining, so the cut can start or end even when no datagram arrived.
    advanceCut(Clock::now(), -1);
    sendDue();
    return received;
}
