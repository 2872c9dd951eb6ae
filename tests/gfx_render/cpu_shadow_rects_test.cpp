// The rectangles a shadow pass's casters are noted in: they cover every texel a caster can reach,
// merge what lies close, and stay few however many draws come.
#include <gtest/gtest.h>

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
