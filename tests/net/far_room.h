// A room at the far end of a network the test shapes, reading what the client sends as the room
// does: shared by the tests of the client's upload and of a game stopped and continued.
#pragma once
#include <algorithm>
#include <deque>
#include <vector>

#include "client_fixture.h"

namespace nettest {

inline constexpr double kFrame = 1.0 / 60.0;

inline uint32_t u32At(const net::Bytes& m, size_t at) {
    return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

// The room at the far end: it welcomes the Hello, answers each Ping with its tick, applies the
// inputs it has read at its next tick and acknowledges the newest in a snapshot every other
// tick. Its clock runs apart from the client's. What the client sends between stallFrom and
// stallTo waits on the way and reaches it at stallTo, in order, as TCP delivers a backlog.
// What reaches the client while its process is stopped (from stoppedFrom to stoppedTo) waits
// unread and is read, all at once, when it runs again: at stoppedTo, and not before.
struct FarRoom {
    ClientFixture& f;
    double upSeconds = 0.01;
    double downSeconds = 0.01;
    double stallFrom = 1e9;
    double stallTo = 1e9;
    double stoppedFrom = 1e9;
    double stoppedTo = 1e9;
    double clockAhead = 1000.25;  // the room's clock less the client's

    struct Flight {
        double at;
        net::Bytes bytes;
    };
    std::deque<Flight> toRoom;
    std::deque<Flight> toClient;
    double lastArrival = 0.0;
    uint32_t tick = 0;
    bool welcomed = false;
    uint32_t lastSeq = 0;
    sim::PlayerState state{};

    // What the room read: every input's seq in order, the Inputs messages (their time and
    // record count), and what the stall's end brought at once.
    std::vector<uint32_t> seqs;
    struct Read {
        double at;
        uint32_t records;
        uint32_t newest;
    };
    std::vector<Read> inputs;
    uint32_t burstMessages = 0;
    uint32_t burstBytes = 0;

    explicit FarRoom(ClientFixture& fixture) : f(fixture) {
        tick = static_cast<uint32_t>(clockAhead * 60.0);
        state = f.spawned();
    }

    double roomTime(double clientTime) const { return clientTime + clockAhead; }

    // What the client sent up to `now`, then the room's ticks up to then, then what reached the
    // client by then.
    void step(double now) {
        for (size_t i = 0; i < f.t->sent.size(); ++i) {
            double at = std::max(f.t->sentAt[i] + upSeconds, lastArrival);
            if (at >= stallFrom && at < stallTo) at = stallTo;
            lastArrival = at;
            if (at == stallTo) {
                ++burstMessages;
                burstBytes += static_cast<uint32_t>(f.t->sent[i].size());
            }
            toRoom.push_back({at, f.t->sent[i]});
        }
        f.t->sent.clear();
        f.t->sentAt.clear();

        const auto target = static_cast<uint32_t>(roomTime(now) * 60.0);
        while (tick < target) {
            // Read what came while the tick stood, then run the next one.
            const double next = static_cast<double>(tick + 1) / 60.0;
            while (!toRoom.empty() && roomTime(toRoom.front().at) < next) {
                read(toRoom.front());
                toRoom.pop_front();
            }
            ++tick;
            if (welcomed && tick % 2 == 0) {
                nettest::WireSnapshot s;
                s.tick = tick;
                s.ack = lastSeq;
                s.own = state;
                toClient.push_back({static_cast<double>(tick) / 60.0 - clockAhead + downSeconds, s.build()});
            }
        }
        while (!toClient.empty() && toClient.front().at <= now) {
            const double at = toClient.front().at;
            const bool waited = at >= stoppedFrom && at < stoppedTo;
            if (waited && now < stoppedTo) break;
            f.deliverAt(toClient.front().bytes, waited ? stoppedTo : at);
            toClient.pop_front();
        }
    }

    void read(const Flight& m) {
        const net::Bytes& b = m.bytes;
        const double back = m.at + downSeconds;
        if (b[0] == sim::Msg::Hello) {
            welcomed = true;
            toClient.push_back({back, nettest::welcome(0)});
        } else if (b[0] == sim::Msg::Ping) {
            toClient.push_back({back, {sim::Msg::Pong, b[1], b[2], b[3], b[4], static_cast<uint8_t>(tick),
                                       static_cast<uint8_t>(tick >> 8), static_cast<uint8_t>(tick >> 16),
                                       static_cast<uint8_t>(tick >> 24)}});
        } else if (b[0] == sim::Msg::Inputs) {
            for (uint32_t i = 0; i < b[1]; ++i) {
                const uint32_t seq = u32At(b, 2 + 18 * i);
                seqs.push_back(seq);
                lastSeq = std::max(lastSeq, seq);
            }
            inputs.push_back({m.at, b[1], u32At(b, 2 + 18 * (b[1] - 1u))});
        }
    }

    // Input seqs the room read between two of its arrival times, with none missing.
    bool noneMissing(double from, double to) const {
        uint32_t expected = 0;
        size_t k = 0;
        for (const Read& r : inputs) {
            for (uint32_t i = 0; i < r.records; ++i, ++k) {
                if (r.at < from || r.at >= to) continue;
                if (expected != 0 && seqs[k] != expected) return false;
                expected = seqs[k] + 1;
            }
        }
        return expected != 0;
    }
};

}  // namespace nettest
