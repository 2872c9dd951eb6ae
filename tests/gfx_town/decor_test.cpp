/*
 * Tests gfx::decorPiece and gfx::decorFrame on single decor records. It checks the frame each
 * facing produces, the kinds that draw nothing, and the layout, variants and colours of each
 * kind's piece. build() turns one record into a fresh Builder, so counts start at zero. Expected
 * triangle counts are sums of piece counts, 12 per box. bounds over triangle ranges, or 36-vertex
 * steps for col, pick out single boxes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/render/colors.h"
#include "gfx/render/pattern.h"
#include "gfx/town/decor.h"
#include "gfx/town/pieces.h"
#include "mesh_check.h"

using namespace town_test;

namespace {

sim::Decor decor(uint8_t kind, uint8_t facing, uint8_t variant, sim::V3 pos, sim::V3 size) {
    // The fourth field is fixed at 5 for every record built here.
    return sim::Decor{kind, facing, variant, 5, pos, size};
}

gfx::Builder build(const sim::Decor& d) {
    gfx::Builder b;
    gfx::decorPiece(b, d);
    return b;
}

float centre(float lo, float hi) { return (lo + hi) * 0.5f; }

TEST(Decor, FrameByFacing) {
    struct Case {
        uint8_t facing;
        Vector3 forward, right;
    };
    const Case cases[] = {{0, {1, 0, 0}, {0, 0, -1}},
                          {1, {-1, 0, 0}, {0, 0, 1}},
                          {2, {0, 0, 1}, {1, 0, 0}},
                          {3, {0, 0, -1}, {-1, 0, 0}},
                          {200, {0, 0, -1}, {-1, 0, 0}}};
    // Facings 0..3 turn forward and right about y, and 200 gives the same frame as 3. up is always
    // +y and origin.y is the record's y.
    for (const Case& c : cases) {
        const gfx::Frame f = gfx::decorFrame(decor(0, c.facing, 0, {1, 2, 3}, {1, 1, 1}));
        EXPECT_EQ(f.forward.x, c.forward.x);
        EXPECT_EQ(f.forward.z, c.forward.z);
        EXPECT_EQ(f.right.x, c.right.x);
        EXPECT_EQ(f.right.z, c.right.z);
        EXPECT_EQ(f.up.y, 1.0f);
        EXPECT_EQ(f.origin.y, 2.0f);
    }
}

TEST(Decor, KindsWithoutAPieceDrawNothing) {
    // Kinds 13, 14 and 17, and the out-of-range 100 and 255, append nothing.
    for (int kind : {13, 14, 17, 100, 255}) {
        EXPECT_EQ(build(decor(kind, 0, 0, {0, 0, 0}, {2, 2, 2})).vertexCount(), 0) << kind;
    }
}

TEST(Decor, WindowVariants) {
    const sim::V3 at{0, 2, 0}, size{2, 1.5f, 0.2f};
    // Glass, curtains or boards, six trim boxes, then the variant's extra.
    EXPECT_EQ(build(decor(0, 2, 0, at, size)).triangleCount(), 12 * (1 + 2 + 6 + 2));
    // Variant 2 draws one box of boards and no extra, and variant 4 draws curtains with no extra.
    EXPECT_EQ(build(decor(0, 2, 2, at, size)).triangleCount(), 12 * (1 + 1 + 6));
    EXPECT_EQ(build(decor(0, 2, 3, at, size)).triangleCount(), 12 * (1 + 2 + 6 + 2));
    const gfx::Builder four = build(decor(0, 2, 4, at, size));
    EXPECT_EQ(four.triangleCount(), 12 * (1 + 2 + 6));
    // Vertex 36 opens box 1, the first curtain, and vertex 108 opens box 3, the first trim box.
    EXPECT_TRUE(same(col(four, 36), Color{176, 60, 50, 255}));  // red curtains
    EXPECT_TRUE(same(col(four, 108), gfx::kTrim));
    const gfx::Builder boards = build(decor(0, 2, 2, at, size));
    EXPECT_TRUE(same(col(boards, 36), Color{117, 42, 31, 245}));
    EXPECT_TRUE(same(col(boards, 72), Color{124, 44, 33, 255}));
    // Variant 1: ten iron bars centred at u = -0.85, -0.65 ... 0.95 (facing +z: u is world x).
    const gfx::Builder bars = build(decor(0, 2, 1, at, size));
    ASSERT_EQ(bars.triangleCount(), 12 * (1 + 2 + 6 + 10));
    for (int k = 0; k < 10; ++k) {
        // The bars follow glass, two curtains and six trims, so bar k is box 9 + k. Centres step
        // 0.2 from -0.85 and the bars start at z = 0.03.
        const Bounds bar = bounds(bars, 12 * (9 + k), 12);
        EXPECT_NEAR(centre(bar.lo.x, bar.hi.x), -0.85f + 0.2f * k, 1e-4f) << k;
        EXPECT_NEAR(bar.lo.z, 0.03f, 1e-6f);
    }
    EXPECT_TRUE(same(col(bars, 3 * 12 * 9), gfx::kIron));
}

TEST(Decor, DoorwaySillOnlyWhenLow) {
    // A height of 2.2 gives three boxes, while 2.19 adds a fourth, the sill.
    EXPECT_EQ(build(decor(1, 0, 0, {0, 1.1f, 0}, {1.2f, 2.2f, 0.1f})).triangleCount(), 36);
    EXPECT_EQ(build(decor(1, 0, 0, {0, 1.1f, 0}, {1.2f, 2.19f, 0.1f})).triangleCount(), 48);
}

TEST(Decor, DoorVariants) {
    const gfx::Builder single = build(decor(2, 2, 0, {0, 1, 0}, {1, 2, 0.1f}));
    // The single door has 7 boxes, with the panel at box 5 and the knob at box 6. The twin door
    // has 5 boxes.
    ASSERT_EQ(single.triangleCount(), 12 * 7);
    EXPECT_TRUE(same(col(single, 0), Color{104, 70, 46, 245}));
    EXPECT_TRUE(same(col(single, 3 * 12 * 5), Color{88, 59, 39, 255}));  // panel
    EXPECT_TRUE(same(col(single, 3 * 12 * 6), Color{200, 160, 80, 255}));  // knob
    const gfx::Builder twin = build(decor(2, 2, 1, {0, 1, 0}, {1, 2, 0.1f}));
    ASSERT_EQ(twin.triangleCount(), 12 * 5);
    EXPECT_TRUE(same(col(twin, 3 * 12 * 4), Color{62, 42, 27, 255}));
}

TEST(Decor, LeavesSignAndCrossBoard) {
    const gfx::Builder leaves = build(decor(3, 2, 0, {0, 1, 0}, {2, 2, 0.1f}));
    ASSERT_EQ(leaves.triangleCount(), 48);
    EXPECT_TRUE(same(col(leaves, 3 * 24), Color{96, 64, 40, 243}));
    // The fourth box, triangles 36..47, reaches back to z = -0.1, the record's depth behind the
    // facing plane.
    const Bounds rail2 = bounds(leaves, 36, 12);
    EXPECT_NEAR(rail2.lo.z, -0.1f, 1e-6f);
    const gfx::Builder sign = build(decor(4, 2, 0, {0, 3, 0}, {2, 0.6f, 0.08f}));
    ASSERT_EQ(sign.triangleCount(), 12);
    const Bounds board = bounds(sign);
    // The board extends 0.08 past the half-width of 1, and its 0.08 depth runs from z = 0 along
    // +z.
    EXPECT_NEAR(board.hi.x, 1.08f, 1e-6f);
    EXPECT_NEAR(board.hi.z, 0.08f, 1e-6f);
    const gfx::Builder cross = build(decor(11, 2, 0, {0, 1, 0}, {1, 2, 0.1f}));
    ASSERT_EQ(cross.triangleCount(), 48);
    // Vertex 108 opens the cross board's fourth box.
    EXPECT_TRUE(same(col(cross, 3 * 36), Color{200, 180, 140, 255}));
}

TEST(Decor, PostBeamStandsFromTheGround) {
    const gfx::Builder b = build(decor(5, 2, 0, {0, 3, 0}, {4, 2.5f, 0.2f}));
    ASSERT_EQ(b.triangleCount(), 36);
    // The post, triangles 0..11, runs from y 0 to size.y 2.5 although the record sits at y 3. The
    // beam, triangles 24..35, spans 5.4..5.5, ending at pos.y + size.y. It reaches 0.15 past the
    // half-width of 2 in x.
    const Bounds post = bounds(b, 0, 12), beam = bounds(b, 24, 12);
    EXPECT_EQ(post.lo.y, 0.0f);
    EXPECT_EQ(post.hi.y, 2.5f);
    EXPECT_NEAR(beam.lo.y, 5.4f, 1e-5f);
    EXPECT_NEAR(beam.hi.y, 5.5f, 1e-5f);
    EXPECT_NEAR(beam.lo.x, -2.15f, 1e-5f);
    EXPECT_NEAR(beam.lo.z, -0.05f, 1e-6f);
}

TEST(Decor, LanternIgnoresSize) {
    const gfx::Builder a = build(decor(6, 1, 0, {4, 3, 2}, {1, 1, 1}));
    const gfx::Builder b = build(decor(6, 1, 3, {4, 3, 2}, {9, 0.1f, 5}));
    ASSERT_EQ(a.triangleCount(), 72);
    // A different variant and size with the same facing and position give identical arrays.
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.colors, b.colors);
    // The glowing glass around frame point (0, 0.32, 0.55): facing -x puts it at x = 3.45.
    const Bounds glass = bounds(a, 48, 12);
    // Facing 1 points forward along -x, so x = 4 - 0.55 = 3.45 and y = 3 + 0.32 = 3.32 for the
    // glass box at triangles 48..59.
    EXPECT_NEAR(centre(glass.lo.x, glass.hi.x), 3.45f, 1e-5f);
    EXPECT_NEAR(centre(glass.lo.y, glass.hi.y), 3.32f, 1e-5f);
    EXPECT_EQ(gfx::patternOf(col(a, 3 * 48).a), 23);
}

TEST(Decor, BanisterPosts) {
    const gfx::Builder b = build(decor(7, 2, 0, {0, 0, 0}, {2, 1, 0.1f}));
    ASSERT_EQ(b.triangleCount(), 12 * 7);  // rail, two newels, four balusters
    // The rail is box 0, the newels are boxes 1 and 2, and the balusters follow. The first newel
    // is 0.1 wide at x = -1, and the first baluster is 0.04 wide at -0.6.
    const Bounds newel = bounds(b, 12, 12), baluster = bounds(b, 24, 12);
    EXPECT_NEAR(newel.hi.x - newel.lo.x, 0.1f, 1e-5f);
    EXPECT_NEAR(baluster.hi.x - baluster.lo.x, 0.04f, 1e-5f);
    EXPECT_NEAR(centre(newel.lo.x, newel.hi.x), -1.0f, 1e-5f);
    EXPECT_NEAR(centre(baluster.lo.x, baluster.hi.x), -0.6f, 1e-5f);
    EXPECT_NEAR(newel.lo.y, 0.0f, 1e-5f);
    const gfx::Builder mirrored = build(decor(7, 2, 1, {0, 0, 0}, {2, 1, 0.1f}));
    // Variant 1 mirrors the first newel to x = +1.
    EXPECT_NEAR(centre(bounds(mirrored, 12, 12).lo.x, bounds(mirrored, 12, 12).hi.x), 1.0f, 1e-5f);
    // Narrower than 0.4: the hand rail alone.
    const gfx::Builder narrow = build(decor(7, 2, 0, {0, 0, 0}, {0.3f, 1, 0.1f}));
    EXPECT_EQ(narrow.triangleCount(), 12);
    EXPECT_EQ(checkSane(narrow), "");
}

TEST(Decor, TrestleUrnPlinthWheel) {
    const gfx::Builder trestle = build(decor(8, 0, 0, {0, 0, 0}, {1, 1, 1}));
    ASSERT_EQ(trestle.triangleCount(), 60);
    // Five boxes; the third, triangles 24..35, starts at x = -1.6 and is centred at y 1.1.
    const Bounds bar = bounds(trestle, 24, 12);
    EXPECT_NEAR(bar.lo.x, -1.6f, 1e-5f);
    EXPECT_NEAR(centre(bar.lo.y, bar.hi.y), 1.1f, 1e-5f);

    const gfx::Builder urn = build(decor(9, 2, 0, {0, 1, 0}, {1.2f, 2, 0.6f}));
    // 56 and 80 equal builder_test's 14-segment capped cylinder and 5-by-10 sphere. The body
    // starts at y 0.85 and is centred half the 0.6 depth behind the facing plane.
    ASSERT_EQ(urn.triangleCount(), 12 + 56 + 80 + 12);
    const Bounds body = bounds(urn, 12, 56);
    EXPECT_NEAR(body.lo.y, 0.85f, 1e-5f);
    EXPECT_NEAR(centre(body.lo.z, body.hi.z), -0.3f, 1e-5f);

    const gfx::Builder plinth = build(decor(10, 3, 0, {1, 0.5f, 1}, {2, 1, 2}));
    ASSERT_EQ(plinth.triangleCount(), 24);
    EXPECT_TRUE(same(col(plinth, 0), Color{118, 108, 98, 246}));
    // The plinth is two boxes. The second, the cap at triangles 12..23, starts at x = -0.2 and
    // tops out at 1.65.
    const Bounds cap = bounds(plinth, 12, 12);
    EXPECT_NEAR(cap.lo.x, -0.2f, 1e-5f);
    EXPECT_NEAR(cap.hi.y, 1.65f, 1e-5f);

    const gfx::Builder wheel = build(decor(12, 0, 0, {0, 1, 0}, {1.2f, 1.2f, 0.1f}));
    ASSERT_EQ(wheel.triangleCount(), 22 * 12 + 40);
    // The hub follows the 22 beams, and facing 0 (+x) puts its centre 0.1 out at x = 0.1.
    const Bounds hub = bounds(wheel, 22 * 12, 40);
    EXPECT_NEAR(centre(hub.lo.x, hub.hi.x), 0.1f, 1e-5f);  // facing +x, 0.1 off the wall
}

TEST(Decor, PineTiersByVariant) {
    const gfx::Builder five = build(decor(15, 0, 0, {2, 1, 3}, {2, 6, 2}));
    EXPECT_EQ(five.triangleCount(), 104);
    const gfx::Builder four = build(decor(15, 0, 1, {2, 1, 3}, {2, 6, 2}));
    EXPECT_EQ(four.triangleCount(), 86);
    // The trunk, triangles 0..13, rises to pos.y + 0.55 * size.y = 4.3. Its pattern is 26, and the
    // tiers from vertex 42 on are pattern 27.
    const Bounds trunk = bounds(five, 0, 14);
    EXPECT_NEAR(trunk.lo.y, 0.2f, 1e-5f);
    EXPECT_NEAR(trunk.hi.y, 1 + 0.55f * 6, 1e-5f);
    EXPECT_EQ(gfx::patternOf(col(five, 0).a), 26);
    EXPECT_EQ(gfx::patternOf(col(five, 42).a), 27);
    EXPECT_EQ(checkSane(five), "");
    // The tier cones close their undersides: each tier is a closed cone.
    gfx::Builder tier;
    // The first tier is triangles 14..31, 18 triangles, matching the 104 - 86 gap between five
    // tiers and four.
    for (int v = 3 * 14; v < 3 * 32; ++v) tier.vertex(pos(five, v), nrm(five, v), col(five, v));
    EXPECT_EQ(checkClosedOutward(tier), "");
}

TEST(Decor, BoulderShapeAndColour) {
    const gfx::Builder b = build(decor(16, 0, 0, {0, 1, 0}, {2, 2, 3}));
    ASSERT_EQ(b.triangleCount(), 72);
    EXPECT_TRUE(same(col(b, 0), Color{119, 115, 107, 227}));
    const Bounds r = bounds(b);
    // The top pole reaches 1.5 plus the variant-0 pole factor 0.9945405 checked in UnitHash.
    EXPECT_NEAR(r.hi.y, 1.5f + 0.9945405f, 1e-5f);
    EXPECT_EQ(checkSane(b), "");
    EXPECT_EQ(checkClosedOutward(b, 1e-5f), "");
    // Upper ring of a band in B, lower ring in the band's darker shade.
    const Color s1 = gfx::scale(col(b, 0), 0.85f + 0.15f * 0.8f);
    // The shade factor is 0.85 + 0.15 * 0.8 = 0.97. Triangle 9's corners may be stored in either
    // order, so vertex 28 or vertex 29 carries it.
    EXPECT_TRUE(same(col(b, 3 * 9 + 2), s1) || same(col(b, 3 * 9 + 1), s1));
}

TEST(Decor, SameRecordSameTriangles) {
    // Every kind 0..16, facing 0..4 (4 lies past the named facings) and variant 0..4 must build
    // identical arrays twice and pass checkSane.
    for (int kind = 0; kind <= 16; ++kind) {
        for (int facing = 0; facing < 5; ++facing) {
            for (int variant = 0; variant < 5; ++variant) {
                const sim::Decor d = decor(kind, facing, variant, {1.5f, 0.5f, -2}, {1.6f, 2.2f, 0.3f});
                const gfx::Builder a = build(d), b = build(d);
                EXPECT_EQ(a.positions, b.positions);
                EXPECT_EQ(a.normals, b.normals);
                EXPECT_EQ(a.colors, b.colors);
                EXPECT_EQ(checkSane(a), "") << kind << " " << facing << " " << variant;
            }
        }
    }
}

}  // namespace
