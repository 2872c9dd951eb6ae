#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gfx/render/colors.h"
#include "gfx/render/pattern.h"
#include "gfx/town/decor.h"
#include "mesh_check.h"

using namespace town_test;

namespace {

constexpr int kBevel = 44;

struct Fixture {
    std::unique_ptr<sim::Map> map = std::make_unique<sim::Map>();
    Fixture() {
        map->solidCount = 0;
        map->decorCount = 0;
    }
    void addSolid(sim::V3 lo, sim::V3 hi, uint8_t paint) {
        map->solids[map->solidCount++] = sim::Solid{lo, hi, 0, paint};
    }
};

sim::Decor railing(uint8_t paint, sim::V3 pos, sim::V3 size) {
    return sim::Decor{sim::DecorKind::Railing, 0, 0, paint, pos, size};
}

void expectBox(const Bounds& r, Vector3 lo, Vector3 hi) {
    EXPECT_NEAR(r.lo.x, lo.x, 1e-5f);
    EXPECT_NEAR(r.lo.y, lo.y, 1e-5f);
    EXPECT_NEAR(r.lo.z, lo.z, 1e-5f);
    EXPECT_NEAR(r.hi.x, hi.x, 1e-5f);
    EXPECT_NEAR(r.hi.y, hi.y, 1e-5f);
    EXPECT_NEAR(r.hi.z, hi.z, 1e-5f);
}

TEST(Railing, OpenRectangle) {
    Fixture f;
    gfx::Builder b;
    gfx::railingPiece(b, *f.map, railing(5, {0, 5, 0}, {4, 1.1f, 6}));
    // Four edges, each one panel, one cap and one kick board; then eight corner boards.
    ASSERT_EQ(b.triangleCount(), (4 * 3 + 8) * kBevel);
    expectBox(bounds(b, 0, kBevel), {-2, 0.6f, -3.05f}, {2, 0.96f, -3});
    expectBox(bounds(b, kBevel, kBevel), {-2.06f, 0.96f, -3.11f}, {2.06f, 1.07f, -3});
    expectBox(bounds(b, 2 * kBevel, kBevel), {-2, 0, -3.05f}, {2, 0.42f, -3});
    EXPECT_TRUE(same(col(b, 3 * 2 * kBevel + 18), Color{96, 34, 26, 254}));  // kick board top
    EXPECT_TRUE(same(col(b, 18), Color{238, 226, 200, 255}));                // trim of paint 5
    // The corner at (x0, z0): an L of two boards 0.075 thick reaching 0.3 along the edges.
    expectBox(bounds(b, 12 * kBevel, kBevel), {-2.075f, 0, -3.075f}, {-2, 1.07f, -2.7f});
    expectBox(bounds(b, 13 * kBevel, kBevel), {-2.075f, 0, -3.075f}, {-1.7f, 1.07f, -3});
    EXPECT_EQ(checkSane(b), "");
}

TEST(Railing, SolidsCutGaps) {
    Fixture f;
    f.addSolid({0.5f, 0, -3.5f}, {1.6f, 3, -2.5f}, 14);
    f.addSolid({-10, -10, -10}, {10, 10, 10}, 0);  // clip boxes never cut
    f.addSolid({-10, -10, -10}, {10, 10, 10}, 2);  // nor hidden paints
    gfx::Builder b;
    gfx::railingPiece(b, *f.map, railing(5, {0, 5, 0}, {4, 1.1f, 6}));
    // Edge 1 splits: panel and cap twice, then the kick board twice.
    expectBox(bounds(b, 0, kBevel), {-2, 0.6f, -3.05f}, {0.5f, 0.96f, -3});
    expectBox(bounds(b, kBevel, kBevel), {-2.06f, 0.96f, -3.11f}, {0.56f, 1.07f, -3});
    expectBox(bounds(b, 2 * kBevel, kBevel), {1.5f, 0.6f, -3.05f}, {2, 0.96f, -3});
    expectBox(bounds(b, 3 * kBevel, kBevel), {1.44f, 0.96f, -3.11f}, {2.06f, 1.07f, -3});
    expectBox(bounds(b, 4 * kBevel, kBevel), {-2, 0, -3.05f}, {0.5f, 0.42f, -3});
    expectBox(bounds(b, 5 * kBevel, kBevel), {1.5f, 0, -3.05f}, {2, 0.42f, -3});
    EXPECT_EQ(b.triangleCount(), (4 * 3 + 3 + 8) * kBevel);
}

TEST(Railing, CutsOnlyWhereTheSolidSpansTheHeight) {
    // A low block (max.y 0.5) cuts the kick board only; a high one (min.y 0.5) the upper rail only.
    for (int high = 0; high < 2; ++high) {
        Fixture f;
        if (high) {
            f.addSolid({0.5f, 0.5f, -3.5f}, {1.6f, 3, -2.5f}, 14);
        } else {
            f.addSolid({0.5f, 0, -3.5f}, {1.6f, 0.5f, -2.5f}, 14);
        }
        gfx::Builder b;
        gfx::railingPiece(b, *f.map, railing(5, {0, 0, 0}, {4, 1.1f, 6}));
        EXPECT_EQ(b.triangleCount(), (4 * 3 + (high ? 2 : 1) + 8) * kBevel) << high;
    }
}

TEST(Railing, ShortEdgesAndColours) {
    Fixture f;
    gfx::Builder thin;
    gfx::railingPiece(thin, *f.map, railing(5, {0, 0, 0}, {0, 1, 3}));
    EXPECT_EQ(thin.triangleCount(), (2 * 3 + 8) * kBevel);  // width 0: only the long edges
    gfx::Builder shortEdge;
    gfx::railingPiece(shortEdge, *f.map, railing(5, {0, 0, 0}, {0.3f, 1, 3}));
    EXPECT_EQ(shortEdge.triangleCount(), (4 * 3 + 8) * kBevel);  // 0.3 long: one cell

    struct Case {
        uint8_t paint;
        Color trim, body;
    };
    const Case cases[] = {{13, {206, 186, 154, 255}, {101, 48, 33, 248}},
                          {12, {236, 224, 198, 255}, {131, 102, 75, 249}},
                          {6, {104, 70, 48, 255}, {141, 133, 119, 254}}};
    for (const Case& c : cases) {
        gfx::Builder b;
        gfx::railingPiece(b, *f.map, railing(c.paint, {0, 0, 0}, {4, 1.1f, 6}));
        EXPECT_TRUE(same(col(b, 18), c.trim)) << int(c.paint);
        EXPECT_TRUE(same(col(b, 3 * 2 * kBevel + 18), c.body)) << int(c.paint);
    }
}

sim::Decor crown(uint8_t variant, uint8_t facing = 0) {
    return sim::Decor{sim::DecorKind::Crown, facing, variant, 6, {1, 2, 3}, {4, 1.5f, 0.6f}};
}

constexpr int kFinial = kBevel + 80;
constexpr int kTail = 6 * kBevel + kBevel;  // brackets and cornice

TEST(Crown, SteppedGable) {
    gfx::Builder b;
    gfx::crownPiece(b, crown(0));
    // 13 segments; the two flat feet add nothing. On the 6 vertical steps only the underside
    // and the step face have area (the coping top in their plane is dropped); the 5 level
    // segments have all six quads.
    const int profile = 6 * 4 + 5 * 12;
    ASSERT_EQ(b.triangleCount(), profile + 4 * kFinial + kTail);
    // Body faces at x 1.15 and 0.85, coping faces at 1.24 and 0.76.
    Bounds all = bounds(b, 0, profile);
    EXPECT_NEAR(all.hi.x, 1.24f, 1e-5f);
    EXPECT_NEAR(all.lo.x, 0.76f, 1e-5f);
    int bodyFaces = 0;
    for (int t = 0; t < profile; ++t) {
        if (!same(col(b, 3 * t), Color{228, 216, 192, 254})) continue;
        ++bodyFaces;
        const Bounds r = bounds(b, t, 1);
        EXPECT_NEAR(r.lo.x, nrm(b, 3 * t).x > 0 ? 1.15f : 0.85f, 1e-5f);
        EXPECT_EQ(r.lo.x, r.hi.x);
    }
    EXPECT_EQ(bodyFaces, 5 * 4);
    // Finials: u = -0.6 (world z 3.6), v 1.63, scale 0.8 first.
    const Bounds f1 = bounds(b, profile, kBevel);
    EXPECT_NEAR((f1.lo.z + f1.hi.z) * 0.5f, 3.6f, 1e-5f);
    EXPECT_NEAR(f1.lo.y, 3.63f, 1e-5f);
    EXPECT_NEAR(f1.hi.x - f1.lo.x, 0.16f, 1e-5f);
    const Bounds f3 = bounds(b, profile + 2 * kFinial, kBevel);
    EXPECT_NEAR((f3.lo.z + f3.hi.z) * 0.5f, 4.6f, 1e-5f);
    EXPECT_NEAR(f3.lo.y, 2.49f, 1e-5f);
    // Brackets hang from v -0.6 to -0.15.
    const Bounds bracket = bounds(b, profile + 4 * kFinial, kBevel);
    EXPECT_NEAR(bracket.lo.y, 1.4f, 1e-5f);
    EXPECT_NEAR(bracket.hi.y, 1.85f, 1e-5f);
    EXPECT_EQ(checkSane(b), "");
}

TEST(Crown, NoCopingTopInThePlaneOfAStep) {
    gfx::Builder b;
    gfx::crownPiece(b, crown(0));
    // On a vertical step every face in the step's plane faces one way only once.
    for (int t = 0; t < b.triangleCount(); ++t) {
        const Vector3 n = nrm(b, 3 * t);
        if (std::fabs(n.z) < 0.999f) continue;  // faces across u (world z for facing 0)
        for (int s = t + 1; s < b.triangleCount(); ++s) {
            const Vector3 m = nrm(b, 3 * s);
            if (m.z != n.z) continue;
            const Bounds a = bounds(b, t, 1), c = bounds(b, s, 1);
            if (a.lo.z != c.lo.z) continue;
            const bool overlap = a.lo.y < c.hi.y - 1e-4f && c.lo.y < a.hi.y - 1e-4f &&
                                 a.lo.x < c.hi.x - 1e-4f && c.lo.x < a.hi.x - 1e-4f;
            const bool sameColour = same(col(b, 3 * t), col(b, 3 * s));
            if (overlap && !sameColour) ADD_FAILURE() << "coplanar faces in two colours " << t << " " << s;
        }
    }
}

TEST(Crown, CurvedVariantsAndFinials) {
    for (uint8_t v : {1, 2, 3}) {
        gfx::Builder b;
        gfx::crownPiece(b, crown(v));
        const int finials = v == 3 ? 3 : 1;
        const int profile = b.triangleCount() - finials * kFinial - kTail;
        EXPECT_GT(profile, 0);
        const Bounds centre = bounds(b, profile, kBevel);
        EXPECT_NEAR((centre.lo.z + centre.hi.z) * 0.5f, 3.0f, 1e-5f);  // u = 0
        EXPECT_NEAR(centre.lo.y, 3.63f, 1e-5f);                        // v = H + 0.13
        if (v == 3) {
            const Bounds side = bounds(b, profile + kFinial, kBevel);
            EXPECT_NEAR((side.lo.z + side.hi.z) * 0.5f, 3.0f + 0.84f * 2.0f, 1e-5f);
            EXPECT_NEAR(side.lo.y, 2.13f, 1e-5f);
        }
        EXPECT_EQ(checkSane(b), "");
    }
    gfx::Builder flat;
    gfx::crownPiece(flat, crown(4));
    EXPECT_EQ(flat.triangleCount(), kFinial + kTail);
    // Colours: body of paint 6 with clapboard, trim (104, 70, 48).
    gfx::Builder b;
    gfx::crownPiece(b, crown(2));
    EXPECT_TRUE(same(col(b, 0), Color{228, 216, 192, 254}));
    EXPECT_TRUE(same(col(b, 3 * 2), Color{112, 75, 51, 255}));  // coping top, 1.08 trim
}

}  // namespace
