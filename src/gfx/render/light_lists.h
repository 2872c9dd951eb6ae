#pragma once
// Which of a frame's point lights can light a draw. A light lights nothing at or beyond its radius
// (its term is exactly zero there), so a draw given only the lights whose sphere meets its bounds
// shades every pixel exactly as with all of them. No graphics calls.

#include <bit>
#include <cstdint>

#include "raylib.h"

namespace gfx {

// An axis-aligned box in world space; empty when lo > hi on any axis.
struct Bounds {
    Vector3 lo{1e30f, 1e30f, 1e30f};
    Vector3 hi{-1e30f, -1e30f, -1e30f};
    bool empty() const { return lo.x > hi.x || lo.y > hi.y || lo.z > hi.z; }
    void add(Vector3 p);
};

// The box around `count` positions (x, y, z floats) moved by `transform`.
Bounds boundsOf(const float* positions, int count, const Matrix& transform);

// Squared distance from a point to a box (0 inside).
float distanceSq(const Bounds& box, Vector3 p);

// A light (xyz centre, w radius) reaches a box when some point of the box lies strictly inside its
// sphere: exactly where the lit shader's term can be above zero.
bool lightReaches(Vector4 light, const Bounds& box);

// False only when the box lies wholly outside one plane of the view volume of viewProj (the
// library's MatrixMultiply(view, projection)).
bool boxInFrustum(const Matrix& viewProj, const Bounds& box);

// A set of gathered light slots (bit i: slot i), at most 128.
struct LightMask {
    uint64_t bits[2] = {0, 0};
    bool operator==(const LightMask& o) const { return bits[0] == o.bits[0] && bits[1] == o.bits[1]; }
    bool operator!=(const LightMask& o) const { return !(*this == o); }
    void set(int i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }
    bool has(int i) const { return (bits[i >> 6] >> (i & 63)) & 1; }
    int count() const { return std::popcount(bits[0]) + std::popcount(bits[1]); }
};

// The first `count` slots.
LightMask allLights(int count);

// The slots of `positions` that reach the box, in gathered order (so sums keep their order).
LightMask lightsReaching(const Vector4* positions, int count, const Bounds& box);

// Copies the slots of the mask, in order, into out arrays; returns how many.
int packLights(const LightMask& mask, const Vector4* positions, const Vector4* colors, int count, Vector4* outPositions,
               Vector4* outColors);

}  // namespace gfx
