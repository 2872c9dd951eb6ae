/*
 * Fixed colour tables looked up by index, per-channel blending and scaling that clamp and truncate
 * to bytes, and two builders of raylib's column-major Matrix. Player colours fold any index into
 * the table, while paints outside 1..40 fall back to sand. The ground helpers keep no shape:
 * groundHeight is always 0 and restingY hands back the point's own height. Nothing changes after
 * start-up, so every function depends only on its arguments.
 */
#include "gfx/render/colors.h"

#include <cmath>

#include "raymath.h"

namespace gfx {

namespace {

constexpr Color kPlayerColors[12] = {
    {232, 62, 72, 255},  {40, 170, 226, 255}, {255, 196, 46, 255},  {84, 200, 92, 255},
    {82, 104, 236, 255}, {255, 132, 44, 255}, {164, 86, 224, 255},  {244, 238, 228, 255},
    {44, 214, 192, 255}, {255, 112, 178, 255}, {176, 222, 64, 255}, {255, 150, 128, 255},
};

// Paints 1..40 in order.
constexpr Color kPaintColors[40] = {
    {184, 142, 100, 255}, {214, 176, 130, 255}, {146, 110, 78, 255}, {156, 112, 74, 255},
    {156, 56, 42, 255},   {228, 216, 192, 255}, {84, 136, 130, 255}, {202, 154, 72, 255},
    {126, 90, 60, 255},   {226, 200, 154, 255}, {80, 112, 74, 255},  {212, 166, 122, 255},
    {164, 78, 54, 255},   {118, 108, 98, 255},  {96, 76, 64, 255},   {236, 224, 200, 255},
    {98, 68, 46, 255},    {184, 140, 90, 255},  {136, 88, 52, 255},  {226, 188, 100, 255},
    {116, 86, 58, 255},   {132, 94, 60, 255},   {236, 226, 202, 255}, {116, 76, 46, 255},
    {100, 60, 38, 255},   {62, 42, 32, 255},    {138, 100, 66, 255}, {146, 62, 46, 255},
    {156, 146, 130, 255}, {106, 76, 52, 255},   {134, 100, 66, 255}, {106, 76, 52, 255},
    {112, 104, 96, 255},  {86, 88, 92, 255},    {104, 98, 90, 255},  {98, 90, 76, 255},
    {255, 120, 40, 255},  {128, 128, 128, 255}, {92, 64, 44, 255},   {132, 128, 120, 255},
};

constexpr Color kSand = {200, 180, 160, 255};

// Truncates toward zero; with t already clamped to 0..1 by mix the result stays between a and b,
// so the cast cannot overflow (a=10, b=20, t=0.55 gives 15.5, stored as 15).
unsigned char mixChannel(unsigned char a, unsigned char b, float t) {
    return (unsigned char)(int)((float)a + ((float)b - (float)a) * t);
}

unsigned char scaleChannel(unsigned char c, float f) {
    float v = (float)c * f;
    // Written as !(v > 0) so a NaN or a negative factor also gives 0.
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return (unsigned char)(int)v;
}

}  // namespace

// The second modulo folds negatives: index -1 gives -1 % 12 = -1, plus 12 is 11, and 11 % 12 is
// 11.
Color playerColor(int index) { return kPlayerColors[((index % 12) + 12) % 12]; }

Color paintColor(int paint) {
    if (paint < 1 || paint > 40) return kSand;
    return kPaintColors[paint - 1];
}

Color mix(Color a, Color b, float t) {
    // The negated test also turns a NaN t into 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return Color{mixChannel(a.r, b.r, t), mixChannel(a.g, b.g, t), mixChannel(a.b, b.b, t),
                 mixChannel(a.a, b.a, t)};
}

Color scale(Color c, float f) {
    return Color{scaleChannel(c.r, f), scaleChannel(c.g, f), scaleChannel(c.b, f), c.a};
}

// Near ±Y the axis (dir.z, 0, -dir.x), which is Y × dir, would be close to zero length and could
// not be normalised, so both poles are handled apart; -Y negates Y and Z, a half turn about X.
// Otherwise the rotation is about Y × dir by the angle acos(dir.y) between +Y and dir.
Matrix alignY(Vector3 dir) {
    if (dir.y > 0.9999f) return MatrixIdentity();
    if (dir.y < -0.9999f) {
        Matrix m = MatrixIdentity();
        m.m5 = -1.0f;
        m.m10 = -1.0f;
        return m;
    }
    Vector3 axis = Vector3Normalize(Vector3{dir.z, 0.0f, -dir.x});
    return MatrixRotate(axis, std::acos(dir.y));
}

// Fills raylib's column-major layout: m0..m2 hold the first column, m12..m14 the translation, and
// the rest stays zero from the value-initialised Matrix.
Matrix basis(Vector3 x, Vector3 y, Vector3 z, Vector3 origin) {
    Matrix m{};
    m.m0 = x.x;
    m.m1 = x.y;
    m.m2 = x.z;
    m.m4 = y.x;
    m.m5 = y.y;
    m.m6 = y.z;
    m.m8 = z.x;
    m.m9 = z.y;
    m.m10 = z.z;
    m.m12 = origin.x;
    m.m13 = origin.y;
    m.m14 = origin.z;
    m.m15 = 1.0f;
    return m;
}

float groundHeight(float, float) { return 0.0f; }

float restingY(Vector3 p) { return p.y; }

}  // namespace gfx
