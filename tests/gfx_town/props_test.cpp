/*
 * Checks the meshes gfx::solid builds for prop paints 18 to 36 by reading back triangle counts,
 * the bounds of triangle ranges, vertex colours and the pattern id stored in a colour's alpha
 * byte. Each test assumes the builder emits a prop's parts in a fixed order, so offsets such as
 * "triangle 60" or "vertex 3 * 24" pick out one part. Triangle counts come in 12 per plain box and
 * 44 per bevelled one. Changing the emission order in the builder means updating these offsets
 * together with the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/pattern.h"
#include "gfx/town/solid.h"
#include "mesh_check.h"

using namespace town_test;

namespace {

// The paint value alone selects which prop gfx::solid emits; the third field is always 0 here.
sim::Solid box(float x0, float y0, float z0, float x1, float y1, float z1, uint8_t paint) {
    return sim::Solid{{x0, y0, z0}, {x1, y1, z1}, 0, paint};
}

gfx::Builder build(const sim::Solid& s) {
    gfx::Builder b;
    gfx::solid(b, s);
    return b;
}

// Centre of a cylinder's bounds in x and z and its half width in x.
float halfWidthX(const Bounds& r) { return (r.hi.x - r.lo.x) * 0.5f; }

// A 4 by 0.05 by 2 deck is one box plus twelve beams of 12 triangles. The first beam's y range is
// the 0 to 0.05 thickness widened by 0.012 on each side, giving -0.012 to 0.062. Vertex 36 is the
// first vertex of triangle 12, the first beam.
TEST(Props, PlankDeckBeamsStandProud) {
    const gfx::Builder b = build(box(0, 0, 0, 4, 0.05f, 2, 18));
    ASSERT_EQ(b.triangleCount(), 12 + 12 * 12);
    // First beam along x at (y0, z0): clamped to the thickness plus 0.012 either side.
    const Bounds beam = bounds(b, 12, 12);
    EXPECT_NEAR(beam.lo.x, -0.012f, 1e-6f);
    EXPECT_NEAR(beam.hi.x, 4.012f, 1e-5f);
    EXPECT_NEAR(beam.lo.y, -0.012f, 1e-6f);
    EXPECT_NEAR(beam.hi.y, 0.062f, 1e-6f);
    EXPECT_NEAR(beam.lo.z, -0.012f, 1e-6f);
    EXPECT_NEAR(beam.hi.z, 0.09f, 1e-6f);
    EXPECT_EQ(gfx::patternOf(col(b, 0).a), 2);
    EXPECT_TRUE(same(col(b, 36), gfx::withPattern(gfx::scale(gfx::paintColor(18), 0.68f), 12)));
}

// The two 56-triangle shells come first, then four 28-triangle hoops starting at triangle 112. The
// two inner hoops reach wider than the outer ones, though none reaches the box's half width of 1.
TEST(Props, BarrelHoopsFollowTheBulge) {
    const gfx::Builder b = build(box(0, 0, 0, 2, 3, 2, 19));
    ASSERT_EQ(b.triangleCount(), 2 * 56 + 4 * 28);
    const float want[4] = {0.9056f, 0.9728f, 0.9728f, 0.9056f};
    for (int k = 0; k < 4; ++k) {
        const Bounds hoop = bounds(b, 112 + 28 * k, 28);
        EXPECT_NEAR(halfWidthX(hoop), want[k], 1e-4f) << k;
        EXPECT_TRUE(same(col(b, 3 * (112 + 28 * k)), Color{62, 56, 52, 255}));
    }
    EXPECT_EQ(gfx::patternOf(col(b, 0).a), 10);
}

// Bands are 0.05 thick and centred at 0.3 of the long side. Worked: on a square box the band sits
// at z 0.3 - 0.025 = 0.275. On a box 2 long in x it sits at x 0.3 * 2 - 0.025 = 0.575.
TEST(Props, HayBandsCrossTheLongSide) {
    const gfx::Builder square = build(box(0, 0, 0, 1, 1, 1, 20));
    const Bounds band = bounds(square, 12, 12);
    EXPECT_NEAR(band.lo.z, 0.275f, 1e-5f);  // across z at z0 + 0.3 dz
    EXPECT_NEAR(band.lo.x, -0.015f, 1e-6f);
    const gfx::Builder longX = build(box(0, 0, 0, 2, 1, 1, 20));
    const Bounds bandX = bounds(longX, 12, 12);
    EXPECT_NEAR(bandX.lo.x, 0.575f, 1e-5f);
    EXPECT_NEAR(bandX.lo.y, -0.01f, 1e-6f);
}

// The water is the sixth of the eight boxes, so it spans triangles 60 to 71, and vertex 180 = 3 *
// 60 is its first vertex.
TEST(Props, TroughHoldsWaterOnSkids) {
    const gfx::Builder b = build(box(0, 0, 0, 2, 0.8f, 1, 21));
    ASSERT_EQ(b.triangleCount(), 12 * 8);  // floor, four walls, water, two skids
    const Bounds water = bounds(b, 60, 12);
    EXPECT_NEAR(water.lo.y, 0.62f, 1e-5f);
    EXPECT_TRUE(same(col(b, 180), Color{70, 104, 100, 255}));
}

// The layout is five body boxes, four wheels of 22 boxes plus a 40-triangle hub, then three boxes
// for the axles and tongue. The first hub therefore starts at triangle 60 + 22 * 12. The pattern
// id in the first colour changes from 2 to 3 when the wagon is long in x.
TEST(Props, WagonWheelsSideByProportion) {
    // A square wagon: wheels on the x sides, axles along x, tongue toward +z.
    const gfx::Builder sq = build(box(0, 0, 0, 2, 1.4f, 2, 22));
    const int wheelTris = 22 * 12 + 40;
    ASSERT_EQ(sq.triangleCount(), 5 * 12 + 4 * wheelTris + 3 * 12);
    const Bounds hub = bounds(sq, 60 + 22 * 12, 40);
    EXPECT_NEAR((hub.lo.x + hub.hi.x) * 0.5f, -0.06f, 1e-5f);
    EXPECT_NEAR((hub.lo.z + hub.hi.z) * 0.5f, 0.44f, 1e-5f);
    const Bounds axle = bounds(sq, 60 + 4 * wheelTris, 12);
    EXPECT_NEAR(axle.lo.x, -0.1f, 1e-5f);
    EXPECT_NEAR(axle.hi.x, 2.1f, 1e-5f);
    const Bounds tongue = bounds(sq, 60 + 4 * wheelTris + 24, 12);
    EXPECT_GT(tongue.hi.z, 3.9f);
    EXPECT_EQ(gfx::patternOf(col(sq, 0).a), 2);
    // Long in x: wheels at x0 + 0.22 dx on the z0 side first.
    const gfx::Builder lx = build(box(0, 0, 0, 4, 1.4f, 2, 22));
    const Bounds first = bounds(lx, 60 + 22 * 12, 40);
    EXPECT_NEAR((first.lo.x + first.hi.x) * 0.5f, 0.88f, 1e-5f);
    EXPECT_NEAR((first.lo.z + first.hi.z) * 0.5f, -0.06f, 1e-5f);
    EXPECT_EQ(gfx::patternOf(col(lx, 0).a), 3);
}

// The six 32-triangle bottles come last. The count of 12-triangle panels grows with the length: 1
// panel at length 1, 4 panels at length 4.
TEST(Props, BarCounterKeepsSixBottles) {
    const gfx::Builder b = build(box(0, 0, 0, 1, 1.1f, 0.6f, 25));
    ASSERT_EQ(b.triangleCount(), 2 * 12 + 1 * 12 + 12 + 6 * 32);
    const Bounds lastBottle = bounds(b, b.triangleCount() - 32, 32);
    EXPECT_NEAR((lastBottle.lo.x + lastBottle.hi.x) * 0.5f, 5.4f, 1e-4f);
    const gfx::Builder longer = build(box(0, 0, 0, 4, 1.1f, 0.6f, 25));
    EXPECT_EQ(longer.triangleCount(), 2 * 12 + 4 * 12 + 12 + 6 * 32);  // panels at 0.3, 1.3, 2.3, 3.3
}

TEST(Props, PianoFacesMinusX) {
    const gfx::Builder b = build(box(0, 0, 0, 0.6f, 1.3f, 1.6f, 26));
    // Keys from z 0.2 while below 1.4 in steps of 0.12: 10 black keys.
    ASSERT_EQ(b.triangleCount(), 12 * (4 + 10));
    // Triangles 24 to 35 are the third box, which sticks out 0.33 past x0 on the -x side.
    const Bounds keys = bounds(b, 24, 12);
    EXPECT_NEAR(keys.lo.x, -0.33f, 1e-5f);
    EXPECT_TRUE(same(col(b, 3 * 24), Color{236, 230, 214, 255}));
}

// The roof is 40 triangles from triangle 200. It rises 1.1 above y1 = 5 and is 2.5 wide over a
// 2-wide box, so it overhangs by 0.25 on each side. Vertex 600 = 3 * 200 carries the roof's
// pattern.
TEST(Props, WaterTankUnderAConicalRoof) {
    const gfx::Builder b = build(box(0, 3, 0, 2, 5, 2, 27));
    ASSERT_EQ(b.triangleCount(), 80 + 3 * 40 + 40 + 12);
    const Bounds roof = bounds(b, 200, 40);
    EXPECT_NEAR(roof.hi.y, 6.1f, 1e-5f);
    EXPECT_NEAR(roof.hi.x - roof.lo.x, 2.5f, 1e-4f);
    EXPECT_EQ(gfx::patternOf(col(b, 600).a), 8);
    const Bounds spout = bounds(b, 240, 12);
    EXPECT_LT(spout.lo.x, -0.8f);  // reaches out of the solid on purpose
}

TEST(Props, BoxcarAlwaysRunsAlongX) {
    const gfx::Builder b = build(box(0, 0, 0, 3, 4, 10, 28));
    ASSERT_EQ(b.triangleCount(), 7 * 12 + 4 * 56);
    // Each wheel set is 56 triangles after the seven 12-triangle boxes.
    const Bounds set = bounds(b, 84, 56);
    EXPECT_NEAR((set.lo.x + set.hi.x) * 0.5f, 0.7f, 1e-4f);  // t1 - 0.9 with t1 = x0 + 1.6
    EXPECT_NEAR(set.lo.z, 0.05f, 1e-5f);
    EXPECT_NEAR(set.hi.z, 9.95f, 1e-4f);
}

TEST(Props, FencePostsEveryEighthUpright) {
    // With n = 14 gaps along x = 4 there are fifteen uprights after the two rails. Upright k is
    // centred at 4k / 14, so the eighth is at 8 * 4 / 14 ≈ 2.286 and is 0.1 wide. The last, at x =
    // 4, is only 0.045 wide.
    const gfx::Builder b = build(box(0, 0, 0, 4, 1, 0.2f, 30));
    ASSERT_EQ(b.triangleCount(), 12 * (2 + 15));  // n = 14: fifteen uprights
    const Bounds post8 = bounds(b, 24 + 12 * 8, 12);
    EXPECT_NEAR(post8.hi.x - post8.lo.x, 0.1f, 1e-5f);
    EXPECT_NEAR((post8.lo.x + post8.hi.x) * 0.5f, 8 * 4.0f / 14.0f, 1e-5f);
    const Bounds last = bounds(b, 24 + 12 * 14, 12);
    EXPECT_NEAR(last.hi.x - last.lo.x, 0.045f, 1e-5f);
    EXPECT_NEAR((last.lo.x + last.hi.x) * 0.5f, 4.0f, 1e-5f);
    const gfx::Builder stub = build(box(0, 0, 0, 0.2f, 1, 0.1f, 30));
    EXPECT_EQ(stub.triangleCount(), 12 * 3);  // rails and the post at the start
}

TEST(Props, PrivyDoorFacesTheMiddle) {
    // The door box is triangles 24 to 35. A prop at x 2 to 3 hangs it 0.03 past x0 (2 - 0.03 =
    // 1.97). A prop at x 0 to 1 hangs it 0.03 past x1 (1.03).
    const gfx::Builder east = build(box(2, 0, 0, 3, 2.2f, 1, 31));
    EXPECT_NEAR(bounds(east, 24, 12).lo.x, 1.97f, 1e-5f);
    const gfx::Builder atZero = build(box(0, 0, 0, 1, 2.2f, 1, 31));
    EXPECT_NEAR(bounds(atZero, 24, 12).hi.x, 1.03f, 1e-5f);
    EXPECT_NEAR(bounds(atZero, 36, 12).lo.x, 1.03f, 1e-5f);
}

TEST(Props, CrateBandsOnlyWhenTall) {
    // The bevelled 44-triangle body gets one 12-triangle band at height 0.79 and three at 1.2. The
    // last vertex belongs to a band and carries pattern 23.
    EXPECT_EQ(build(box(0, 0, 0, 1, 0.79f, 1, 36)).triangleCount(), 44 + 12);
    const gfx::Builder tall = build(box(0, 0, 0, 1, 1.2f, 1, 36));
    ASSERT_EQ(tall.triangleCount(), 44 + 36);
    EXPECT_EQ(gfx::patternOf(col(tall, tall.vertexCount() - 1).a), 23);
}

TEST(CanvasTop, ArchesAcrossTheShortSide) {
    // Triangles 0 to 39 are the arch, and triangles 2 and 3 are the end caps, inset 0.05 from z0
    // and z1. Each of the five hoop beams begins 120 triangles after the last, from triangle 40,
    // and the beams sit 0.92 apart in z starting at 0.16.
    const gfx::Builder b = build(box(0, 0, 0, 2, 3, 4, 23));
    ASSERT_EQ(b.triangleCount(), 640);
    // First strip starts at (x0, y0), the arch peaks at (cx, y1), ends at (x1, y0).
    const Bounds all = bounds(b, 0, 40);
    EXPECT_NEAR(all.lo.x, 0.0f, 1e-5f);
    EXPECT_NEAR(all.hi.x, 2.0f, 1e-5f);
    EXPECT_NEAR(all.hi.y, 3.0f, 1e-5f);
    const Bounds cap0 = bounds(b, 2, 1), cap1 = bounds(b, 3, 1);
    EXPECT_NEAR(cap0.lo.z, 0.05f, 1e-6f);
    EXPECT_NEAR(cap1.lo.z, 3.95f, 1e-5f);
    EXPECT_NEAR(nrm(b, 6).z, -1.0f, 1e-6f);
    const float hoops[5] = {0.16f, 1.08f, 2.0f, 2.92f, 3.84f};
    for (int k = 0; k < 5; ++k) {
        const Bounds beam = bounds(b, 40 + k * 120, 12);
        EXPECT_NEAR((beam.lo.z + beam.hi.z) * 0.5f, hoops[k], 1e-4f);
    }
    EXPECT_EQ(gfx::patternOf(col(b, 0).a), 14);
    // A square cover runs along z.
    const gfx::Builder sq = build(box(0, 0, 0, 2, 1, 2, 23));
    EXPECT_NEAR(bounds(sq, 2, 1).lo.z, 0.05f, 1e-6f);
}

TEST(Table, ChairsOnTheXSides) {
    // Each chair is 72 triangles, with its seat first (triangles 148 and 220). Seats are centred
    // 0.45 beyond the x faces at 0 and 1.
    const gfx::Builder b = build(box(0, 0, 0, 1, 0.9f, 3, 24));
    ASSERT_EQ(b.triangleCount(), 12 + 48 + 32 + 24 + 32 + 2 * 72);
    const Bounds seat1 = bounds(b, 148, 12), seat2 = bounds(b, 148 + 72, 12);
    EXPECT_NEAR((seat1.lo.x + seat1.hi.x) * 0.5f, -0.45f, 1e-5f);
    EXPECT_NEAR((seat2.lo.x + seat2.hi.x) * 0.5f, 1.45f, 1e-5f);
    const Bounds back1 = bounds(b, 160, 12);
    EXPECT_NEAR(back1.lo.x, -0.66f, 1e-5f);
    const Bounds neck = bounds(b, 92, 24);
    EXPECT_NEAR(neck.hi.y, 1.22f, 1e-5f);
}

TEST(Well, PostsWindlassAndVRoof) {
    // The posts start at triangle 128, the windlass at 152 and the first roof slab at 164 to 175.
    // The windlass and slabs all sit above the box top y1 = 3.
    const gfx::Builder b = build(box(0, 0, 0, 2, 3, 2, 29));
    ASSERT_EQ(b.triangleCount(), 64 + 64 + 24 + 12 + 24 + 40);
    const Bounds post = bounds(b, 128, 12);
    EXPECT_NEAR((post.lo.x + post.hi.x) * 0.5f, 0.15f, 1e-5f);
    const Bounds windlass = bounds(b, 152, 12);
    EXPECT_NEAR((windlass.lo.y + windlass.hi.y) * 0.5f, 4.1f, 1e-5f);
    EXPECT_NEAR((windlass.lo.x + windlass.hi.x) * 0.5f, 1.0f, 1e-5f);
    const Bounds slab = bounds(b, 164, 12);
    EXPECT_NEAR((slab.lo.y + slab.hi.y) * 0.5f, 4.82f, 1e-5f);
    // The first slab (toward -z) is lowest at its edge near the centre line.
    Vector3 nearest = pos(b, 3 * 164), farthest = nearest;
    // Finds the slab vertex with the greatest z (nearest the centre line) and the one with the
    // least z, to confirm the slab drops by more than 0.5 toward the middle.
    for (int v = 3 * 164; v < 3 * 176; ++v) {
        const Vector3 p = pos(b, v);
        if (p.z > nearest.z) nearest = p;
        if (p.z < farthest.z) farthest = p;
    }
    EXPECT_LT(nearest.y + 0.5f, farthest.y);
    EXPECT_EQ(gfx::patternOf(col(b, 0).a), 9);
}

TEST(Props, EveryPropIsSane) {
    // Each paint from 18 to 36 is built at two boxes, one straddling the origin and one offset.
    // Only checkSane is applied here; closedness is not checked.
    for (int p = 18; p <= 36; ++p) {
        for (const sim::Solid& s : {box(-1, 0, -2, 3, 2.5f, 1, p), box(5, 1, 5, 6, 2, 9, p)}) {
            const gfx::Builder b = build(s);
            EXPECT_GT(b.vertexCount(), 0) << p;
            EXPECT_EQ(checkSane(b), "") << p;
        }
    }
}

}  // namespace
