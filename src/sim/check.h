// Digests and determinism hashes (32-bit FNV-1a) that compare builds bit for bit.
#pragma once
#include <cstdint>
#include <cstring>

#include "sim/map.h"

namespace sim {

struct Room;

constexpr uint32_t kFnvBasis = 0x811C9DC5u;

inline uint32_t fnvByte(uint32_t h, uint8_t b) { return (h ^ b) * 16777619u; }
inline uint32_t fnvBytes(uint32_t h, const void* p, int n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (int i = 0; i < n; ++i) h = fnvByte(h, b[i]);
    return h;
}
inline uint32_t fnvU16(uint32_t h, uint16_t v) {
    h = fnvByte(h, static_cast<uint8_t>(v));
    return fnvByte(h, static_cast<uint8_t>(v >> 8));
}
inline uint32_t fnvU32(uint32_t h, uint32_t v) {
    for (int i = 0; i < 4; ++i) h = fnvByte(h, static_cast<uint8_t>(v >> (8 * i)));
    return h;
}
inline uint32_t fnvF32(uint32_t h, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return fnvU32(h, bits);
}
inline uint32_t fnvV3(uint32_t h, V3 v) { return fnvF32(fnvF32(fnvF32(h, v.x), v.y), v.z); }

// Digest of everything a build defines: the counted records (every field, decor and
// terrain mask included), the link rows, the name up to its NUL and the scalars.
// Used to compare builds of the same id; stricter than the room hash.
uint32_t mapDigest(const Map& m);

// One player stepped `count` times on the hall through a scripted input stream drawn
// from `seed` (0 counts as 1), every state folded in. Not reentrant: it keeps its map
// in static storage.
uint32_t stepHash(uint32_t seed, int count);

// The data of maps 0..14 as built into `room.map`, then a room of eight bots run for
// `ticks` ticks with the round ended twice on the way. Overwrites the room entirely,
// so any room object gives the same value.
uint32_t roomHash(Room& room, uint32_t seed, int ticks);

}  // namespace sim
