// Client messages as byte vectors and the room's outbox read back as messages, for the
// protocol and snapshot tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/room.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putF32(Bytes& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(b, bits);
}

// A Hello with the declared name length `n` (the name's size unless given) and the
// look bytes only when `look` is set.
inline Bytes hello(const std::string& name, bool look = true, uint8_t color = 255, uint8_t hat = 0,
                   uint8_t dressing = 0, uint16_t version = sim::kProtocolVersion, int n = -1) {
    Bytes b;
    b.reserve(7 + name.size());  // also keeps GCC 12's bounds warnings quiet on the inserts
    b.push_back(sim::Msg::Hello);
    putU16(b, version);
    b.push_back(static_cast<uint8_t>(n < 0 ? name.size() : static_cast<size_t>(n)));
    b.insert(b.end(), name.begin(), name.end());
    if (look) {
        b.push_back(color);
        b.push_back(hat);
        b.push_back(dressing);
    }
    return b;
}

struct InputRec {
    uint32_t seq;
    float yaw;
    float pitch;
    uint16_t buttons;
    uint32_t view;
};

inline Bytes inputs(const std::vector<InputRec>& recs, int count = -1) {
    Bytes b{sim::Msg::Inputs, static_cast<uint8_t>(count < 0 ? static_cast<int>(recs.size()) : count)};
    for (const InputRec& r : recs) {
        putU32(b, r.seq);
        putF32(b, r.yaw);
        putF32(b, r.pitch);
        putU16(b, r.buttons);
        putU32(b, r.view);
    }
    return b;
}

inline void send(sim::Room& r, int slot, const Bytes& b) {
    r.receive(slot, b.data(), static_cast<int>(b.size()));
}

// The framed messages of a slot's outbox, then the outbox emptied as a host does.
inline std::vector<Bytes> drain(sim::Room& r, int slot) {
    sim::Slot& s = r.slots[slot];
    std::vector<Bytes> out;
    int off = 0;
    while (off + 1 < s.outboxUsed) {
        const int len = s.outbox[off] | (s.outbox[off + 1] << 8);
        out.emplace_back(s.outbox + off + 2, s.outbox + off + 2 + len);
        off += 2 + len;
    }
    s.outboxUsed = 0;
    return out;
}

// A human slot that has said Hello, its Welcome drained.
inline int joinedHuman(sim::Room& r, const std::string& name = "Kid") {
    const int slot = r.join();
    send(r, slot, hello(name));
    drain(r, slot);
    return slot;
}

inline std::vector<uint32_t> queuedSeqs(const sim::Slot& s) {
    std::vector<uint32_t> seqs;
    for (int i = 0; i < s.inputCount; ++i) seqs.push_back(s.inputs[(s.inputHead + i) % sim::kInputQueue].seq);
    return seqs;
}

}  // namespace simtest
