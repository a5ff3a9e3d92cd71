// A lossy relay between two paired games, for the end-to-end tests of
// online play through a bad network. It stands between the two peers of one
// match on 127.0.0.1: two sockets ("faces"), one for each direction. The
// lobby tells each game that its opponent is at the face the relay keeps
// for it (faceFor); what arrives there is passed on to the other game from
// the other face, which is where that game believes its opponent to be.
//
// On the way each datagram may be dropped, delayed, held back so that the
// next one overtakes it, or sent twice, each with its own probability drawn
// from a seeded generator, so a run is repeatable. A tamper hook may change
// a datagram before it is scheduled. A cut may silence one direction for a
// while once a round has begun: the rounds are told by the state records'
// framing "RS<round> ". Nothing runs in the background: the owner calls
// pump() in its loop. Loopback only; every wait is bounded.
#pragma once

#include "support/test_lobby.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// One direction silenced for a while: every datagram from slot fromSlot is
// dropped from `after` seconds past the first record of round `round` that
// either side sends, for `seconds` seconds. No cut while fromSlot is -1.
struct relay_cut_t {
    int fromSlot = -1;
    int round = 0;
    int seconds = 0;
    int after = 0;
};

struct relay_settings_t {
    double loss = 0.0;    // share of datagrams dropped
    double reorder = 0.0; // share held back long enough to be overtaken
    double dup = 0.0;     // share sent twice
    int delayMs = 0;      // every datagram's delay
    unsigned seed = 1;
    relay_cut_t cut;
};

class LossyRelay {
public:
    using Clock = std::chrono::steady_clock;

    explicit LossyRelay(const relay_settings_t& settings);
    bool ok() const { return faces_[0]->ok() && faces_[1]->ok(); }

    // The address at which client (slot 0 or 1 of the pair) reaches its
    // opponent. The pair is given by its two clients' real addresses.
    sockaddr_in faceFor(int slot, const sockaddr_in& client0, const sockaddr_in& client1);

    // Receives what waits on both faces, without waiting, and sends what is
    // due. Returns the number of datagrams received.
    int pump();

    // Called for each datagram that survived the loss, with the slot of its
    // sender; may change the bytes.
    std::function<void(int fromSlot, std::string& bytes)> tamper;

    // Called from pump() when the cut begins (true) and when it is over.
    std::function<void(bool begins)> cutChanged;

    // dropped counts the losses drawn at random, cut what the cut dropped.
    long forwarded = 0, dropped = 0, duplicated = 0, reordered = 0, cut = 0;

private:
    struct pending_t {
        Clock::time_point due;
        int toSlot;
        std::string bytes;
    };
    relay_settings_t settings_;
    std::mt19937 random_;
    std::unique_ptr<UdpSocket> faces_[2]; // faces_[k]: client k sends here
    sockaddr_in clients_[2]{};
    bool paired_ = false;
    std::vector<pending_t> pending_;

    enum class CutPhase { waiting, armed, cutting, over };
    CutPhase cutPhase_ = CutPhase::waiting;
    Clock::time_point cutFrom_, cutUntil_;

    bool chance(double p);
    // Moves the cut on at `now`; seenRound is the round of a record just
    // received, or -1.
    void advanceCut(Clock::time_point now, int seenRound);
    bool cutting(int fromSlot) const;
    void schedule(int fromSlot, std::string bytes);
    void sendDue();
};
