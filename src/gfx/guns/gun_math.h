#pragma once
// Matrix helpers of the gun code. Products read as column-vector algebra: mul(A, B) applies B
// first, then A (the game library's MatrixMultiply takes them the other way round).

#include "raylib.h"
#include "raymath.h"

namespace gfx::gunmath {

inline Matrix mul(const Matrix& a, const Matrix& b) { return MatrixMultiply(b, a); }
inline Matrix mul(const Matrix& a, const Matrix& b, const Matrix& c) { return mul(mul(a, b), c); }
inline Matrix mul(const Matrix& a, const Matrix& b, const Matrix& c, const Matrix& d) { return mul(mul(a, b, c), d); }
inline Matrix T(Vector3 v) { return MatrixTranslate(v.x, v.y, v.z); }
inline Matrix T(float x, float y, float z) { return MatrixTranslate(x, y, z); }
inline Matrix Rx(float a) { return MatrixRotateX(a); }
inline Matrix Ry(float a) { return MatrixRotateY(a); }
inline Matrix Rz(float a) { return MatrixRotateZ(a); }
inline Matrix S(Vector3 s) { return MatrixScale(s.x, s.y, s.z); }
inline Matrix Sc(float k) { return MatrixScale(k, k, k); }
// The rotation r about the pivot p.
inline Matrix about(Vector3 p, const Matrix& r) { return mul(T(p), r, T(Vector3Negate(p))); }
inline Vector3 apply(const Matrix& m, Vector3 p) { return Vector3Transform(p, m); }
inline Vector3 origin(const Matrix& m) { return {m.m12, m.m13, m.m14}; }
inline Vector3 axisX(const Matrix& m) { return {m.m0, m.m1, m.m2}; }
inline Vector3 axisY(const Matrix& m) { return {m.m4, m.m5, m.m6}; }
inline Vector3 axisZ(const Matrix& m) { return {m.m8, m.m9, m.m10}; }

}  // namespace gfx::gunmath
