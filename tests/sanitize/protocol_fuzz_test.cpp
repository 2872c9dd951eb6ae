// Random, truncated and mutated client messages of every type fed to a live room, with
// joins, leaves, ticks, drains and nearly full outboxes in between. Under the sanitizers
// any read or write outside a message or the room ends the run; after every message the
// room's invariants are checked.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "protocol_fuzz.h"
#include "sim/room.h"

namespace {

using Bytes = std::vector<uint8_t>;

// All randomness comes from one mt19937, so a seed replays the same message stream. Each builder
// mostly emits well-formed bodies and occasionally makes declared counts, lengths or values
// disagree with what follows.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}

    // Uses modulo, so n must be nonzero. Every caller passes a constant or a size plus at least
    // one, except the flip loop, which is guarded by !b.empty().
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint8_t byte() { return static_cast<uint8_t>(rng_()); }

    // Floats that sit on the room's limits, or that no comparison likes.
    float awkwardFloat() {
        // Sixteen values: both zeros, ±1000 and ±10 together with the next float just beyond each
        // of 1000 and -10, both infinities, a quiet NaN, the smallest denormal, ±max, pi and a
        // tiny normal.
        static const float kPool[] = {0.0f,
                                      -0.0f,
                                      1000.0f,
                                      -1000.0f,
                                      std::nextafter(1000.0f, 2000.0f),
                                      10.0f,
                                      -10.0f,
                                      std::nextafter(-10.0f, -20.0f),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::max(),
                                      3.1415927f,
                                      1e-30f};
        // Each branch has a one-in-three chance. A random bit pattern can itself be NaN or
        // infinite. The last case gives -10..10 in 0.001 steps: below(20001) is 0..20000, minus
        // 10000, times 0.001.
        switch (below(3)) {
            case 0:
                return kPool[below(sizeof(kPool) / sizeof(kPool[0]))];
            case 1: {
                const uint32_t bits = static_cast<uint32_t>(rng_());
                float f;
                std::memcpy(&f, &bits, 4);
                return f;
            }
            default:
                return (static_cast<float>(below(20001)) - 10000.0f) * 0.001f;
        }
    }

    void put16(Bytes& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void put32(Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // 80% of bytes are printable ASCII (0x20 plus 0..94, so up to 0x7E); the rest are any byte.
    void putText(Bytes& b, int n) {
        for (int i = 0; i < n; ++i) b.push_back(chance(80) ? static_cast<uint8_t>(0x20 + below(95)) : byte());
    }

    Bytes hello() {
        Bytes b{sim::Msg::Hello};
        // A random version is used only 10% of the time, so most hellos get past a version check.
        put16(b, chance(90) ? sim::kProtocolVersion : static_cast<uint16_t>(rng_()));
        const int n = static_cast<int>(chance(80) ? below(24) : below(256));
        b.push_back(static_cast<uint8_t>(n));
        // In 15% of hellos the body length is drawn independently of the declared length byte, so
        // the two can disagree either way.
        putText(b, chance(85) ? n : static_cast<int>(below(40)));
        if (chance(80)) {
            b.push_back(chance(70) ? static_cast<uint8_t>(below(12)) : byte());
            b.push_back(chance(70) ? static_cast<uint8_t>(below(7)) : byte());
            b.push_back(chance(80) ? 0 : byte());
        }
        return b;
    }

    Bytes inputs() {
        const int n = static_cast<int>(chance(80) ? below(40) : below(256));
        Bytes b{sim::Msg::Inputs, static_cast<uint8_t>(n)};
        // `held` is how many entries are actually written. In 15% of messages it is 0..n+2, so the
        // count byte overstates or understates the body.
        const int held = chance(85) ? n : static_cast<int>(below(static_cast<uint32_t>(n) + 3));
        for (int i = 0; i < held; ++i) {
            // seq_ persists across messages and usually advances by one. Otherwise it jumps by a
            // random amount, wrapping modulo 2^32.
            seq_ += chance(90) ? 1u : static_cast<uint32_t>(rng_());
            put32(b, seq_);
            uint32_t bits;
            // Each entry is 18 bytes: a sequence number, two floats, 16 bits and 32 bits. The
            // first float usually falls in -10..10 in steps of 0.01, and the second in -1.5..1.5.
            float f = chance(70) ? (static_cast<float>(below(2001)) - 1000.0f) * 0.01f : awkwardFloat();
            std::memcpy(&bits, &f, 4);
            put32(b, bits);
            f = chance(70) ? (static_cast<float>(below(301)) - 150.0f) * 0.01f : awkwardFloat();
            std::memcpy(&bits, &f, 4);
            put32(b, bits);
            put16(b, static_cast<uint16_t>(rng_()));
            put32(b, static_cast<uint32_t>(rng_()));
        }
        return b;
    }

    Bytes ping() {
        Bytes b{sim::Msg::Ping};
        for (int i = 0; i < 4; ++i) b.push_back(byte());
        return b;
    }

    Bytes look() { return Bytes{sim::Msg::Look, static_cast<uint8_t>(below(14)), static_cast<uint8_t>(below(9))}; }

    Bytes setMap() {
        // Valid ids rebuild the map, which is slow under the sanitizers: mostly invalid ones.
        static const uint8_t kIds[] = {0, 7, 11, 14, 200};
        // Non-pool ids are 15..199. All of them fail brokenInvariant's map id test, so the room
        // must reject them.
        const uint8_t id = chance(10) ? kIds[below(5)] : static_cast<uint8_t>(15 + below(185));
        return Bytes{sim::Msg::SetMap, id};
    }

    Bytes chat() {
        // As with hello, 15% of chats carry a body of 0..199 bytes regardless of the declared
        // length.
        const int n = static_cast<int>(chance(80) ? below(100) : below(256));
        Bytes b{sim::Msg::ChatSay, static_cast<uint8_t>(n)};
        putText(b, chance(85) ? n : static_cast<int>(below(200)));
        return b;
    }

    Bytes noise() {
        // 0..63 random bytes, possibly empty, with any leading type byte.
        Bytes b(below(64));
        for (uint8_t& v : b) v = byte();
        return b;
    }

    Bytes message() {
        Bytes b;
        // Weights out of 20: hello 3, inputs 5, ping 2, look 2, setMap 1, chat 3, noise 4.
        switch (below(20)) {
            case 0: case 1: case 2: b = hello(); break;
            case 3: case 4: case 5: case 6: case 7: b = inputs(); break;
            case 8: case 9: b = ping(); break;
            case 10: case 11: b = look(); break;
            case 12: b = setMap(); break;
            case 13: case 14: case 15: b = chat(); break;
            default: b = noise(); break;
        }
        // Keeps the first 0..size bytes, so a message can become empty.
        if (chance(25)) b.resize(below(static_cast<uint32_t>(b.size()) + 1));
        if (chance(25)) {
            const int flips = 1 + static_cast<int>(below(4));
            // Overwrites 1 to 4 random positions; the same position may be hit twice.
            for (int i = 0; i < flips && !b.empty(); ++i) b[below(static_cast<uint32_t>(b.size()))] = byte();
        }
        if (chance(5)) {
            const int extra = static_cast<int>(below(40));
            for (int i = 0; i < extra; ++i) b.push_back(byte());
        }
        return b;
    }

    int slot() {
        // 3% of the time a slot outside 0..kSlots-1 is used, including negatives and both int
        // extremes.
        static const int kOdd[] = {-1, 12, 13, INT_MAX, INT_MIN, -12};
        if (chance(3)) return kOdd[below(6)];
        return static_cast<int>(below(sim::kSlots));
    }

private:
    std::mt19937 rng_;
    uint32_t seq_ = 0;
};

void runFuzz(uint32_t seed, int messages) {
    auto room = std::make_unique<sim::Room>();
    sim::Room& r = *room;
    r.init(seed);
    r.setBots(4, 0.7f);
    for (int i = 0; i < 5; ++i) r.join();
    // The generator seed is derived from the room seed, so the seed reported on failure reproduces
    // the whole run.
    Gen g(seed * 2654435761u + 1u);

    for (int m = 0; m < messages; ++m) {
        const int slot = g.slot();
        const Bytes msg = g.message();
        fuzz::deliver(r, slot, msg.data(), static_cast<int>(msg.size()));
        if (const char* broken = fuzz::brokenInvariant(r)) {
            // FAIL() only returns from runFuzz; the test checks HasFatalFailure() afterwards. An
            // empty message prints a type of -1.
            FAIL() << broken << " after message " << m << " (seed " << seed << ", slot " << slot << ", type "
                   << (msg.empty() ? -1 : int(msg[0])) << ", size " << msg.size() << ")";
        }
        // The host's side: ticks, drains, joins and leaves, and slow clients.
        if (g.chance(6)) r.tick1();
        if (g.chance(2)) {
            // Zeroing outboxUsed stands for the host having sent everything queued.
            for (sim::Slot& s : r.slots) s.outboxUsed = 0;
        }
        if (g.chance(1)) r.join();
        // Uses g.slot(), so leave() also receives out-of-range slots.
        if (g.chance(1)) r.leave(g.slot());
        // The bot count is -1..12, and the second argument is any awkward float, including NaN and
        // infinities.
        if (g.chance(1)) r.setBots(static_cast<int>(g.below(14)) - 1, g.awkwardFloat());
        if (g.chance(3)) {
            const int s = static_cast<int>(g.below(sim::kSlots));
            // Half of the fills leave fewer than 24 bytes free, which pushes later replies against
            // a nearly full outbox.
            fuzz::fillOutbox(r, s, static_cast<int>(g.chance(50) ? g.below(24) : g.below(10000)));
        }
        if (const char* broken = fuzz::brokenInvariant(r)) FAIL() << broken << " after host step " << m;
    }
}

TEST(ProtocolFuzz, RandomTruncatedAndMutatedMessages) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        runFuzz(seed, 40000);
        // Stops at the first failing seed, since a failure inside runFuzz does not end the test
        // body.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
