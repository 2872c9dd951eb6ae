// The one conversion from a float to an integer used by every encoding of the room
// protocol (and the lag-compensation history, which stores what the snapshot sends).
// A plain cast of NaN or an out-of-range float gives different integers natively and in
// WebAssembly, so every such conversion goes through here.
#pragma once
#include <cstdint>

#include "sim/detmath.h"

namespace sim {

// NaN and anything below `floor` (negative infinity included) give `low`. Otherwise v is
// limited to at most `ceil` and rounded half away from zero. floor and ceil must lie
// within +-2e9 so the rounded value fits an int32; the encodings use +-1e9.
inline int32_t encodeRound(float v, float floor, float ceil, int32_t low) {
    if (!(v >= floor)) return low;
    return roundAway(fmin2(v, ceil));
}

inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The low bits of a rounded value: conversion to an unsigned type wraps, which is defined.
inline uint8_t lowBits8(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v)); }
inline uint16_t lowBits16(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }

}  // namespace sim
