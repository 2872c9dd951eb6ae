// Jump-pad pieces, the pad glow geometry, lantern glow, the blob shadow and surface colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "gfx/render/renderer.h"
#include "gfx/render/world_pieces.h"
#include "raymath.h"

namespace {

std::unique_ptr<sim::Map> floorMap(float floorY) {
    auto m = std::make_unique<sim::Map>();
    std::memset(m.get(), 0, sizeof(sim::Map));
    sim::addSolid(*m, sim::Solid{{-20, floorY - 1, -20}, {20, floorY, 20}, 0, sim::Paint::Stone});
    sim::addSolid(*m, sim::Solid{{30, 0, 30}, {31, 1, 31}, 0, sim::Paint::Brick});
    return m;
}

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(PadPieces, TransformsAndColours) {
    sim::JumpPad pad{{2, 1, -3}, 1.0f, 15.0f};
    gfx::PadPiece p[gfx::kPadPieces];
    gfx::padPieces(pad, 0, 0.0f, p);
    const float d = 1.1f;
    // Base plate: a cylinder standing on the centre, 1.25 D wide, 0.06 high.
    EXPECT_EQ(p[0].mesh, gfx::PieceMesh::Cyl32);
    EXPECT_NEAR(Vector3Distance(Vector3Transform({1, 1, 0}, p[0].transform), {2 + 1.25f * d, 1.06f, -3}), 0, 1e-5f);
    EXPECT_TRUE(same(p[0].color, {150, 120, 50, 255}));
    EXPECT_NEAR(Vector3Transform({0, 1, 0}, p[1].transform).y, 1.4f, 1e-5f);
    // The glowing top is 0.03 taller than the body and pulses: s = 0.75 at time 0 for pad 0.
    EXPECT_NEAR(Vector3Transform({0, 1, 0}, p[3].transform).y, 1.43f, 1e-5f);
    EXPECT_TRUE(same(p[3].color, {45, 112, 255, 255}));
    EXPECT_EQ(p[3].glow, 1.0f);
    // The rim lies flat: the torus's ring (around local z) turns to ring the world y axis.
    EXPECT_EQ(p[2].mesh, gfx::PieceMesh::Torus);
    Vector3 ringPoint = Vector3Transform({0, 0.5f, 0}, p[2].transform);
    EXPECT_NEAR(Vector3Distance(ringPoint, {2, 1.4f, -3 + 0.51f * d}), 0, 1e-5f);
    EXPECT_NEAR(Vector3Transform({0.5f, 0, 0}, p[2].transform).y, 1.4f, 1e-5f);
    // Posts around the body at 1.07 D, half a step off the axes.
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(p[4 + k].mesh, gfx::PieceMesh::Cube);
        Vector3 c = Vector3Transform({0, 0, 0}, p[4 + k].transform);
        float phi = ((float)k + 0.5f) * 45.0f * DEG2RAD;
        EXPECT_NEAR(c.x, 2 + 1.07f * d * std::cos(phi), 1e-5f);
        EXPECT_NEAR(c.z, -3 + 1.07f * d * std::sin(phi), 1e-5f);
        EXPECT_NEAR(c.y, 1.2f, 1e-5f);
        EXPECT_NEAR(Vector3Transform({0, 0.5f, 0}, p[4 + k].transform).y, 1.41f, 1e-5f);
    }
}

// The pads' depth is kept with the town's, drawn once per map: no piece may move with time, and a
// gun-pad plinth may not move when its gun is taken.
TEST(PadPieces, OnlyColoursChangeWithTimeAndTheGun) {
    const sim::JumpPad jump{{2, 1, -3}, 1.15f, 15.0f};
    const sim::GunPad gunPad{{-4, 0.5f, 7}, 1, sim::PadKind::Bag};
    gfx::PadPiece first[gfx::kPadPieces], later[gfx::kPadPieces];
    gfx::padPieces(jump, 2, 0.0f, first);
    gfx::padPieces(jump, 2, 3.7f, later);
    bool colourChanged = false;
    for (int k = 0; k < gfx::kPadPieces; k++) {
        EXPECT_EQ(first[k].mesh, later[k].mesh) << k;
        EXPECT_EQ(std::memcmp(&first[k].transform, &later[k].transform, sizeof(Matrix)), 0) << k;
        colourChanged = colourChanged || !same(first[k].color, later[k].color);
    }
    EXPECT_TRUE(colourChanged) << "the glowing top pulses";

    gfx::PadPiece waiting[gfx::kGunPadPieces], taken[gfx::kGunPadPieces];
    gfx::gunPadPieces(gunPad, 1, 0.0f, true, waiting);
    gfx::gunPadPieces(gunPad, 1, 5.2f, false, taken);
    for (int k = 0; k < gfx::kGunPadPieces; k++) {
        EXPECT_EQ(waiting[k].mesh, taken[k].mesh) << k;
        EXPECT_EQ(std::memcmp(&waiting[k].transform, &taken[k].transform, sizeof(Matrix)), 0) << k;
    }
    EXPECT_FALSE(same(waiting[2].color, taken[2].color)) << "the disc dims while the gun is away";
    // The plinth stands on the pad's spot: its base's top 12 cm up.
    EXPECT_NEAR(Vector3Distance(Vector3Transform({0, 1, 0}, waiting[0].transform), {-4, 0.62f, 7}), 0, 1e-5f);
}

TEST(PadGlow, ColumnRingsAndFan) {
    sim::JumpPad pad{{0, 0, 0}, 1.0f, 15.0f};
    std::vector<gfx::GlowVertex> quads, tris;
    // Ring 0 of pad 0 at phase f = 0.5.
    gfx::padGlowGeometry(pad, 0, 0.5f / 0.7f, quads, tris);
    ASSERT_EQ(quads.size(), (size_t)(6 * 2 * 24 + 3 * 24) * 4);
    ASSERT_EQ(tris.size(), 24u * 3);
    const size_t ring0 = 6 * 2 * 24 * 4;
    EXPECT_EQ(quads[ring0].color.a, 105);
    EXPECT_NEAR(quads[ring0].pos.y, 0.66f + 4.675f * 0.5f, 1e-4f);
    EXPECT_NEAR(quads[ring0 + 2].pos.y - quads[ring0].pos.y, 0.14f, 1e-5f);
    // The column's bottom edge carries the full strength A = 150 s; its top fades to zero.
    float s = 0.85f + 0.15f * std::sin(4.0f * 0.5f / 0.7f);
    EXPECT_EQ(quads[0].color.a, (int)(150.0f * s));
    EXPECT_EQ(quads[5 * 2 * 24 * 4 + 2].color.a, 0);
    EXPECT_NEAR(Vector2Length({quads[0].pos.x, quads[0].pos.z}), 0.92f, 1e-5f);
    // Inner band at 0.55 R with 0.7 of the outer alpha.
    EXPECT_NEAR(Vector2Length({quads[24 * 4].pos.x, quads[24 * 4].pos.z}), 0.55f * 0.92f, 1e-5f);
    EXPECT_EQ(quads[24 * 4].color.a, (int)(0.7f * (float)quads[0].color.a));
    // Fan: centre bright, rim clear.
    EXPECT_EQ(tris[0].color.a, (int)(170.0f * s));
    EXPECT_EQ(tris[1].color.a, 0);

    quads.clear();
    tris.clear();
    gfx::padGlowGeometry(pad, 0, 0.0f, quads, tris);
    EXPECT_EQ(quads[ring0].color.a, 0);  // a ring at phase 0 is invisible
}

TEST(TorchGlow, Brightness) {
    EXPECT_NEAR(gfx::torchBrightness(0, 0.0f), 0.85f, 1e-6f);
    EXPECT_NEAR(gfx::torchBrightness(1, 0.0f), 0.85f + 0.1f * std::sin(1.7f) + 0.05f * std::sin(0.9f), 1e-6f);
}

TEST(BlobShadow, ShrinksAndFadesWithHeight) {
    auto m = floorMap(2.0f);
    Matrix xf;
    Color c;
    ASSERT_TRUE(gfx::blobShadowDisc(*m, {1, 2, 1}, 0.5f, 1.0f, &xf, &c));
    float h = 1.0f / 0.99f;
    EXPECT_NEAR(Vector3Transform({1, 0, 0}, xf).x - 1.0f, (0.3f * h + 0.6f) * 0.5f, 1e-4f);
    EXPECT_NEAR(Vector3Transform({0, 0, 0}, xf).y, 2.02f, 1e-5f);
    EXPECT_NEAR(Vector3Transform({0, 1, 0}, xf).y, 2.03f, 1e-5f);
    EXPECT_EQ(c.a, (int)(70.0f * h));
    EXPECT_TRUE(c.r == 40 && c.g == 26 && c.b == 16);
    EXPECT_TRUE(gfx::blobShadowDisc(*m, {1, 12, 1}, 0.5f, 1.0f, &xf, &c));
    EXPECT_LT(c.a, 20);
    EXPECT_FALSE(gfx::blobShadowDisc(*m, {1, 37, 1}, 0.5f, 1.0f, &xf, &c));  // 35 above the floor
    EXPECT_FALSE(gfx::blobShadowDisc(*m, {25, 2, 25}, 0.5f, 1.0f, &xf, &c));  // nothing below
}

TEST(SurfaceColor, TerrainMissesAndPaints) {
    auto m = floorMap(0.0f);
    gfx::Renderer r;
    EXPECT_TRUE(same(r.surfaceColor(*m, -2), {104, 128, 70, 255}));
    EXPECT_TRUE(same(r.surfaceColor(*m, -1), {200, 170, 130, 255}));
    EXPECT_TRUE(same(r.surfaceColor(*m, 2), {200, 170, 130, 255}));
    EXPECT_TRUE(same(r.surfaceColor(*m, 0), {118, 108, 98, 255}));
    EXPECT_TRUE(same(r.surfaceColor(*m, 1), {164, 78, 54, 255}));
}

TEST(MapLoad, WithoutAWindowReplacesThePerMapState) {
    auto m = floorMap(0.0f);
    m->sky = sim::Sky::Void;
    sim::addDecor(*m, sim::Decor{sim::DecorKind::Lantern, 0, 0, 0, {0, 3, 0}, {0.4f, 0.8f, 0.4f}});
    gfx::Renderer r;
    r.flashLight({0, 0, 0}, 2, {1, 1, 1}, 1, 0);
    r.dynamics.push_back({{0, 0, 0}, 1, {1, 1, 1}, false, 1.6f});
    r.loadMap(*m);
    EXPECT_TRUE(r.isVoid);
    EXPECT_FALSE(r.isDay);
    EXPECT_EQ(r.mapExtent, 31.0f);
    EXPECT_EQ(r.statics.size(), 1u);
    EXPECT_TRUE(r.flashes.empty());
    EXPECT_EQ(r.dynamics.size(), 1u);  // left to its owner
    EXPECT_EQ(r.shadowSize, 4096);
    m->sky = 7;
    r.loadMap(*m);
    EXPECT_FALSE(r.isVoid || r.isDay);
    EXPECT_EQ(r.statics.size(), 1u);
}

}  // namespace
