// The screen passes and the pixel draw on a hidden window under Xvfb: pixel probes only.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gfx/render/air_glow.h"
#include "gfx/render/metaballs.h"
#include "gfx/render/outline.h"
#include "gfx/render/pixels.h"
#include "gfx/render/post.h"
#include "gfx/render/screen_pass.h"
#include "gl_util.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"
#include "test_map.h"

namespace {

using gltest::GlTest;

// The window's back buffer, top row first.
struct Screen {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    Color at(int x, int y) const {
        const unsigned char* p = &px[((size_t)y * w + x) * 4];
        return Color{p[0], p[1], p[2], p[3]};
    }
};

Screen grab() {
    rlDrawRenderBatchActive();
    Screen s;
    s.w = GetRenderWidth();
    s.h = GetRenderHeight();
    unsigned char* data = rlReadScreenPixels(s.w, s.h);
    s.px.assign(data, data + (size_t)s.w * s.h * 4);
    MemFree(data);
    return s;
}

Texture2D whiteTexture() { return Texture2D{rlGetTextureIdDefault(), 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8}; }

Camera3D lookAtOrigin(float distance) { return picture::lookAt({0, 0, -distance}, {0, 0, 0}, 45); }

// A frame with a few coloured blocks, for passes that must leave it alone.
void drawPattern() {
    ClearBackground(Color{30, 60, 90, 255});
    gltest::quad(10, 10, 60, 40, Color{250, 250, 250, 255});
    gltest::quad(100, 50, 50, 50, Color{200, 20, 20, 255});
    gltest::quad(200, 120, 80, 60, Color{10, 180, 40, 255});
}

class PostTest : public GlTest {};

TEST_F(PostTest, DisabledLeavesTheFrameUntouched) {
    gfx::Post post;
    post.init();
    post.enabled = false;
    BeginDrawing();
    drawPattern();
    Screen before = grab();
    post.apply(1.0f);
    Screen after = grab();
    EndDrawing();
    EXPECT_EQ(before.px, after.px);
    EXPECT_EQ(post.scene.fbo, 0u);  // nothing was even made
    post.shutdown();
}

TEST_F(PostTest, BlackFrameGetsOnlyGrainEqualToTheCpuReference) {
    gfx::Post post;
    post.init();
    post.grain = 1.0f;  // loud, so the grain stands out of the 8-bit rounding
    const float time = 1.37f;
    BeginDrawing();
    ClearBackground(BLACK);
    post.apply(time);
    Screen s = grab();
    EndDrawing();
    ASSERT_EQ(post.width, s.w);
    int cell = gfx::Post::grainPx(s.h);
    int checked = 0, lit = 0;
    for (int y = 3; y < s.h; y += 17) {
        for (int x = 5; x < s.w; x += 23) {
            // Black stays black through bloom and vignette; grain: n * grain * (1 - 0.7).
            float n = gfx::Post::grainNoise(x, s.h - 1 - y, time, cell);
            float want = std::fmin(std::fmax(n * 0.3f, 0.0f), 1.0f) * 255.0f;
            Color c = s.at(x, y);
            EXPECT_NEAR(c.r, want, 1.5f) << x << "," << y;
            EXPECT_EQ(c.r, c.g);
            EXPECT_EQ(c.r, c.b);
            ++checked;
            lit += c.r > 0;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(lit, checked / 4);
    post.shutdown();
}

TEST_F(PostTest, VignetteDarkensTheCornersOnly) {
    gfx::Post post;
    post.init();
    post.grain = 0.0f;
    BeginDrawing();
    ClearBackground(Color{128, 128, 128, 255});
    post.apply(0.0f);
    Screen s = grab();
    EndDrawing();
    EXPECT_TRUE(gltest::colorNear(s.at(s.w / 2, s.h / 2), Color{128, 128, 128, 255}, 1));
    // Corner: uv about (0, 0), d = (-0.5 aspect, -0.5).
    float aspect = (float)s.w / (float)s.h;
    float len = std::sqrt(0.25f * aspect * aspect + 0.25f);
    float t = std::fmin(std::fmax((len - 0.35f) / (1.05f - 0.35f), 0.0f), 1.0f);
    float factor = 1.0f - 0.16f * t * t * (3.0f - 2.0f * t);
    Color corner = s.at(0, 0);
    EXPECT_NEAR(corner.r, 128.0f / 255.0f * factor * 255.0f, 2.0f);
    EXPECT_LT(corner.r, 120);
    post.shutdown();
}

TEST_F(PostTest, ABrightPixelBlooms) {
    gfx::Post post;
    post.init();
    post.grain = 0.0f;
    post.vignette = 0.0f;
    post.threshold = 0.02f;  // one pixel is a sixteenth of a bloom texel
    post.bloom = 5.0f;      // full strength, so the halo is more than rounding
    BeginDrawing();
    ClearBackground(BLACK);
    int cx = GetScreenWidth() / 2, cy = GetScreenHeight() / 2;
    gltest::quad((float)cx, (float)cy, 1, 1, WHITE);
    Screen before = grab();
    post.apply(0.0f);
    Screen s = grab();
    EndDrawing();
    EXPECT_EQ(before.at(cx + 4, cy).r, 0);
    EXPECT_EQ(s.at(cx, cy).r, 255);
    EXPECT_GT(s.at(cx + 4, cy).r, 0);
    EXPECT_GT(s.at(cx, cy - 4).r, 0);
    EXPECT_EQ(s.at(10, 10).r, 0);
    post.shutdown();
}

TEST_F(PostTest, AFlatBrightFrameGetsTheScreenBlendOfItsBloom) {
    gfx::Post post;
    post.init();
    post.grain = 0.0f;
    post.vignette = 0.0f;
    post.threshold = 0.2f;
    post.bloom = 1.0f;
    BeginDrawing();
    ClearBackground(Color{153, 153, 153, 255});
    post.apply(0.0f);
    Screen s = grab();
    EndDrawing();
    post.shutdown();
    // Every level holds the thresholded colour (0.6 over a threshold of 0.2 keeps 0.4 of it); the
    // bloom is their mean doubled and is screen-blended over the frame.
    const float c = 0.6f, kept = 0.4f, b = 2.0f * post.bloom * kept;
    const float want = (1.0f - (1.0f - c) * (1.0f - b)) * 255.0f;
    for (Vector2 p : {Vector2{(float)s.w / 2, (float)s.h / 2}, Vector2{3, 3}, Vector2{(float)s.w - 4, 10}}) {
        EXPECT_NEAR(s.at((int)p.x, (int)p.y).g, want, 2.0f) << p.x << "," << p.y;
    }
}

// White left of x = 288, black right of it, far right of the middle of the 320-wide window, where
// the jolt's split and the rush's smear reach a pixel or more.
TEST_F(PostTest, JoltSplitsAndRushSmearsOnlyWhenOn) {
    struct Case {
        float jolt, rush;
        Color white, dark;  // at x = 287 (white side) and x = 290 (dark side), with a tolerance
        int tolerance;
    } cases[] = {
        {0.0f, 0.0f, {255, 255, 255, 255}, {0, 0, 0, 255}, 0},
        // Red is read from the right (dark), blue from the left (white); the jolt also darkens.
        {1.0f, 0.0f, {0, 227, 227, 255}, {0, 0, 0, 255}, 12},
        // The smear reaches back toward the middle, into the white.
        {0.0f, 1.0f, {255, 255, 255, 255}, {178, 178, 178, 255}, 40},
    };
    ASSERT_EQ(GetScreenWidth(), 320);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "jolt " << k.jolt << ", rush " << k.rush);
        gfx::Post post;
        post.init();
        post.grain = 0.0f;
        post.vignette = 0.0f;
        post.bloom = 0.0f;
        post.jolt = k.jolt;
        post.rush = k.rush;
        BeginDrawing();
        ClearBackground(BLACK);
        gltest::quad(0, 0, 288, (float)GetScreenHeight(), WHITE);
        post.apply(0.0f);
        Screen s = grab();
        EndDrawing();
        post.shutdown();
        const int y = s.h / 2;
        EXPECT_TRUE(gltest::colorNear(s.at(287, y), k.white, k.tolerance)) << (int)s.at(287, y).r << " "
                                                                           << (int)s.at(287, y).b;
        EXPECT_TRUE(gltest::colorNear(s.at(290, y), k.dark, k.tolerance)) << (int)s.at(290, y).r;
    }
}

// A white shape with a slanted edge on dark grey, drawn without multisampling, through the post
// pass with only the edge filter (if asked) left on.
Screen slantedEdgeThroughPost(bool edgeFilter) {
    gfx::Post post;
    post.init();
    post.grain = 0.0f;
    post.vignette = 0.0f;
    post.bloom = 0.0f;
    post.edgeFilter = edgeFilter;
    BeginDrawing();
    ClearBackground(Color{40, 40, 40, 255});
    rlDrawRenderBatchActive();
    glDisable(GL_MULTISAMPLE);
    rlBegin(RL_QUADS);
    rlColor4ub(250, 250, 250, 255);
    for (Vector2 v : {Vector2{0, 0}, Vector2{0, 200}, Vector2{150, 200}, Vector2{90, 0}}) {
        rlTexCoord2f(0.0f, 0.0f);
        rlVertex3f(v.x, v.y, 0.0f);
    }
    rlEnd();
    rlDrawRenderBatchActive();
    glEnable(GL_MULTISAMPLE);
    post.apply(0.0f);
    Screen s = grab();
    EndDrawing();
    post.shutdown();
    return s;
}

int halfTones(const Screen& s) {
    int n = 0;
    for (int y = 20; y < 180; ++y)
        for (int x = 70; x < 170; ++x)
            if (s.at(x, y).r > 60 && s.at(x, y).r < 230) n++;
    return n;
}

TEST_F(PostTest, EdgeFilterSoftensAHardEdgeAndLeavesFlatAreas) {
    const Screen plain = slantedEdgeThroughPost(false);
    const Screen filtered = slantedEdgeThroughPost(true);
    ASSERT_EQ(plain.w, filtered.w);
    // Without it the slanted edge is a staircase of the two colours; with it, steps get half tones.
    EXPECT_LT(halfTones(plain), 5);
    EXPECT_GT(halfTones(filtered), 80);
    // Away from the edge every pixel is exactly as it was.
    for (Vector2 p : {Vector2{10, 10}, Vector2{40, 150}, Vector2{250, 50}, Vector2{300, 190}, Vector2{5, 195}}) {
        const Color a = plain.at((int)p.x, (int)p.y), b = filtered.at((int)p.x, (int)p.y);
        EXPECT_TRUE(gltest::colorNear(a, b, 0)) << p.x << "," << p.y;
    }
    EXPECT_TRUE(gltest::colorNear(filtered.at(250, 50), Color{40, 40, 40, 255}, 1));
    EXPECT_TRUE(gltest::colorNear(filtered.at(20, 100), Color{250, 250, 250, 255}, 1));
}

TEST_F(PostTest, LevelSizesAndGrainCells) {
    struct Case {
        int w, h, level, lw, lh;
    } cases[] = {{1600, 900, 0, 400, 225}, {1600, 900, 1, 200, 112}, {1600, 900, 2, 100, 56},
                 {1600, 900, 3, 50, 28},   {20, 12, 3, 1, 1},        {20, 12, 1, 2, 1}};
    for (const Case& c : cases) {
        int lw, lh;
        gfx::Post::levelSize(c.w, c.h, c.level, &lw, &lh);
        EXPECT_EQ(lw, c.lw);
        EXPECT_EQ(lh, c.lh);
    }
    EXPECT_EQ(gfx::Post::grainPx(900), 1);
    EXPECT_EQ(gfx::Post::grainPx(1349), 1);
    EXPECT_EQ(gfx::Post::grainPx(1350), 2);
    EXPECT_EQ(gfx::Post::grainPx(1440), 2);
    EXPECT_EQ(gfx::Post::grainPx(2250), 3);
    EXPECT_EQ(gfx::Post::grainPx(100), 1);
}

// The game's window on a software renderer has no multisampling, and the frame is then drawn
// straight into the post pass's scene target: these tests reopen the test window that way.
class PostIntoSceneTest : public GlTest {
protected:
    void SetUp() override {
        CloseWindow();
        ASSERT_TRUE(picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "post scene tests", FLAG_WINDOW_HIDDEN));
    }
    void TearDown() override {
        CloseWindow();
        gltest::openWindow();
    }
};

// Blocks and a bright slanted triangle through the whole pass (grain, vignette, bloom, and the
// edge filter if asked); drawn into the window and copied, or into the scene target. `raw` gets
// the frame before the pass when it was drawn into the window.
Screen patternThroughPost(bool intoScene, bool edgeFilter, Screen* raw = nullptr) {
    gfx::Post post;
    post.init();
    post.edgeFilter = edgeFilter;
    BeginDrawing();
    ClearBackground(BLACK);
    EXPECT_EQ(intoScene && post.beginFrame(), intoScene);
    drawPattern();
    rlBegin(RL_TRIANGLES);
    rlColor4ub(250, 240, 220, 255);
    for (Vector2 v : {Vector2{150, 190}, Vector2{310, 190}, Vector2{260, 60}}) {
        rlTexCoord2f(0.0f, 0.0f);
        rlVertex3f(v.x, v.y, 0.0f);
    }
    rlEnd();
    if (raw && !intoScene) *raw = grab();
    post.apply(0.73f);
    Screen s = grab();
    EndDrawing();
    post.shutdown();
    return s;
}

TEST_F(PostIntoSceneTest, TheFrameDrawnIntoTheSceneTargetComesOutAsACopiedOne) {
    for (bool edgeFilter : {false, true}) {
        SCOPED_TRACE(edgeFilter ? "edge filter" : "no edge filter");
        Screen raw;
        const Screen copied = patternThroughPost(false, edgeFilter, &raw);
        const Screen drawn = patternThroughPost(true, edgeFilter);
        ASSERT_EQ(copied.w, drawn.w);
        int probes = 0, differ = 0, processed = 0;
        for (int y = 1; y < drawn.h; y += 3) {
            for (int x = 2; x < drawn.w; x += 3, ++probes) {
                differ += !gltest::colorNear(copied.at(x, y), drawn.at(x, y), 0);
                processed += !gltest::colorNear(raw.at(x, y), drawn.at(x, y), 0);
            }
        }
        EXPECT_EQ(differ, 0) << "of " << probes;
        EXPECT_GT(processed, probes / 2);  // grain and vignette reach most pixels
    }
}

TEST_F(PostIntoSceneTest, PassesWithinTheFrameReturnToTheSceneTarget) {
    gfx::Post post;
    post.init();
    post.grain = 0.0f;
    post.vignette = 0.0f;
    post.bloom = 0.0f;
    BeginDrawing();
    ClearBackground(Color{0, 0, 200, 255});
    ASSERT_TRUE(post.beginFrame());
    EXPECT_EQ(rlGetScreenFramebuffer(), post.scene.fbo);
    ClearBackground(Color{200, 30, 30, 255});
    // A target made and drawn into within the frame, the way the passes do.
    RenderTexture2D side = LoadRenderTexture(32, 32);
    BeginTextureMode(side);
    ClearBackground(GREEN);
    EndTextureMode();
    gltest::quad(100, 50, 60, 40, Color{240, 240, 40, 255});
    rlDrawRenderBatchActive();
    const Screen window = grab();
    post.apply(0.0f);
    const Screen s = grab();
    EndDrawing();
    EXPECT_EQ(rlGetScreenFramebuffer(), 0u);
    // Nothing reached the window before the pass; then the frame did, all of it.
    EXPECT_TRUE(gltest::colorNear(window.at(10, 10), Color{0, 0, 200, 255}, 0));
    EXPECT_TRUE(gltest::colorNear(window.at(120, 70), Color{0, 0, 200, 255}, 0));
    EXPECT_TRUE(gltest::colorNear(s.at(10, 10), Color{200, 30, 30, 255}, 0));
    EXPECT_TRUE(gltest::colorNear(s.at(120, 70), Color{240, 240, 40, 255}, 0));
    EXPECT_TRUE(gltest::colorNear(picture::readPixel(side, 5, 5), GREEN, 0));
    UnloadRenderTexture(side);
    post.shutdown();
}

TEST_F(PostIntoSceneTest, AFrameBegunIntoTheSceneTargetReachesTheWindowWithThePassTurnedOff) {
    gfx::Post post;
    post.init();
    BeginDrawing();
    ClearBackground(Color{0, 0, 200, 255});
    ASSERT_TRUE(post.beginFrame());
    ClearBackground(Color{200, 30, 30, 255});
    gltest::quad(100, 50, 60, 40, Color{240, 240, 40, 255});
    post.enabled = false;
    post.apply(0.0f);
    const Screen s = grab();
    EndDrawing();
    post.shutdown();
    EXPECT_EQ(rlGetScreenFramebuffer(), 0u);
    EXPECT_TRUE(gltest::colorNear(s.at(10, 10), Color{200, 30, 30, 255}, 0));
    EXPECT_TRUE(gltest::colorNear(s.at(120, 70), Color{240, 240, 40, 255}, 0));
}

// The passes copy the screen's depth into their own targets (smoke, outline mask): within the
// frame that is the scene target's depth.
TEST_F(PostIntoSceneTest, DepthCopiedFromTheScreenIsTheSceneTargets) {
    const int w = GetRenderWidth(), h = GetRenderHeight();
    unsigned int fbo = 0, tex = 0;
    ASSERT_TRUE(gfx::screen::makeColorTarget(w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, &fbo, &tex));
    gfx::screen::attachScreenLikeDepth(fbo, w, h);
    const RenderTexture2D target = gfx::screen::asRenderTexture(fbo, tex, w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    gfx::Post post;
    post.init();
    BeginDrawing();
    ClearBackground(BLACK);
    ASSERT_TRUE(post.beginFrame());
    ClearBackground(BLACK);
    rlDrawRenderBatchActive();
    rlEnableDepthTest();
    gltest::quad(40, 40, 80, 60, WHITE, 0.5f);  // near, drawn into the scene target only
    rlDrawRenderBatchActive();
    ASSERT_TRUE(gfx::screen::copyScreenDepth(fbo, w, h, 0));
    EXPECT_EQ(rlGetActiveFramebuffer(), post.scene.fbo);
    // A farther quad over the whole target hides behind the copied quad only.
    BeginTextureMode(target);
    rlClearColor(0, 0, 0, 255);
    glClear(GL_COLOR_BUFFER_BIT);
    gltest::quad(0, 0, (float)w, (float)h, RED, 0.0f);
    EndTextureMode();
    rlDisableDepthTest();
    post.apply(0.0f);
    EndDrawing();
    post.shutdown();
    EXPECT_TRUE(gltest::colorNear(picture::readPixel(target, 80, 70), BLACK, 0));
    EXPECT_TRUE(gltest::colorNear(picture::readPixel(target, 200, 150), RED, 0));
    EXPECT_TRUE(gltest::colorNear(picture::readPixel(target, 30, 70), RED, 0));
    rlUnloadFramebuffer(fbo);
    rlUnloadTexture(tex);
}

class OutlineTest : public GlTest {};

// Ends the mask and draws its outline over a grey screen.
Screen outlineOverGrey(gfx::Outline& outline) {
    outline.end();
    BeginDrawing();
    ClearBackground(Color{200, 200, 200, 255});
    outline.apply();
    Screen s = grab();
    EndDrawing();
    return s;
}

// Mask of one disc in the given colour, then the outline over a grey screen.
Screen outlineOf(gfx::Outline& outline, Color maskColor, int radius) {
    outline.begin();
    DrawCircleV(Vector2{160, 100}, (float)radius, maskColor);
    return outlineOverGrey(outline);
}

TEST_F(OutlineTest, RingsRoundADisc) {
    gfx::Outline outline;
    outline.init();
    outline.gap = 9.0f;     // 2 px at 200 rows
    outline.width = 27.0f;  // 6 px
    const int r = 30;
    Screen s = outlineOf(outline, Color{255, 0, 0, 255}, r);
    const Color grey{200, 200, 200, 255};
    EXPECT_TRUE(gltest::colorNear(s.at(160, 100), grey, 0));       // nothing over the body
    EXPECT_TRUE(gltest::colorNear(s.at(160 + r - 3, 100), grey, 0));
    Color dark = s.at(160 + r + 1, 100);                            // dark line
    EXPECT_LT(dark.r, 40);
    EXPECT_LT(dark.g, 40);
    Color band = s.at(160 + r + 4, 100);                            // full band near a near player
    EXPECT_TRUE(gltest::colorNear(band, Color{235, 45, 40, 255}, 3));
    Color soft = s.at(160, 100 - r - 7);                            // outermost ring at 45 %
    EXPECT_GT(soft.r, 205);
    EXPECT_LT(soft.g, 150);
    EXPECT_GT(soft.g, 80);
    EXPECT_TRUE(gltest::colorNear(s.at(160 + r + 12, 100), grey, 0));  // beyond the band

    // A far player keeps only the inner third of the band.
    Screen far = outlineOf(outline, gfx::Outline::scale(30.0f), r);
    EXPECT_TRUE(gltest::colorNear(far.at(160 + r + 3, 100), Color{235, 45, 40, 255}, 3));
    EXPECT_TRUE(gltest::colorNear(far.at(160 + r + 6, 100), grey, 0));

    // A pad gun gets a white line.
    Screen gun = outlineOf(outline, Color{0, 255, 0, 255}, r);
    EXPECT_GT(gun.at(160 + r + 1, 100).g, 240);
    EXPECT_GT(gun.at(160 + r + 1, 100).r, 240);
    EXPECT_TRUE(gltest::colorNear(gun.at(160 + r + 5, 100), grey, 0));

    // Disabled: nothing, though a mask exists.
    outline.enabled = false;
    Screen off = outlineOf(outline, Color{255, 0, 0, 255}, r);
    EXPECT_TRUE(gltest::colorNear(off.at(160 + r + 1, 100), grey, 0));
    EXPECT_EQ(outline.maskHeight, GetRenderHeight());
    outline.shutdown();
}

// Two cubes drawn into the mask in 3D, each with its box marked, outlined over a grey screen.
Screen outlineOfBalls(gfx::Outline& outline, bool useBounds, bool mark) {
    const Camera3D cam = lookAtOrigin(10.0f);
    const Vector3 balls[2] = {{-2.0f, 0.5f, 0.0f}, {1.5f, -1.0f, 2.0f}};
    outline.useBounds = useBounds;
    outline.begin();
    BeginMode3D(cam);
    for (Vector3 b : balls) {
        DrawCube(b, 1.2f, 1.2f, 1.2f, Color{255, 0, 0, 255});
        if (mark) outline.markBox(cam, Vector3SubtractValue(b, 0.6f), Vector3AddValue(b, 0.6f));
    }
    EndMode3D();
    return outlineOverGrey(outline);
}

TEST_F(OutlineTest, TheRingPassInsideTheMarkedBoxesDrawsTheSameOutline) {
    gfx::Outline outline;
    outline.init();
    const Screen everywhere = outlineOfBalls(outline, false, false);
    const Screen bounded = outlineOfBalls(outline, true, true);
    int ringPixels = 0;
    for (size_t i = 0; i < everywhere.px.size(); i += 4) ringPixels += everywhere.px[i + 1] < 150;
    EXPECT_GT(ringPixels, 50);  // there is an outline to compare
    EXPECT_EQ(everywhere.px, bounded.px);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(outline.ringRect(outline.maskWidth, outline.maskHeight, &x, &y, &w, &h));
    EXPECT_LT(w * h, outline.maskWidth * outline.maskHeight / 2);  // the pass covers less than half
    // Nothing marked: nothing to outline, and nothing is drawn.
    const Screen none = outlineOfBalls(outline, true, false);
    for (size_t i = 0; i < none.px.size(); i += 4) ASSERT_EQ(none.px[i], 200);
    EXPECT_FALSE(outline.ringRect(outline.maskWidth, outline.maskHeight, &x, &y, &w, &h));
    outline.shutdown();
}

// Marked boxes far apart: only the mask blocks round their own tiles are read, and a frame of
// another mask just before leaves nothing in the block and tile maps that is read.
TEST_F(OutlineTest, FarApartBoxesAfterAnotherFrameDrawTheSameOutline) {
    gfx::Outline outline;
    outline.init();
    const Camera3D cam = lookAtOrigin(10.0f);
    const Vector3 balls[2] = {{-3.5f, 1.8f, 0.0f}, {3.5f, -1.8f, 0.0f}};
    auto draw = [&](bool tiled) {
        outline.useBounds = true;
        outline.tiled = tiled;
        if (tiled) {
            outline.begin();
            DrawRectangle(0, 0, GetScreenWidth(), GetScreenHeight(), RED);
            outline.markBox(cam, Vector3{-20.0f, -20.0f, -5.0f}, Vector3{20.0f, 20.0f, 5.0f});
            outlineOverGrey(outline);
        }
        outline.begin();
        BeginMode3D(cam);
        for (Vector3 b : balls) {
            DrawCube(b, 0.8f, 0.8f, 0.8f, RED);
            outline.markBox(cam, Vector3SubtractValue(b, 0.4f), Vector3AddValue(b, 0.4f));
        }
        EndMode3D();
        return outlineOverGrey(outline);
    };
    const Screen whole = draw(false);
    const Screen tiles = draw(true);
    int ringPixels = 0;
    for (size_t i = 0; i < whole.px.size(); i += 4) ringPixels += whole.px[i + 1] < 150;
    EXPECT_GT(ringPixels, 50);
    EXPECT_EQ(whole.px, tiles.px);
    outline.shutdown();
}

// Leaving out the tiles far from every edge of the mask, and those wholly inside it, changes no
// pixel: discs large enough to hold whole tiles, small ones, a pad gun, a far player, a line one
// pixel wide and a disc cut by the window's edge, with the game's line widths and wider ones.
TEST_F(OutlineTest, TheTiledRingPassDrawsTheSameOutline) {
    struct Case {
        const char* name;
        float gap, width;
    } cases[] = {{"game widths", 1.5f, 3.0f}, {"wide rings", 9.0f, 27.0f}, {"wider than a tile", 30.0f, 60.0f}};
    gfx::Outline outline;
    outline.init();
    auto draw = [&](bool tiled) {
        outline.tiled = tiled;
        outline.begin();
        DrawCircleV(Vector2{90, 100}, 60, Color{255, 0, 0, 255});
        DrawCircleV(Vector2{200, 60}, 3, Color{255, 0, 0, 255});
        DrawCircleV(Vector2{230, 140}, 18, Color{0, 255, 0, 255});
        DrawCircleV(Vector2{280, 60}, 12, gfx::Outline::scale(30.0f));
        DrawRectangle(180, 170, 120, 1, Color{255, 0, 0, 255});
        DrawCircleV(Vector2{318, 190}, 20, Color{255, 0, 0, 255});
        return outlineOverGrey(outline);
    };
    for (const Case& c : cases) {
        outline.gap = c.gap;
        outline.width = c.width;
        const Screen whole = draw(false);
        const Screen tiles = draw(true);
        int ringPixels = 0;
        for (size_t i = 0; i < whole.px.size(); i += 4) ringPixels += whole.px[i + 1] != 200;
        EXPECT_GT(ringPixels, 200) << c.name;
        EXPECT_EQ(whole.px, tiles.px) << c.name;
        // The tiles really were sorted: some near an edge, some wholly inside the big disc, and
        // most left out.
        ASSERT_NE(outline.tileTex, 0u);
        unsigned char* map = (unsigned char*)rlReadTexturePixels(outline.tileTex, outline.tilesX, outline.tilesY,
                                                                 PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        int drawn = 0, inside = 0;
        for (int i = 0; i < outline.tilesX * outline.tilesY; ++i) {
            drawn += map[i * 4] > 127 && map[i * 4 + 1] < 128;
            inside += map[i * 4 + 1] > 127;
        }
        MemFree(map);
        EXPECT_GT(drawn, 10) << c.name;
        EXPECT_GT(inside, 10) << c.name;
        if (c.gap < 20.0f) {
            EXPECT_LT(drawn, outline.tilesX * outline.tilesY / 2) << c.name;
        }
    }
    outline.shutdown();
}

// On a window with more tiles than one batch holds the tiles go out in several draws.
TEST_F(OutlineTest, ManyTilesDrawTheSameOutline) {
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(720, 480, "outline tiles", 0));
    gfx::Outline outline;
    outline.init();
    outline.gap = 9.0f;
    outline.width = 27.0f;
    auto draw = [&](bool tiled) {
        outline.tiled = tiled;
        outline.begin();
        for (int i = 0; i < 6; ++i) DrawCircleV(Vector2{60.0f + 120.0f * (float)i, 120.0f + 40.0f * (float)i}, 30, RED);
        return outlineOverGrey(outline);
    };
    const Screen whole = draw(false);
    const Screen tiles = draw(true);
    EXPECT_GT(outline.tilesX * outline.tilesY, 4096 * 1.2);
    int ringPixels = 0;
    for (size_t i = 0; i < whole.px.size(); i += 4) ringPixels += whole.px[i + 1] != 200;
    EXPECT_GT(ringPixels, 500);
    EXPECT_EQ(whole.px, tiles.px);
    outline.shutdown();
    CloseWindow();
    gltest::openWindow();
}

// The tile map looks for mask pixels in 4x4 blocks: single pixels at every offset from a tile's
// and a block's edges, just inside and outside the rings' reach, and shapes over the edges of a
// window whose size is no multiple of a block still get the same outline, right after a frame
// with another mask.
TEST_F(OutlineTest, DotsAtEveryOffsetAndShapesOverAnOddWindowsEdgesDrawTheSameOutline) {
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(331, 203, "outline dots", 0));
    gfx::Outline outline;
    outline.init();
    for (float gap : {1.5f, 9.0f, 30.0f}) {
        outline.gap = gap;
        outline.width = 2.0f * gap;
        auto draw = [&](bool tiled) {
            outline.tiled = tiled;
            outline.begin();
            if (tiled) {
                // A frame of another mask first: nothing of its block and tile maps may be read.
                DrawRectangle(0, 0, 331, 203, RED);
                outlineOverGrey(outline);
                outline.begin();
            }
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 17; ++i) DrawRectangle(5 + 19 * i, 4 + 23 * j, 1, 1, RED);
            DrawCircleV(Vector2{0, 0}, 14, RED);
            DrawCircleV(Vector2{330, 120}, 9, Color{0, 255, 0, 255});
            DrawRectangle(100, 200, 40, 3, RED);
            return outlineOverGrey(outline);
        };
        const Screen whole = draw(false);
        const Screen tiles = draw(true);
        int ringPixels = 0;
        for (size_t i = 0; i < whole.px.size(); i += 4) ringPixels += whole.px[i + 1] != 200;
        EXPECT_GT(ringPixels, 300) << gap;
        EXPECT_EQ(whole.px, tiles.px) << gap;
    }
    outline.shutdown();
    CloseWindow();
    gltest::openWindow();
}

// Boxes reaching behind the eye count only with their part in front of it.
TEST_F(OutlineTest, MarkedBoxesAreClippedAtTheEye) {
    gfx::Outline outline;
    const Camera3D cam = lookAtOrigin(10.0f);  // at z = -10 looking along +z; +x is on the left
    const int w = GetRenderWidth(), h = GetRenderHeight();
    int x = 0, y = 0, rw = 0, rh = 0;
    EXPECT_FALSE(outline.markBox(cam, {-1, -1, -30}, {1, 1, -20}));  // wholly behind
    EXPECT_FALSE(outline.ringRect(w, h, &x, &y, &rw, &rh));
    EXPECT_FALSE(outline.markBox(cam, {-30, -1, 0}, {-20, 1, 2}));  // ahead, but right of the view
    EXPECT_FALSE(outline.markBox(cam, {-1, 20, 0}, {1, 30, 2}));    // ahead, but above it
    EXPECT_FALSE(outline.ringRect(w, h, &x, &y, &rw, &rh));
    EXPECT_TRUE(outline.markBox(cam, {2, -1, -12}, {4, 1, 0}));  // beside the eye on the left, reaching ahead
    ASSERT_TRUE(outline.ringRect(w, h, &x, &y, &rw, &rh));
    EXPECT_EQ(x, 0);
    EXPECT_LT(x + rw, w / 2);  // nothing of it is right of the middle
    EXPECT_GT(rh, 0);
    outline.marked = false;
    outline.markBox(cam, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});  // small, ahead, in the middle
    ASSERT_TRUE(outline.ringRect(w, h, &x, &y, &rw, &rh));
    EXPECT_LT(std::abs(x + rw / 2 - w / 2), 2);
    EXPECT_LT(std::abs(y + rh / 2 - h / 2), 2);
    EXPECT_LT(rw, w / 4);
}

// The mask of a body across the middle of a view from 5 m, its +x half (left on the screen)
// behind a wall: empty there, full in the open, and cleared elsewhere.
void expectBodyHalfBehindTheWall(const gfx::Outline& outline) {
    const float px = (float)outline.maskHeight / (2.0f * 5.0f * std::tan(22.5f * DEG2RAD));
    const int cx = outline.maskWidth / 2, cy = outline.maskHeight / 2, d = (int)(1.0f * px);
    EXPECT_EQ(gltest::readPixel(outline.mask, cx - d, cy).a, 0);    // behind the wall
    EXPECT_EQ(gltest::readPixel(outline.mask, cx + d, cy).a, 255);  // in the open
    EXPECT_EQ(gltest::readPixel(outline.mask, 5, 5).a, 0);          // cleared
}

// On a window without multisampling the scenery's depth taken from the screen hides what is
// behind it in the mask, and the mask's colour is cleared while that depth is kept.
TEST_F(OutlineTest, TheScreensDepthHidesBodiesBehindWallsInTheMask) {
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "outline depth", 0));
    gfx::Outline outline;
    outline.init();
    const Camera3D cam = lookAtOrigin(5.0f);
    auto quadAt = [](float x0, float x1, float z) {
        rlBegin(RL_QUADS);
        rlColor4ub(255, 0, 0, 255);
        rlVertex3f(x0, -1, z);
        rlVertex3f(x1, -1, z);
        rlVertex3f(x1, 1, z);
        rlVertex3f(x0, 1, z);
        rlEnd();
    };
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode3D(cam);
    rlDisableBackfaceCulling();
    quadAt(0, 10, -1);  // a wall over the left half (+x), in front of z = 0
    rlDrawRenderBatchActive();
    EXPECT_TRUE(outline.captureDepth());
    EndMode3D();
    EndDrawing();
    outline.begin();
    EXPECT_TRUE(outline.depthCaptured());
    BeginMode3D(cam);
    quadAt(-2, 2, 0);  // a body across the middle, half behind the wall
    rlDrawRenderBatchActive();
    EndMode3D();
    outline.end();
    rlEnableBackfaceCulling();
    EXPECT_FALSE(outline.depthCaptured());
    expectBodyHalfBehindTheWall(outline);
    outline.shutdown();
    CloseWindow();
    gltest::openWindow();
}

// Copied only inside the screen rectangle of the marked boxes, the depth hides the body behind the
// wall just as the whole screen's does; with nothing marked there is nothing to copy.
TEST_F(OutlineTest, TheDepthCopiedInsideTheMarkedBoxesHidesBodiesBehindWalls) {
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "outline depth area", 0));
    gfx::Outline outline;
    outline.init();
    const Camera3D cam = lookAtOrigin(5.0f);
    auto quadAt = [](float x0, float x1, float y0, float y1, float z) {
        rlBegin(RL_QUADS);
        rlColor4ub(255, 0, 0, 255);
        rlVertex3f(x0, y0, z);
        rlVertex3f(x1, y0, z);
        rlVertex3f(x1, y1, z);
        rlVertex3f(x0, y1, z);
        rlEnd();
    };
    gfx::Outline nothing;
    gfx::Outline area;
    area.markBox(cam, {-2, -0.5f, -0.1f}, {2, 0.5f, 0.1f});
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode3D(cam);
    rlDisableBackfaceCulling();
    quadAt(0, 10, -10, 10, -1);  // a wall over the left half (+x), in front of z = 0
    rlDrawRenderBatchActive();
    EXPECT_TRUE(outline.captureDepth(nothing));
    EXPECT_TRUE(outline.captureDepth(area));
    EndMode3D();
    EndDrawing();
    outline.begin();
    EXPECT_TRUE(outline.depthCaptured());
    BeginMode3D(cam);
    quadAt(-2, 2, -0.5f, 0.5f, 0);  // a body across the middle, half behind the wall, in the box
    rlDrawRenderBatchActive();
    EndMode3D();
    outline.end();
    rlEnableBackfaceCulling();
    expectBodyHalfBehindTheWall(outline);
    outline.shutdown();
    CloseWindow();
    gltest::openWindow();
}

TEST_F(OutlineTest, ThePlayerLineWinsNextToAPadGun) {
    gfx::Outline outline;
    outline.init();
    outline.gap = 9.0f;
    outline.width = 27.0f;
    outline.begin();
    DrawCircleV(Vector2{130, 100}, 25, Color{255, 0, 0, 255});
    DrawCircleV(Vector2{183, 100}, 25, Color{0, 255, 0, 255});
    outline.end();
    BeginDrawing();
    ClearBackground(Color{200, 200, 200, 255});
    outline.apply();
    Screen s = grab();
    EndDrawing();
    Color between = s.at(156, 100);  // 1 px from the player, 2 from the gun
    EXPECT_LT(between.r, 40);
    EXPECT_LT(between.g, 40);
    EXPECT_GT(s.at(183, 100 - 26).g, 240);  // white line round the gun elsewhere
    outline.shutdown();
}

TEST(OutlineScale, RedCarriesTheWidthFactor) {
    struct Case {
        float distance;
        int red;
    } cases[] = {{0.05f, 255}, {1, 255}, {10, 255}, {15, 170}, {20, 128}, {30, 85}, {100, 85}};
    for (const Case& c : cases) {
        Color col = gfx::Outline::scale(c.distance);
        EXPECT_EQ(col.r, c.red) << c.distance;
        EXPECT_EQ(col.g, 0);
        EXPECT_EQ(col.a, 255);
    }
    gfx::Outline o;
    EXPECT_FLOAT_EQ(o.bandPixels(900), 3.0f);
    EXPECT_FLOAT_EQ(o.gapPixels(900), 1.5f);
    EXPECT_FLOAT_EQ(o.bandPixels(1800), 6.0f);
    EXPECT_FLOAT_EQ(o.gapPixels(1800), 3.0f);
}

class SmokeTest : public GlTest {};

// Puffs at the given x positions (radius 1, z 0) seen from 5 units, optionally behind a wall at
// z = -1 drawn into the target's depth first; composited over black.
Screen smokeOfMany(gfx::Metaballs& smoke, std::initializer_list<float> xs, float weight, bool wall,
                   Color color = Color{220, 220, 220, 255}) {
    Camera3D cam = lookAtOrigin(5.0f);
    smoke.begin();
    BeginMode3D(cam);
    if (wall) {
        rlColorMask(false, false, false, false);
        rlDisableBackfaceCulling();
        rlBegin(RL_QUADS);
        rlColor4ub(255, 255, 255, 255);
        rlVertex3f(-10, -10, -1);
        rlVertex3f(10, -10, -1);
        rlVertex3f(10, 10, -1);
        rlVertex3f(-10, 10, -1);
        rlEnd();
        rlDrawRenderBatchActive();
        rlEnableBackfaceCulling();
        rlColorMask(true, true, true, true);
    }
    smoke.beginPuffs();
    for (float x : xs)
        smoke.puff(cam, whiteTexture(), Vector3{x, 0, 0}, 1.0f, color, weight);
    smoke.endPuffs();
    EndMode3D();
    smoke.end();
    BeginDrawing();
    ClearBackground(BLACK);
    smoke.composite(cam, Vector3{0.3f, 0.8f, -0.5f});
    Screen s = grab();
    EndDrawing();
    return s;
}

// One puff at the origin.
Screen smokeOf(gfx::Metaballs& smoke, float weight, Color color) {
    return smokeOfMany(smoke, {0.0f}, weight, false, color);
}

// The half of the view on the +x side walled off 1 unit in front of the origin, in the depth
// buffer only (inside BeginMode3D).
void wallOffPlusXInDepth() {
    rlColorMask(false, false, false, false);
    rlDisableBackfaceCulling();
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    rlVertex3f(0, -10, -1);
    rlVertex3f(10, -10, -1);
    rlVertex3f(10, 10, -1);
    rlVertex3f(0, 10, -1);
    rlEnd();
    rlDrawRenderBatchActive();
    rlEnableBackfaceCulling();
    rlColorMask(true, true, true, true);
}

TEST_F(SmokeTest, OneFullPuffCoversAboutFiftySixPercentOfItsRadius) {
    gfx::Metaballs smoke;
    smoke.init();
    Screen s = smokeOf(smoke, 1.0f, Color{220, 220, 220, 255});
    EXPECT_EQ(smoke.targetWidth, GetRenderWidth() / 2);
    int cy = s.h / 2;
    int edge = 0;
    for (int x = s.w / 2; x < s.w; ++x) {
        if (s.at(x, cy).r < 20) break;
        edge = x - s.w / 2;
    }
    // The puff's radius on screen: 1 unit at 5 units with a 45 degree view.
    float radiusPx = (float)s.h / (2.0f * 5.0f * std::tan(22.5f * DEG2RAD));
    EXPECT_GT(edge, 0.50f * radiusPx);
    EXPECT_LT(edge, 0.62f * radiusPx);
    Color centre = s.at(s.w / 2, cy);
    EXPECT_GT(centre.r, 100);  // at most 60 % over black
    EXPECT_LT(centre.r, 175);

    Screen faint = smokeOf(smoke, 0.01f, Color{220, 220, 220, 255});
    for (int x = 0; x < faint.w; x += 7) EXPECT_EQ(faint.at(x, cy).r, 0);
    smoke.shutdown();
}

TEST_F(SmokeTest, HalfPuffsMergeAndWallsHidePuffs) {
    gfx::Metaballs smoke;
    smoke.init();
    Screen one = smokeOfMany(smoke, {0.5f}, 0.5f, false);
    Screen two = smokeOfMany(smoke, {-0.5f, 0.5f}, 0.5f, false);
    int cx = one.w / 2, cy = one.h / 2;
    float px = (float)one.h / (2.0f * 5.0f * std::tan(22.5f * DEG2RAD));  // pixels per unit
    int d = (int)(0.5f * px);  // +x is on the left seen from -z
    EXPECT_GT(std::max(one.at(cx - d, cy).r, one.at(cx + d, cy).r), 60);  // a half puff shows at its middle
    EXPECT_EQ(one.at(cx, cy).r, 0);                        // but not half a radius away
    EXPECT_GT(two.at(cx, cy).r, 60);                       // two of them join there
    Screen hidden = smokeOfMany(smoke, {0.0f}, 1.0f, true);
    for (int x = 0; x < hidden.w; x += 5) EXPECT_EQ(hidden.at(x, cy).r, 0);
    smoke.shutdown();
}

// A wall drawn on a screen without multisampling hides the puffs behind it once the screen's
// depth is copied into the smoke target; on the multisampled test window the copy is refused.
TEST_F(SmokeTest, TheScreensDepthCopiedDownHidesPuffsBehindWalls) {
    {
        gfx::Metaballs smoke;
        smoke.init();
        smoke.begin();
        EXPECT_FALSE(smoke.depthFromScreen()) << "the test window is multisampled";
        smoke.end();
        smoke.shutdown();
    }
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "smoke depth", 0));
    gfx::Metaballs smoke;
    smoke.init();
    const Camera3D cam = lookAtOrigin(5.0f);
    // The left half of the view (+x) is walled off in front of the puffs.
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode3D(cam);
    wallOffPlusXInDepth();
    EndMode3D();
    smoke.begin();
    EXPECT_TRUE(smoke.depthFromScreen());
    BeginMode3D(cam);
    smoke.beginPuffs();
    for (float x : {-1.5f, 1.5f}) smoke.puff(cam, whiteTexture(), Vector3{x, 0, 0}, 1.0f, WHITE, 1.0f);
    smoke.endPuffs();
    EndMode3D();
    smoke.end();
    ClearBackground(BLACK);
    smoke.composite(cam, Vector3{0.3f, 0.8f, -0.5f});
    Screen s = grab();
    EndDrawing();
    const float px = (float)s.h / (2.0f * 5.0f * std::tan(22.5f * DEG2RAD));
    const int d = (int)(1.5f * px);
    EXPECT_EQ(s.at(s.w / 2 - d, s.h / 2).r, 0);  // +x, behind the wall
    EXPECT_GT(s.at(s.w / 2 + d, s.h / 2).r, 100);
    smoke.shutdown();
    CloseWindow();
    gltest::openWindow();
}

// Copied only where the puffs reach, the screen's depth hides the same puffs as the whole copy,
// and with no puff in view nothing needs copying.
TEST_F(SmokeTest, TheDepthCopiedWhereThePuffsReachHidesTheSamePuffs) {
    CloseWindow();
    ASSERT_TRUE(picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "smoke depth reach", 0));
    gfx::Metaballs smoke;
    smoke.init();
    const Camera3D cam = lookAtOrigin(5.0f);
    const Vector3 puffs[2] = {{-1.5f, 0.0f, 0}, {1.5f, 0.3f, 0}};
    auto shot = [&](int mode) {  // 0 the whole copy, 1 where reached, 2 no puff
        BeginDrawing();
        ClearBackground(BLACK);
        BeginMode3D(cam);
        wallOffPlusXInDepth();
        EndMode3D();
        smoke.begin();
        if (mode == 0) {
            EXPECT_TRUE(smoke.depthFromScreen());
        }
        if (mode == 1) {
            for (const Vector3& p : puffs) smoke.reach(cam, whiteTexture(), p, 1.0f, 1.0f);
        }
        if (mode >= 1) {
            EXPECT_TRUE(smoke.depthFromScreenReached());
        }
        BeginMode3D(cam);
        smoke.beginPuffs();
        if (mode < 2) {
            for (const Vector3& p : puffs) smoke.puff(cam, whiteTexture(), p, 1.0f, WHITE, 1.0f);
        }
        smoke.endPuffs();
        EndMode3D();
        smoke.end();
        ClearBackground(BLACK);
        smoke.composite(cam, Vector3{0.3f, 0.8f, -0.5f});
        Screen s = grab();
        EndDrawing();
        return s;
    };
    const Screen whole = shot(0), reached = shot(1), none = shot(2);
    const float px = (float)whole.h / (2.0f * 5.0f * std::tan(22.5f * DEG2RAD));
    const int d = (int)(1.5f * px);
    EXPECT_EQ(reached.at(whole.w / 2 - d, whole.h / 2).r, 0);  // +x, behind the wall
    EXPECT_GT(reached.at(whole.w / 2 + d, whole.h / 2).r, 100);
    int differ = 0;
    for (int y = 0; y < whole.h; y += 3)
        for (int x = 0; x < whole.w; x += 3) {
            const Color a = whole.at(x, y), b = reached.at(x, y);
            differ += a.r != b.r || a.g != b.g || a.b != b.b;
            EXPECT_EQ(none.at(x, y).r, 0);
        }
    EXPECT_EQ(differ, 0);
    smoke.shutdown();
    CloseWindow();
    gltest::openWindow();
}

TEST_F(SmokeTest, RedTintTurnsTheSmokeTan) {
    gfx::Metaballs smoke;
    smoke.init();
    Screen grey = smokeOf(smoke, 1.0f, Color{200, 200, 200, 255});
    Screen tan = smokeOf(smoke, 1.0f, Color{230, 150, 80, 255});
    Color g = grey.at(grey.w / 2, grey.h / 2), t = tan.at(tan.w / 2, tan.h / 2);
    EXPECT_GT((int)t.r - (int)t.b, (int)g.r - (int)g.b + 25);
    EXPECT_LT((int)t.b, (int)g.b - 20);
    smoke.shutdown();
}

// The composite drawn over the puffs' tiles only matches the full-screen one: puffs small and
// large, at the edges, partly off the view and through the near plane of a camera looking down.
TEST_F(SmokeTest, TheCompositeOverThePuffsTilesMatchesTheFullScreenOne) {
    struct Case {
        const char* what;
        Camera3D cam;
        std::vector<Vector3> puffs;  // x, y, z; radius 0.6
    };
    const Case cases[] = {
        {"small and apart", lookAtOrigin(5.0f), {{1.8f, 0.9f, 0}, {-0.7f, -0.4f, 1.5f}}},
        {"cut by the edges", lookAtOrigin(5.0f), {{3.4f, 0.0f, 0}, {0.0f, -2.2f, 0}}},
        {"through the near plane", picture::lookAt({0, 1.5f, -3}, {0, 0, 0}, 60), {{0.3f, 1.4f, -2.6f}, {0, 0, 0}}},
    };
    gfx::Metaballs smoke;
    smoke.init();
    for (const Case& c : cases) {
        Screen shots[2];
        for (int tiled = 0; tiled < 2; ++tiled) {
            smoke.useTiles = tiled == 1;
            smoke.begin();
            BeginMode3D(c.cam);
            smoke.beginPuffs();
            for (const Vector3& p : c.puffs) smoke.puff(c.cam, whiteTexture(), p, 0.6f, Color{220, 220, 220, 255}, 1.0f);
            smoke.endPuffs();
            EndMode3D();
            smoke.end();
            BeginDrawing();
            ClearBackground(Color{40, 50, 60, 255});
            smoke.composite(c.cam, Vector3{0.3f, 0.8f, -0.5f});
            shots[tiled] = grab();
            EndDrawing();
        }
        EXPECT_TRUE(smoke.tiles().any()) << c.what;
        const Screen& full = shots[0];
        const Screen& tiled = shots[1];
        // Every fourth row and column, through the smoke and round it.
        int differ = 0, smoky = 0;
        for (int y = 0; y < full.h; y += 4)
            for (int x = 0; x < full.w; x += 4) {
                const Color a = full.at(x, y), b = tiled.at(x, y);
                differ += a.r != b.r || a.g != b.g || a.b != b.b;
                smoky += a.r != 40;
            }
        EXPECT_EQ(differ, 0) << c.what;
        EXPECT_GT(smoky, 0) << c.what;
    }
    smoke.shutdown();
}

TEST(SmokeSizes, TargetAndPuffAlpha) {
    int tw, th;
    gfx::Metaballs::targetSize(1600, 900, &tw, &th);
    EXPECT_EQ(tw, 800);
    EXPECT_EQ(th, 450);
    gfx::Metaballs::targetSize(1, 1, &tw, &th);
    EXPECT_EQ(tw, 1);
    EXPECT_EQ(th, 1);
    gfx::Metaballs::targetSize(3, 2, &tw, &th);
    EXPECT_EQ(tw, 1);
    EXPECT_EQ(th, 1);
    EXPECT_EQ(gfx::Metaballs::puffAlpha(0.01f, 1), -1);
    EXPECT_EQ(gfx::Metaballs::puffAlpha(1, 0.001f), -1);
    EXPECT_EQ(gfx::Metaballs::puffAlpha(0.5f, 1), 127);
    EXPECT_EQ(gfx::Metaballs::puffAlpha(2, 1), 255);
    EXPECT_EQ(gfx::Metaballs::puffAlpha(1, 1), 255);
    Vector3 sv = gfx::Metaballs::sunView(lookAtOrigin(5), Vector3{0, 0, -1});
    EXPECT_NEAR(sv.z, 1.0f, 1e-6);  // toward the camera
    sv = gfx::Metaballs::sunView(lookAtOrigin(5), Vector3{0, 1, 0});
    EXPECT_NEAR(sv.y, 1.0f, 1e-6);
}

// Each pass with targets of the render size tells which target it could not make, at what size
// and why, for a size the driver refuses; and makes them again at a size it takes.
TEST_F(GlTest, APassTellsTheTargetItCannotMake) {
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const int tooWide = std::max(maxTexture, maxRenderbuffer) + 1;
    gfx::Post post;
    post.init();
    gfx::Outline outline;
    outline.init();
    gfx::Metaballs smoke;
    smoke.init();
    gfx::AirGlowPass glow;
    struct Case {
        const char* what;
        std::function<bool(int w, int h)> make;
        const gfx::TargetFailure& failure;
        int failedWidth;  // the target's own width at the refused size
    } cases[] = {
        {"post-processing", [&](int w, int h) { return post.makeTargets(w, h); }, post.targetFailure, tooWide},
        {"outlines", [&](int w, int h) { return outline.makeMask(w, h); }, outline.targetFailure, tooWide},
        // At half the render size.
        {"smoke", [&](int w, int h) { return smoke.makeTarget(2 * w, h); }, smoke.targetFailure, tooWide},
        {"the lights' glow", [&](int w, int h) { return glow.makeTargets(w, h); }, glow.targetFailure, tooWide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.make(tooWide, 16));
        ASSERT_TRUE(c.failure);
        EXPECT_STREQ(c.failure.what, c.what);
        EXPECT_EQ(c.failure.width, c.failedWidth);
        EXPECT_EQ(c.failure.why, "larger than the driver allows");
        EXPECT_TRUE(c.make(64, 32));
        EXPECT_FALSE(c.failure);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "no error is left for the drawing that follows";
    glow.shutdown();
    smoke.shutdown();
    outline.shutdown();
    post.shutdown();
}

TEST(TargetProblem, TheErrorOfTheStorageElseTheFramebuffersStatus) {
    EXPECT_EQ(gfx::targetProblem(GL_OUT_OF_MEMORY, GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT), "out of memory");
    EXPECT_EQ(gfx::targetProblem(GL_INVALID_VALUE, 0), "larger than the driver allows");
    EXPECT_EQ(gfx::targetProblem(GL_INVALID_OPERATION, 0), "GL error 0x0502");
    EXPECT_EQ(gfx::targetProblem(0, GL_FRAMEBUFFER_UNSUPPORTED), "the driver does not support its formats");
    EXPECT_EQ(gfx::targetProblem(0, GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT), "an attachment is incomplete");
    EXPECT_EQ(gfx::targetProblem(0, 0x1234), "framebuffer status 0x1234");
    EXPECT_EQ(gfx::targetProblem(0, GL_FRAMEBUFFER_COMPLETE), "");
}

class PixelDrawTest : public GlTest {};

TEST_F(PixelDrawTest, HalosAndCoresAreTwoRanges) {
    gfx::Pixels px;
    Camera3D cam = lookAtOrigin(4.0f);
    cam.position.y = 1.0f;
    cam.target.y = 1.0f;
    RenderTexture2D rt = LoadRenderTexture(160, 100);
    // Nothing yet: the draw returns before making any GPU object.
    px.drawWith(whiteTexture());
    EXPECT_EQ(px.vao, 0u);
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});
    px.update(nullptr, 0.0f, cam, 0.0f);

    // Halos with a transparent texture add nothing: what shows comes from the core range.
    Image clearImg = GenImageColor(4, 4, Color{0, 0, 0, 0});
    Texture2D clear = LoadTextureFromImage(clearImg);
    UnloadImage(clearImg);
    auto litCount = [&](Texture2D glow) {
        BeginTextureMode(rt);
        ClearBackground(BLACK);
        BeginMode3D(cam);
        px.drawWith(glow);
        EndMode3D();
        EndTextureMode();
        Image img = LoadImageFromTexture(rt.texture);
        int n = 0;
        for (int i = 0; i < img.width * img.height; ++i) n += ((unsigned char*)img.data)[i * 4] > 8;
        Color centre = gltest::pixelFromTop(img, 80, 50);
        UnloadImage(img);
        return std::pair<int, Color>(n, centre);
    };
    auto cores = litCount(clear);
    EXPECT_NE(px.vao, 0u);
    EXPECT_GT(cores.first, 100);
    auto both = litCount(whiteTexture());
    EXPECT_GT(both.first, cores.first * 2);  // halos are 5.5 times the cores
    EXPECT_EQ(px.glowQuads.size() / 4, 872u);
    UnloadTexture(clear);
    UnloadRenderTexture(rt);
}

}  // namespace
