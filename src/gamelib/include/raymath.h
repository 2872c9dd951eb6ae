// raymath.h — vector, matrix and quaternion helpers of the game library (header only).
//
// Conventions: matrices are column-major (see Matrix in raylib.h) and act on column vectors.
// MatrixMultiply(a, b) returns the transform that applies a first and then b (mathematically b*a):
// MatrixMultiply(view, projection) is projection*view.
#ifndef GAMELIB_RAYMATH_H
#define GAMELIB_RAYMATH_H

#include <math.h>

#include "raylib.h"

// Every helper is static inline, so each file that includes this header gets its own private
// copies and no definition clashes at link time.
#define RMAPI static inline

#ifndef EPSILON
// Guarded so that a definition made before this header is included replaces the tolerance
// FloatEquals scales.
#define EPSILON 0.000001f
#endif

// Wraps a fixed array in a struct so it can be returned and copied by value, which a bare C array
// cannot.
typedef struct float3 {
    float v[3];
} float3;

// Same wrapper for the 16 floats of a matrix, filled by MatrixToFloatV.
typedef struct float16 {
    float v[16];
} float16;

// ---------------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------------
RMAPI float Clamp(float value, float min, float max) {
    // If min is greater than max, the result is always max: Clamp(1, 5, 3) first gives 5, then 5 >
    // 3 gives 3.
    float r = value < min ? min : value;
    return r > max ? max : r;
}
// amount is not clamped, so 2 extrapolates past end: Lerp(10, 20, 2) = 30.
RMAPI float Lerp(float start, float end, float amount) { return start + amount * (end - start); }
// Inverse of Lerp; end equal to start divides by zero and gives a non-finite result.
RMAPI float Normalize(float value, float start, float end) { return (value - start) / (end - start); }
RMAPI float Remap(float value, float inStart, float inEnd, float outStart, float outEnd) {
    // Normalizes into the input range, then scales into the output range: Remap(5, 0, 10, 100,
    // 200) is 0.5 * 100 + 100 = 150.
    return (value - inStart) / (inEnd - inStart) * (outEnd - outStart) + outStart;
}
RMAPI float Wrap(float value, float min, float max) {
    // Folds value into [min, max) by subtracting whole periods: Wrap(-1, 0, 360) is -1 - 360 *
    // floor(-1/360) = -1 + 360 = 359.
    return value - (max - min) * floorf((value - min) / (max - min));
}
RMAPI int FloatEquals(float x, float y) {
    // The tolerance is relative for magnitudes above 1 and absolute below: 1000 and 1000.0005
    // compare equal (limit 0.001), while 0.0 and 0.00001 do not (limit 0.000001).
    float m = fmaxf(1.0f, fmaxf(fabsf(x), fabsf(y)));
    return fabsf(x - y) <= EPSILON * m;
}

// ---------------------------------------------------------------------------------------------
// Vector2
// ---------------------------------------------------------------------------------------------
RMAPI Vector2 Vector2Zero(void) { return Vector2{0.0f, 0.0f}; }
// Vectors are built with brace initialisers of the Vector2 type, so the header compiles only as
// C++.
RMAPI Vector2 Vector2One(void) { return Vector2{1.0f, 1.0f}; }
RMAPI Vector2 Vector2Add(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
RMAPI Vector2 Vector2AddValue(Vector2 v, float add) { return Vector2{v.x + add, v.y + add}; }
RMAPI Vector2 Vector2Subtract(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
RMAPI Vector2 Vector2SubtractValue(Vector2 v, float sub) { return Vector2{v.x - sub, v.y - sub}; }
// Vector2LengthSqr below skips the sqrtf and is enough when only comparing lengths.
RMAPI float Vector2Length(Vector2 v) { return sqrtf(v.x * v.x + v.y * v.y); }
RMAPI float Vector2LengthSqr(Vector2 v) { return v.x * v.x + v.y * v.y; }
RMAPI float Vector2DotProduct(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product: positive when b lies counterclockwise (x toward y) from
// a.
RMAPI float Vector2CrossProduct(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
RMAPI float Vector2Distance(Vector2 a, Vector2 b) { return Vector2Length(Vector2Subtract(a, b)); }
RMAPI float Vector2DistanceSqr(Vector2 a, Vector2 b) { return Vector2LengthSqr(Vector2Subtract(a, b)); }
RMAPI float Vector2Angle(Vector2 a, Vector2 b) {
    // Signed angle from a to b in (-pi, pi], found with atan2 of the cross and dot products;
    // lengths cancel, so the inputs need not be unit. a = (1,0), b = (0,1) gives atan2(1, 0) =
    // pi/2.
    return atan2f(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}
RMAPI Vector2 Vector2Scale(Vector2 v, float s) { return Vector2{v.x * s, v.y * s}; }
RMAPI Vector2 Vector2Multiply(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
RMAPI Vector2 Vector2Negate(Vector2 v) { return Vector2{-v.x, -v.y}; }
// Component-wise; a zero component of b gives an infinite or NaN result.
RMAPI Vector2 Vector2Divide(Vector2 a, Vector2 b) { return Vector2{a.x / b.x, a.y / b.y}; }
RMAPI Vector2 Vector2Normalize(Vector2 v) {
    float len = Vector2Length(v);
    // A zero-length vector is returned unchanged rather than divided by zero.
    if (len > 0.0f) return Vector2{v.x / len, v.y / len};
    return v;
}
RMAPI Vector2 Vector2Lerp(Vector2 a, Vector2 b, float t) {
    return Vector2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}
RMAPI Vector2 Vector2Rotate(Vector2 v, float angle) {
    float c = cosf(angle), s = sinf(angle);
    // Counterclockwise rotation in radians: (1, 0) rotated by pi/2 becomes (0, 1).
    return Vector2{v.x * c - v.y * s, v.x * s + v.y * c};
}
RMAPI Vector2 Vector2Transform(Vector2 v, Matrix m) {
    // Treats v as a point with z = 0 and w = 1: only the first two columns and the translation
    // m12, m13 are used, and the projective row is ignored.
    return Vector2{m.m0 * v.x + m.m4 * v.y + m.m12, m.m1 * v.x + m.m5 * v.y + m.m13};
}
RMAPI Vector2 Vector2Clamp(Vector2 v, Vector2 lo, Vector2 hi) {
    // Each axis is clamped on its own with Clamp, so a lo component above the hi component yields
    // that hi component.
    return Vector2{Clamp(v.x, lo.x, hi.x), Clamp(v.y, lo.y, hi.y)};
}
RMAPI int Vector2Equals(Vector2 a, Vector2 b) { return FloatEquals(a.x, b.x) && FloatEquals(a.y, b.y); }

// ---------------------------------------------------------------------------------------------
// Vector3
// ---------------------------------------------------------------------------------------------
RMAPI Vector3 Vector3Zero(void) { return Vector3{0.0f, 0.0f, 0.0f}; }
RMAPI Vector3 Vector3One(void) { return Vector3{1.0f, 1.0f, 1.0f}; }
// The Vector3 helpers mirror the Vector2 ones component by component.
RMAPI Vector3 Vector3Add(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
RMAPI Vector3 Vector3AddValue(Vector3 v, float add) { return Vector3{v.x + add, v.y + add, v.z + add}; }
RMAPI Vector3 Vector3Subtract(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
RMAPI Vector3 Vector3SubtractValue(Vector3 v, float sub) {
    return Vector3{v.x - sub, v.y - sub, v.z - sub};
}
RMAPI Vector3 Vector3Scale(Vector3 v, float s) { return Vector3{v.x * s, v.y * s, v.z * s}; }
RMAPI Vector3 Vector3Multiply(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
RMAPI Vector3 Vector3Divide(Vector3 a, Vector3 b) { return Vector3{a.x / b.x, a.y / b.y, a.z / b.z}; }
RMAPI Vector3 Vector3Negate(Vector3 v) { return Vector3{-v.x, -v.y, -v.z}; }
// Right-handed: (1,0,0) x (0,1,0) = (0,0,1).
RMAPI Vector3 Vector3CrossProduct(Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
RMAPI float Vector3DotProduct(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Squared length avoids sqrtf; Vector3Length and the distance helpers are built on it.
RMAPI float Vector3LengthSqr(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
RMAPI float Vector3Length(Vector3 v) { return sqrtf(Vector3LengthSqr(v)); }
RMAPI float Vector3Distance(Vector3 a, Vector3 b) { return Vector3Length(Vector3Subtract(a, b)); }
RMAPI float Vector3DistanceSqr(Vector3 a, Vector3 b) { return Vector3LengthSqr(Vector3Subtract(a, b)); }
// A zero vector stays zero.
RMAPI Vector3 Vector3Normalize(Vector3 v) {
    float len = Vector3Length(v);
    if (len == 0.0f) return v;
    // One reciprocal and three multiplications replace three divisions.
    float inv = 1.0f / len;
    return Vector3{v.x * inv, v.y * inv, v.z * inv};
}
RMAPI Vector3 Vector3Lerp(Vector3 a, Vector3 b, float t) {
    // t is not clamped, so values outside [0, 1] extrapolate along the line through a and b.
    return Vector3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}
RMAPI float Vector3Angle(Vector3 a, Vector3 b) {
    // Unsigned angle in [0, pi]; both atan2 arguments scale by |a||b|, so the inputs need not be
    // unit, and if either vector is zero the result is atan2(0, 0) = 0.
    return atan2f(Vector3Length(Vector3CrossProduct(a, b)), Vector3DotProduct(a, b));
}
RMAPI Vector3 Vector3Perpendicular(Vector3 v) {
    // Cross with the cardinal axis least aligned with v.
    float ax = fabsf(v.x), ay = fabsf(v.y), az = fabsf(v.z);
    // v = (1,1,0): ay < ax fails, az is the smallest, so the z axis is chosen and the result is
    // (1,1,0) x (0,0,1) = (1,-1,0); the result is not normalised, and a zero v gives zero.
    Vector3 axis = {1.0f, 0.0f, 0.0f};
    if (ay < ax && ay <= az) axis = Vector3{0.0f, 1.0f, 0.0f};
    else if (az < ax && az < ay) axis = Vector3{0.0f, 0.0f, 1.0f};
    return Vector3CrossProduct(v, axis);
}
RMAPI Vector3 Vector3Transform(Vector3 v, Matrix m) {
    // Treats v as a point with w = 1 (translation applied) and does no perspective divide, so
    // projection matrices give undivided clip coordinates.
    return Vector3{m.m0 * v.x + m.m4 * v.y + m.m8 * v.z + m.m12,
                   m.m1 * v.x + m.m5 * v.y + m.m9 * v.z + m.m13,
                   m.m2 * v.x + m.m6 * v.y + m.m10 * v.z + m.m14};
}
RMAPI Vector3 Vector3RotateByAxisAngle(Vector3 v, Vector3 axis, float angle) {
    // Rodrigues' rotation formula, right-handed.
    Vector3 k = Vector3Normalize(axis);
    float c = cosf(angle), s = sinf(angle);
    Vector3 kxv = Vector3CrossProduct(k, v);
    float kdv = Vector3DotProduct(k, v);
    // v = (1,0,0) about axis (0,0,1) by pi/2: k x v = (0,1,0) and k.v = 0, giving (0,1,0).
    return Vector3{v.x * c + kxv.x * s + k.x * kdv * (1.0f - c),
                   v.y * c + kxv.y * s + k.y * kdv * (1.0f - c),
                   v.z * c + kxv.z * s + k.z * kdv * (1.0f - c)};
}
RMAPI Vector3 Vector3Reflect(Vector3 v, Vector3 n) {
    // n is taken as unit length; v = (1,-1,0) with n = (0,1,0) gives d = -2 and the result
    // (1,1,0). A longer n scales the correction.
    float d = 2.0f * Vector3DotProduct(v, n);
    return Vector3{v.x - d * n.x, v.y - d * n.y, v.z - d * n.z};
}
RMAPI Vector3 Vector3Min(Vector3 a, Vector3 b) {
    // fminf and fmaxf return the other operand when one is NaN, so a NaN component in only one
    // input does not spread.
    return Vector3{fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z)};
}
RMAPI Vector3 Vector3Max(Vector3 a, Vector3 b) {
    return Vector3{fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z)};
}
RMAPI Vector3 Vector3Clamp(Vector3 v, Vector3 lo, Vector3 hi) {
    return Vector3{Clamp(v.x, lo.x, hi.x), Clamp(v.y, lo.y, hi.y), Clamp(v.z, lo.z, hi.z)};
}
RMAPI float3 Vector3ToFloatV(Vector3 v) {
    // Double braces: the outer pair fills the struct, the inner pair its array.
    float3 r = {{v.x, v.y, v.z}};
    return r;
}
RMAPI int Vector3Equals(Vector3 a, Vector3 b) {
    return FloatEquals(a.x, b.x) && FloatEquals(a.y, b.y) && FloatEquals(a.z, b.z);
}

// ---------------------------------------------------------------------------------------------
// Matrix
// ---------------------------------------------------------------------------------------------
RMAPI Matrix MatrixIdentity(void) {
    return Matrix{1.0f, 0.0f, 0.0f, 0.0f,
                  0.0f, 1.0f, 0.0f, 0.0f,
                  0.0f, 0.0f, 1.0f, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// The twelve 2x2 sub-determinants (rows 0-1 and rows 2-3) that the determinant and the
// inverse share.
struct MatrixMinors {
    // b00 to b05 come from the first eight entries (m0 to m7), b06 to b11 from the last eight (m8
    // to m15).
    float b00, b01, b02, b03, b04, b05, b06, b07, b08, b09, b10, b11;
};
RMAPI MatrixMinors MatrixMinorsOf(Matrix m) {
    float a00 = m.m0, a01 = m.m1, a02 = m.m2, a03 = m.m3;
    float a10 = m.m4, a11 = m.m5, a12 = m.m6, a13 = m.m7;
    float a20 = m.m8, a21 = m.m9, a22 = m.m10, a23 = m.m11;
    float a30 = m.m12, a31 = m.m13, a32 = m.m14, a33 = m.m15;
    // Identity example: b00 = 1*1 - 0 = 1 and b11 = 1*1 - 0 = 1; every other minor is 0.
    float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10, b02 = a00 * a13 - a03 * a10;
    float b03 = a01 * a12 - a02 * a11, b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
    float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30, b08 = a20 * a33 - a23 * a30;
    float b09 = a21 * a32 - a22 * a31, b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
    return MatrixMinors{b00, b01, b02, b03, b04, b05, b06, b07, b08, b09, b10, b11};
}
RMAPI float MatrixDeterminantFromMinors(const MatrixMinors& k) {
    // Laplace expansion over complementary 2x2 minors, each minor from the first half paired with
    // one from the second half; for the identity only b00 * b11 = 1 survives.
    return k.b00 * k.b11 - k.b01 * k.b10 + k.b02 * k.b09 + k.b03 * k.b08 - k.b04 * k.b07 + k.b05 * k.b06;
}

// MatrixScale(2, 3, 4) gives b00 = 6, b11 = 4 and a determinant of 24; a rotation gives 1.
RMAPI float MatrixDeterminant(Matrix m) { return MatrixDeterminantFromMinors(MatrixMinorsOf(m)); }

// For a pure rotation by angle t (with m15 = 1) this is 2 + 2 cos t.
RMAPI float MatrixTrace(Matrix m) { return m.m0 + m.m5 + m.m10 + m.m15; }

RMAPI Matrix MatrixTranspose(Matrix m) {
    // The braces fill the fields in declared order (m0, m4, m8, m12, ...), so listing m0 to m3
    // first turns the first column into the first row.
    return Matrix{m.m0, m.m1, m.m2, m.m3,
                  m.m4, m.m5, m.m6, m.m7,
                  m.m8, m.m9, m.m10, m.m11,
                  m.m12, m.m13, m.m14, m.m15};
}

// General 4x4 inverse through 2x2 sub-determinants; a singular matrix gives non-finite values.
RMAPI Matrix MatrixInvert(Matrix m) {
    // The cofactors need the original entries as well as the minors, so both are kept.
    float a00 = m.m0, a01 = m.m1, a02 = m.m2, a03 = m.m3;
    float a10 = m.m4, a11 = m.m5, a12 = m.m6, a13 = m.m7;
    float a20 = m.m8, a21 = m.m9, a22 = m.m10, a23 = m.m11;
    float a30 = m.m12, a31 = m.m13, a32 = m.m14, a33 = m.m15;
    const MatrixMinors k = MatrixMinorsOf(m);
    const float b00 = k.b00, b01 = k.b01, b02 = k.b02, b03 = k.b03, b04 = k.b04, b05 = k.b05;
    const float b06 = k.b06, b07 = k.b07, b08 = k.b08, b09 = k.b09, b10 = k.b10, b11 = k.b11;
    // The determinant reuses the minors, and one reciprocal replaces sixteen divisions.
    float inv = 1.0f / MatrixDeterminantFromMinors(k);
    Matrix r;
    r.m0 = (a11 * b11 - a12 * b10 + a13 * b09) * inv;
    r.m1 = (-a01 * b11 + a02 * b10 - a03 * b09) * inv;
    r.m2 = (a31 * b05 - a32 * b04 + a33 * b03) * inv;
    r.m3 = (-a21 * b05 + a22 * b04 - a23 * b03) * inv;
    r.m4 = (-a10 * b11 + a12 * b08 - a13 * b07) * inv;
    r.m5 = (a00 * b11 - a02 * b08 + a03 * b07) * inv;
    r.m6 = (-a30 * b05 + a32 * b02 - a33 * b01) * inv;
    r.m7 = (a20 * b05 - a22 * b02 + a23 * b01) * inv;
    r.m8 = (a10 * b10 - a11 * b08 + a13 * b06) * inv;
    r.m9 = (-a00 * b10 + a01 * b08 - a03 * b06) * inv;
    r.m10 = (a30 * b04 - a31 * b02 + a33 * b00) * inv;
    r.m11 = (-a20 * b04 + a21 * b02 - a23 * b00) * inv;
    // Inverting MatrixTranslate(1, 2, 3): b09 = -2, b07 = -1, b06 = 0 and det = 1, so m12 = -1,
    // and the result is the translation by (-1, -2, -3).
    r.m12 = (-a10 * b09 + a11 * b07 - a12 * b06) * inv;
    r.m13 = (a00 * b09 - a01 * b07 + a02 * b06) * inv;
    r.m14 = (-a30 * b03 + a31 * b01 - a32 * b00) * inv;
    r.m15 = (a20 * b03 - a21 * b01 + a22 * b00) * inv;
    return r;
}

RMAPI Matrix MatrixAdd(Matrix a, Matrix b) {
    // Pairs matching fields in declared order, so the sum is element-wise with no transposition.
    return Matrix{a.m0 + b.m0, a.m4 + b.m4, a.m8 + b.m8, a.m12 + b.m12,
                  a.m1 + b.m1, a.m5 + b.m5, a.m9 + b.m9, a.m13 + b.m13,
                  a.m2 + b.m2, a.m6 + b.m6, a.m10 + b.m10, a.m14 + b.m14,
                  a.m3 + b.m3, a.m7 + b.m7, a.m11 + b.m11, a.m15 + b.m15};
}

// Applies `left` first, then `right`: the product right*left in column-vector notation.
RMAPI Matrix MatrixMultiply(Matrix left, Matrix right) {
    // right is aliased as the first factor because in column-vector form the transform applied
    // last stands on the left of the product.
    const Matrix &a = right;
    const Matrix &b = left;
    Matrix r;
    r.m0 = a.m0 * b.m0 + a.m4 * b.m1 + a.m8 * b.m2 + a.m12 * b.m3;
    r.m1 = a.m1 * b.m0 + a.m5 * b.m1 + a.m9 * b.m2 + a.m13 * b.m3;
    r.m2 = a.m2 * b.m0 + a.m6 * b.m1 + a.m10 * b.m2 + a.m14 * b.m3;
    r.m3 = a.m3 * b.m0 + a.m7 * b.m1 + a.m11 * b.m2 + a.m15 * b.m3;
    r.m4 = a.m0 * b.m4 + a.m4 * b.m5 + a.m8 * b.m6 + a.m12 * b.m7;
    r.m5 = a.m1 * b.m4 + a.m5 * b.m5 + a.m9 * b.m6 + a.m13 * b.m7;
    r.m6 = a.m2 * b.m4 + a.m6 * b.m5 + a.m10 * b.m6 + a.m14 * b.m7;
    r.m7 = a.m3 * b.m4 + a.m7 * b.m5 + a.m11 * b.m6 + a.m15 * b.m7;
    r.m8 = a.m0 * b.m8 + a.m4 * b.m9 + a.m8 * b.m10 + a.m12 * b.m11;
    r.m9 = a.m1 * b.m8 + a.m5 * b.m9 + a.m9 * b.m10 + a.m13 * b.m11;
    r.m10 = a.m2 * b.m8 + a.m6 * b.m9 + a.m10 * b.m10 + a.m14 * b.m11;
    r.m11 = a.m3 * b.m8 + a.m7 * b.m9 + a.m11 * b.m10 + a.m15 * b.m11;
    // MatrixMultiply(MatrixScale(2,2,2), MatrixTranslate(1,0,0)): m0 = 2 and m12 = 1, so the point
    // (1,0,0) is scaled to (2,0,0) and then moved to (3,0,0).
    r.m12 = a.m0 * b.m12 + a.m4 * b.m13 + a.m8 * b.m14 + a.m12 * b.m15;
    r.m13 = a.m1 * b.m12 + a.m5 * b.m13 + a.m9 * b.m14 + a.m13 * b.m15;
    r.m14 = a.m2 * b.m12 + a.m6 * b.m13 + a.m10 * b.m14 + a.m14 * b.m15;
    r.m15 = a.m3 * b.m12 + a.m7 * b.m13 + a.m11 * b.m14 + a.m15 * b.m15;
    return r;
}

RMAPI Matrix MatrixTranslate(float x, float y, float z) {
    // Rows are written in order, so x, y, z land in m12, m13, m14, the last column, where
    // Vector3Transform reads translation.
    return Matrix{1.0f, 0.0f, 0.0f, x,
                  0.0f, 1.0f, 0.0f, y,
                  0.0f, 0.0f, 1.0f, z,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

RMAPI Matrix MatrixScale(float x, float y, float z) {
    // A zero factor makes the matrix singular, and MatrixInvert then returns non-finite values.
    return Matrix{x, 0.0f, 0.0f, 0.0f,
                  0.0f, y, 0.0f, 0.0f,
                  0.0f, 0.0f, z, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Right-handed rotation of `angle` radians about `axis` (normalised here).
RMAPI Matrix MatrixRotate(Vector3 axis, float angle) {
    // A zero axis stays zero after normalising, which leaves cos(angle) on the diagonal and no
    // rotation terms.
    Vector3 k = Vector3Normalize(axis);
    float x = k.x, y = k.y, z = k.z;
    float s = sinf(angle), c = cosf(angle), t = 1.0f - c;
    // Axis (0,0,1) reduces this to MatrixRotateZ: the first row becomes c, -s, 0.
    return Matrix{x * x * t + c,     x * y * t - z * s, x * z * t + y * s, 0.0f,
                  y * x * t + z * s, y * y * t + c,     y * z * t - x * s, 0.0f,
                  z * x * t - y * s, z * y * t + x * s, z * z * t + c,     0.0f,
                  0.0f,              0.0f,              0.0f,              1.0f};
}

// Turns +y toward +z.
RMAPI Matrix MatrixRotateX(float angle) {
    // RotateX(pi/2) sends (0,1,0) to (0,0,1): the new y is c*1 = 0 and the new z is s*1 = 1.
    float s = sinf(angle), c = cosf(angle);
    return Matrix{1.0f, 0.0f, 0.0f, 0.0f,
                  0.0f, c, -s, 0.0f,
                  0.0f, s, c, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Turns +z toward +x.
RMAPI Matrix MatrixRotateY(float angle) {
    float s = sinf(angle), c = cosf(angle);
    return Matrix{c, 0.0f, s, 0.0f,
                  0.0f, 1.0f, 0.0f, 0.0f,
                  -s, 0.0f, c, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Turns +x toward +y.
RMAPI Matrix MatrixRotateZ(float angle) {
    float s = sinf(angle), c = cosf(angle);
    return Matrix{c, -s, 0.0f, 0.0f,
                  s, c, 0.0f, 0.0f,
                  0.0f, 0.0f, 1.0f, 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Rotation about x, then y, then z (radians).
RMAPI Matrix MatrixRotateXYZ(Vector3 angle) {
    // Because MatrixMultiply applies its left argument first, this is Rz*Ry*Rx in column-vector
    // form: rotations about the fixed world axes.
    return MatrixMultiply(MatrixMultiply(MatrixRotateX(angle.x), MatrixRotateY(angle.y)),
                          MatrixRotateZ(angle.z));
}

RMAPI Matrix MatrixFrustum(double left, double right, double bottom, double top, double nearPlane,
                           double farPlane) {
    // The double arguments are narrowed to float before dividing; equal near and far planes (or
    // equal left and right, or equal top and bottom) divide by zero.
    float rl = (float)(right - left), tb = (float)(top - bottom), fn = (float)(farPlane - nearPlane);
    float n = (float)nearPlane, f = (float)farPlane;
    // Maps eye-space z = -near to NDC -1 and z = -far to +1; the last row sets clip w = -z for the
    // perspective divide.
    return Matrix{2.0f * n / rl, 0.0f, (float)(right + left) / rl, 0.0f,
                  0.0f, 2.0f * n / tb, (float)(top + bottom) / tb, 0.0f,
                  0.0f, 0.0f, -(f + n) / fn, -2.0f * f * n / fn,
                  0.0f, 0.0f, -1.0f, 0.0f};
}

// fovY in radians.
RMAPI Matrix MatrixPerspective(double fovY, double aspect, double nearPlane, double farPlane) {
    // fovY = pi/2 with near 1 gives top = tan(pi/4) = 1, and aspect 16/9 gives right = 16/9; the
    // frustum is symmetric, so the off-centre terms in MatrixFrustum are 0.
    double top = nearPlane * tan(fovY * 0.5);
    double right = top * aspect;
    return MatrixFrustum(-right, right, -top, top, nearPlane, farPlane);
}

RMAPI Matrix MatrixOrtho(double left, double right, double bottom, double top, double nearPlane,
                         double farPlane) {
    float rl = (float)(right - left), tb = (float)(top - bottom), fn = (float)(farPlane - nearPlane);
    // Maps x in [left, right] and y in [bottom, top] to [-1, 1], and z = -near to -1 and z = -far
    // to 1. With bottom 600 and top 0, y = 0 maps to +1, putting the origin at the top edge.
    return Matrix{2.0f / rl, 0.0f, 0.0f, -(float)(left + right) / rl,
                  0.0f, 2.0f / tb, 0.0f, -(float)(top + bottom) / tb,
                  0.0f, 0.0f, -2.0f / fn, -(float)(farPlane + nearPlane) / fn,
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Right-handed view matrix: the camera looks down its -z axis.
RMAPI Matrix MatrixLookAt(Vector3 eye, Vector3 target, Vector3 up) {
    // eye equal to target, or up parallel to the view direction, leaves z or x as the zero vector,
    // and the matrix is then singular.
    Vector3 z = Vector3Normalize(Vector3Subtract(eye, target));
    Vector3 x = Vector3Normalize(Vector3CrossProduct(up, z));
    Vector3 y = Vector3CrossProduct(z, x);
    // The rows are the camera axes and the last column is minus each axis dotted with eye, so eye
    // maps to the origin: eye (0,0,5) looking at the origin with up (0,1,0) sends the target to
    // (0,0,-5).
    return Matrix{x.x, x.y, x.z, -Vector3DotProduct(x, eye),
                  y.x, y.y, y.z, -Vector3DotProduct(y, eye),
                  z.x, z.y, z.z, -Vector3DotProduct(z, eye),
                  0.0f, 0.0f, 0.0f, 1.0f};
}

// Column-major float array, as OpenGL takes it.
RMAPI float16 MatrixToFloatV(Matrix m) {
    // The array is filled m0 to m15, one column after another.
    float16 r = {{m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7,
                  m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15}};
    return r;
}
// The pointer refers to a temporary's array and is valid only until the end of the full
// expression, such as a single call that takes it as an argument.
#define MatrixToFloat(mat) (MatrixToFloatV(mat).v)

// ---------------------------------------------------------------------------------------------
// Vector4 / Quaternion
// ---------------------------------------------------------------------------------------------
RMAPI Quaternion QuaternionIdentity(void) { return Quaternion{0.0f, 0.0f, 0.0f, 1.0f}; }
// x, y, z are the vector part and w the scalar part, as QuaternionIdentity's (0,0,0,1) shows.
RMAPI float QuaternionLength(Quaternion q) { return sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }
RMAPI Quaternion QuaternionNormalize(Quaternion q) {
    float len = QuaternionLength(q);
    // A zero quaternion is returned unchanged (all zeros), not turned into the identity.
    if (len == 0.0f) len = 1.0f;
    float inv = 1.0f / len;
    return Quaternion{q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}
RMAPI Quaternion QuaternionMultiply(Quaternion a, Quaternion b) {
    // Hamilton product: rotating by a*b applies b first and then a, which is the opposite argument
    // order to MatrixMultiply.
    return Quaternion{a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y,
                      a.y * b.w + a.w * b.y + a.z * b.x - a.x * b.z,
                      a.z * b.w + a.w * b.z + a.x * b.y - a.y * b.x,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Shortest-arc rotation taking direction `from` to direction `to`.
RMAPI Quaternion QuaternionFromVector3ToVector3(Vector3 from, Vector3 to) {
    // The half-angle trick expects unit inputs: (1,0,0) to (0,1,0) gives (0,0,1,1), which
    // normalises to (0,0,0.707,0.707), 90 degrees about z.
    float c = Vector3DotProduct(from, to);
    Vector3 x = Vector3CrossProduct(from, to);
    // Opposite unit vectors give a zero cross product and w = 1 + c = 0, so a zero quaternion
    // comes back, which QuaternionToMatrix turns into the identity matrix.
    return QuaternionNormalize(Quaternion{x.x, x.y, x.z, 1.0f + c});
}
RMAPI Quaternion QuaternionFromAxisAngle(Vector3 axis, float angle) {
    if (Vector3Length(axis) == 0.0f) return QuaternionIdentity();
    Vector3 k = Vector3Normalize(axis);
    // The half angle: axis (0,0,2) with angle pi gives k = (0,0,1), s = 1 and w = cos(pi/2) = 0,
    // so (0,0,1,0).
    float s = sinf(angle * 0.5f);
    return QuaternionNormalize(Quaternion{k.x * s, k.y * s, k.z * s, cosf(angle * 0.5f)});
}
RMAPI Matrix QuaternionToMatrix(Quaternion q) {
    // Expects a unit quaternion; any other length adds scaling to the matrix, and a zero
    // quaternion yields the identity.
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return Matrix{1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy), 0.0f,
                  2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx), 0.0f,
                  2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy), 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f};
}
RMAPI Vector3 Vector3RotateByQuaternion(Vector3 v, Quaternion q) {
    // Builds the whole rotation matrix on each call, and its zero translation leaves v only
    // rotated.
    return Vector3Transform(v, QuaternionToMatrix(q));
}

#endif  // GAMELIB_RAYMATH_H
