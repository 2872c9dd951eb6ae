/*
 * The colour helpers and geometry helpers are checked against worked values. Player colours wrap
 * through a twelve-entry table and paint ids fall back to a default. mix and scale are checked for
 * clamping and truncation. alignY and basis are checked for the matrices they build. The flat
 * ground queries are checked, and pattern ids are shown to be carried in a colour's alpha.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/render/pattern.h"
#include "raymath.h"

namespace {

// All four channels must match, alpha included.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

void expectNear(Vector3 got, Vector3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// The index wraps modulo 12, negatives included: -1 and -13 give slot 11, and 12007 gives slot 7.
TEST(Colors, PlayerColorFoldsEveryIndex) {
    const Color slot0{232, 62, 72, 255}, slot11{255, 150, 128, 255}, slot7{244, 238, 228, 255};
    EXPECT_TRUE(same(gfx::playerColor(0), slot0));
    EXPECT_TRUE(same(gfx::playerColor(12), slot0));
    EXPECT_TRUE(same(gfx::playerColor(-1), slot11));
    EXPECT_TRUE(same(gfx::playerColor(-13), slot11));
    EXPECT_TRUE(same(gfx::playerColor(7 + 12 * 1000), slot7));
    for (int i = -30; i < 30; i++) EXPECT_EQ(gfx::playerColor(i).a, 255);
}

// Paints 30 and 32 share a colour. 0, 41 and -5 all fall back to the default (200, 180, 160).
TEST(Colors, PaintColorTableAndDefault) {
    struct Case { int paint; Color want; };
    const Case cases[] = {
        {1, {184, 142, 100, 255}}, {13, {164, 78, 54, 255}}, {21, {116, 86, 58, 255}},
        {30, {106, 76, 52, 255}},  {32, {106, 76, 52, 255}}, {37, {255, 120, 40, 255}},
        {40, {132, 128, 120, 255}}, {0, {200, 180, 160, 255}}, {41, {200, 180, 160, 255}},
        {-5, {200, 180, 160, 255}},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(gfx::paintColor(c.paint), c.want)) << "paint " << c.paint;
    for (int p = -3; p < 45; p++) EXPECT_EQ(gfx::paintColor(p).a, 255);
}

// t is clamped to 0 to 1 and NaN acts as 0. At 0.5, 255 × 0.5 = 127.5 truncates to 127, and alpha
// blends the same way to 127.
TEST(Colors, MixClampsAndTruncates) {
    const Color a{0, 10, 200, 0}, b{255, 20, 100, 255};
    EXPECT_TRUE(same(gfx::mix(a, b, 2.0f), b));
    EXPECT_TRUE(same(gfx::mix(a, b, -1.0f), a));
    // Truncation toward zero, alpha blended too.
    EXPECT_TRUE(same(gfx::mix(a, b, 0.5f), Color{127, 15, 150, 127}));
    EXPECT_TRUE(same(gfx::mix(a, b, NAN), a));
}

// 201 × 0.5 = 100.5 truncates to 100 and 3 × 0.5 to 1. Alpha 7 stays 7.
TEST(Colors, ScaleKeepsAlphaAndSaturates) {
    EXPECT_TRUE(same(gfx::scale({200, 100, 50, 128}, 1.5f), Color{255, 150, 75, 128}));
    EXPECT_TRUE(same(gfx::scale({200, 100, 50, 128}, -2.0f), Color{0, 0, 0, 128}));
    EXPECT_TRUE(same(gfx::scale({201, 99, 3, 7}, 0.5f), Color{100, 49, 1, 7}));
}

TEST(Colors, AlignYTurnsUpOntoTheDirection) {
    Matrix id = gfx::alignY({0.0f, 1.0f, 0.0f});
    expectNear(Vector3Transform({0.3f, 0.7f, -0.2f}, id), {0.3f, 0.7f, -0.2f});

    // Turning +Y onto -Y keeps +X and flips +Z.
    Matrix down = gfx::alignY({0.0f, -1.0f, 0.0f});
    expectNear(Vector3Transform({0.0f, 1.0f, 0.0f}, down), {0.0f, -1.0f, 0.0f});
    expectNear(Vector3Transform({0.0f, 0.0f, 1.0f}, down), {0.0f, 0.0f, -1.0f});
    expectNear(Vector3Transform({1.0f, 0.0f, 0.0f}, down), {1.0f, 0.0f, 0.0f});

    expectNear(Vector3Transform({0.0f, 1.0f, 0.0f}, gfx::alignY({1.0f, 0.0f, 0.0f})), {1.0f, 0.0f, 0.0f});
    Vector3 slanted = Vector3Normalize({0.3f, -0.5f, 0.8f});
    Matrix m = gfx::alignY(slanted);
    expectNear(Vector3Transform({0.0f, 1.0f, 0.0f}, m), slanted);
    // A rotation: lengths and the origin stay.
    expectNear(Vector3Transform({0.0f, 0.0f, 0.0f}, m), {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(Vector3Length(Vector3Transform({1.0f, 2.0f, 3.0f}, m)), std::sqrt(14.0f), 1e-5f);
}

TEST(Colors, BasisPlacesColumnsAndOrigin) {
    Matrix m = gfx::basis({2, 0, 0}, {0, 3, 0}, {1, 0, 1}, {5, 6, 7});
    // (1, 1, 1) maps to 2 + 1 + 5 = 8, 3 + 6 = 9 and 1 + 7 = 8, so the columns are summed and the
    // origin added.
    expectNear(Vector3Transform({1, 1, 1}, m), {8, 9, 8});
    EXPECT_EQ(m.m3, 0.0f);
    EXPECT_EQ(m.m7, 0.0f);
    EXPECT_EQ(m.m11, 0.0f);
    EXPECT_EQ(m.m15, 1.0f);
}

TEST(Colors, GroundQueriesAreFlat) {
    EXPECT_EQ(gfx::groundHeight(12.0f, -40.0f), 0.0f);
    EXPECT_EQ(gfx::restingY({1.0f, 3.25f, 2.0f}), 3.25f);
}

// Pattern alpha counts down from 255 for None: Clapboard is 254, TerrainPaint 230, and Lava gives
// 233 through withPattern.
TEST(Pattern, AlphaCarriesTheId) {
    EXPECT_EQ(gfx::patternAlpha(gfx::Pattern::None), 255);
    EXPECT_EQ(gfx::patternAlpha(gfx::Pattern::Clapboard), 254);
    EXPECT_EQ(gfx::patternAlpha(gfx::Pattern::TerrainPaint), 230);
    EXPECT_EQ(gfx::patternOf(0), 255);
    EXPECT_EQ(gfx::Pattern::Count, 29);
    EXPECT_EQ(gfx::withPattern({1, 2, 3, 9}, gfx::Pattern::Lava).a, 233);
}

}  // namespace
