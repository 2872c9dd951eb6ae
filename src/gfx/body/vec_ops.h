#pragma once
// Small vector arithmetic for the body code. Kept in its own namespace so it never
// collides with operators another drawing area may define for the same library types.

#include <cmath>

#include "raylib.h"

namespace gfx::bodymath {

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { a = a + b; return a; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { a = a - b; return a; }
inline Vector3& operator*=(Vector3& a, float s) { a = a * s; return a; }

inline float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector3 a) { return std::sqrt(dot(a, a)); }
// Leaves a zero vector unchanged.
inline Vector3 normalize(Vector3 a) {
  float l = length(a);
  return l > 0.0f ? a / l : a;
}
inline Vector3 lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Columns of a rotation/affine matrix (the library's matrices are column-major).
inline Vector3 col0(const Matrix& m) { return {m.m0, m.m1, m.m2}; }
inline Vector3 col1(const Matrix& m) { return {m.m4, m.m5, m.m6}; }
inline Vector3 col2(const Matrix& m) { return {m.m8, m.m9, m.m10}; }
inline Vector3 origin(const Matrix& m) { return {m.m12, m.m13, m.m14}; }
inline Matrix fromColumns(Vector3 x, Vector3 y, Vector3 z, Vector3 o) {
  Matrix m{};
  m.m0 = x.x; m.m1 = x.y; m.m2 = x.z;
  m.m4 = y.x; m.m5 = y.y; m.m6 = y.z;
  m.m8 = z.x; m.m9 = z.y; m.m10 = z.z;
  m.m12 = o.x; m.m13 = o.y; m.m14 = o.z;
  m.m15 = 1.0f;
  return m;
}
// The linear part applied to a direction.
inline Vector3 rotate(const Matrix& m, Vector3 v) {
  return col0(m) * v.x + col1(m) * v.y + col2(m) * v.z;
}
inline Vector3 transformPoint(const Matrix& m, Vector3 v) { return rotate(m, v) + origin(m); }

}  // namespace gfx::bodymath
