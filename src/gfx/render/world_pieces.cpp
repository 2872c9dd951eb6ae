/*
 * Works out, without drawing anything, the transforms and colours the renderer needs for jump
 * pads, gun pads, the additive jump-pad glow, lantern flicker and the ground shadow under a point.
 * Each pad function fills a caller-sized array of PadPiece entries (mesh, model matrix, colour and
 * a float) in a fixed slot order, so a given slot always holds the same part. Animated values come
 * from a sine of time whose phase is shifted by the pad or lantern index, so neighbours pulse out
 * of step. The glow builder only appends to the vectors it is given; clearing them between frames
 * is left to the caller.
 */
#include "gfx/render/world_pieces.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "raymath.h"

namespace gfx {

namespace {

// Scales the mesh about its own origin first and then moves it to `at`, so the scale never
// stretches the offset.
Matrix place(Vector3 scale, Vector3 at) {
    return MatrixMultiply(MatrixScale(scale.x, scale.y, scale.z), MatrixTranslate(at.x, at.y, at.z));
}

// Clamps to 0..255 and truncates, so 254.9 gives 254. The negated test also sends NaN and negative
// values to 0.
unsigned char byteOf(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return (unsigned char)(int)v;
}

constexpr Color kPadDark = {40, 40, 44, 255};
constexpr Color kWood = {92, 62, 42, 255};
constexpr Color kBrass = {214, 168, 72, 255};
constexpr Color kBrassDark = {150, 108, 44, 255};

}  // namespace

void padPieces(const sim::JumpPad& pad, int index, float time, PadPiece out[kPadPieces]) {
    Vector3 c{pad.centre.x, pad.centre.y, pad.centre.z};
    // d sits 0.1 beyond pad.radius, and every size below is a multiple of it.
    float d = pad.radius + 0.1f;
    // s swings between 0.5 and 1.0 four radians a second, and the index shifts each pad's phase.
    float s = 0.75f + 0.25f * std::sin(4.0f * time + (float)index);
    out[0] = {PieceMesh::Cyl32, place({1.25f * d, 0.06f, 1.25f * d}, c), {150, 120, 50, 255}, 0.0f};
    out[1] = {PieceMesh::Cyl32, place({1.05f * d, 0.4f, 1.05f * d}, c), {70, 70, 76, 255}, 0.0f};
    // The torus rings the z axis; a quarter turn about x lays it flat.
    Matrix rim = MatrixMultiply(MatrixMultiply(MatrixScale(1.02f * d, 1.02f * d, 1.02f * d), MatrixRotateX(PI / 2.0f)),
                                MatrixTranslate(c.x, c.y + 0.4f, c.z));
    out[2] = {PieceMesh::Torus, rim, kPadDark, 0.0f};
    // The core's red and green follow s while blue stays at 255: (60, 150, 255) at s = 1 and (30,
    // 75, 255) at s = 0.5. It is the only piece here whose last field is 1.0 rather than 0.
    out[3] = {PieceMesh::Cyl32, place({0.85f * d, 0.43f, 0.85f * d}, c),
              {(unsigned char)(int)(60.0f * s), (unsigned char)(int)(150.0f * s), 255, 255}, 1.0f};
    for (int k = 0; k < 8; k++) {
        // Eight posts at 22.5, 67.5, ... 337.5 degrees, half a step off the axes, stand at 1.07 d,
        // just outside the rim's 1.02 d. They fill slots 4 to 11.
        float phi = ((float)k + 0.5f) * 45.0f * DEG2RAD;
        Vector3 at{c.x + 1.07f * d * std::cos(phi), c.y + 0.2f, c.z + 1.07f * d * std::sin(phi)};
        out[4 + k] = {PieceMesh::Cube, place({0.14f, 0.42f, 0.14f}, at), kPadDark, 0.0f};
    }
}

void gunPadPieces(const sim::GunPad& pad, int index, float time, bool waiting, PadPiece out[kGunPadPieces]) {
    const Vector3 p{pad.pos.x, pad.pos.y, pad.pos.z};
    out[0] = {PieceMesh::Cyl32, place({0.92f, 0.12f, 0.92f}, p), kWood, 0.0f};
    // The quarter turn about x lays the torus flat, and the ring is then lifted to p.y + 0.12, the
    // height the disc and studs also use.
    const Matrix lay = MatrixMultiply(MatrixRotateX(PI / 2.0f), MatrixTranslate(p.x, p.y + 0.12f, p.z));
    // Scaling applies before `lay`, so halving z, the torus's own axis, makes the laid ring half
    // as tall.
    const Matrix ring = MatrixMultiply(MatrixScale(0.93f, 0.93f, 0.5f), lay);
    out[1] = {PieceMesh::Torus, ring, kBrass, 0.15f};
    // The disc shines while a gun waits on it.
    const Matrix disc = place({0.62f, 0.02f, 0.62f}, {p.x, p.y + 0.12f, p.z});
    // While waiting, the disc's last field pulses between 0.4 and 0.7; otherwise it stays dark at
    // 0.05.
    if (waiting)
        out[2] = {PieceMesh::Cyl32, disc, kBrass, 0.55f + 0.15f * std::sin(3.0f * time + (float)index)};
    else
        out[2] = {PieceMesh::Cyl32, disc, kBrassDark, 0.05f};
    out[3] = {PieceMesh::Cyl32, place({0.36f, 0.025f, 0.36f}, {p.x, p.y + 0.125f, p.z}), kWood, 0.0f};
    for (int k = 0; k < 6; k++) {
        // Six studs at 30, 90, ... 330 degrees on a 0.78 circle, filling slots 4 to 9.
        const float b = (30.0f + 60.0f * (float)k) * DEG2RAD;
        const float r = 0.035f;
        const Vector3 at{p.x + 0.78f * std::cos(b), p.y + 0.12f, p.z + 0.78f * std::sin(b)};
        // As Renderer::ball places a sphere.
        const Matrix scaled = MatrixMultiply(MatrixScale(r, r, r), MatrixIdentity());
        const Matrix placed = MatrixMultiply(scaled, MatrixTranslate(at.x, at.y, at.z));
        out[4 + k] = {PieceMesh::SphereLow, placed, kBrassDark, 0.0f};
    }
}

// Each band pushes 24 quads, 96 vertices. The 12 column bands and 3 rings give 1440 quad vertices
// per call, and the floor fan adds 72 triangle vertices.
void padGlowGeometry(const sim::JumpPad& pad, int index, float time, std::vector<GlowVertex>& quads,
                     std::vector<GlowVertex>& triangles) {
    const Vector3 c{pad.centre.x, pad.centre.y, pad.centre.z};
    // s lies in 0.7..1.0, so the column's peak alpha A lies in 105..150.
    const float s = 0.85f + 0.15f * std::sin(4.0f * time + (float)index);
    const float A = 150.0f * s;
    const float R = 0.92f * pad.radius;
    const float y0 = c.y + 0.66f;
    constexpr int kSegments = 24;
    auto at = [&](float rho, int seg, float y) {
        // 24 steps of 15 degrees close the circle: seg 24 lands on seg 0.
        float th = (float)seg * 15.0f * DEG2RAD;
        return Vector3{c.x + rho * std::cos(th), y, c.z + rho * std::sin(th)};
    };
    auto band = [&](float rho, float ya, float yb, Color ca, Color cb) {
        for (int seg = 0; seg < kSegments; seg++) {
            quads.push_back({at(rho, seg, ya), ca});
            quads.push_back({at(rho, seg + 1, ya), ca});
            quads.push_back({at(rho, seg + 1, yb), cb});
            quads.push_back({at(rho, seg, yb), cb});
        }
    };
    // The light column: six bands, each outer then inner, fading upward.
    for (int k = 0; k < 6; k++) {
        // Alpha falls as (1 - k/6)^1.8 from A at the base to 0 at the top. With A = 150, the first
        // band runs from 150 down to about 108.
        float lo = A * std::pow(1.0f - (float)k / 6.0f, 1.8f);
        float hi = A * std::pow(1.0f - (float)(k + 1) / 6.0f, 1.8f);
        unsigned char aLo = byteOf(lo), aHi = byteOf(hi);
        band(R, y0 + 5.5f * (float)k / 6.0f, y0 + 5.5f * (float)(k + 1) / 6.0f, {40, 120, 255, aLo},
             {40, 120, 255, aHi});
        // The inner core sits at 0.55 R, rises only 3.85 (0.7 of the outer 5.5), and carries 70%
        // of the outer alpha.
        band(0.55f * R, y0 + 3.85f * (float)k / 6.0f, y0 + 3.85f * (float)(k + 1) / 6.0f,
             {90, 170, 255, byteOf(0.7f * (float)aLo)}, {90, 170, 255, byteOf(0.7f * (float)aHi)});
    }
    // Three rings rising through the column, fading in over their first sixth and out as they rise.
    for (int j = 0; j < 3; j++) {
        // The rings are a third of a cycle apart and advance 0.7 cycles a second. f is each ring's
        // place in its cycle, from 0 to 1.
        float t = (float)j / 3.0f + 0.7f * time + 0.13f * (float)index;
        float f = t - std::floor(t);
        // Alpha ramps in over the first sixth of f and fades linearly as f grows: f = 0.1 gives
        // 113, f = 0.5 gives 105.
        Color col{80, 170, 255, byteOf((1.0f - f) * 210.0f * std::min(6.0f * f, 1.0f))};
        // Rings climb to 4.675, which is 85% of the column's 5.5.
        float ya = y0 + 4.675f * f;
        // Each ring widens by up to 4% as it rises.
        band(R * (1.0f + 0.04f * f), ya, ya + 0.14f, col, col);
    }
    // The floor fan.
    float yf = y0 + 0.03f;
    // The fan fades from an s-scaled centre alpha to fully transparent at the rim.
    Color centre{110, 190, 255, byteOf(170.0f * s)};
    Color rim{70, 160, 255, 0};
    for (int seg = 0; seg < kSegments; seg++) {
        triangles.push_back({Vector3{c.x, yf, c.z}, centre});
        triangles.push_back({at(R, seg, yf), rim});
        triangles.push_back({at(R, seg + 1, yf), rim});
    }
}

float torchBrightness(int a, float time) {
    float fa = (float)a;
    // Two sines at different rates give an uneven flicker between 0.7 and 1.0, and a shifts each
    // lantern's phase.
    return 0.85f + 0.1f * std::sin(11.0f * time + 1.7f * fa) + 0.05f * std::sin(23.0f * time + 0.9f * fa);
}

bool blobShadowDisc(const sim::Map& map, sim::V3 p, float radius, float alpha, Matrix* transform, Color* color) {
    // The ray starts 0.3 above p, so a surface up to 0.3 above p is still found.
    sim::V3 origin{p.x, p.y + 0.3f, p.z};
    sim::V3 normal{0.0f, 1.0f, 0.0f};
    int32_t index = -1;
    float dist = sim::rayMap(map, origin, sim::V3{0.0f, -1.0f, 0.0f}, 30.0f, &normal, &index);
    // With no hit within 30 units, both outputs are left untouched.
    if (dist >= 30.0f) return false;
    // The disc sits 0.02 above the height restingY gives for the hit point.
    float g = restingY(Vector3{origin.x, origin.y - dist, origin.z}) + 0.02f;
    // h falls with the height above ground: 1 at 0 and 0.5 at 2.
    float h = 1.0f / ((p.y - g) * 0.5f + 1.0f);
    // The radius shrinks from 0.9 radius at the ground toward 0.6 radius; at a height of 2 it is
    // 0.75 radius.
    float r = (0.3f * h + 0.6f) * radius;
    *transform = place({r, 0.01f, r}, {p.x, g, p.z});
    *color = Color{40, 26, 16, byteOf(70.0f * alpha * h)};
    return true;
}

}  // namespace gfx
