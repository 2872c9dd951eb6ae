/*
 * Primitives that append non-indexed triangles to three parallel arrays holding 3 position floats,
 * 3 normal floats and 4 colour bytes per vertex. Every shape here ends in tri, which takes a flat
 * normal from the corners, drops triangles with no area, and swaps two corners when that normal
 * points away from the caller's hint, so larger shapes only pass an outward direction. stick goes
 * through boxXf; the other shapes call tri or quad directly. Frame maps local offsets to world
 * points, and vmin and vmax give componentwise bounds. Because degenerate triangles are dropped,
 * the final vertex count can fall below what a caller reserved.
 */
#include "gfx/town/builder.h"

#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/vec3.h"
#include "raymath.h"

namespace gfx {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

using namespace vec3;

// Uses raylib's column-major layout, with m12..m14 as the translation; the projective row is
// ignored.
Vector3 affine(const Matrix& m, Vector3 p) {
    return Vector3{m.m0 * p.x + m.m4 * p.y + m.m8 * p.z + m.m12,
                   m.m1 * p.x + m.m5 * p.y + m.m9 * p.z + m.m13,
                   m.m2 * p.x + m.m6 * p.y + m.m10 * p.z + m.m14};
}

}  // namespace

// Floats and bytes per vertex, matching what vertex pushes.
void Builder::reserve(std::size_t vertices) {
    positions.reserve(vertices * 3);
    normals.reserve(vertices * 3);
    colors.reserve(vertices * 4);
}

// The smallest of the three, since any one array regrowing counts.
std::size_t Builder::capacity() const {
    std::size_t c = positions.capacity() / 3;
    if (normals.capacity() / 3 < c) c = normals.capacity() / 3;
    if (colors.capacity() / 4 < c) c = colors.capacity() / 4;
    return c;
}

// Writes exactly what it is given; the normal is neither checked nor normalised.
void Builder::vertex(Vector3 p, Vector3 n, Color c) {
    positions.push_back(p.x);
    positions.push_back(p.y);
    positions.push_back(p.z);
    normals.push_back(n.x);
    normals.push_back(n.y);
    normals.push_back(n.z);
    colors.push_back(c.r);
    colors.push_back(c.g);
    colors.push_back(c.b);
    colors.push_back(c.a);
}

void Builder::tri(Vector3 a, Vector3 b, Vector3 c, Color ca, Color cb, Color cc, Vector3 hint) {
    // The cross product is right-handed, so n points to the side from which a, b, c run
    // counter-clockwise.
    Vector3 n = cross(sub(b, a), sub(c, a));
    const float len = length(n);
    // The unnormalised length is twice the area, so collinear or repeated corners fall below the
    // threshold and emit nothing.
    if (len < 1e-9f) return;
    n = mul(n, 1.0f / len);
    // A negative dot swaps b and c, and each colour stays with its own corner. A hint lying in the
    // face's plane (dot 0) keeps the given order.
    if (dot(hint, n) < 0.0f) {
        vertex(a, neg(n), ca);
        vertex(c, neg(n), cc);
        vertex(b, neg(n), cb);
        return;
    }
    vertex(a, n, ca);
    vertex(b, n, cb);
    vertex(c, n, cc);
}

void Builder::quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb, Color cc,
                   Color cd, Vector3 hint) {
    // Split along the a–c diagonal; a non-planar quad gets two different normals.
    tri(a, b, c, ca, cb, cc, hint);
    tri(a, c, d, ca, cc, cd, hint);
}

void Builder::box(Vector3 lo, Vector3 hi, Color top, Color sideTop, Color sideBottom) {
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    const Vector3 up{0.0f, 1.0f, 0.0f};
    tri({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, top, top, top, up);
    tri({x0, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, top, top, top, up);

    struct Side {
        float px, pz, qx, qz;
        Vector3 hint;
    };
    // The four sides walk around the footprint, each from p to q, with an outward hint.
    const Side sides[4] = {{x0, z0, x1, z0, {0.0f, 0.0f, -1.0f}},
                           {x1, z0, x1, z1, {1.0f, 0.0f, 0.0f}},
                           {x1, z1, x0, z1, {0.0f, 0.0f, 1.0f}},
                           {x0, z1, x0, z0, {-1.0f, 0.0f, 0.0f}}};
    for (const Side& s : sides) {
        const Vector3 p{s.px, y0, s.pz}, q{s.qx, y0, s.qz};
        const Vector3 qt{s.qx, y1, s.qz}, pt{s.px, y1, s.pz};
        tri(p, q, qt, sideBottom, sideBottom, sideTop, s.hint);
        tri(p, qt, pt, sideBottom, sideTop, sideTop, s.hint);
    }
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, sideBottom, sideBottom, sideBottom,
         sideBottom, {0.0f, -1.0f, 0.0f});
}

void Builder::boxXf(const Matrix& xf, Color colour) {
    Vector3 corner[8];
    for (int k = 0; k < 8; ++k) {
        // Bit 0 of k picks x, bit 1 picks y and bit 2 picks z.
        const Vector3 p{(k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f};
        corner[k] = affine(xf, p);
    }
    // The cube is centred on the origin, so its centre lands on the translation.
    const Vector3 centre{xf.m12, xf.m13, xf.m14};
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : kFaces) {
        const Vector3 a = corner[f[0]], b = corner[f[1]], c = corner[f[2]], d = corner[f[3]];
        const Vector3 mean = mul(add(add(a, b), add(c, d)), 0.25f);
        // Taking the hint from the box centre to the face centre gives an outward face under any
        // affine transform, mirrored ones included.
        const Vector3 hint = sub(mean, centre);
        tri(a, b, c, colour, colour, colour, hint);
        tri(a, c, d, colour, colour, colour, hint);
    }
}

void Builder::stick(Vector3 a, Vector3 b, float width, Color colour) {
    const Vector3 d = sub(b, a);
    const float len = length(d);
    if (len < 1e-5f) return;
    const Vector3 dir = mul(d, 1.0f / len);
    const Vector3 mid = mul(add(a, b), 0.5f);
    // The unit cube is scaled to width, len, width, oriented with alignY(dir), then centred on the
    // midpoint of a and b.
    const Matrix xf = MatrixMultiply(MatrixMultiply(MatrixScale(width, len, width), alignY(dir)),
                                     MatrixTranslate(mid.x, mid.y, mid.z));
    boxXf(xf, colour);
}

void Builder::sphere(Vector3 centre, Vector3 radii, int bands, int segments, Color colour) {
    if (bands < 2 || segments < 3) return;
    auto point = [&](int k, int j) {
        // phi runs from 0 at the +y pole to pi at the -y pole; theta goes around y.
        const float phi = static_cast<float>(k) * kPi / static_cast<float>(bands);
        const float theta = kTwoPi * static_cast<float>(j) / static_cast<float>(segments);
        const float s = std::sin(phi);
        return Vector3{centre.x + radii.x * s * std::cos(theta), centre.y + radii.y * std::cos(phi),
                       centre.z + radii.z * s * std::sin(theta)};
    };
    for (int k = 0; k < bands; ++k) {
        for (int j = 0; j < segments; ++j) {
            // The first and last bands are fans to the pole, one triangle per segment, and the
            // middle bands take two. bands 6, segments 8 gives 16 + 64 = 80 triangles.
            if (k == 0) {
                const Vector3 a = point(0, j), b = point(1, j), c = point(1, j + 1);
                tri(a, b, c, colour, colour, colour, sub(mul(add(a, c), 0.5f), centre));
            } else if (k == bands - 1) {
                const Vector3 a = point(k, j), b = point(k, j + 1), c = point(bands, j);
                tri(a, b, c, colour, colour, colour, sub(mul(add(a, c), 0.5f), centre));
            } else {
                const Vector3 a = point(k, j), b = point(k, j + 1);
                const Vector3 c = point(k + 1, j + 1), d = point(k + 1, j);
                tri(a, b, c, colour, colour, colour, sub(mul(add(a, c), 0.5f), centre));
                tri(a, c, d, colour, colour, colour, sub(mul(add(a, d), 0.5f), centre));
            }
        }
    }
}

void Builder::cylinder(Vector3 base, Vector3 axis, float length, float r0, float r1, int segments,
                       Color side, Color cap, bool caps) {
    if (segments < 3) return;
    // When |axis.y| is at least 0.9, +x is kept instead, avoiding a near-zero cross product with
    // the up axis.
    Vector3 u{1.0f, 0.0f, 0.0f};
    if (std::fabs(axis.y) < 0.9f) u = normalise(cross(axis, Vector3{0.0f, 1.0f, 0.0f}));
    const Vector3 v = cross(axis, u);
    const Vector3 top = add(base, mul(axis, length));
    // At or below 1e-4, r1 gives a cone: one side triangle per segment to the apex, and a cap only
    // at the base.
    const bool cone = r1 <= 0.0001f;
    auto dirAt = [&](int j) {
        const float theta = kTwoPi * static_cast<float>(j) / static_cast<float>(segments);
        return add(mul(u, std::cos(theta)), mul(v, std::sin(theta)));
    };
    const Vector3 down = neg(axis);
    // Each edge direction is computed once and carried over; dirAt(segments) closes the ring onto
    // dirAt(0).
    Vector3 d0 = dirAt(0);
    for (int j = 0; j < segments; ++j) {
        const Vector3 d1 = dirAt(j + 1);
        const Vector3 b0 = add(base, mul(d0, r0)), b1 = add(base, mul(d1, r0));
        // The sum of the two edge directions points outward through the middle of the segment.
        const Vector3 hint = add(d0, d1);
        if (cone) {
            tri(b0, b1, top, side, side, side, hint);
            if (caps) tri(base, b0, b1, cap, cap, cap, down);
        } else {
            const Vector3 t0 = add(top, mul(d0, r1)), t1 = add(top, mul(d1, r1));
            tri(b0, b1, t1, side, side, side, hint);
            tri(b0, t1, t0, side, side, side, hint);
            if (caps) {
                tri(base, b0, b1, cap, cap, cap, down);
                tri(top, t0, t1, cap, cap, cap, axis);
            }
        }
        d0 = d1;
    }
}

Vector3 Frame::at(float u, float v, float w) const {
    // No normalisation: the lengths of right, up and forward scale the offsets.
    return Vector3{origin.x + right.x * u + up.x * v + forward.x * w,
                   origin.y + right.y * u + up.y * v + forward.y * w,
                   origin.z + right.z * u + up.z * v + forward.z * w};
}

Vector3 vmin(Vector3 a, Vector3 b) {
    // fmin and fmax return the other argument when one is NaN.
    return Vector3{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}

Vector3 vmax(Vector3 a, Vector3 b) {
    return Vector3{std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

}  // namespace gfx
