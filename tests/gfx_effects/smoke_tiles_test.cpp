// The screen tiles the smoke's composite is limited to: which tiles a puff reaches, and the
// rectangles the marked tiles are drawn as.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/render/smoke_tiles.h"
#include "raymath.h"

namespace {

using gfx::SmokeTiles;
constexpr int T = SmokeTiles::kTile;

Camera3D camera(Vector3 at, Vector3 target, float fovy = 60.0f) {
    Camera3D c{};
    c.position = at;
    c.target = target;
    c.up = Vector3{0, 1, 0};
    c.fovy = fovy;
    c.projection = CAMERA_PERSPECTIVE;
    return c;
}

int markedCount(const SmokeTiles& t) {
    int n = 0;
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c) n += t.marked(c, r);
    return n;
}

// A puff straight ahead marks the tiles round the screen's centre that its quad covers, with a
// small margin, and nothing far from it.
TEST(SmokeTiles, APuffAheadMarksTheTilesItsQuadCovers) {
    SmokeTiles t;
    t.reset(960, 540);
    const Camera3D cam = camera({0, 0, 0}, {0, 0, 1});
    t.markBillboard(cam, {0, 0, 10}, 2.0f, 2.0f, 480, 270);
    // Half a metre at 10 m under a 60 degree view: 1/(10 tan 30) of the half height.
    const float half = 540.0f * 0.5f / (10.0f * std::tan(30.0f * DEG2RAD));
    const int cx = 480, cy = 270;
    EXPECT_TRUE(t.marked(cx / T, cy / T));
    EXPECT_TRUE(t.marked((int)(cx + half - 1) / T, cy / T));
    EXPECT_TRUE(t.marked((int)(cx - half + 1) / T, (int)(cy - half + 1) / T));
    EXPECT_FALSE(t.marked((int)(cx + half + 2 * T) / T, cy / T));
    EXPECT_FALSE(t.marked(cx / T, (int)(cy + half + 2 * T) / T));
    EXPECT_FALSE(t.marked(0, 0));
    EXPECT_TRUE(t.any());
    EXPECT_FALSE(t.all());
}

// Where the quad lies against the eye decides what it can reach: entirely behind the near plane
// it reaches nothing; crossing it, the part in front still reaches the screen.
TEST(SmokeTiles, PuffsBehindTheEyeMarkNothingAndPuffsThroughItStillMark) {
    struct Case {
        const char* what;
        Vector3 target;
        Vector3 puff;
        bool reaches;
    };
    const Case cases[] = {
        {"behind the camera", {0, 0, 1}, {0, 0, -5}, false},
        {"level with the eye, edge on", {0, 0, 1}, {0, 0, 0}, false},
        {"at the eye, looking down: edge on", {0, -1, 1}, {0, 0, 0}, false},
        {"through the near plane, looking down", {0, -1, 1}, {0, 0, 0.3f}, true},
        {"just ahead, wider than the view", {0, 0, 1}, {0, 0, 0.05f}, true},
    };
    for (const Case& c : cases) {
        SmokeTiles t;
        t.reset(960, 540);
        t.markBillboard(camera({0, 0, 0}, c.target), c.puff, 2.0f, 2.0f, 480, 270);
        EXPECT_EQ(t.any(), c.reaches) << c.what;
    }
    SmokeTiles wide;
    wide.reset(960, 540);
    wide.markBillboard(camera({0, 0, 0}, {0, 0, 1}), {0, 0, 0.05f}, 2.0f, 2.0f, 480, 270);
    EXPECT_TRUE(wide.all());
}

// The marked tiles come back as rectangles that cover exactly the marked tiles, clipped to the
// target, with equal runs of neighbouring rows joined.
TEST(SmokeTiles, SpansCoverExactlyTheMarkedTilesClippedToTheTarget) {
    struct Box {
        float x0, y0, x1, y1;
    };
    struct Case {
        const char* what;
        std::vector<Box> marks;
        size_t spans;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"one block", {{20, 20, 40, 40}}, 1},
        {"two blocks side by side apart", {{0, 0, 10, 10}, {100, 0, 110, 10}}, 2},
        {"an L", {{0, 0, 10, 3 * T - 1}, {0, 2 * T, 3 * T, 2 * T + 4}}, 2},
        {"the far corner, cut by the edge", {{190, 90, 400, 400}}, 1},
    };
    for (const Case& c : cases) {
        SmokeTiles t;
        t.reset(200, 100);  // neither a whole number of tiles
        for (const Box& m : c.marks) t.markRect(m.x0, m.y0, m.x1, m.y1);
        std::vector<Rectangle> spans;
        t.spans(spans);
        EXPECT_EQ(spans.size(), c.spans) << c.what;
        std::vector<int> covered(200 * 100, 0);
        for (const Rectangle& r : spans) {
            EXPECT_LE(r.x + r.width, 200.0f) << c.what;
            EXPECT_LE(r.y + r.height, 100.0f) << c.what;
            for (int y = (int)r.y; y < (int)(r.y + r.height); ++y)
                for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) ++covered[(size_t)(y * 200 + x)];
        }
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) wrong += covered[(size_t)(y * 200 + x)] != (int)t.marked(x / T, y / T);
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(SmokeTiles, ResetClearsAndMarkAllFills) {
    SmokeTiles t;
    t.reset(100, 50);
    EXPECT_FALSE(t.any());
    t.markRect(-50, -50, -1, -1);  // wholly off the target
    t.markRect(NAN, 0, 10, 10);
    EXPECT_FALSE(t.any());
    t.markAll();
    EXPECT_TRUE(t.all());
    EXPECT_EQ(markedCount(t), t.cols() * t.rows());
    t.reset(100, 50);
    EXPECT_FALSE(t.any());
}

}  // namespace
