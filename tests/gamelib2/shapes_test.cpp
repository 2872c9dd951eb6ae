// 2D shapes and textured quads, checked pixel by pixel in a render target.
#include "draw_record.h"
#include "gl_fixture.h"
#include "rlgl.h"

#include <cmath>
#include <string>
#include <vector>
#include "../common/param_names.h"

using gl2test::Frame;
using gl2test::render;

namespace {

// One outline case: the rectangle, the requested thickness and the band width expected after
// clamping.
struct OutlineCase {
    Rectangle rec;
    float thick;
    float expectedThick;  // after the clamp to half the smaller side
};

class OutlineInside : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineInside, BorderLiesInsideTheRectangleOnce) {
    const OutlineCase& c = GetParam();
    Frame f;
    // Half-transparent ink: a pixel drawn twice would come out more opaque than the rest.
    render(64, 64, [&] { DrawRectangleLinesEx(c.rec, c.thick, Color{255, 255, 255, 128}); }, f);
    // The rectangle's pixel bounds, exclusive on the right and bottom, so x1 and y1 are the first
    // column and row outside; every case uses whole numbers, so the casts lose nothing.
    const int x0 = (int)c.rec.x, y0 = (int)c.rec.y, x1 = (int)(c.rec.x + c.rec.width), y1 = (int)(c.rec.y + c.rec.height);
    // Band width in pixels; for {10, 10, 12, 8} with thickness 6 it is 4, half of the smaller side
    // 8, so the band fills the whole rectangle.
    const int t = (int)c.expectedThick;
    // The top-left corner lies in the band in every case, so its alpha is the reference every
    // other band pixel must match.
    const unsigned char alpha = f.at(x0, y0).a;
    EXPECT_GT(alpha, 0);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // A pixel is in the band when it is inside the rectangle and within t of an edge; for
            // {8, 8, 40, 30} with t 3 that is columns 8 to 10 and 45 to 47, rows 8 to 10 and 35 to
            // 37.
            bool band = inside && (x < x0 + t || x >= x1 - t || y < y0 + t || y >= y1 - t);
            // ASSERT stops at the first wrong pixel, so one failing case does not report thousands
            // of pixels.
            ASSERT_EQ(f.covered(x, y), band) << "pixel " << x << "," << y;
            if (band) {
                ASSERT_EQ(f.at(x, y).a, alpha) << "pixel " << x << "," << y << " drawn more than once";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OutlineInside,
                         ::testing::Values(OutlineCase{{8, 8, 40, 30}, 3, 3}, OutlineCase{{4, 4, 20, 20}, 1, 1},
                                           OutlineCase{{10, 20, 12, 9}, 2, 2},
                                           // thicker than half the smaller side: a filled rectangle, no overlap
                                           OutlineCase{{10, 10, 12, 8}, 6, 4}, OutlineCase{{30, 30, 10, 10}, 25, 5}),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) {
                             // Cases are named by their index alone.
                             const size_t i = info.index;
                             return "case" + std::to_string(i);
                         });

struct RingCase {
    float start, end;
    bool q[4];  // probes at 45, 135, 225, 315 degrees (0 along +x, growing toward +y)
};

class RingAngles : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingAngles, ZeroDegreesAlongPlusXGrowingDown) {
    const RingCase& c = GetParam();
    Frame f;
    render(64, 64, [&] { DrawRing(Vector2{32, 32}, 10, 20, c.start, c.end, 32, WHITE); }, f);
    for (int k = 0; k < 4; k++) {
        // Each probe sits at radius 15, halfway through the band between radii 10 and 20.
        float a = (45.0f + 90.0f * (float)k) * DEG2RAD;
        // Sine is added to y, so angles grow downward on screen: 45 degrees gives floor(32 + 10.6)
        // = 42 for both, probe (42, 42), below and right of the centre.
        int x = (int)std::floor(32.0f + 15.0f * std::cos(a)), y = (int)std::floor(32.0f + 15.0f * std::sin(a));
        EXPECT_EQ(f.covered(x, y), c.q[k]) << "probe at " << 45 + 90 * k << " degrees";
    }
    EXPECT_FALSE(f.covered(32, 32));  // the hole
    // (36, 35) is 5 pixels from the centre at about 37 degrees, a direction four of the cases
    // draw, so it checks that the hole stays open there.
    EXPECT_FALSE(f.covered(36, 35));
}

// The second case gives its bounds in reverse order and expects the same quarter as 0 to 90; -90
// to 0 lands on the 315 degree probe, the upper-right quarter on screen.
INSTANTIATE_TEST_SUITE_P(Shapes, RingAngles,
                         ::testing::Values(RingCase{0, 90, {true, false, false, false}},
                                           RingCase{90, 0, {true, false, false, false}},  // swapped bounds
                                           RingCase{90, 180, {false, true, false, false}},
                                           RingCase{180, 270, {false, false, true, false}},
                                           RingCase{-90, 0, {false, false, false, true}},
                                           RingCase{0, 360, {true, true, true, true}},
                                           RingCase{30, 150, {true, true, false, false}}),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             const size_t i = info.index;
                             return "case" + std::to_string(i);
                         });

TEST(RingAngles, EdgesOfAQuarterRing) {
    Frame f;
    render(64, 64, [] { DrawRing(Vector2{32, 32}, 10, 20, 0, 90, 16, WHITE); }, f);
    // (47, 33) is 15 right of the centre and one row down, just inside the 0 degree edge; (47, 30)
    // is just above it, at a small negative angle.
    EXPECT_TRUE(f.covered(47, 33));   // just below +x
    EXPECT_FALSE(f.covered(47, 30));  // just above +x
    // The same check at the 90 degree edge, on either side of straight down.
    EXPECT_TRUE(f.covered(33, 47));   // just right of +y
    EXPECT_FALSE(f.covered(30, 47));  // just left of +y
    // (55, 33) is about 23 from the centre, past the outer radius 20.
    EXPECT_FALSE(f.covered(55, 33));  // beyond the outer radius
}

TEST(RingAngles, NoInnerRadiusGivesAFilledSectorAndSwappedRadiiStillDraw) {
    Frame a, b;
    render(64, 64, [] { DrawRing(Vector2{32, 32}, 0, 20, 0, 90, 16, WHITE); }, a);
    // With inner radius 0 the sector reaches the centre: (34, 34) is about 3 from it at 45
    // degrees, while (29, 34) is at about 146 degrees, outside 0 to 90.
    EXPECT_TRUE(a.covered(34, 34));
    EXPECT_FALSE(a.covered(29, 34));
    // With the radii given as 20 then 10, the band is still drawn: (43, 43) is about 15.6 from the
    // centre and covered, and (36, 35), 5 from it, stays empty.
    render(64, 64, [] { DrawRing(Vector2{32, 32}, 20, 10, 0, 90, 16, WHITE); }, b);
    EXPECT_TRUE(b.covered(43, 43));
    EXPECT_FALSE(b.covered(36, 35));
}

TEST(RingAngles, RingLinesStayOnTheOutline) {
    Frame f;
    render(64, 64, [] { DrawRingLines(Vector2{32, 32}, 10, 20, 0, 180, 24, WHITE); }, f);
    EXPECT_GT(f.coveredCount(), 0);
    // (32, 47) is 15 straight down, midway between the radii, so only the outlines are expected
    // around it.
    EXPECT_FALSE(f.covered(32, 47));  // middle of the band is empty
    // (32, 20) is 12 straight up; 0 to 180 degrees runs through +y, the lower half on screen.
    EXPECT_FALSE(f.covered(32, 20));  // upper half not drawn
}

TEST(Triangles, ClockwiseOnScreenIsCulled) {
    const Vector2 a{10, 10}, b{10, 40}, c{40, 40};  // a, b, c: counter-clockwise on screen
    Frame ccw, cw, both;
    render(64, 64, [&] { DrawTriangle(a, b, c, WHITE); }, ccw);
    render(64, 64, [&] { DrawTriangle(a, c, b, WHITE); }, cw);
    EXPECT_TRUE(ccw.covered(14, 34));
    // (34, 14) lies on the other side of the diagonal from a to c, outside the triangle.
    EXPECT_FALSE(ccw.covered(34, 14));
    // The same corners in the order a, c, b are culled completely.
    EXPECT_EQ(cw.coveredCount(), 0);
    // Both orders drawn, as the arrow markers do, give the triangle whatever the winding.
    render(64, 64, [&] {
        DrawTriangle(a, c, b, WHITE);
        DrawTriangle(a, b, c, WHITE);
    }, both);
    // The two windings together cover exactly what the visible one covers alone, with no pixel
    // added.
    EXPECT_EQ(both.coveredCount(), ccw.coveredCount());
}

TEST(Triangles, CullingOffDrawsBothWindings) {
    Frame cw;
    render(64, 64, [] {
        // The batch is flushed before culling is switched off and again before it is switched back
        // on, so the changed state applies to exactly this triangle's vertices.
        rlDrawRenderBatchActive();
        rlDisableBackfaceCulling();
        // This is the a, c, b order of the previous test, the one that was culled there.
        DrawTriangle(Vector2{10, 10}, Vector2{40, 40}, Vector2{10, 40}, WHITE);
        rlDrawRenderBatchActive();
        // Culling is switched back on so later drawing in this render sees the usual state.
        rlEnableBackfaceCulling();
    }, cw);
    EXPECT_TRUE(cw.covered(14, 34));
}

struct LineCase {
    Vector2 a, b;
};

class ThickLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ThickLines, QuadCentredOnTheSegmentInEitherDirection) {
    const LineCase& c = GetParam();
    Frame f;
    render(64, 64, [&] { DrawLineEx(c.a, c.b, 4, WHITE); }, f);
    float dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, len = std::sqrt(dx * dx + dy * dy);
    int inside = 0;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Each pixel centre is taken relative to the start point a.
            float px = (float)x + 0.5f - c.a.x, py = (float)y + 0.5f - c.a.y;
            // along is the distance along the segment, across the perpendicular distance from it,
            // both in pixels.
            float along = (px * dx + py * dy) / len, across = std::fabs(px * dy - py * dx) / len;
            // With thickness 4 the quad spans 2 on each side; centres within 1.5 across and 0.5
            // inside the ends must be drawn, those past 2.5 across or 0.5 beyond an end must not,
            // leaving a one-pixel margin for edge rasterisation and showing the quad has no caps.
            bool in = along > 0.5f && along < len - 0.5f && across < 1.5f;
            bool out = along < -0.5f || along > len + 0.5f || across > 2.5f;
            if (in) {
                inside++;
                ASSERT_TRUE(f.covered(x, y)) << x << "," << y;
            }
            if (out) {
                ASSERT_FALSE(f.covered(x, y)) << x << "," << y;
            }
        }
    }
    // Guards against a case where no pixel was checked as inside at all.
    EXPECT_GT(inside, 0);
}

// The cases come in pairs that run the same segment in both directions, plus one vertical line.
INSTANTIATE_TEST_SUITE_P(Shapes, ThickLines,
                         ::testing::Values(LineCase{{10, 32}, {54, 32}}, LineCase{{54, 32}, {10, 32}}, LineCase{{32, 54}, {32, 10}},
                                           LineCase{{8, 8}, {56, 50}}, LineCase{{56, 50}, {8, 8}}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             const size_t i = info.index;
                             return "case" + std::to_string(i);
                         });

TEST(Circles, FilledDiscOfTheRadius) {
    Frame f;
    render(64, 64, [] { DrawCircleV(Vector2{32, 32}, 10, WHITE); }, f);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Distance from each pixel centre to the circle's centre; the one-pixel ring between
            // 9.5 and 10.5 is left unchecked for edge rasterisation.
            float r = std::hypot((float)x + 0.5f - 32.0f, (float)y + 0.5f - 32.0f);
            if (r < 9.5f) {
                ASSERT_TRUE(f.covered(x, y)) << x << "," << y;
            }
            if (r > 10.5f) {
                ASSERT_FALSE(f.covered(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(Rectangles, FilledAndGradients) {
    Frame f;
    render(64, 64, [] {
        DrawRectangle(2, 2, 10, 6, WHITE);
        DrawRectangleGradientH(0, 20, 64, 8, Color{255, 0, 0, 255}, Color{0, 0, 255, 255});
        DrawRectangleGradientV(0, 40, 64, 20, Color{0, 255, 0, 255}, Color{0, 0, 0, 255});
    }, f);
    // DrawRectangle(2, 2, 10, 6) covers columns 2 to 11 and rows 2 to 7, so (11, 7) is its last
    // pixel and (12, 7) and (11, 8) lie just outside.
    EXPECT_TRUE(f.covered(2, 2));
    EXPECT_TRUE(f.covered(11, 7));
    EXPECT_FALSE(f.covered(12, 7));
    EXPECT_FALSE(f.covered(11, 8));
    // Row 24 lies in the horizontal gradient (rows 20 to 27): pure red at the left edge, blue at
    // the right.
    Color left = f.at(0, 24), right = f.at(63, 24);
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.b, 15);
    EXPECT_GT(right.b, 240);
    EXPECT_LT(right.r, 15);
    // Halfway across, red is expected near half intensity, 128 within 6.
    EXPECT_NEAR(f.at(32, 24).r, 128, 6);
    // The vertical gradient covers rows 40 to 59: green in its top row, close to black in its
    // bottom row.
    EXPECT_GT(f.at(10, 40).g, 240);
    EXPECT_LT(f.at(10, 59).g, 15);
}

// A 2x2 texture: red, green on the top row; blue, white below.
class TexturePro : public ::testing::Test {
protected:
    Texture2D tex{};
    void SetUp() override {
        Image img = GenImageColor(2, 2, BLANK);
        // The pixels are stored row by row, so indices 0 and 1 are the top row and 2 and 3 the row
        // below.
        Color* px = (Color*)img.data;
        px[0] = Color{255, 0, 0, 255};
        px[1] = Color{0, 255, 0, 255};
        px[2] = Color{0, 0, 255, 255};
        px[3] = Color{255, 255, 255, 255};
        tex = LoadTextureFromImage(img);
        UnloadImage(img);
        // ASSERT in SetUp stops the test before drawing if the upload gave no texture.
        ASSERT_NE(tex.id, 0u);
    }
    // Runs after every test of this fixture, including the parameterised ones built on it.
    void TearDown() override { UnloadTexture(tex); }
};

// R, G, B and W index the expected colours in expectTexel; NONE means no pixel drawn.
enum Texel { R, G, B, W, NONE };

// A named texel must match exactly with full alpha; NONE only requires alpha 0.
void expectTexel(const Frame& f, int x, int y, Texel t) {
    Color c = f.at(x, y);
    const Color want[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    if (t == NONE) {
        EXPECT_EQ(c.a, 0) << "at " << x << "," << y;
        return;
    }
    EXPECT_TRUE(c.r == want[t].r && c.g == want[t].g && c.b == want[t].b && c.a == 255)
        << "at " << x << "," << y << ": " << (int)c.r << "," << (int)c.g << "," << (int)c.b << "," << (int)c.a;
}

struct ProCase {
    const char* name;
    Rectangle src, dst;
    Vector2 origin;
    float rotation;
    struct Probe {
        int x, y;
        Texel t;
    } probes[6];
};

// Combines the 2x2 texture fixture with a ProCase parameter.
class TextureProTable : public TexturePro, public ::testing::WithParamInterface<ProCase> {};

TEST_P(TextureProTable, FlipsAndRotations) {
    const ProCase& c = GetParam();
    Frame f;
    render(64, 64, [&] { DrawTexturePro(tex, c.src, c.dst, c.origin, c.rotation, WHITE); }, f);
    for (const auto& p : c.probes) expectTexel(f, p.x, p.y, p.t);
}

// Each destination cell spans several pixels per texel (16 for plain: 8 to 24 and 24 to 40), so
// probes 16 and 32 hit different texels; negative source sizes reverse rows or columns, sourcePart
// stretches only the right column, and an origin of {8, 8} shifts the quad to start at 24, 24.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TextureProTable,
    ::testing::Values(
        ProCase{"plain", {0, 0, 2, 2}, {8, 8, 32, 32}, {0, 0}, 0, {{16, 16, R}, {32, 16, G}, {16, 32, B}, {32, 32, W}, {4, 4, NONE}, {44, 44, NONE}}},
        ProCase{"flipY", {0, 0, 2, -2}, {8, 8, 32, 32}, {0, 0}, 0, {{16, 16, B}, {32, 16, W}, {16, 32, R}, {32, 32, G}, {4, 4, NONE}, {44, 44, NONE}}},
        ProCase{"flipX", {0, 0, -2, 2}, {8, 8, 32, 32}, {0, 0}, 0, {{16, 16, G}, {32, 16, R}, {16, 32, W}, {32, 32, B}, {4, 4, NONE}, {44, 44, NONE}}},
        ProCase{"flipBoth", {0, 0, -2, -2}, {8, 8, 32, 32}, {0, 0}, 0, {{16, 16, W}, {32, 16, B}, {16, 32, G}, {32, 32, R}, {4, 4, NONE}, {44, 44, NONE}}},
        ProCase{"sourcePart", {1, 0, 1, 2}, {8, 8, 16, 32}, {0, 0}, 0, {{12, 12, G}, {12, 36, W}, {20, 20, G}, {28, 20, NONE}, {4, 4, NONE}, {12, 44, NONE}}},
        // 90 degrees turns clockwise on screen about the destination's position (40, 8):
        // the texture's x axis now runs down the screen, its y axis to the left.
        ProCase{"rotate90", {0, 0, 2, 2}, {40, 8, 32, 16}, {0, 0}, 90, {{36, 16, R}, {36, 32, G}, {28, 16, B}, {28, 32, W}, {44, 16, NONE}, {20, 16, NONE}}},
        ProCase{"originShift", {0, 0, 2, 2}, {32, 32, 16, 16}, {8, 8}, 0, {{28, 28, R}, {36, 28, G}, {28, 36, B}, {36, 36, W}, {22, 22, NONE}, {41, 41, NONE}}},
        ProCase{"rotate180AboutCentre", {0, 0, 2, 2}, {32, 32, 16, 16}, {8, 8}, 180, {{36, 36, R}, {28, 36, G}, {36, 28, B}, {28, 28, W}, {22, 22, NONE}, {41, 41, NONE}}}),
    [](const ::testing::TestParamInfo<ProCase>& i) { return std::string(i.param.name); });

TEST_F(TexturePro, EmptyTextureDrawsNothing) {
    Frame f;
    // A zero-initialised texture has id 0, and drawing it leaves the frame empty.
    Texture2D none{};
    render(64, 64, [&] { DrawTexturePro(none, Rectangle{0, 0, 2, 2}, Rectangle{0, 0, 64, 64}, Vector2{0, 0}, 0, WHITE); }, f);
    EXPECT_EQ(f.coveredCount(), 0);
}

TEST_F(TexturePro, TintMultipliesTexels) {
    Frame f;
    render(64, 64, [&] { DrawTexturePro(tex, Rectangle{0, 0, 2, 2}, Rectangle{0, 0, 64, 64}, Vector2{0, 0}, 0, Color{255, 128, 0, 255}); }, f);
    // (48, 48) falls in the white texel, the bottom-right quarter, so the result is the tint
    // itself: 255, about 128, 0.
    Color w = f.at(48, 48);
    EXPECT_EQ(w.r, 255);
    EXPECT_NEAR(w.g, 128, 1);
    EXPECT_EQ(w.b, 0);
}

TEST(RenderTargets, NegativeSourceHeightShowsARenderTargetUpright) {
    // A render target is stored bottom row first; drawing it with a negative source height puts its top on top.
    RenderTexture2D src = LoadRenderTexture(32, 32);
    BeginTextureMode(src);
    ClearBackground(BLANK);
    // A red band over the top 8 rows of the target, the rest left transparent.
    DrawRectangle(0, 0, 32, 8, Color{255, 0, 0, 255});
    EndTextureMode();
    Frame f;
    render(32, 32, [&] {
        DrawTexturePro(src.texture, Rectangle{0, 0, 32, -32}, Rectangle{0, 0, 32, 32}, Vector2{0, 0}, 0, WHITE);
    }, f);
    // The target is released only after render has finished drawing it into f.
    UnloadRenderTexture(src);
    // Row 2 shows the red band at the top; row 28 stays transparent as cleared.
    EXPECT_EQ(f.at(16, 2).r, 255);
    EXPECT_EQ(f.at(16, 2).a, 255);
    EXPECT_EQ(f.at(16, 28).a, 0);
}

// Recording while drawing: the outermost call is recorded once and the picture is unchanged.
TEST(RecordingWhileDrawing, RecordsOnceAndStillDraws) {
    std::vector<gamelib::DrawRecord> calls;
    Frame f;
    render(32, 32, [&] {
        // The second argument is what lets these calls reach the frame as well as the record.
        gamelib::ScopedRecording rec(&calls, true);
        DrawRectangle(4, 4, 8, 8, WHITE);
        DrawRectangleLinesEx(Rectangle{16, 16, 12, 12}, 2.0f, WHITE);
    }, f);
    // Two records: the outline's own pieces are not recorded separately.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, gamelib::DrawCall::DrawRectangle);
    EXPECT_EQ(calls[1].call, gamelib::DrawCall::DrawRectangleLinesEx);
    EXPECT_TRUE(f.covered(6, 6));
    EXPECT_TRUE(f.covered(16, 20));
    // (20, 20) lies inside the 2-pixel border of the outline spanning 16 to 27, so it stays empty
    // while (16, 20) on its left edge is drawn.
    EXPECT_FALSE(f.covered(20, 20));
}

}  // namespace
