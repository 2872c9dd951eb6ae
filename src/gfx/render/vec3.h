// Small named vector arithmetic shared by the drawing code that builds or moves things on the
// CPU (effects, pixel bursts, town meshes). Named functions, not operators, so it never meets
// the body code's operators (gfx/body/vec_ops.h) for the same library types.
#pragma once

#include <cmath>

#include "raylib.h"

namespace gfx::vec3 {

inline Vector3 add(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 sub(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 mul(Vector3 a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
inline Vector3 neg(Vector3 a) { return Vector3{-a.x, -a.y, -a.z}; }
inline float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector3 a) { return std::sqrt(dot(a, a)); }
// Leaves a zero vector unchanged.
inline Vector3 normalise(Vector3 a) {
    const float len = length(a);
    return len > 0.0f ? mul(a, 1.0f / len) : a;
}

}  // namespace gfx::vec3
