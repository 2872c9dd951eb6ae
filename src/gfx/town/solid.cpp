/*
 * Turns each map solid into triangles chosen by its paint. solid() switches on the paint. Paints
 * that draw nothing return at once, and box paints go through plain() or bevelPlain(). Ramped wood
 * and stone go through stairs(), Checker through checkerBox() and a few named props through their
 * own functions. Any other paint tries propSolid(), with plain() as the fallback. solidShape() is
 * the shared box builder whose top follows sim::solidTop at the four corners, and plainShades()
 * derives its four face colours from one base colour. Patterns travel inside the colours via
 * withPattern, so the builders only pass colours through.
 */
#include "gfx/town/solid.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/vec3.h"
#include "gfx/town/pieces.h"

namespace gfx {

namespace {

using vec3::cross;

// Boards run along the longer side of a flat top.
uint8_t boardPattern(const sim::Solid& s) {
    // Returns 3 when the footprint is longer in x and 2 otherwise, including for a square
    // footprint.
    return (s.max.x - s.min.x) > (s.max.z - s.min.z) ? 3 : 2;
}

// One checkerboard face: the rectangle [ua, ub] x [va, vb] at w, mapped to the world by `at`.
template <typename At>
void checkerFace(Builder& b, float ua, float ub, float va, float vb, Vector3 normal, Color light,
                 Color dark, At at) {
    // Squares are 2 units on faces larger than 200 square units and 1 unit otherwise: a 20 by 12
    // face has area 240 and gets 2-unit squares.
    const float s = (ub - ua) * (vb - va) > 200.0f ? 2.0f : 1.0f;
    // Starting from floor(ua / s) aligns the squares to multiples of s in world space, clipped to
    // the face; the 0.001 margin drops slivers thinner than that.
    for (float ku = std::floor(ua / s); ku * s < ub - 0.001f; ku += 1.0f) {
        const float u0 = std::max(ua, ku * s), u1 = std::min(ub, ku * s + s);
        if (u1 - u0 < 0.001f) continue;
        for (float kv = std::floor(va / s); kv * s < vb - 0.001f; kv += 1.0f) {
            const float v0 = std::max(va, kv * s), v1 = std::min(vb, kv * s + s);
            if (v1 - v0 < 0.001f) continue;
            const float cu = (u0 + u1) * 0.5f, cv = (v0 + v1) * 0.5f;
            // Parity comes from the world grid indices of the cell centre, so neighbouring faces
            // agree. A negative odd sum leaves a remainder of -1, which still fails the == 0 test
            // and gives dark.
            const long parity = static_cast<long>(std::floor(cu / s) + std::floor(cv / s));
            const Color c = (parity % 2 == 0) ? light : dark;
            const Vector3 p00 = at(u0, v0), p10 = at(u1, v0), p11 = at(u1, v1), p01 = at(u0, v1);
            b.tri(p00, p10, p11, c, c, c, normal);
            b.tri(p00, p11, p01, c, c, c, normal);
        }
    }
}

}  // namespace

// The top corners come from sim::solidTop, so the top may be a sloped quad, and s.max.y is not
// read. The four sides follow, plus the bottom when the solid is raised.
void solidShape(Builder& b, const sim::Solid& s, Color top, Color upper, Color lower, Color bottom) {
    const float x0 = s.min.x, y0 = s.min.y, z0 = s.min.z;
    const float x1 = s.max.x, z1 = s.max.z;
    const float t00 = sim::solidTop(s, x0, z0), t10 = sim::solidTop(s, x1, z0);
    const float t11 = sim::solidTop(s, x1, z1), t01 = sim::solidTop(s, x0, z1);

    const Vector3 a{x0, t00, z0}, bb{x1, t10, z0}, c{x1, t11, z1}, d{x0, t01, z1};
    Vector3 up = cross(Vector3{bb.x - a.x, bb.y - a.y, bb.z - a.z},
                       Vector3{d.x - a.x, d.y - a.y, d.z - a.z});
    // For a flat top, the +x edge crossed with the +z edge points down, so this flip is what turns
    // the normal upward.
    if (up.y < 0.0f) up = Vector3{-up.x, -up.y, -up.z};
    b.tri(a, bb, c, top, top, top, up);
    b.tri(a, c, d, top, top, top, up);

    struct Side {
        float ax, az, at, bx, bz, bt;
        Vector3 out;
    };
    const Side sides[4] = {{x0, z0, t00, x1, z0, t10, {0.0f, 0.0f, -1.0f}},
                           {x1, z0, t10, x1, z1, t11, {1.0f, 0.0f, 0.0f}},
                           {x1, z1, t11, x0, z1, t01, {0.0f, 0.0f, 1.0f}},
                           {x0, z1, t01, x0, z0, t00, {-1.0f, 0.0f, 0.0f}}};
    for (const Side& sd : sides) {
        // ra and rb tell whether each end of the side stands above the base. Both raised gives a
        // quad shaded from upper at the top to lower at the base. One raised gives a triangle
        // where a ramp meets the base, and neither raised draws nothing.
        const bool ra = sd.at - y0 > 0.001f, rb = sd.bt - y0 > 0.001f;
        const Vector3 aTop{sd.ax, sd.at, sd.az}, bTop{sd.bx, sd.bt, sd.bz};
        const Vector3 aLow{sd.ax, y0, sd.az}, bLow{sd.bx, y0, sd.bz};
        if (ra && rb) {
            b.quad(aTop, bTop, bLow, aLow, upper, upper, lower, lower, sd.out);
        } else if (ra) {
            b.tri(aTop, bLow, aLow, upper, lower, lower, sd.out);
        } else if (rb) {
            b.tri(bTop, bLow, aLow, upper, lower, lower, sd.out);
        }
    }
    // The bottom is drawn only for solids raised above 0.05, since one resting on the ground never
    // shows it.
    if (y0 > 0.05f) {
        b.quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, bottom, bottom, bottom,
               bottom, {0.0f, -1.0f, 0.0f});
    }
}

namespace {

struct Shades {
    Color top, upper, lower, bottom;
};

Shades plainShades(const sim::Solid& s, Color c, uint8_t topPattern, uint8_t sidePattern,
                   float lowShade) {
    // Solids starting at ground level use the caller's lowShade for the lower edge of their sides,
    // and raised ones use 0.9. The top is lightened to 103% and the bottom darkened to 70%.
    const float k = s.min.y < 0.05f ? lowShade : 0.9f;
    return Shades{withPattern(scale(c, 1.03f), topPattern), withPattern(c, sidePattern),
                  withPattern(scale(c, k), sidePattern), withPattern(scale(c, 0.7f), sidePattern)};
}

}  // namespace

void plain(Builder& b, const sim::Solid& s, Color c, uint8_t topPattern, uint8_t sidePattern,
           float lowShade) {
    const Shades sh = plainShades(s, c, topPattern, sidePattern, lowShade);
    solidShape(b, s, sh.top, sh.upper, sh.lower, sh.bottom);
}

void bevelPlain(Builder& b, const sim::Solid& s, Color c, uint8_t topPattern, uint8_t sidePattern,
                float bevel, float lowShade) {
    // bevelBox builds an axis-aligned box up to s.max.y and cannot follow a slope, so ramped
    // solids fall back to plain().
    if (isRamped(s.ramp)) {
        plain(b, s, c, topPattern, sidePattern, lowShade);
        return;
    }
    const Shades sh = plainShades(s, c, topPattern, sidePattern, lowShade);
    bevelBox(b, Vector3{s.min.x, s.min.y, s.min.z}, Vector3{s.max.x, s.max.y, s.max.z}, bevel,
             sh.top, sh.upper, sh.lower, sh.bottom);
}

void stairs(Builder& b, const sim::Solid& s, Color c, int treadPattern, int riserPattern) {
    const float y0 = s.min.y;
    const float rise = s.max.y - y0;
    // Steps are about 0.22 high, with at least 2: a rise of 1.0 gives 1.0/0.22 + 0.5 = 5.05, so 5
    // steps of 0.2.
    const int n = std::max(2, static_cast<int>(rise / 0.22f + 0.5f));
    const bool alongX = s.ramp == sim::Ramp::RisePosX || s.ramp == sim::Ramp::RiseNegX;
    const float lo = alongX ? s.min.x : s.min.z, hi = alongX ? s.max.x : s.max.z;
    const float run = hi - lo;
    // For the Neg rises the lowest step sits at the high coordinate, and the flight climbs toward
    // the low one.
    const bool fromMax = s.ramp == sim::Ramp::RiseNegX || s.ramp == sim::Ramp::RiseNegZ;
    // The default tread pattern follows boardPattern's rule: 3 for steps laid along x and 2 along
    // z. Risers default to 12.
    const int tp = treadPattern >= 0 ? treadPattern : (alongX ? 3 : 2);
    const int rp = riserPattern >= 0 ? riserPattern : 12;
    const Color tread = withPattern(scale(c, 1.05f), tp);
    const Color riserUpper = withPattern(scale(c, 0.8f), rp);
    const Color riserLower = withPattern(scale(riserUpper, 0.8f), rp);

    // Each step is a full block from y0 up to its own tread, with all four sides drawn. Because
    // top uses i + 1, the last tread lands at s.max.y.
    for (int i = 0; i < n; ++i) {
        const float d0 = static_cast<float>(i) * run / static_cast<float>(n);
        const float d1 = static_cast<float>(i + 1) * run / static_cast<float>(n);
        const float e0 = fromMax ? hi - d0 : lo + d0, e1 = fromMax ? hi - d1 : lo + d1;
        const float a0 = std::min(e0, e1), a1 = std::max(e0, e1);
        const float x0 = alongX ? a0 : s.min.x, x1 = alongX ? a1 : s.max.x;
        const float z0 = alongX ? s.min.z : a0, z1 = alongX ? s.max.z : a1;
        const float top = y0 + static_cast<float>(i + 1) * rise / static_cast<float>(n);
        const Vector3 up{0.0f, 1.0f, 0.0f};
        b.tri({x0, top, z0}, {x1, top, z0}, {x1, top, z1}, tread, tread, tread, up);
        b.tri({x0, top, z0}, {x1, top, z1}, {x0, top, z1}, tread, tread, tread, up);
        struct Side {
            float px, pz, qx, qz;
            Vector3 out;
        };
        const Side sides[4] = {{x0, z0, x1, z0, {0.0f, 0.0f, -1.0f}},
                               {x1, z0, x1, z1, {1.0f, 0.0f, 0.0f}},
                               {x1, z1, x0, z1, {0.0f, 0.0f, 1.0f}},
                               {x0, z1, x0, z0, {-1.0f, 0.0f, 0.0f}}};
        for (const Side& sd : sides) {
            const Vector3 bl{sd.px, y0, sd.pz}, br{sd.qx, y0, sd.qz};
            const Vector3 tr{sd.qx, top, sd.qz}, tl{sd.px, top, sd.pz};
            b.tri(bl, br, tr, riserLower, riserLower, riserUpper, sd.out);
            b.tri(bl, tr, tl, riserLower, riserUpper, riserUpper, sd.out);
        }
    }
}

void checkerBox(Builder& b, const sim::Solid& s) {
    const float x0 = s.min.x, y0 = s.min.y, z0 = s.min.z;
    const float x1 = s.max.x, y1 = s.max.y, z1 = s.max.z;
    // A solid whose top is at or below 0.01 counts as floor: only its top is drawn, in darker
    // greys, with no sides.
    if (y1 <= 0.01f) {
        checkerFace(b, x0, x1, z0, z1, {0.0f, 1.0f, 0.0f}, rgb(150, 150, 150), rgb(98, 98, 98),
                    [&](float u, float v) { return Vector3{u, y1, v}; });
        return;
    }
    // The colours are fixed, so the paint colour plays no part. Five faces are drawn and the
    // bottom is left out.
    const Color light = rgb(184, 180, 172), dark = rgb(128, 125, 120);
    checkerFace(b, x0, x1, z0, z1, {0.0f, 1.0f, 0.0f}, light, dark,
                [&](float u, float v) { return Vector3{u, y1, v}; });
    // Side faces map u to the horizontal world axis and v to height, which keeps the squares
    // aligned to world coordinates across faces.
    checkerFace(b, z0, z1, y0, y1, {1.0f, 0.0f, 0.0f}, light, dark,
                [&](float u, float v) { return Vector3{x1, v, u}; });
    checkerFace(b, z0, z1, y0, y1, {-1.0f, 0.0f, 0.0f}, light, dark,
                [&](float u, float v) { return Vector3{x0, v, u}; });
    checkerFace(b, x0, x1, y0, y1, {0.0f, 0.0f, 1.0f}, light, dark,
                [&](float u, float v) { return Vector3{u, v, z1}; });
    checkerFace(b, x0, x1, y0, y1, {0.0f, 0.0f, -1.0f}, light, dark,
                [&](float u, float v) { return Vector3{u, v, z0}; });
}

void solid(Builder& b, const sim::Solid& s) {
    namespace P = sim::Paint;
    const Color c = paintColor(s.paint);
    const bool ramped = isRamped(s.ramp);
    switch (s.paint) {
        case P::None:
        case P::HiddenDirt:
        case P::HiddenSand:
        case P::PineBlock:
        case P::BoulderBlock:
            return;
        case P::Floorboards:
        case P::FloorboardsWarm:
            if (ramped) {
                stairs(b, s, c, -1, -1);
            } else {
                const uint8_t p = boardPattern(s);
                plain(b, s, c, p, p, 0.7f);
            }
            return;
        case P::ClapboardRed:
        case P::ClapboardWhite:
        case P::ClapboardTeal:
        case P::ClapboardOchre:
        case P::ClapboardBrown:
        case P::ClapboardCream:
        case P::ClapboardGreen:
            plain(b, s, c, 0, 1, 0.72f);
            return;
        case P::Adobe:
            bevelPlain(b, s, c, 6, 6, 0.13f, 0.74f);
            return;
        case P::Brick:
            plain(b, s, c, 0, 7, 0.76f);
            return;
        case P::Stone:
            if (ramped) {
                stairs(b, s, c, 9, 9);
            } else {
                bevelPlain(b, s, c, 9, 9, 0.07f, 0.78f);
            }
            return;
        case P::Shingles: {
            const Color top = withPattern(c, 8);
            const Color upper = withPattern(scale(c, 0.85f), 12);
            const Color bottom = withPattern(scale(c, 0.6f), 12);
            // Ramped shingles pass upper as the lower colour too, so their sides are not darkened
            // toward the base. Flat ones get a 0.075 bevel with the lower part of the sides
            // darkened to 80%.
            if (ramped) {
                solidShape(b, s, top, upper, upper, bottom);
            } else {
                bevelBox(b, Vector3{s.min.x, s.min.y, s.min.z}, Vector3{s.max.x, s.max.y, s.max.z},
                         0.075f, top, upper, withPattern(scale(c, 0.8f), 12), bottom);
            }
            return;
        }
        case P::PaintedWhite:
            bevelPlain(b, s, c, 0, 0, 0.05f, 0.78f);
            return;
        case P::DarkWood:
            if (ramped) {
                stairs(b, s, c, -1, -1);
            } else {
                bevelPlain(b, s, c, boardPattern(s), 12, 0.035f, 0.78f);
            }
            return;
        case P::Canvas:
            canvasTop(b, s);
            return;
        case P::Table:
            table(b, s);
            return;
        case P::Well:
            well(b, s);
            return;
        case P::Timber:
            bevelPlain(b, s, c, 12, 12, 0.045f, 0.8f);
            return;
        case P::FloorSlabs:
            plain(b, s, c, 21, 9, 0.7f);
            return;
        case P::MetalPanels:
            plain(b, s, c, 19, 19, 0.7f);
            return;
        case P::TreadPlate:
            bevelPlain(b, s, c, 20, 20, 0.04f, 0.72f);
            return;
        case P::Lava: {
            const Color lava = withPattern(c, 22);
            solidShape(b, s, lava, lava, lava, lava);
            return;
        }
        case P::Checker:
            // checkerBox cannot follow a slope, so ramped checker solids get a plain box.
            if (ramped) {
                plain(b, s, c, 0, 0, 0.78f);
            } else {
                checkerBox(b, s);
            }
            return;
        default:
            // Unlisted paints try the prop builders first and fall back to a plain box when
            // propSolid returns false.
            if (propSolid(b, s)) return;
            plain(b, s, c, 0, 0, 0.78f);
            return;
    }
}

}  // namespace gfx
