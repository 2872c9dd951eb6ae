// Shared by the randomized protocol test and the libFuzzer target: deliver a message
// the way a host does, and the room's invariants after any message.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/room.h"

namespace fuzz {

// A heap block of exactly the message's size, so any read past its end trips
// AddressSanitizer.
inline void deliver(sim::Room& r, int slot, const uint8_t* data, int size) {
    if (size < 0) size = 0;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(size)]);
    if (size > 0) std::memcpy(copy.get(), data, static_cast<size_t>(size));
    r.receive(slot, copy.get(), size);
}

// Fills a slot's outbox with one filler frame so that `free` bytes remain (0..16384).
inline void fillOutbox(sim::Room& r, int slot, int free) {
    r.slots[slot].outboxUsed = 0;
    const int len = sim::kOutboxSize - free - 2;
    if (len < 1) return;
    sim::Writer w = r.begin(slot);
    for (int i = 0; i < len; ++i) w.u8(sim::Msg::Pong);
    r.finish(slot, w);
}

// nullptr when everything holds, else what broke.
inline const char* brokenInvariant(const sim::Room& r) {
    if (!(r.mapId <= 14 || r.mapId == 200)) return "map id";
    for (const sim::Slot& s : r.slots) {
        if (s.outboxUsed < 0 || s.outboxUsed > sim::kOutboxSize) return "outbox size";
        // The frames must tile the used part exactly, each a room message.
        int off = 0;
        while (off + 1 < s.outboxUsed) {
            const int len = s.outbox[off] | (s.outbox[off + 1] << 8);
            if (len < 1 || off + 2 + len > s.outboxUsed) return "outbox frame length";
            const uint8_t type = s.outbox[off + 2];
            if (type < sim::Msg::Welcome || type > sim::Msg::ChatLine) return "outbox message type";
            off += 2 + len;
        }
        if (off != s.outboxUsed) return "outbox frames";
        if (s.inputCount < 0 || s.inputCount > sim::kInputQueue) return "input count";
        if (s.inputHead < 0 || s.inputHead >= sim::kInputQueue) return "input head";
        if (s.name[sim::kNameSize - 1] != 0) return "name terminator";
        if (s.chatCooldown < 0 || s.chatCooldown > 20) return "chat cooldown";
        if (!s.used) continue;
        if (s.color >= sim::kColors) return "colour";
        if (s.hat >= sim::kHats) return "hat";
        if (s.joined && s.bot) return "joined bot";
        for (int i = 0; i < sim::kNameSize && s.name[i] != 0; ++i) {
            if (s.name[i] < 0x20 || s.name[i] > 0x7E) return "name byte";
        }
    }
    return nullptr;
}

}  // namespace fuzz
