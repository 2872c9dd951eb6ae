// Batch keys, capacity, the geometry of batched triangles, discs and rods.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/render/renderer.h"
#include "raymath.h"

namespace {

using Batch = gfx::Renderer::Batch;

// Positions and normals are flat xyz triples, so vertex i starts at index 3i.
Vector3 vertexOf(const Batch& b, int i) { return {b.positions[i * 3], b.positions[i * 3 + 1], b.positions[i * 3 + 2]}; }
Vector3 normalOf(const Batch& b, int i) { return {b.normals[i * 3], b.normals[i * 3 + 1], b.normals[i * 3 + 2]}; }
int vertexCount(const Batch& b) { return (int)(b.positions.size() / 3); }

// The stored triangle faces its normal.
void expectFacesNormal(const Batch& b, int tri) {
    // The cross product of the two edges from the first vertex points along the stored normal only
    // when the winding is counter-clockwise seen from the normal's side. Only the first vertex's
    // normal is checked.
    Vector3 a = vertexOf(b, tri * 3), c1 = vertexOf(b, tri * 3 + 1), c2 = vertexOf(b, tri * 3 + 2);
    Vector3 face = Vector3CrossProduct(Vector3Subtract(c1, a), Vector3Subtract(c2, a));
    EXPECT_GT(Vector3DotProduct(face, normalOf(b, tri * 3)), 0.0f) << "triangle " << tri;
}

// The glow key is glow × 50 rounded, clamped to 0 to 255: 0.013 gives 1, 0.03 gives 2, and 6 gives
// 255. Negative glow and NaN give 0. The alpha key falls to a multiple of 16 (143 gives 128, 247
// gives 240), except that 248 and up become 255.
TEST(BatchKeys, GlowAndAlphaQuantised) {
    struct G { float glow; int key; };
    for (G g : {G{0.013f, 1}, G{-1.0f, 0}, G{6.0f, 255}, G{0.0f, 0}, G{1.0f, 50}, G{0.03f, 2}, G{NAN, 0}})
        EXPECT_EQ(gfx::Renderer::glowKeyOf(g.glow), g.key) << g.glow;
    struct A { int alpha; int key; };
    for (A a : {A{250, 255}, A{248, 255}, A{247, 240}, A{15, 0}, A{0, 0}, A{128, 128}, A{143, 128}})
        EXPECT_EQ(gfx::Renderer::alphaKeyOf((unsigned char)a.alpha), a.key) << a.alpha;
}

// Capacity is the smallest power of two at or above the vertex count, but never below 1024: 70000
// gives 131072.
TEST(BatchKeys, CapacityGrowsInPowersOfTwoFrom1024) {
    struct C { int v, cap; };
    for (C c : {C{1, 1024}, C{1024, 1024}, C{1025, 2048}, C{2048, 2048}, C{4097, 8192}, C{70000, 131072}})
        EXPECT_EQ(gfx::Renderer::batchCapacityFor(c.v), c.cap) << c.v;
}

// 0.505 and 207 round to the same keys as 0.5 and 200 (25 and 192). After 300 more batches are
// added, `first` still refers to the batch that the lookup returns.
TEST(Batches, OneBatchPerKeyAndReferencesSurviveAppends) {
    gfx::Renderer r;
    Batch& first = r.batchFor(0.5f, 200);
    EXPECT_EQ(first.glowKey, 25);
    EXPECT_EQ(first.alphaKey, 192);
    EXPECT_EQ(&r.batchFor(0.505f, 207), &first);  // same keys
    for (int i = 0; i < 300; i++) r.batchFor((float)i * 0.02f, 255);
    gfx::Renderer::batchTri(first, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30, 40});
    EXPECT_EQ(vertexCount(r.batchFor(0.5f, 200)), 3);
    EXPECT_EQ(r.batches.front().capacity, 0);
}

// Vertices keep their order and every vertex gets the given normal. The colour's alpha of 40
// becomes 255, the alpha that patternAlpha gives Pattern::None.
TEST(Batches, TriangleKeepsOrderAndCarriesNoPattern) {
    Batch b;
    gfx::Renderer::batchTri(b, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30, 40});
    ASSERT_EQ(vertexCount(b), 3);
    EXPECT_EQ(vertexOf(b, 1).x, 1.0f);
    EXPECT_EQ(vertexOf(b, 2).y, 1.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(normalOf(b, i).z, 1.0f);
        EXPECT_EQ(b.colors[i * 4], 10);
        EXPECT_EQ(b.colors[i * 4 + 2], 30);
        EXPECT_EQ(b.colors[i * 4 + 3], 255);
    }
}

// MatrixMultiply applies the scale before the translation, so the local cap at y = 1 lands at (1,
// 3, -1) with radius 2. The disc is 12 fan triangles from the centre, and its glow of 1.0 gives
// key 50.
TEST(Batches, DiscLiesOnTheLocalPlaneYOne) {
    gfx::Renderer r;
    // A cylinder-like transform: radius 2, height 3, at (1, 0, -1).
    Matrix xf = MatrixMultiply(MatrixScale(2, 3, 2), MatrixTranslate(1, 0, -1));
    r.batchDisc(xf, {200, 100, 50, 255}, 1.0f);
    ASSERT_EQ(r.batches.size(), 1u);
    const Batch& b = r.batches[0];
    EXPECT_EQ(b.glowKey, 50);
    ASSERT_EQ(vertexCount(b), 36);
    for (int t = 0; t < 12; t++) {
        Vector3 c = vertexOf(b, t * 3);
        EXPECT_NEAR(Vector3Distance(c, {1, 3, -1}), 0.0f, 1e-5f);
        EXPECT_NEAR(Vector3Distance(vertexOf(b, t * 3 + 1), {1, 3, -1}), 2.0f, 1e-5f);
        EXPECT_NEAR(normalOf(b, t * 3).y, 1.0f, 1e-6f);
        expectFacesNormal(b, t);
    }
    // The last rim point closes the circle.
    EXPECT_NEAR(Vector3Distance(vertexOf(b, 35), vertexOf(b, 1)), 0.0f, 1e-5f);
}

// 32 triangles means 8 sides of two triangles each plus two caps of 8. Each corner lies either at
// radius 0.1 from the axis or on the axis itself, as a cap centre.
TEST(Batches, RodIsAClosedEightSidedPrism) {
    gfx::Renderer r;
    const Vector3 ends[][2] = {{{0, 0, 0}, {0, 0, 2}}, {{1, 1, 1}, {1, -3, 1}}, {{0, 0, 0}, {1, 2, 3}}};
    for (const auto& e : ends) {
        r.batches.clear();
        r.batchRod(e[0], e[1], 0.1f, {255, 255, 255, 160}, 0.0f);
        ASSERT_EQ(r.batches.size(), 1u);
        const Batch& b = r.batches[0];
        EXPECT_EQ(b.alphaKey, 160);
        ASSERT_EQ(vertexCount(b), 32 * 3);
        Vector3 axis = Vector3Normalize(Vector3Subtract(e[1], e[0]));
        Vector3 mid = Vector3Lerp(e[0], e[1], 0.5f);
        for (int t = 0; t < 32; t++) {
            expectFacesNormal(b, t);
            // Every face points away from the middle of the rod.
            Vector3 centroid = Vector3Scale(
                Vector3Add(Vector3Add(vertexOf(b, t * 3), vertexOf(b, t * 3 + 1)), vertexOf(b, t * 3 + 2)), 1.0f / 3.0f);
            EXPECT_GT(Vector3DotProduct(normalOf(b, t * 3), Vector3Subtract(centroid, mid)), 0.0f);
        }
        // Side corners lie on the radius around the axis.
        for (int i = 0; i < vertexCount(b); i++) {
            Vector3 d = Vector3Subtract(vertexOf(b, i), e[0]);
            Vector3 off = Vector3Subtract(d, Vector3Scale(axis, Vector3DotProduct(d, axis)));
            float rr = Vector3Length(off);
            EXPECT_TRUE(std::fabs(rr - 0.1f) < 1e-5f || rr < 1e-5f) << rr;
        }
    }
}

// A rod of length 1e-6, and an alpha-0 rod or disc, add no batch. In depthOnly mode even opaque
// shapes add none.
TEST(Batches, NothingInDepthOnlyPassesForInvisibleOrDegenerateShapes) {
    gfx::Renderer r;
    r.batchRod({0, 0, 0}, {0, 0, 0.000001f}, 0.1f, WHITE, 0.0f);
    r.batchRod({0, 0, 0}, {0, 1, 0}, 0.1f, {255, 255, 255, 0}, 0.0f);
    r.batchDisc(MatrixIdentity(), {255, 255, 255, 0}, 0.0f);
    EXPECT_TRUE(r.batches.empty());
    r.depthOnly = true;
    r.batchRod({0, 0, 0}, {0, 1, 0}, 0.1f, WHITE, 0.0f);
    r.batchDisc(MatrixIdentity(), WHITE, 0.0f);
    EXPECT_TRUE(r.batches.empty());
    // Alpha 15 still goes to a batch (of key 0, drawn fully transparent).
    r.depthOnly = false;
    r.batchDisc(MatrixIdentity(), {255, 255, 255, 15}, 0.0f);
    ASSERT_EQ(r.batches.size(), 1u);
    EXPECT_EQ(r.batches[0].alphaKey, 0);
}

}  // namespace
