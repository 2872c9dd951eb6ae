/*
 * Tests gfx::Builder's primitives and the helpers from pieces.h. It covers the hint-based
 * orientation of tri, dropping of degenerate triangles, box, stick, sphere and cylinder geometry,
 * and Frame with vmin/vmax. It also covers bevelBox and fbevel colouring with their fallbacks,
 * wheel layout, and the range of unitHash. Geometry is read back through pos, nrm, col and bounds
 * over triangle ranges. Expected indices follow the order in which each primitive appends its
 * faces. Closed shapes must also pass checkClosedOutward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gfx/town/builder.h"
#include "gfx/town/pieces.h"
#include "mesh_check.h"
#include "raymath.h"

using namespace town_test;

namespace {

// Each colour differs in every channel, alpha included, so a swapped or misplaced corner colour
// fails same().
const Color kA{10, 20, 30, 255}, kB{40, 50, 60, 254}, kC{70, 80, 90, 253}, kD{1, 2, 3, 4};

void expectNear(Vector3 got, Vector3 want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Builder, TriFacesItsHint) {
    struct Case {
        const char* name;
        Vector3 hint;
        bool swapped;
        Vector3 normal;
    };
    const Case cases[] = {{"hint up swaps", {0, 1, 0}, true, {0, 1, 0}},
                          {"hint down keeps", {0, -1, 0}, false, {0, -1, 0}},
                          {"long hint up swaps", {3, 100, -2}, true, {0, 1, 0}},
                          {"perpendicular hint keeps", {1, 0, 0}, false, {0, -1, 0}}};
    // As given, the corners wind with normal cross((1,0,0),(0,0,1)) = (0,-1,0). A hint on the
    // other side of that normal swaps corners 1 and 2. A hint along it or perpendicular to it
    // keeps the order, and only the hint's direction matters, not its length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Builder b;
        b.tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, kA, kB, kC, c.hint);
        ASSERT_EQ(b.vertexCount(), 3);
        expectNear(pos(b, 0), {0, 0, 0});
        expectNear(pos(b, 1), c.swapped ? Vector3{0, 0, 1} : Vector3{1, 0, 0});
        expectNear(pos(b, 2), c.swapped ? Vector3{1, 0, 0} : Vector3{0, 0, 1});
        EXPECT_TRUE(same(col(b, 0), kA));
        EXPECT_TRUE(same(col(b, 1), c.swapped ? kC : kB));
        EXPECT_TRUE(same(col(b, 2), c.swapped ? kB : kC));
        // All three vertices carry the same face normal.
        for (int v = 0; v < 3; ++v) expectNear(nrm(b, v), c.normal);
    }
}

TEST(Builder, DegenerateTrianglesAppendNothing) {
    gfx::Builder b;
    b.tri({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, kA, kA, kA, {0, 1, 0});  // collinear
    b.tri({1, 2, 3}, {1, 2, 3}, {0, 0, 0}, kA, kA, kA, {0, 1, 0});  // two corners equal
    EXPECT_EQ(b.vertexCount(), 0);
    // Nothing is pushed to any array, so positions, colours and normals stay equally long.
    EXPECT_TRUE(b.colors.empty() && b.normals.empty());
    // A quad whose first three corners are collinear keeps only its second half.
    b.quad({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, kA, kB, kC, kD, {0, 1, 0});
    EXPECT_EQ(b.triangleCount(), 1);
}

TEST(Builder, BoxFacesAndShading) {
    gfx::Builder b;
    b.box({0, 0, 0}, {1, 2, 3}, kA, kB, kC);
    ASSERT_EQ(b.triangleCount(), 12);
    ASSERT_EQ(b.vertexCount(), 36);
    // box appends the top first (vertices 0..5), then four sides (6..29), then the bottom
    // (30..35). Side vertices take B at the top and C at y = 0.
    for (int v = 0; v < 6; ++v) {  // top
        EXPECT_TRUE(same(col(b, v), kA));
        EXPECT_FLOAT_EQ(pos(b, v).y, 2.0f);
    }
    for (int v = 6; v < 30; ++v) {  // sides graded by height
        EXPECT_TRUE(same(col(b, v), pos(b, v).y == 0.0f ? kC : kB)) << v;
    }
    for (int v = 30; v < 36; ++v) EXPECT_TRUE(same(col(b, v), kC));  // bottom
    expectNear(nrm(b, 30), {0, -1, 0});
    EXPECT_EQ(checkSane(b), "");
    EXPECT_EQ(checkClosedOutward(b), "");

    gfx::Builder flat;  // zero height: only top and bottom
    flat.box({0, 1, 0}, {2, 1, 2}, kA, kB, kC);
    // The zero-height sides have no area and are dropped, leaving the 4 top and bottom triangles.
    EXPECT_EQ(flat.triangleCount(), 4);
}

TEST(Builder, StickIsABeamOfExactLength) {
    gfx::Builder b;
    // A stick of width 0.2 along +y becomes a square beam of half-width 0.1 that spans exactly
    // from its start to its end.
    b.stick({0, 0, 0}, {0, 2, 0}, 0.2f, kA);
    ASSERT_EQ(b.triangleCount(), 12);
    const Bounds r = bounds(b);
    expectNear(r.lo, {-0.1f, 0, -0.1f});
    expectNear(r.hi, {0.1f, 2, 0.1f});

    gfx::Builder tiny;
    // A stick 9e-6 long appends nothing.
    tiny.stick({0, 0, 0}, {0.000009f, 0, 0}, 0.2f, kA);
    EXPECT_EQ(tiny.vertexCount(), 0);
}

TEST(Builder, SphereAndCylinderShapes) {
    gfx::Builder s;
    s.sphere({1, 2, 3}, {0.5f, 0.7f, 0.9f}, 5, 10, kA);
    ASSERT_EQ(s.triangleCount(), 80);
    // A y radius of 0.7 about y = 2 bounds the sphere to 1.3..2.7.
    const Bounds r = bounds(s);
    EXPECT_NEAR(r.hi.y, 2.7f, 1e-5f);
    EXPECT_NEAR(r.lo.y, 1.3f, 1e-5f);

    gfx::Builder c;
    // Each segment has two side triangles and one triangle on each cap, so 16 segments give 64. In
    // the first segment, vertices 6..8 are the base cap and 9..11 the end cap. The arguments are
    // length 2, base radius 1 and end radius 0.5.
    c.cylinder({0, 0, 0}, {0, 1, 0}, 2.0f, 1.0f, 0.5f, 16, kA, kB, true);
    ASSERT_EQ(c.triangleCount(), 64);
    expectNear(pos(c, 0), {1, 0, 0});  // first side triangle starts at B0, then B1
    // B1 is either the second or third stored corner depending on the hint swap.
    const Vector3 b1{0.9238795f, 0, -0.3826834f};
    const Vector3 p1 = pos(c, 1), p2 = pos(c, 2);
    const bool found = (std::fabs(p1.x - b1.x) < 1e-5f && std::fabs(p1.z - b1.z) < 1e-5f && p1.y == 0.0f) ||
                       (std::fabs(p2.x - b1.x) < 1e-5f && std::fabs(p2.z - b1.z) < 1e-5f && p2.y == 0.0f);
    EXPECT_TRUE(found);
    expectNear(nrm(c, 6), {0, -1, 0});  // base cap of the first segment faces down
    expectNear(nrm(c, 9), {0, 1, 0});   // end cap faces up
    EXPECT_TRUE(same(col(c, 6), kB));

    gfx::Builder cone;
    // With an end radius of 0.0001 each segment keeps one side triangle and the base cap, giving 8
    // + 8. At 0.0002 all four triangles per segment remain, giving 32.
    cone.cylinder({0, 0, 0}, {0, 1, 0}, 1.0f, 1.0f, 0.0001f, 8, kA, kB, true);
    EXPECT_EQ(cone.triangleCount(), 16);  // side and base cap, no end cap
    gfx::Builder frustum;
    frustum.cylinder({0, 0, 0}, {0, 1, 0}, 1.0f, 1.0f, 0.0002f, 8, kA, kB, true);
    EXPECT_EQ(frustum.triangleCount(), 32);
    gfx::Builder open;
    // Without caps only the two side triangles per segment remain, giving 14 * 2.
    open.cylinder({0, 0, 0}, {0, 1, 0}, 1.0f, 1.0f, 1.0f, 14, kA, kB, false);
    EXPECT_EQ(open.triangleCount(), 28);

    // Axis (1, 0, 0): U = (0, 0, 1), V = (0, -1, 0); the first base point is base + r U.
    gfx::Builder side;
    side.cylinder({0, 0, 0}, {1, 0, 0}, 1.0f, 1.0f, 1.0f, 4, kA, kB, false);
    expectNear(pos(side, 0), {0, 0, 1});
    const Bounds sb = bounds(side, 0, 2);  // first segment: from +U toward +V = -y
    EXPECT_NEAR(sb.lo.y, -1.0f, 1e-5f);
}

TEST(Builder, FrameAndComponentwiseHelpers) {
    const gfx::Frame f{{1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    // at(2,3,4) is the first member plus 2, 3 and 4 times the other three: (1,2,3) + 2*(0,0,-1) +
    // 3*(0,1,0) + 4*(1,0,0) = (5,5,1).
    expectNear(f.at(2, 3, 4), {5, 5, 1});
    expectNear(gfx::vmin({1, 5, -2}, {3, 0, -1}), {1, 0, -2});
    expectNear(gfx::vmax({1, 5, -2}, {3, 0, -1}), {3, 5, -1});
}

TEST(Builder, PrimitivesAreClosedAndFaceOutward) {
    struct Case {
        const char* name;
        int triangles;
        std::function<void(gfx::Builder&)> build;
    };
    // The matrix scales, rotates and translates. The mirrored case below has a negative
    // determinant, and both must still wind outward.
    const Matrix turned = MatrixMultiply(
        MatrixMultiply(MatrixScale(2, 0.5f, 1), MatrixRotate(Vector3{1, 2, 3}, 0.7f)),
        MatrixTranslate(4, 5, 6));
    // bevelBox falls back to a plain 12-triangle box when one side is as thin as 0.0088. A wheel
    // is 22 beams of 12 triangles plus a 40-triangle hub.
    const Case cases[] = {
        {"box", 12, [](gfx::Builder& b) { b.box({-1, 0, 2}, {3, 0.5f, 4}, kA, kB, kC); }},
        {"turned boxXf", 12, [&](gfx::Builder& b) { b.boxXf(turned, kA); }},
        {"mirrored boxXf", 12, [](gfx::Builder& b) { b.boxXf(MatrixScale(-1, 2, 3), kA); }},
        {"slanted stick", 12, [](gfx::Builder& b) { b.stick({0, 0, 0}, {1, 2, -3}, 0.1f, kA); }},
        {"downward stick", 12, [](gfx::Builder& b) { b.stick({0, 2, 0}, {0, 0, 0}, 0.1f, kA); }},
        {"sphere", 80, [](gfx::Builder& b) { b.sphere({1, 1, 1}, {0.2f, 0.5f, 1.0f}, 5, 10, kA); }},
        {"capped cylinder", 64,
         [](gfx::Builder& b) { b.cylinder({0, 1, 0}, {0, 1, 0}, 2, 1, 0.5f, 16, kA, kB, true); }},
        {"side-ways cylinder", 56,
         [](gfx::Builder& b) { b.cylinder({0, 0, 0}, {0, 0.6f, 0.8f}, 1, 0.4f, 0.4f, 14, kA, kB, true); }},
        {"cone", 40,
         [](gfx::Builder& b) { b.cylinder({0, 0, 0}, {0, 1, 0}, 1.1f, 2, 0, 20, kA, kB, true); }},
        {"bevelled box", 44,
         [](gfx::Builder& b) { gfx::bevelBox(b, {0, 0, 0}, {1, 2, 3}, 0.1f, kA, kB, kC, kD); }},
        {"flat bevelled box", 44,
         [](gfx::Builder& b) { gfx::bevelBox(b, {0, 0, 0}, {4, 0.05f, 3}, 0.5f, kA, kB, kC, kD); }},
        {"bevel too small", 12,
         [](gfx::Builder& b) { gfx::bevelBox(b, {0, 0, 0}, {1, 0.0088f, 1}, 0.1f, kA, kB, kC, kD); }},
        {"wheel", 22 * 12 + 40,
         [](gfx::Builder& b) { gfx::wheel(b, {0, 1, 0}, {0, 0, 1}, 0.62f, kA, kB); }},
        {"wheel along x", 22 * 12 + 40,
         [](gfx::Builder& b) { gfx::wheel(b, {3, 1, 2}, {1, 0, 0}, 2.0f, kA, kB); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Builder b;
        c.build(b);
        // Every shape must have its expected count, pass checkSane, and be closed with every face
        // pointing outward.
        EXPECT_EQ(b.triangleCount(), c.triangles);
        EXPECT_EQ(checkSane(b), "");
        EXPECT_EQ(checkClosedOutward(b), "");
    }
}

TEST(BevelBox, ColoursAndFallback) {
    const Color top{100, 100, 100, 255}, upper{50, 60, 70, 254}, lower{20, 20, 20, 253},
        bottom{5, 5, 5, 252};
    gfx::Builder b;
    gfx::bevelBox(b, {0, 0, 0}, {1, 2, 1}, 0.1f, top, upper, lower, bottom);
    ASSERT_EQ(b.triangleCount(), 44);
    // Order: x faces (4 triangles), bottom (2), top (2), z faces (4), strips, corners.
    for (int v = 12; v < 18; ++v) EXPECT_TRUE(same(col(b, v), bottom));
    for (int v = 18; v < 24; ++v) EXPECT_TRUE(same(col(b, v), top));
    // Side-face vertices take the upper colour above y = 0.2 and the lower colour below it.
    for (int v = 0; v < 12; ++v) EXPECT_TRUE(same(col(b, v), pos(b, v).y < 0.2f ? lower : upper));
    // The top strip along z between -x and +y takes the top highlight.
    const Color hi{116, 116, 116, 255};
    for (int v = 3 * 14; v < 3 * 16; ++v) EXPECT_TRUE(same(col(b, v), hi));
    // Vertical strips: upper end brightened by 1.1.
    const Color edgeUp{55, 66, 77, 254};
    bool sawEdge = false;
    // Triangles 20..27 are the vertical strips; only their vertices above y = 1 are checked.
    for (int v = 3 * 20; v < 3 * 28; ++v) {
        if (pos(b, v).y > 1.0f) {
            EXPECT_TRUE(same(col(b, v), edgeUp));
            sawEdge = true;
        }
    }
    EXPECT_TRUE(sawEdge);
    // A bevel larger than 0.45 of the smallest extent is clamped: the top stays 0.1 wide.
    gfx::Builder clamp;
    // A bevel of 5 on a unit box clamps to 0.45, so the top face, triangles 6 and 7, spans 1 - 2 *
    // 0.45 = 0.1.
    gfx::bevelBox(clamp, {0, 0, 0}, {1, 1, 1}, 5.0f, top, upper, lower, bottom);
    const Bounds topFace = bounds(clamp, 6, 2);
    EXPECT_NEAR(topFace.hi.x - topFace.lo.x, 0.1f, 1e-5f);
    // Below the threshold: a plain box whose bottom takes the lower side colour.
    gfx::Builder plainBox;
    // A bevel of 0.003 gives a plain box, whose last vertex (35, on the bottom face) takes the
    // lower colour, not the bottom colour.
    gfx::bevelBox(plainBox, {0, 0, 0}, {1, 1, 1}, 0.003f, top, upper, lower, bottom);
    ASSERT_EQ(plainBox.triangleCount(), 12);
    EXPECT_TRUE(same(col(plainBox, 35), lower));
    // Very flat: the side faces' upper corners are within 0.001 of min.y + e and stay lower.
    gfx::Builder flat;
    gfx::bevelBox(flat, {0, 0, 0}, {2, 0.0095f, 2}, 0.5f, top, upper, lower, bottom);
    ASSERT_EQ(flat.triangleCount(), 44);
    // The top face still takes the top colour, while every side vertex takes the lower colour.
    for (int v = 18; v < 24; ++v) EXPECT_TRUE(same(col(flat, v), top));
    for (int v = 0; v < 12; ++v) EXPECT_TRUE(same(col(flat, v), lower));
}

TEST(BevelBox, FrameBoxesAndWheelPoints) {
    const gfx::Frame f{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    const Color c{200, 100, 40, 243};
    gfx::Builder b;
    // The ranges -1..1, 0..1 and 0..0.5 along the frame's second, third and fourth members map to
    // z -1..1, y 0..1 and x 0..0.5. 0.05 is the bevel.
    gfx::fbevel(b, f, -1, 1, 0, 1, 0, 0.5f, 0.05f, c);
    ASSERT_EQ(b.triangleCount(), 44);
    const Bounds r = bounds(b);
    expectNear(r.lo, {0, 0, -1});
    expectNear(r.hi, {0.5f, 1, 1});
    // Vertex 12 opens the bottom face: 200, 100, 40 scaled by 0.75 give 150, 75, 30.
    EXPECT_TRUE(same(col(b, 12), Color{150, 75, 30, 243}));  // bottom at 0.75

    gfx::Builder w;
    gfx::wheel(w, {0, 0, 0}, {0, 0, 1}, 1.0f, kA, kB);
    // The first rim beam runs from (-1, 0, 0) to (-0.9009689, -0.4338837, 0).
    const Bounds rim = bounds(w, 0, 12);
    EXPECT_NEAR((rim.lo.x + rim.hi.x) * 0.5f, (-1.0f - 0.9009689f) * 0.5f, 1e-5f);
    EXPECT_NEAR((rim.lo.y + rim.hi.y) * 0.5f, -0.4338837f * 0.5f, 1e-5f);
    EXPECT_NEAR((rim.lo.z + rim.hi.z) * 0.5f, 0.0f, 1e-6f);
    // The first spoke ends at (-0.95, 0, 0); the hub spans z -0.1 to 0.1.
    const Bounds spoke = bounds(w, 14 * 12, 12);
    EXPECT_NEAR(spoke.lo.x, -0.95f, 1e-5f);
    const Bounds hub = bounds(w, 22 * 12, 40);
    EXPECT_NEAR(hub.lo.z, -0.1f, 1e-6f);
    EXPECT_NEAR(hub.hi.z, 0.1f, 1e-6f);
    // Vertex 22 * 36 is the hub's first vertex, in colour B.
    EXPECT_TRUE(same(col(w, 22 * 36), kB));
}

TEST(UnitHash, KnownValuesAndRange) {
    // The boulder of variant 0 scales its top pole by 0.82 + 0.32 unitHash(7).
    EXPECT_NEAR(0.82f + 0.32f * gfx::unitHash(7), 0.9945405f, 1e-6f);
    // The checked inputs include 0 and the all-ones value, and every result lies in [0, 1).
    for (uint32_t x : {0u, 1u, 0xFFFFFFFFu, 0x9E3779B1u}) {
        const float h = gfx::unitHash(x);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
}

}  // namespace
