// Sky presets, map extent, static lights, flashes, light gathering and the shadow camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "../common/picture.h"
#include "gfx/render/lights.h"
#include "gfx/render/renderer.h"
#include "raymath.h"

namespace {

// Heap-allocates a map and zeroes all of its bytes, so each test starts from the same blank state
// and adds only the solids and decor it checks.
std::unique_ptr<sim::Map> blankMap() {
    auto m = std::make_unique<sim::Map>();
    std::memset(m.get(), 0, sizeof(sim::Map));
    return m;
}

// The facing byte is passed through as given, so a test can hand in a value outside the named
// facings; the size vector is the same for every lantern.
void addLantern(sim::Map& m, float x, float y, float z, uint8_t facing) {
    sim::addDecor(m, sim::Decor{sim::DecorKind::Lantern, facing, 0, 0, {x, y, z}, {0.4f, 0.8f, 0.4f}});
}

// A lava-painted solid from lo to hi, the only solid kind the static-light tests add.
void addLava(sim::Map& m, sim::V3 lo, sim::V3 hi) { sim::addSolid(m, sim::Solid{lo, hi, 0, sim::Paint::Lava}); }

// Eye at the origin looking down +z, so in the gather tests positive z is ahead and negative z
// behind the camera.
Camera3D lookAlongZ() { return picture::lookAt({0, 0, 0}, {0, 0, 1}, 60.0f); }

// Only the Day and Void values set their flags; the other bytes tried here, from 0 up to 255, all
// give the night preset, recognised by its haze.x of 0.03 and fogP.x of 0.012.
TEST(SkyPresets, ByteChoosesNightDayOrVoid) {
    gfx::SkyPreset day = gfx::skyPreset(sim::Sky::Day), v = gfx::skyPreset(sim::Sky::Void);
    EXPECT_TRUE(day.isDay);
    EXPECT_FALSE(day.isVoid);
    EXPECT_FLOAT_EQ(day.fogColor.y, 0.81f);
    EXPECT_TRUE(v.isVoid);
    EXPECT_EQ(v.skyTop.x + v.skyTop.y + v.skyTop.z, 0.0f);
    for (int sky : {0, 3, 7, 255}) {
        gfx::SkyPreset n = gfx::skyPreset(sky);
        EXPECT_FALSE(n.isDay || n.isVoid) << sky;
        EXPECT_FLOAT_EQ(n.haze.x, 0.03f);
        EXPECT_FLOAT_EQ(n.fogP.x, 0.012f);
    }
    // The first three sky bytes each give a sun direction of unit length, which the shadow-camera
    // tests below rely on.
    for (int sky = 0; sky < 3; sky++) EXPECT_NEAR(Vector3Length(gfx::skyPreset(sky).sunDir), 1.0f, 1e-5f);
}

// A freshly built renderer starts with the colours of sky byte 0, an air glow of 0.16 and a 4096
// shadow map.
TEST(SkyPresets, DefaultsOfTheRendererAreTheNightPreset) {
    gfx::Renderer r;
    gfx::SkyPreset n = gfx::skyPreset(0);
    EXPECT_TRUE(Vector3Equals(r.fogColor, n.fogColor) && Vector3Equals(r.skyTop, n.skyTop) &&
                Vector3Equals(r.groundCol, n.groundCol) && Vector3Equals(r.ambTop, n.ambTop) &&
                Vector3Equals(r.sunCol, n.sunCol) && Vector3Equals(r.fogP, n.fogP) && Vector3Equals(r.haze, n.haze));
    EXPECT_FLOAT_EQ(r.airGlow, 0.16f);
    EXPECT_EQ(r.shadowSize, 4096);
}

// The extent is the largest absolute x or z of the painted solids: the 160 m Paint::None slab adds
// nothing, the stone solid gives 31.5 from its high z while its y range of -500 to 900 is ignored,
// and the crate's low x of -44 raises the extent to 44.
TEST(MapExtent, IgnoresClipBoxesAndHeights) {
    auto m = blankMap();
    sim::addSolid(*m, sim::Solid{{-80, 0, -80}, {80, 1, 80}, 0, sim::Paint::None});
    EXPECT_EQ(gfx::mapExtentOf(*m), 0.0f);
    sim::addSolid(*m, sim::Solid{{-3, -500, 12}, {4, 900, 31.5f}, 0, sim::Paint::Stone});
    EXPECT_EQ(gfx::mapExtentOf(*m), 31.5f);
    sim::addSolid(*m, sim::Solid{{-44, 0, 0}, {-40, 1, 1}, 0, sim::Paint::Crate});
    EXPECT_EQ(gfx::mapExtentOf(*m), 44.0f);
}

// Each lantern light sits 0.55 out along its facing and 0.35 above the decor: (1, 2, 3) facing +x
// gives (1.55, 2.35, 3).
TEST(StaticLights, LanternsSitOutAlongTheirFacingAndUp) {
    auto m = blankMap();
    addLantern(*m, 1, 2, 3, sim::Facing::PosX);
    addLantern(*m, 1, 2, 3, sim::Facing::NegX);
    addLantern(*m, 1, 2, 3, sim::Facing::PosZ);
    addLantern(*m, 1, 2, 3, 9);  // anything else faces -z
    std::vector<gfx::PointLight> lights;
    gfx::collectStaticLights(*m, lights);
    ASSERT_EQ(lights.size(), 4u);
    const Vector3 want[4] = {{1.55f, 2.35f, 3}, {0.45f, 2.35f, 3}, {1, 2.35f, 3.55f}, {1, 2.35f, 2.45f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(Vector3Distance(lights[i].pos, want[i]), 0.0f, 1e-5f) << i;
        EXPECT_EQ(lights[i].radius, 11.0f);
        EXPECT_TRUE(lights[i].flicker);
        EXPECT_FLOAT_EQ(lights[i].haze, 0.2f);
        EXPECT_FLOAT_EQ(lights[i].color.y, 0.55f);
    }
}

// Lava lights sit at the centres of equal pieces along the box's longer horizontal axis, centred
// on the other axis, 1.2 above the top: x 10..30 splits into two 10 m pieces lit at 15 and 25, y 1
// + 1.2 = 2.2. When both axes are equal, x is used.
TEST(StaticLights, LavaLightsAlongTheLongAxis) {
    struct Case { sim::V3 lo, hi; std::vector<Vector3> want; };
    const Case cases[] = {
        {{10, 0, -2}, {30, 1, 2}, {{15, 2.2f, 0}, {25, 2.2f, 0}}},       // 20 x 4: two lights at 5 and 15
        {{0, -1, 0}, {2, 0.5f, 6}, {{1, 1.7f, 3}}},                     // 6 long on z: one in the middle
        {{0, 0, 0}, {16, 1, 16}, {{4, 2.2f, 8}, {12, 2.2f, 8}}},         // square: along x
    };
    for (const Case& c : cases) {
        auto m = blankMap();
        addLava(*m, c.lo, c.hi);
        std::vector<gfx::PointLight> lights;
        gfx::collectStaticLights(*m, lights);
        ASSERT_EQ(lights.size(), c.want.size());
        for (size_t i = 0; i < lights.size(); i++) {
            EXPECT_NEAR(Vector3Distance(lights[i].pos, c.want[i]), 0.0f, 1e-5f) << i;
            EXPECT_FALSE(lights[i].flicker);
            EXPECT_EQ(lights[i].radius, 10.0f);
        }
    }
}

// 60 lanterns fill all 48 slots before any lava, so every light flickers.
TEST(StaticLights, CappedAt48LanternsFirst) {
    auto m = blankMap();
    for (int i = 0; i < 60; i++) addLantern(*m, (float)i, 0, 0, 0);
    addLava(*m, {0, 0, 0}, {80, 1, 4});
    std::vector<gfx::PointLight> lights;
    gfx::collectStaticLights(*m, lights);
    ASSERT_EQ(lights.size(), 48u);
    for (const auto& l : lights) EXPECT_TRUE(l.flicker);

    auto m2 = blankMap();
    for (int i = 0; i < 40; i++) addLantern(*m2, (float)i, 0, 0, 0);
    addLava(*m2, {0, 0, 0}, {80, 1, 4});  // ten lights of its own
    // The same vector is reused and still ends with 48 lights, not 96, so the call replaces what
    // the vector held rather than appending to it.
    gfx::collectStaticLights(*m2, lights);
    ASSERT_EQ(lights.size(), 48u);
    int lava = 0;
    for (const auto& l : lights) lava += l.flicker ? 0 : 1;
    // 40 lanterns leave 8 slots for lava, and the first lava light lands at index 40.
    EXPECT_EQ(lava, 8);
    EXPECT_NEAR(lights[40].pos.x, 4.0f, 1e-5f);
}

// Only 8 flashes are kept: the ninth push drops the one at x = 0, leaving lives 0.2 to 0.9.
TEST(Flashes, NinthDropsTheOldestAndTickingRemovesExpired) {
    gfx::Renderer r;
    for (int i = 0; i < 9; i++) r.flashLight({(float)i, 0, 0}, 2.0f, {1, 1, 1}, 0.1f * (float)(i + 1), 0.5f);
    ASSERT_EQ(r.flashes.size(), 8u);
    EXPECT_EQ(r.flashes.front().pos.x, 1.0f);
    EXPECT_EQ(r.flashes.back().pos.x, 8.0f);
    r.tickFlashes(0.45f);  // lives 0.2 .. 0.9: the first three (0.2, 0.3, 0.4) end
    ASSERT_EQ(r.flashes.size(), 5u);
    EXPECT_EQ(r.flashes.front().pos.x, 4.0f);
    EXPECT_FLOAT_EQ(r.flashes.front().age, 0.45f);
    // A flash is removed once its age reaches its life exactly, which shows that every flash's age
    // grows by each tick's step.
    r.tickFlashes(0.05f);  // age 0.5 reaches the life of the fourth exactly
    EXPECT_EQ(r.flashes.front().pos.x, 5.0f);
}

// At half its life the flash's radius scales by 1 - 0.3 × 0.5 = 0.85 and its colour by (1 - 0.5)^2
// = 0.25, so 2.0 becomes 0.5. Its haze of 0.3 is carried in the colour's w.
TEST(Gather, FlashAtHalfLifeShrinksAndDims) {
    std::vector<gfx::PointLight> none;
    std::vector<gfx::LightFlash> flashes{{{0, 0, 5}, 4.0f, {2.0f, 1.0f, 0.5f}, 0.5f, 1.0f, 0.3f}};
    Vector4 pos[80], col[80];
    gfx::LightView view = gfx::lightViewOf(lookAlongZ(), 16.0f / 9.0f);
    ASSERT_EQ(gfx::gatherLights(view, 0.0f, none, flashes, none, pos, col), 1);
    EXPECT_FLOAT_EQ(pos[0].w, 0.85f * 4.0f);
    EXPECT_FLOAT_EQ(col[0].x, 0.5f);
    EXPECT_FLOAT_EQ(col[0].y, 0.25f);
    EXPECT_FLOAT_EQ(col[0].w, 0.3f);
    // A flash without a life is spent, not a division by zero.
    flashes[0].life = 0.0f;
    flashes[0].age = 0.0f;
    // A life of zero counts as fully spent: the colour drops to zero and the radius to 0.7 of its
    // full size.
    ASSERT_EQ(gfx::gatherLights(view, 0.0f, none, flashes, none, pos, col), 1);
    EXPECT_EQ(col[0].x, 0.0f);
    EXPECT_FLOAT_EQ(pos[0].w, 0.7f * 4.0f);
}

// A light behind the eye counts only while its distance is no more than its radius: -3 with radius
// 3 is in view, -3.01 is not.
TEST(Gather, BehindTheCameraUpToOneRadius) {
    gfx::LightView view = gfx::lightViewOf(lookAlongZ(), 1.0f);
    EXPECT_TRUE(gfx::lightInView(view, {0, 0, -3.0f}, 3.0f));
    EXPECT_FALSE(gfx::lightInView(view, {0, 0, -3.01f}, 3.0f));
    // Far ahead is in view: there is no far limit.
    EXPECT_TRUE(gfx::lightInView(view, {0, 0, 5000.0f}, 0.1f));
    // Beside the frustum by more than the radius allows.
    EXPECT_FALSE(gfx::lightInView(view, {20, 0, 5.0f}, 1.0f));
    EXPECT_TRUE(gfx::lightInView(view, {3.5f, 0, 5.0f}, 1.0f));
}

// The lantern at z = -50 lies behind the camera beyond its radius and is dropped. The one left
// takes gathered slot 0, so flicker follows the gathered index, not the position in the statics
// list. A light that does not flicker is held at 0.9.
TEST(Gather, CulledLanternShiftsTheFlickerSlot) {
    std::vector<gfx::PointLight> statics{{{0, 0, -50}, 2.0f, {1, 1, 1}, true, 0.2f},
                                         {{0, 0, 10}, 2.0f, {1, 1, 1}, true, 0.2f}};
    std::vector<gfx::LightFlash> noFlash;
    std::vector<gfx::PointLight> none;
    Vector4 pos[80], col[80];
    const float t = 0.37f;
    gfx::LightView view = gfx::lightViewOf(lookAlongZ(), 1.0f);
    ASSERT_EQ(gfx::gatherLights(view, t, statics, noFlash, none, pos, col), 1);
    EXPECT_EQ(pos[0].z, 10.0f);
    EXPECT_FLOAT_EQ(col[0].x, gfx::lightFlicker(true, t, 0));
    EXPECT_NE(gfx::lightFlicker(true, t, 0), gfx::lightFlicker(true, t, 1));
    EXPECT_FLOAT_EQ(gfx::lightFlicker(false, 0.0f, 0), 0.9f);
}

// With 80 slots, all 70 statics come first (0..69), then the 8 flashes (70..77), and only 2 of the
// 10 dynamics fit (78, 79). A dynamic light's haze travels in the colour's w.
TEST(Gather, EightySlotsStaticsFirstThenFlashesThenDynamics) {
    std::vector<gfx::PointLight> statics(70, gfx::PointLight{{0, 0, 5}, 1.0f, {1, 0, 0}, false, 0.0f});
    std::vector<gfx::LightFlash> flashes(8, gfx::LightFlash{{0, 0, 6}, 1.0f, {0, 1, 0}, 0.0f, 1.0f, 0.0f});
    std::vector<gfx::PointLight> dynamics(10, gfx::PointLight{{0, 0, 7}, 1.0f, {0, 0, 1}, false, 1.6f});
    Vector4 pos[80], col[80];
    gfx::LightView view = gfx::lightViewOf(lookAlongZ(), 1.0f);
    ASSERT_EQ(gfx::gatherLights(view, 0.0f, statics, flashes, dynamics, pos, col), 80);
    EXPECT_EQ(pos[69].z, 5.0f);
    EXPECT_EQ(pos[70].z, 6.0f);
    EXPECT_EQ(pos[77].z, 6.0f);
    EXPECT_EQ(pos[78].z, 7.0f);
    EXPECT_EQ(pos[79].z, 7.0f);
    EXPECT_FLOAT_EQ(col[79].w, 1.6f);
}

// The static at z = -40 is culled, leaving one static, one dynamic and one flash, 3 lights in all.
// beginLit also copies the camera position.
TEST(Gather, BeginLitCountsTheLightsWithoutAWindow) {
    gfx::Renderer r;
    r.statics.push_back({{0, 0, 5}, 2.0f, {1, 1, 1}, true, 0.2f});
    r.statics.push_back({{0, 0, -40}, 2.0f, {1, 1, 1}, true, 0.2f});
    r.dynamics.push_back({{1, 0, 8}, 2.0f, {1, 1, 1}, false, 1.6f});
    r.flashLight({0, 1, 4}, 3.0f, {1, 1, 1}, 0.2f, 0.0f);
    r.beginLit(lookAlongZ());
    EXPECT_EQ(r.lightCount, 3);
    EXPECT_TRUE(Vector3Equals(r.camPos, Vector3{0, 0, 0}));
}

// The world width of one shadow-map texel: the window spans 2 × halfSize over size texels, so a
// half size of 64 on a 4096 map gives 0.03125.
float texelOf(const gfx::ShadowCamera& c, int size) { return 2.0f * c.halfSize / (float)size; }

// Up to an extent of 50 the window is fixed: half size 46, distance 200, far plane 400, centred at
// zero whatever the focus. Just above 50 it grows to 64, 300, 20 and 600.
TEST(ShadowCamera, SmallMapsUseOneFixedWindow) {
    Vector3 sun = gfx::skyPreset(0).sunDir;
    for (float extent : {0.0f, 30.0f, 50.0f}) {
        gfx::ShadowCamera c = gfx::shadowCameraFor(sun, extent, {17, 3, -9}, 4096);
        EXPECT_EQ(c.halfSize, 46.0f);
        EXPECT_EQ(c.distance, 200.0f);
        EXPECT_EQ(c.farZ, 400.0f);
        EXPECT_EQ(c.centreX, 0.0f);
        EXPECT_EQ(c.centreY, 0.0f);
    }
    gfx::ShadowCamera big = gfx::shadowCameraFor(sun, 50.01f, {0, 0, 0}, 4096);
    EXPECT_EQ(big.halfSize, 64.0f);
    EXPECT_EQ(big.distance, 300.0f);
    EXPECT_EQ(big.nearZ, 20.0f);
    EXPECT_EQ(big.farZ, 600.0f);
}

// For a large map the window centre is snapped to whole texels in the light's view space, yet it
// stays within one texel of the focus.
TEST(ShadowCamera, LargeWindowMovesInWholeTexels) {
    Vector3 sun = gfx::skyPreset(1).sunDir;
    gfx::ShadowCamera a = gfx::shadowCameraFor(sun, 120.0f, {40.0f, 2.0f, -30.0f}, 4096);
    float texel = texelOf(a, 4096);
    EXPECT_NEAR(std::remainder(a.centreX, texel), 0.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(a.centreY, texel), 0.0f, 1e-3f);
    // The focus lands in the window, near its centre.
    Vector3 v = Vector3Transform({40.0f, 2.0f, -30.0f}, a.view);
    EXPECT_NEAR(v.x, a.centreX, texel);
    EXPECT_NEAR(v.y, a.centreY, texel);
    // A move along the sun does not shift the window.
    gfx::ShadowCamera b = gfx::shadowCameraFor(sun, 120.0f, Vector3Add({40.0f, 2.0f, -30.0f}, Vector3Scale(sun, 7.0f)), 4096);
    EXPECT_NEAR(b.centreX, a.centreX, 1e-3f);
    EXPECT_NEAR(b.centreY, a.centreY, 1e-3f);
}

TEST(ShadowCamera, LightVPMatchesTheMeshPath) {
    // What the lit shader computes (lightVP * p, column-major) must equal where the shadow pass's
    // mesh drawing put the point: model, then the view, then the projection.
    Vector3 sun = gfx::skyPreset(2).sunDir;
    gfx::ShadowCamera c = gfx::shadowCameraFor(sun, 80.0f, {10, 0, 10}, 4096);
    Matrix model = MatrixTranslate(3.0f, 1.0f, -2.0f);
    // With raymath's MatrixMultiply(a, b) the point is transformed by a first, so this applies the
    // model, then the view, then the projection.
    Matrix mvp = MatrixMultiply(MatrixMultiply(model, c.view), c.projection);
    const Vector3 pts[] = {{0, 0, 0}, {5, 2, -7}, {-20, 10, 30}};
    for (Vector3 p : pts) {
        Vector3 world = Vector3Transform(p, model);
        const Matrix& m = c.lightVP;
        // Each output uses m0, m4, m8, m12 and so on, the rows of the column-major matrix, which
        // is how a shader multiplying lightVP by a column vector reads it.
        float x = m.m0 * world.x + m.m4 * world.y + m.m8 * world.z + m.m12;
        float y = m.m1 * world.x + m.m5 * world.y + m.m9 * world.z + m.m13;
        float z = m.m2 * world.x + m.m6 * world.y + m.m10 * world.z + m.m14;
        Vector3 viaMesh = Vector3Transform(p, mvp);
        EXPECT_NEAR(x, viaMesh.x, 1e-4f);
        EXPECT_NEAR(y, viaMesh.y, 1e-4f);
        EXPECT_NEAR(z, viaMesh.z, 1e-4f);
    }
    // The origin sits between the near and far planes, inside the window.
    Vector3 o = Vector3Transform({0, 0, 0}, c.lightVP);
    EXPECT_LT(std::fabs(o.x), 1.0f);
    EXPECT_LT(std::fabs(o.y), 1.0f);
    EXPECT_LT(std::fabs(o.z), 1.0f);
}

}  // namespace
