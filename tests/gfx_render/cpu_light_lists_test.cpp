// Which lights reach a draw, the view-volume test of a box, the town's chunks and the screen
// rectangle of a light's glow.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "../common/picture.h"
#include "gfx/render/air_glow.h"
#include "gfx/render/light_lists.h"
#include "gfx/render/town_chunks.h"
#include "raymath.h"

namespace {

gfx::Bounds unitBox() {
    gfx::Bounds b;
    b.add({0, 0, 0});
    b.add({1, 1, 1});
    return b;
}

// The shader's term is (1 - dd/rr)^2 and skipped at dd >= rr: exactly zero from the radius on.
// A light reaches a box only when its centre lies strictly closer than its radius.
TEST(LightReach, EndsExactlyAtTheRadius) {
    const gfx::Bounds box = unitBox();
    struct Case {
        Vector4 light;
        bool reaches;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.1f}, true},   // inside the box
        {{3.0f, 0.5f, 0.5f, 2.0f}, false},  // face exactly at the radius: the term is 0 there
        {{3.0f, 0.5f, 0.5f, 2.001f}, true},
        {{2.0f, 2.0f, 2.0f, 1.732f}, false},  // corner just beyond (sqrt 3 = 1.73205)
        {{2.0f, 2.0f, 2.0f, 1.7321f}, true},
        {{-5.0f, 0.5f, 0.5f, 4.99f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx::lightReaches(c.light, box), c.reaches) << c.light.x << " " << c.light.w;
    EXPECT_FALSE(gfx::lightReaches({0.5f, 0.5f, 0.5f, 100.0f}, gfx::Bounds{}));  // an empty box
}

TEST(LightReach, MasksKeepTheGatheredOrder) {
    const Vector4 lights[5] = {{0, 0, 0, 1}, {9, 0, 0, 1}, {1.5f, 0.5f, 0.5f, 1}, {0, 9, 0, 1}, {0.5f, 3, 0.5f, 2.5f}};
    const Vector4 colors[5] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    gfx::LightMask m = gfx::lightsReaching(lights, 5, unitBox());
    Vector4 p[5], c[5];
    ASSERT_EQ(gfx::packLights(m, lights, colors, 5, p, c), 3);
    EXPECT_EQ(c[0].x, 1.0f);
    EXPECT_EQ(c[1].x, 3.0f);
    EXPECT_EQ(c[2].x, 5.0f);
    EXPECT_TRUE(gfx::allLights(5) == gfx::lightsReaching(lights, 5, gfx::Bounds{{-100, -100, -100}, {100, 100, 100}}));
    gfx::LightMask high;
    high.set(100);
    EXPECT_TRUE(high.has(100));
    EXPECT_FALSE(high.has(36));
}

TEST(LightReach, BoundsFollowTheTransform) {
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 2, 0};
    gfx::Bounds b = gfx::boundsOf(tri, 3, MatrixMultiply(MatrixScale(2, 1, 1), MatrixTranslate(10, 0, -3)));
    EXPECT_NEAR(b.lo.x, 10.0f, 0.01f);
    EXPECT_NEAR(b.hi.x, 12.0f, 0.01f);
    EXPECT_NEAR(b.hi.y, 2.0f, 0.01f);
    EXPECT_NEAR(b.lo.z, -3.0f, 0.01f);
    EXPECT_LE(b.lo.x, 10.0f);  // padded outward, never inward
    EXPECT_GE(b.hi.x, 12.0f);
}

TEST(Frustum, BoxesInFrontBesideAndBehind) {
    const Camera3D cam = picture::lookAt({0, 0, 0}, {0, 0, 1}, 60.0f);
    const Matrix view = MatrixLookAt(cam.position, cam.target, cam.up);
    const Matrix proj = MatrixPerspective(60.0 * DEG2RAD, 16.0 / 9.0, 0.01, 1000.0);
    const Matrix vp = MatrixMultiply(view, proj);
    auto box = [](Vector3 c, float h) { return gfx::Bounds{{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}}; };
    EXPECT_TRUE(gfx::boxInFrustum(vp, box({0, 0, 10}, 1)));
    EXPECT_FALSE(gfx::boxInFrustum(vp, box({0, 0, -10}, 1)));     // behind
    EXPECT_FALSE(gfx::boxInFrustum(vp, box({40, 0, 10}, 1)));     // far to the side
    EXPECT_TRUE(gfx::boxInFrustum(vp, box({0, 0, 0}, 0.5f)));     // around the eye
    EXPECT_FALSE(gfx::boxInFrustum(vp, box({0, 0, 1100}, 10)));   // past the far plane
    EXPECT_TRUE(gfx::boxInFrustum(vp, box({10.5f, 0, 10}, 1.0f)));  // straddling a side edge (10.26)
    EXPECT_FALSE(gfx::boxInFrustum(vp, box({13.0f, 0, 10}, 1.0f)));  // edge at z = 11: 11.29
    EXPECT_FALSE(gfx::boxInFrustum(vp, gfx::Bounds{}));
}

// Every triangle lands in one chunk's piece of its pattern, unchanged; the chunk's box holds it.
TEST(TownChunks, EveryTriangleOnceInTheRightPiece) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-70.0f, 70.0f), off(-3.0f, 3.0f);
    const int tris = 600;
    std::vector<float> p, n;
    std::vector<unsigned char> c;
    for (int t = 0; t < tris; t++) {
        const float x = pos(rng), z = pos(rng);
        const int pattern = t % 7 == 0 ? -1 : t % 4;
        for (int k = 0; k < 3; k++) {
            p.insert(p.end(), {x + off(rng), (float)t, z + off(rng)});
            n.insert(n.end(), {0.0f, 1.0f, 0.0f});
            const int id = pattern < 0 ? k : pattern;  // -1: a different pattern at each corner
            c.insert(c.end(), {(unsigned char)t, 0, 0, (unsigned char)(255 - id)});
        }
    }
    std::vector<gfx::TownChunkGeometry> chunks = gfx::splitIntoChunks(p.data(), n.data(), c.data(), tris * 3, 16.0f);
    ASSERT_GT(chunks.size(), 20u);
    std::multiset<int> seen;
    for (const gfx::TownChunkGeometry& chunk : chunks) {
        for (const gfx::TownPiece& piece : chunk.pieces) {
            const int count = (int)piece.positions.size() / 9;
            ASSERT_EQ(piece.colors.size(), (size_t)count * 12);
            int last = -1;
            for (int i = 0; i < count; i++) {
                const int t = (int)piece.positions[(size_t)i * 9 + 1];
                EXPECT_GT(t, last) << "order kept";
                last = t;
                seen.insert(t);
                const int want = t % 7 == 0 ? -1 : t % 4;
                EXPECT_EQ(piece.pattern, want);
                for (int k = 0; k < 3; k++) {
                    const float* v = &piece.positions[(size_t)i * 9 + (size_t)k * 3];
                    EXPECT_EQ(v[0], p[(size_t)t * 9 + (size_t)k * 3]);
                    EXPECT_EQ(gfx::distanceSq(chunk.bounds, {v[0], v[1], v[2]}), 0.0f);
                }
            }
        }
    }
    ASSERT_EQ(seen.size(), (size_t)tris);
    const float wide[9] = {-100, 0, 0, 60, 5, 0, 0, 0, 10};  // 160 m across x: 8 columns of 20 m
    EXPECT_EQ(gfx::townChunkSize(wide, 3), 20.0f);
    EXPECT_EQ(gfx::townChunkSize(wide, 1), 16.0f);  // never below 16 m
    for (int t = 0; t < tris; t++) EXPECT_EQ(seen.count(t), 1u) << t;
}

// Every ray through a light's sphere leaves the screen inside its rectangle, which is not much
// bigger than the sphere's outline.
TEST(GlowRect, HoldsTheSphereOnScreen) {
    const Camera3D cam = picture::lookAt({1, 2, 3}, {4, 1.5f, 12}, 60.0f);
    const float aspect = 16.0f / 9.0f;
    const gfx::LightView view = gfx::lightViewOf(cam, aspect);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    struct Case {
        Vector4 light;
        bool full;
    } cases[] = {
        {{4, 1.5f, 12, 1}, false},  // ahead
        {{12, 3, 14, 2}, false},    // to the right
        {{1.5f, 2, 3.5f, 2}, true}, // the eye inside
        {{3, 2, 2.5f, 2.5f}, false},  // beside the eye, reaching in front of it
    };
    for (const Case& c : cases) {
        const gfx::NdcRect r = gfx::sphereOnScreen(view, c.light);
        ASSERT_FALSE(r.empty());
        if (c.full) {
            EXPECT_TRUE(r.x0 == -1 && r.x1 == 1 && r.y0 == -1 && r.y1 == 1);
        }
        for (int i = 0; i < 4000; i++) {
            Vector3 d = Vector3Normalize({u(rng), u(rng), u(rng)});
            Vector3 p = {c.light.x + d.x * c.light.w * 0.999f, c.light.y + d.y * c.light.w * 0.999f,
                         c.light.z + d.z * c.light.w * 0.999f};
            Vector3 e = Vector3Subtract(p, view.eye);
            float z = Vector3DotProduct(e, view.f);
            if (z <= 0.01f) continue;
            float x = Vector3DotProduct(e, view.r) / z / view.tx, y = Vector3DotProduct(e, view.u) / z / view.ty;
            if (std::fabs(x) > 1 || std::fabs(y) > 1) continue;
            EXPECT_GE(x, r.x0 - 1e-4f);
            EXPECT_LE(x, r.x1 + 1e-4f);
            EXPECT_GE(y, r.y0 - 1e-4f);
            EXPECT_LE(y, r.y1 + 1e-4f);
        }
    }
    // A small far sphere gets a small rectangle; one behind the eye none.
    gfx::NdcRect small = gfx::sphereOnScreen(view, {4, 1.5f, 12, 0.2f});
    EXPECT_LT((small.x1 - small.x0) * (small.y1 - small.y0), 0.01f);
    EXPECT_TRUE(gfx::sphereOnScreen(view, {-2, 2.5f, -6, 1}).empty());
}

// The lights' rectangles (overlapping, touching, nested, empty) split into rectangles that cover
// each pixel of their union exactly once, so the glow is added to each pixel once.
TEST(GlowRect, UnionSplitsIntoRectanglesThatDoNotOverlap) {
    const int w = 64, h = 40;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> px(0, w), py(0, h);
    for (int round = 0; round < 200; round++) {
        std::vector<gfx::PixelRect> rects;
        const int n = round % 12;
        for (int i = 0; i < n; i++) {
            int x0 = px(rng), x1 = px(rng), y0 = py(rng), y1 = py(rng);
            if (i % 4 != 3) {  // the fourth one may be empty
                if (x0 > x1) std::swap(x0, x1);
                if (y0 > y1) std::swap(y0, y1);
            }
            rects.push_back({x0, y0, x1, y1});
        }
        if (n > 2) rects.push_back(rects[1]);  // a copy
        std::vector<int> want(w * h, 0), got(w * h, 0);
        for (const gfx::PixelRect& r : rects)
            for (int y = r.y0; y < r.y1; y++)
                for (int x = r.x0; x < r.x1; x++) want[y * w + x] = 1;
        std::vector<gfx::PixelRect> out{{1, 1, 2, 2}};  // emptied first
        gfx::disjointRects(rects, out);
        for (const gfx::PixelRect& r : out) {
            ASSERT_TRUE(r.x0 < r.x1 && r.y0 < r.y1);
            for (int y = r.y0; y < r.y1; y++)
                for (int x = r.x0; x < r.x1; x++) got[y * w + x]++;
        }
        ASSERT_EQ(got, want) << "round " << round;
    }
    // Two rectangles side by side stay two; a column of equal spans is one.
    std::vector<gfx::PixelRect> out;
    gfx::disjointRects({{0, 0, 4, 10}, {6, 0, 9, 10}, {0, 2, 4, 5}}, out);
    EXPECT_EQ(out.size(), 2u);
}

// The glow a ray gathers through a whole sphere, summed in small steps along the chord (the shader
// integrates it in closed form).
double chordGlow(double radius, double strength, double h) {
    const double rr = radius * radius, half = std::sqrt(std::max(rr - h * h, 0.0));
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; i++) {
        const double s = -half + (i + 0.5) * (2.0 * half / steps);
        sum += 1.0 / (h * h + s * s + 0.09) - 1.0 / (rr + 0.09);
    }
    return strength * sum * (2.0 * half / steps);
}

// A light's rectangle covers the rays passing within its reach: beyond it no ray gathers the least
// glow that counts, just inside it one does; a light too faint to reach it anywhere is left out.
TEST(GlowReach, EndsWhereTheGlowFallsBelowTheLeast) {
    const float least = 0.25f / 255.0f;
    struct Case {
        const char* what;
        float radius, strength;
    } cases[] = {
        {"lantern", 11.0f, 0.029f},
        {"pixel glow", 6.0f, 0.077f},
        {"bright and small", 3.0f, 10.0f},
        {"dim", 8.0f, 0.0004f},
    };
    for (const Case& c : cases) {
        const float reach = gfx::glowReach(c.radius, c.strength, least);
        ASSERT_GT(reach, 0.0f) << c.what;
        EXPECT_LE(reach, c.radius) << c.what;
        EXPECT_LT(chordGlow(c.radius, c.strength, reach * 1.01 + 1e-3), least) << c.what;
        EXPECT_GE(chordGlow(c.radius, c.strength, reach * 0.99), least) << c.what;
    }
    EXPECT_LT(gfx::glowReach(11.0f, 0.029f, least), 9.0f) << "a lantern's faint outskirts are left out";
    EXPECT_EQ(gfx::glowReach(8.0f, 1e-5f, least), 0.0f) << "too faint anywhere";
    EXPECT_EQ(gfx::glowReach(8.0f, 0.0f, least), 0.0f);
}

}  // namespace
