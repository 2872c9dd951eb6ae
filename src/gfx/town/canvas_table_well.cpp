// Three props with functions of their own: an arched canvas cover, a saloon table with chairs,
// and a well with windlass and roof.
#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/town/pieces.h"
#include "gfx/town/solid.h"
#include "raymath.h"

namespace gfx {

namespace {

constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kPi = 3.14159265358979323846f;

// One colour for the top and both side shades.
void box1(Builder& b, Vector3 lo, Vector3 hi, Color c) { b.box(lo, hi, c, c, c); }

}  // namespace

void canvasTop(Builder& b, const sim::Solid& s) {
    const Color c = paintColor(sim::Paint::Canvas);
    const float dx = s.max.x - s.min.x, dz = s.max.z - s.min.z, h = s.max.y - s.min.y;
    const float y0 = s.min.y;
    // The arch spans the shorter horizontal side and runs along the longer; equal sides run along
    // z.
    const bool alongZ = dx <= dz;
    const float w = alongZ ? dx : dz;
    const float centre = alongZ ? (s.min.x + s.max.x) * 0.5f : (s.min.z + s.max.z) * 0.5f;
    const float s0 = alongZ ? s.min.z : s.min.x, s1 = alongZ ? s.max.z : s.max.x;
    const float len = s1 - s0;
    // World point from (across, y, run).
    auto world = [&](float across, float y, float run) {
        // Along z, (across, y, run) is (x, y, z); otherwise x and z swap.
        return alongZ ? Vector3{across, y, run} : Vector3{run, y, across};
    };
    auto arch = [&](int i, float run) {
        const float theta = static_cast<float>(i) * kPi / 10.0f;
        // A half-ellipse of width w and height h in 10 steps. i = 5 gives theta = pi/2, the apex
        // at centre and y0 + h.
        return world(centre - std::cos(theta) * w * 0.5f, y0 + std::sin(theta) * h, run);
    };
    const Color cloth = withPattern(c, 14);
    const Color endCloth = withPattern(scale(c, 0.55f), 14);
    const Vector3 towardStart = world(0.0f, 0.0f, -1.0f), towardEnd = world(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 10; ++i) {
        const Vector3 a = arch(i, s0), bq = arch(i + 1, s0);
        const Vector3 cq = arch(i + 1, s1), d = arch(i, s1);
        const Vector3 mid{(a.x + bq.x + cq.x + d.x) * 0.25f, (a.y + bq.y + cq.y + d.y) * 0.25f,
                          (a.z + bq.z + cq.z + d.z) * 0.25f};
        const Vector3 base = world(centre, y0, alongZ ? mid.z : mid.x);
        // The hint runs from the arch's base line up to the quad's centre, so the cloth faces out
        // of the cover.
        const Vector3 out{mid.x - base.x, mid.y - base.y, mid.z - base.z};
        b.quad(a, bq, cq, d, cloth, cloth, cloth, cloth, out);
        // The end walls are inset 0.05 from each end and fan from the base centre, facing outward
        // along the run.
        const float ra = s0 + 0.05f, rb = s1 - 0.05f;
        b.tri(world(centre, y0, ra), arch(i, ra), arch(i + 1, ra), endCloth, endCloth, endCloth,
              towardStart);
        b.tri(world(centre, y0, rb), arch(i, rb), arch(i + 1, rb), endCloth, endCloth, endCloth,
              towardEnd);
    }
    const Color hoop = scale(c, 0.85f);
    for (int k = 0; k < 5; ++k) {
        // Five hoops at 4%, 27%, 50%, 73% and 96% of the length, each made of ten sticks following
        // the arch.
        const float run = s0 + (0.04f + static_cast<float>(k) * 0.92f * 0.25f) * len;
        for (int j = 0; j < 10; ++j) b.stick(arch(j, run), arch(j + 1, run), 0.07f, hoop);
    }
}

void table(Builder& b, const sim::Solid& s) {
    const Color c = paintColor(sim::Paint::Table);
    const float x0 = s.min.x, y0 = s.min.y, z0 = s.min.z;
    const float x1 = s.max.x, y1 = s.max.y, z1 = s.max.z;
    const float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
    // The top overhangs 0.1 on every side and is 0.06 thick at the solid's top.
    box1(b, {x0 - 0.1f, y1 - 0.06f, z0 - 0.1f}, {x1 + 0.1f, y1, z1 + 0.1f}, withPattern(c, 12));
    const Color legWood = withPattern(scale(c, 0.8f), 12);
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of corner picks the x side and bit 1 the z side. A 0.06 leg ends 0.06 inside
        // either edge, for example x1-0.12 to x1-0.06.
        const float lx = (corner & 1) ? x1 - 0.12f : x0 + 0.06f;
        const float lz = (corner & 2) ? z1 - 0.12f : z0 + 0.06f;
        box1(b, {lx, y0, lz}, {lx + 0.06f, y1 - 0.06f, lz + 0.06f}, legWood);
    }
    const Color green = rgb(60, 90, 50);
    const float bx = cx + 0.15f, bz = cz - 0.1f;
    // Body: radius 0.05 and 0.22 tall, standing on the top off-centre; the neck continues from its
    // top.
    b.cylinder({bx, y1, bz}, kUp, 0.22f, 0.05f, 0.05f, 8, green, green, true);
    // The neck: a six-sided prism, corners every 60 degrees from +x.
    const float n0 = y1 + 0.22f, n1 = y1 + 0.32f;
    for (int k = 0; k < 6; ++k) {
        const float a0 = static_cast<float>(k) * kPi / 3.0f;
        const float a1 = static_cast<float>(k + 1) * kPi / 3.0f;
        const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        const Vector3 p0{bx + 0.02f * c0, n0, bz + 0.02f * s0}, p1{bx + 0.02f * c1, n0, bz + 0.02f * s1};
        const Vector3 q0{p0.x, n1, p0.z}, q1{p1.x, n1, p1.z};
        // The sum of the two corner directions points out through the middle of that face.
        const Vector3 out{c0 + c1, 0.0f, s0 + s1};
        b.tri(p0, p1, q1, green, green, green, out);
        b.tri(p0, q1, q0, green, green, green, out);
        // Each neck step also fans the bottom and top caps from the axis.
        b.tri({bx, n0, bz}, p0, p1, green, green, green, {0.0f, -1.0f, 0.0f});
        b.tri({bx, n1, bz}, q0, q1, green, green, green, kUp);
    }
    // A second, shorter cylinder with its own side and cap colours.
    b.cylinder({cx - 0.2f, y1, cz + 0.15f}, kUp, 0.08f, 0.035f, 0.035f, 8, rgb(220, 200, 150),
               rgb(200, 150, 60), true);
    const Color chair = withPattern(scale(c, 0.9f), 12);
    for (int side = 0; side < 2; ++side) {
        // One chair on each x side, 0.45 beyond the table edge and centred on cz.
        const float X = side == 0 ? x0 - 0.45f : x1 + 0.45f;
        box1(b, {X - 0.22f, y0 + 0.45f, cz - 0.22f}, {X + 0.22f, y0 + 0.5f, cz + 0.22f}, chair);
        // The backrest sits on the chair's far side from the table.
        const float back0 = side == 0 ? X - 0.21f : X + 0.15f;
        box1(b, {back0, y0 + 0.5f, cz - 0.22f}, {back0 + 0.06f, y0 + 1.05f, cz + 0.22f}, chair);
        for (int leg = 0; leg < 4; ++leg) {
            const float lx = (leg & 1) ? X + 0.17f : X - 0.2f;
            const float lz = (leg & 2) ? cz + 0.17f : cz - 0.2f;
            box1(b, {lx, y0, lz}, {lx + 0.03f, y0 + 0.45f, lz + 0.03f}, chair);
        }
    }
}

void well(Builder& b, const sim::Solid& s) {
    const Color stone = withPattern(paintColor(sim::Paint::Stone), 9);
    const Color wood = withPattern(paintColor(sim::Paint::DarkWood), 12);
    const Color roof = withPattern(paintColor(sim::Paint::Shingles), 8);
    const float y0 = s.min.y, y1 = s.max.y;
    const float cx = (s.min.x + s.max.x) * 0.5f, cz = (s.min.z + s.max.z) * 0.5f;
    // The shaft's radius is half the smaller footprint side, and it fills the solid's full height.
    const float r = std::min(s.max.x - s.min.x, s.max.z - s.min.z) * 0.5f;
    b.cylinder({cx, y0, cz}, kUp, y1 - y0, r, r, 16, stone, stone, true);
    const Color water = rgb(30, 40, 44);
    // The water disc starts 0.02 below the rim, so its top is at y1 + 0.01.
    b.cylinder({cx, y1 - 0.02f, cz}, kUp, 0.03f, 0.75f * r, 0.75f * r, 16, water, water, true);
    for (float sigma : {-1.0f, 1.0f}) {
        // Two posts at ±0.85 r rise 1.6 above the rim; the crossbar spans the full diameter at
        // 1.1.
        const float px = cx + sigma * 0.85f * r;
        box1(b, {px - 0.07f, y1, cz - 0.07f}, {px + 0.07f, y1 + 1.6f, cz + 0.07f}, wood);
    }
    b.stick({cx - r, y1 + 1.1f, cz}, {cx + r, y1 + 1.1f, cz}, 0.09f, wood);
    // The roof is V-shaped: each slab is lowest near the well's centre line.
    for (float sigma : {-1.0f, 1.0f}) {
        // Each slab is scaled to 1.5 r by 0.06 by 1.4 r, tilted 0.55 rad about x, and centred 1.82
        // above the rim and 0.55 r off centre in z.
        const Matrix xf = MatrixMultiply(
            MatrixMultiply(MatrixScale(1.5f * r, 0.06f, 1.4f * r), MatrixRotateX(-sigma * 0.55f)),
            MatrixTranslate(cx, y1 + 1.82f, cz + sigma * 0.55f * r));
        b.boxXf(xf, roof);
    }
    const Color bucket = rgb(120, 90, 60);
    // The bucket runs from 0.5 to 0.9 above the rim, below the crossbar at 1.1.
    b.cylinder({cx, y1 + 0.5f, cz}, kUp, 0.4f, 0.14f, 0.14f, 10, bucket, bucket, true);
}

}  // namespace gfx
