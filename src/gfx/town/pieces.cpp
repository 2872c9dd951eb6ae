/*
 * Implements the shared shapes used by the decoration and prop code. unitHash mixes a 32-bit value
 * and keeps 24 bits of it. bevelBox builds a chamfered box, or falls back to a plain box when the
 * chamfer is too small. fbox and fbevel map two frame points to world space and sort them into box
 * corners. wheel builds a rim, spokes and hub from sticks and a cylinder.
 */
#include "gfx/town/pieces.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"

namespace gfx {

float unitHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // Scales the low 24 bits by 2^-24. Every such integer is exact in a float, so the result is at
    // most 1 - 2^-24 and never rounds up to 1.
    return static_cast<float>(x & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

void bevelBox(Builder& b, Vector3 mn, Vector3 mx, float bevel, Color top, Color sideUpper,
              Color sideLower, Color bottom) {
    const float smallest = std::min({mx.z - mn.z, mx.y - mn.y, mx.x - mn.x});
    // The chamfer is capped at 0.45 of the thinnest side, so the two chamfers across it leave at
    // least a tenth flat. For example, a box 0.1 thick with bevel 0.06 gets e = 0.045.
    const float e = std::min(0.45f * smallest, bevel);
    if (e < 0.004f) {
        b.box(mn, mx, top, sideUpper, sideLower);
        return;
    }
    const float x0 = mn.x + e, x1 = mx.x - e;
    const float y0 = mn.y + e, y1 = mx.y - e;
    const float z0 = mn.z + e, z1 = mx.z - e;
    // Vertices at or below the lower chamfer line, with 0.001 slack, take sideLower and higher
    // ones take sideUpper. This gives the side faces a vertical gradient. edge uses a 10% brighter
    // upper colour for the vertical strips.
    const float lowLine = mn.y + e + 0.001f;
    const Color edgeUpper = scale(sideUpper, 1.1f);
    const Color topHi = scale(top, 1.16f);
    auto height = [&](float y) { return y <= lowLine ? sideLower : sideUpper; };
    auto edge = [&](float y) { return y <= lowLine ? sideLower : edgeUpper; };

    // The six inset faces.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? mn.x : mx.x;
        const Vector3 hint{side == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
        // Each x face spans only the inner y and z range; the strips and corners below fill the
        // chamfered border.
        b.tri({x, y0, z0}, {x, y1, z0}, {x, y1, z1}, height(y0), height(y1), height(y1), hint);
        b.tri({x, y0, z0}, {x, y1, z1}, {x, y0, z1}, height(y0), height(y1), height(y0), hint);
    }
    b.quad({x0, mn.y, z0}, {x0, mn.y, z1}, {x1, mn.y, z1}, {x1, mn.y, z0}, bottom, bottom, bottom,
           bottom, {0.0f, -1.0f, 0.0f});
    b.quad({x0, mx.y, z0}, {x0, mx.y, z1}, {x1, mx.y, z1}, {x1, mx.y, z0}, top, top, top, top,
           {0.0f, 1.0f, 0.0f});
    for (int side = 0; side < 2; ++side) {
        const float z = side == 0 ? mn.z : mx.z;
        const Vector3 hint{0.0f, 0.0f, side == 0 ? -1.0f : 1.0f};
        b.tri({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, height(y0), height(y0), height(y1), hint);
        b.tri({x0, y0, z}, {x1, y1, z}, {x0, y1, z}, height(y0), height(y1), height(y1), hint);
    }

    // Strips along z, between the x faces and the y faces.
    for (int sx = 0; sx < 2; ++sx) {
        for (int sy = 0; sy < 2; ++sy) {
            const float ox = sx ? mx.x : mn.x, ix = sx ? x1 : x0;
            const float oy = sy ? mx.y : mn.y, iy = sy ? y1 : y0;
            // Upper strips and corners use topHi, 16% brighter than top, and lower ones use
            // sideLower, so the rim lightens toward the top.
            const Color c = sy ? topHi : sideLower;
            const Vector3 hint{sx ? 1.0f : -1.0f, sy ? 1.0f : -1.0f, 0.0f};
            b.quad({ox, iy, z0}, {ox, iy, z1}, {ix, oy, z1}, {ix, oy, z0}, c, c, c, c, hint);
        }
    }
    // Vertical strips, between the x faces and the z faces.
    for (int sx = 0; sx < 2; ++sx) {
        for (int sz = 0; sz < 2; ++sz) {
            const float ox = sx ? mx.x : mn.x, ix = sx ? x1 : x0;
            const float oz = sz ? mx.z : mn.z, iz = sz ? z1 : z0;
            const Vector3 hint{sx ? 1.0f : -1.0f, 0.0f, sz ? 1.0f : -1.0f};
            b.quad({ox, y0, iz}, {ox, y1, iz}, {ix, y1, oz}, {ix, y0, oz}, edge(y0), edge(y1),
                   edge(y1), edge(y0), hint);
        }
    }
    // Strips along x, between the y faces and the z faces.
    for (int sy = 0; sy < 2; ++sy) {
        for (int sz = 0; sz < 2; ++sz) {
            const float oy = sy ? mx.y : mn.y, iy = sy ? y1 : y0;
            const float oz = sz ? mx.z : mn.z, iz = sz ? z1 : z0;
            const Color c = sy ? topHi : sideLower;
            const Vector3 hint{0.0f, sy ? 1.0f : -1.0f, sz ? 1.0f : -1.0f};
            b.quad({x0, oy, iz}, {x1, oy, iz}, {x1, iy, oz}, {x0, iy, oz}, c, c, c, c, hint);
        }
    }
    // Corner triangles: z = min first, then (-x, -y), (+x, -y), (-x, +y), (+x, +y).
    for (int sz = 0; sz < 2; ++sz) {
        for (int sy = 0; sy < 2; ++sy) {
            for (int sx = 0; sx < 2; ++sx) {
                const float ox = sx ? mx.x : mn.x, ix = sx ? x1 : x0;
                const float oy = sy ? mx.y : mn.y, iy = sy ? y1 : y0;
                const float oz = sz ? mx.z : mn.z, iz = sz ? z1 : z0;
                const Color c = sy ? topHi : sideLower;
                const Vector3 hint{sx ? 1.0f : -1.0f, sy ? 1.0f : -1.0f, sz ? 1.0f : -1.0f};
                // Each corner triangle joins the ends of the three strips that meet at that
                // corner, with a hint pointing diagonally out of it.
                b.tri({ox, iy, iz}, {ix, oy, iz}, {ix, iy, oz}, c, c, c, hint);
            }
        }
    }
}

void fbevel(Builder& b, const Frame& f, float ua, float ub, float va, float vb, float wa, float wb,
            float bevel, Color colour) {
    // Both points go through the frame before vmin and vmax sort them. The ranges may therefore
    // come in either order, and a turned frame still gives min below max.
    const Vector3 p = f.at(ua, va, wa), q = f.at(ub, vb, wb);
    bevelBox(b, vmin(p, q), vmax(p, q), bevel, colour, colour, colour, scale(colour, 0.75f));
}

void fbox(Builder& b, const Frame& f, float ua, float ub, float va, float vb, float wa, float wb,
          Color colour) {
    const Vector3 p = f.at(ua, va, wa), q = f.at(ub, vb, wb);
    b.box(vmin(p, q), vmax(p, q), colour, colour, colour);
}

void wheel(Builder& b, Vector3 centre, Vector3 axis, float radius, Color spokeColour,
           Color rimColour) {
    constexpr float kTwoPi = 6.28318530717958647692f;
    // u is the horizontal perpendicular to axis, normalised when it has length. v = axis × u
    // completes the wheel's plane. For axis (0,0,1) this gives u = (-1,0,0) and v = (0,-1,0). With
    // a vertical axis, u stays zero and every point lands on the centre.
    Vector3 u{-axis.z, 0.0f, axis.x};
    const float ul = std::sqrt(u.x * u.x + u.z * u.z);
    if (ul > 0.0f) u = Vector3{u.x / ul, 0.0f, u.z / ul};
    const Vector3 v{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z,
                    axis.x * u.y - axis.y * u.x};
    auto onCircle = [&](float angle, float r) {
        const float c = std::cos(angle), s = std::sin(angle);
        return Vector3{centre.x + r * (c * u.x + s * v.x), centre.y + r * (c * u.y + s * v.y),
                       centre.z + r * (c * u.z + s * v.z)};
    };
    Vector3 prev = onCircle(0.0f, radius);
    // Fourteen sticks go round the rim, and the last one ends back at angle 2π. The eight spokes
    // stop at 0.95 of the radius.
    for (int k = 1; k <= 14; ++k) {
        const Vector3 p = onCircle(kTwoPi * static_cast<float>(k) / 14.0f, radius);
        b.stick(prev, p, 0.08f, rimColour);
        prev = p;
    }
    for (int j = 0; j < 8; ++j) {
        b.stick(centre, onCircle(kTwoPi * static_cast<float>(j) / 8.0f, 0.95f * radius), 0.045f,
                spokeColour);
    }
    // The hub starts 0.1 back along the axis and is 0.2 long, so it is centred on the wheel.
    const Vector3 hubBase{centre.x - 0.1f * axis.x, centre.y - 0.1f * axis.y,
                          centre.z - 0.1f * axis.z};
    b.cylinder(hubBase, axis, 0.2f, 0.11f, 0.11f, 10, rimColour, rimColour, true);
}

}  // namespace gfx
