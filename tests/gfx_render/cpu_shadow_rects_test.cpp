// The rectangles a shadow pass's casters are noted in: they cover every texel a caster can reach,
// merge what lies close, and stay few however many draws come.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx/render/shadow_rects.h"
#include "raymath.h"

namespace {

using gfx::TexelRect;

bool contains(const TexelRect& outer, const TexelRect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

bool covered(const gfx::TexelRects& rects, const TexelRect& r) {
    for (const TexelRect& c : rects)
        if (contains(c, r)) return true;
    return false;
}

gfx::Bounds box(Vector3 lo, Vector3 hi) {
    gfx::Bounds b;
    b.add(lo);
    b.add(hi);
    return b;
}

TEST(TexelRects, CloseRectanglesMergeAndDistantOnesStayApart) {
    gfx::TexelRects rects;
    rects.add({10, 10, 20, 20});
    rects.add({22, 12, 30, 18});  // 2 texels to the right: one caster's second draw
    rects.add({400, 400, 410, 420});
    rects.add({});  // nothing drawn
    ASSERT_EQ(rects.count(), 2);
    EXPECT_EQ(rects[0], (TexelRect{10, 10, 30, 20}));
    EXPECT_EQ(rects[1], (TexelRect{400, 400, 410, 420}));
    // A rectangle joining both swallows them.
    rects.add({15, 15, 405, 405});
    ASSERT_EQ(rects.count(), 1);
    EXPECT_EQ(rects[0], (TexelRect{10, 10, 410, 420}));
}

TEST(TexelRects, ManyScatteredDrawsStayFewAndCovered) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> at(0, 4000), size(1, 40);
    gfx::TexelRects rects;
    std::vector<TexelRect> added;
    for (int i = 0; i < 500; i++) {
        const int x = at(rng), y = at(rng);
        added.push_back({x, y, x + size(rng), y + size(rng)});
        rects.add(added.back());
        ASSERT_LE(rects.count(), gfx::TexelRects::kMax);
    }
    for (const TexelRect& r : added) EXPECT_TRUE(covered(rects, r));
}

TEST(TexelRectOf, CoversTheProjectedBoxAndNothingOffTheMap) {
    // An orthographic view 128 units wide onto a 1024-texel map: 8 texels a unit, x and y as in
    // the world, texel 512 at 0.
    const Matrix vp = MatrixOrtho(-64, 64, -64, 64, -100, 100);
    const int size = 1024;
    const TexelRect r = gfx::texelRectOf(box({-1, 2, 0}, {1, 3, 1}), vp, size);
    // Texels 504..520 by 528..536, two more on every side.
    EXPECT_EQ(r, (TexelRect{502, 526, 522, 538}));
    // Clamped at the edge, empty wholly outside.
    EXPECT_EQ(gfx::texelRectOf(box({60, -70, 0}, {70, -60, 1}), vp, size), (TexelRect{990, 0, 1024, 34}));
    EXPECT_TRUE(gfx::texelRectOf(box({65, 0, 0}, {66, 1, 1}), vp, size).empty());
    EXPECT_TRUE(gfx::texelRectOf(gfx::Bounds{}, vp, size).empty());
}

}  // namespace

// Which casters can darken what the eye sees: an eye 1.7 m up looking along +z (70 degrees, 16:9)
// under the hall's sun, which stands up and towards -x, -z, so shadows fall towards +x, +z.
TEST(CastsOnReceivers, KeepsEveryCasterWhoseShadowCanReachTheView) {
    const Camera3D eye{{0.0f, 1.7f, 0.0f}, {0.0f, 1.7f, 1.0f}, {0.0f, 1.0f, 0.0f}, 70.0f, CAMERA_PERSPECTIVE};
    gfx::ShadowReceivers seen;
    seen.eye = gfx::lightViewOf(eye, 16.0f / 9.0f);
    seen.floorY = 0.0f;
    const Vector3 sun = Vector3Normalize({-0.32f, 0.88f, -0.36f});
    // The view's right edge at z = 10 lies at x = 10 tan(35 deg) 16/9.
    const float edge = 10.0f * std::tan(35.0f * DEG2RAD) * 16.0f / 9.0f;
    const Vector3 sunAhead = Vector3Normalize({0.32f, 0.88f, 0.36f});
    const gfx::Bounds pastTheEdge = box({edge + 0.05f, 0.0f, 9.9f}, {edge + 1.0f, 0.1f, 10.0f});
    struct Case {
        const char* what;
        gfx::Bounds box;
        Vector3 sun;
        float margin;
        bool casts;
    };
    const Case cases[] = {
        {"in front", box({-0.5f, 0.0f, 9.5f}, {0.5f, 2.0f, 10.5f}), sun, 0.1f, true},
        {"behind, low", box({-0.5f, 0.0f, -5.5f}, {0.5f, 2.0f, -4.5f}), sun, 0.1f, false},
        {"far left", box({-30.5f, 0.0f, 9.5f}, {-29.5f, 2.0f, 10.5f}), sun, 0.1f, false},
        // Behind the eye but high: its shadow falls some 8 m ahead.
        {"behind, high", box({-0.5f, 20.0f, -2.5f}, {0.5f, 21.0f, -1.5f}), sun, 0.1f, true},
        // The same with the sun ahead: the shadow falls further behind.
        {"behind, high, sun ahead", box({-0.5f, 20.0f, -2.5f}, {0.5f, 21.0f, -1.5f}), sunAhead, 0.1f, false},
        // Just past the right edge on the floor: only the filter's reach brings it into view.
        {"past the edge, with reach", pastTheEdge, sun, 0.1f, true},
        {"past the edge, no reach", pastTheEdge, sun, 0.0f, false},
        // A sun on the horizon throws shadows without end.
        {"sun on the horizon", box({-0.5f, 0.0f, -5.5f}, {0.5f, 2.0f, -4.5f}), {0.0f, 0.0f, -1.0f}, 0.1f, true},
        {"nothing", gfx::Bounds{}, sun, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gfx::castsOnReceivers(c.box, c.sun, c.margin, seen), c.casts);
    }
}
