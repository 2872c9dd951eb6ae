/*
 * Tests gfx::buildTown against hand-built maps and against every generated map. It covers empty
 * maps, appending, night wall strips and pilasters, slab lights, decor routing, and a sweep of
 * paints, ramps and decor kinds against townVertexBound. emptyMap and add write solids straight
 * into the map's arrays. Inspection uses the town_test helpers: col, pos and nrm index vertices,
 * while bounds(b, first, count) spans a range of triangles. Because of that, triangle counts
 * double as offsets to a given piece.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gfx/render/pattern.h"
#include "gfx/town/build_town.h"
#include "gfx/town/builder.h"
#include "gfx/town/town_bound.h"
#include "mesh_check.h"
#include "sim/map.h"

using namespace town_test;

namespace {

// Only the counts, the terrain size and the sky are set; entries past solidCount and decorCount
// are left as they are.
std::unique_ptr<sim::Map> emptyMap(uint8_t sky) {
    auto m = std::make_unique<sim::Map>();
    m->solidCount = 0;
    m->decorCount = 0;
    m->terrain.n = 0;
    m->sky = sky;
    return m;
}

void add(sim::Map& m, sim::V3 lo, sim::V3 hi, uint8_t paint, uint8_t ramp = 0) {
    // The fields go in the order lo, hi, ramp, paint, and solidCount is bumped after the write.
    m.solids[m.solidCount++] = sim::Solid{lo, hi, ramp, paint};
}

int countPattern(const gfx::Builder& b, int pattern) {
    int n = 0;
    // This counts vertices, not triangles, whose colour alpha decodes to the pattern through
    // patternOf.
    for (int v = 0; v < b.vertexCount(); ++v) n += gfx::patternOf(col(b, v).a) == pattern;
    return n;
}

TEST(BuildTown, EmptyMapAppendsNothing) {
    auto m = emptyMap(sim::Sky::Night);
    gfx::Builder b;
    gfx::buildTown(b, *m);
    EXPECT_EQ(b.vertexCount(), 0);
    // A terrain with n = 1 has no cells, so 6*(n-1)^2 terrain vertices is zero, as used in
    // EveryMap below.
    m->terrain.n = 1;  // a one-sample grid still draws nothing
    gfx::buildTown(b, *m);
    EXPECT_EQ(b.vertexCount(), 0);
}

TEST(BuildTown, AppendsWithoutClearing) {
    auto m = emptyMap(sim::Sky::Day);
    add(*m, {0, 0, 0}, {1, 1, 1}, 5);
    gfx::Builder b;
    gfx::buildTown(b, *m);
    gfx::buildTown(b, *m);
    // One box of paint 5 yields 10 triangles, so two calls giving 20 shows buildTown appends to b
    // rather than clearing it.
    EXPECT_EQ(b.triangleCount(), 20);
}

TEST(BuildTown, WallStripsOnlyOnTallNightWalls) {
    struct Case {
        const char* name;
        uint8_t sky;
        float height;
        int strips;  // strip boxes drawn
    };
    // A wall along x from -26 to 26 at z 24..26: strips 1-4 and the pilasters at +-18, +-6.
    const Case cases[] = {{"night, 10 tall", 0, 10.0f, 4 + 2 * 4},
                          {"night, 9.99 tall", 0, 9.99f, 0},
                          {"day", 1, 12.0f, 0},
                          {"void", 2, 12.0f, 0}};
    // Only the night wall of height 10 gets strips: 4 strips plus two boxes at each of the four
    // pilaster positions (+-18 and +-6). A height of 9.99, day (1) or void (2) draws none, so 10
    // is the height threshold at night.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = emptyMap(c.sky);
        add(*m, {-26, 0, 24}, {26, c.height, 26}, 34);
        gfx::Builder b;
        gfx::buildTown(b, *m);
        // The wall itself is 10 triangles and each strip or pilaster box adds 12.
        EXPECT_EQ(b.triangleCount(), 10 + 12 * c.strips);
        if (c.strips == 0) continue;
        // The first strip starts right after the wall's 10 triangles and lies on the z = 24 face.
        // It runs from 0.01 inside the wall out to 0.12 in front of it, toward z = 0.
        const Bounds s1 = bounds(b, 10, 12);
        EXPECT_NEAR(s1.lo.z, 23.88f, 1e-5f);
        EXPECT_NEAR(s1.hi.z, 24.01f, 1e-5f);
        EXPECT_NEAR(s1.lo.x, -26.0f, 1e-5f);
        // Vertex 30 is the first vertex of triangle 10, the first strip (pattern 20). Vertex 66
        // opens triangle 22, the second strip box (pattern 23).
        EXPECT_EQ(gfx::patternOf(col(b, 30).a), 20);
        const Bounds band = bounds(b, 22, 12);
        EXPECT_NEAR(band.lo.y, 7.6f, 1e-5f);
        EXPECT_EQ(gfx::patternOf(col(b, 66).a), 23);
        // The pilasters follow the four strips at triangle 10 + 4*12. Each pilaster is two boxes,
        // the first coloured lighter than the second, with both keeping alpha 235.
        const Bounds pilaster = bounds(b, 10 + 4 * 12, 12);  // a = -18 (-30 lies beyond the end)
        EXPECT_NEAR(pilaster.lo.x, -18.7f, 1e-5f);
        EXPECT_NEAR(pilaster.hi.y, 7.4f, 1e-5f);
        EXPECT_TRUE(same(col(b, 3 * (10 + 4 * 12)), Color{104, 98, 90, 235}));
        EXPECT_TRUE(same(col(b, 3 * (10 + 5 * 12)), Color{88, 83, 76, 235}));
    }
}

TEST(BuildTown, WallFaceTowardTheCentre) {
    struct Case {
        sim::V3 lo, hi;
        bool alongX;
        float face, out;
    };
    // face is the coordinate of the wall side nearer the origin, and out is the sign pointing from
    // that face toward the origin. For the wall straddling z = 0, that is the face z = 1 with out
    // +1.
    const Case cases[] = {{{24, 0, -20}, {26, 12, 20}, false, 24, -1},   // along z, face x = 24
                          {{-26, 0, -1}, {26, 12, 1}, true, 1, 1},       // straddles z = 0
                          {{-26, 0, -26}, {26, 12, -24}, true, -24, 1}}; // negative side
    for (const Case& c : cases) {
        auto m = emptyMap(sim::Sky::Night);
        add(*m, c.lo, c.hi, 34);
        gfx::Builder b;
        gfx::buildTown(b, *m);
        const Bounds s1 = bounds(b, 10, 12);
        const float lo = c.alongX ? s1.lo.z : s1.lo.x, hi = c.alongX ? s1.hi.z : s1.hi.x;
        // Expected strip ends are 0.01 behind the face and 0.12 in front of it along out. fmin and
        // fmax order them whatever the sign of out.
        const float want0 = c.face + c.out * -0.01f, want1 = c.face + c.out * 0.12f;
        EXPECT_NEAR(lo, std::fmin(want0, want1), 1e-5f);
        EXPECT_NEAR(hi, std::fmax(want0, want1), 1e-5f);
        EXPECT_EQ(b.triangleCount(), 10 + 12 * (4 + 2 * 4));  // pilasters at +-18 and +-6
    }
}

TEST(BuildTown, SlabLights) {
    struct Case {
        const char* name;
        sim::Solid s;
        bool lit;
    };
    // Lit cases are unramped slabs 0.5 thick with their top at 4. No light appears at 0.71 thick,
    // with a top of 2.9, or with ramp 1.
    const Case cases[] = {{"thin high slab", {{-2, 3.5f, 1}, {4, 4, 3}, 0, 35}, true},
                          {"square slab", {{1, 3.5f, 1}, {3, 4, 3}, 0, 35}, true},
                          {"0.71 thick", {{-2, 3.29f, 1}, {4, 4, 3}, 0, 35}, false},
                          {"top below 3", {{-2, 2.4f, 1}, {4, 2.9f, 3}, 0, 35}, false},
                          {"ramped", {{-2, 3.5f, 1}, {4, 4, 3}, 1, 35}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = emptyMap(sim::Sky::Night);
        m->solids[m->solidCount++] = c.s;
        gfx::Builder solidOnly;
        gfx::Builder b;
        gfx::buildTown(b, *m);
        m->sky = sim::Sky::Day;
        gfx::buildTown(solidOnly, *m);
        // The day build of the same solid has no light, so the night count minus the day count
        // isolates the light box: 12 triangles or none.
        EXPECT_EQ(b.triangleCount() - solidOnly.triangleCount(), c.lit ? 12 : 0);
        if (!c.lit) continue;
        // The light is appended after the solid's own triangles, so it starts at the day build's
        // triangle count. It hangs 0.54 to 0.62 below the slab top at y 4.
        const Bounds light = bounds(b, solidOnly.triangleCount(), 12);
        EXPECT_NEAR(light.lo.y, 3.38f, 1e-5f);
        EXPECT_NEAR(light.hi.y, 3.46f, 1e-5f);
        EXPECT_TRUE(same(col(b, 3 * solidOnly.triangleCount()), Color{255, 170, 70, 232}));
        if (c.s.min.x < 0) {  // longer in x: along x at the z edge facing the centre (min.z > 0)
            // -1.7 is 0.3 in from min.x = -2, and 0.97 is 0.03 outside min.z = 1.
            EXPECT_NEAR(light.lo.x, -1.7f, 1e-5f);
            EXPECT_NEAR(light.lo.z, 0.97f, 1e-5f);
        } else {  // square: along z at the x edge (min.x > 0)
            // 1.3 is 0.3 in from min.z = 1, and 0.97..1.03 straddles min.x = 1.
            EXPECT_NEAR(light.lo.z, 1.3f, 1e-5f);
            EXPECT_NEAR(light.lo.x, 0.97f, 1e-5f);
            EXPECT_NEAR(light.hi.x, 1.03f, 1e-5f);
        }
    }
}

TEST(BuildTown, DecorRouting) {
    auto m = emptyMap(sim::Sky::Day);
    m->decor[m->decorCount++] = sim::Decor{sim::DecorKind::Railing, 0, 0, 5, {0, 0, 0}, {2, 1, 2}};
    m->decor[m->decorCount++] = sim::Decor{sim::DecorKind::Crown, 0, 4, 5, {0, 0, 0}, {2, 1, 0.5f}};
    m->decor[m->decorCount++] = sim::Decor{sim::DecorKind::Lantern, 0, 0, 5, {0, 2, 0}, {1, 1, 1}};
    gfx::Builder b;
    gfx::buildTown(b, *m);
    // The total is the sum of the three pieces. 72 is the lantern count also checked in
    // decor_test, and 44 and 80 equal builder_test's bevelled-box count and its count for a
    // 5-by-10 sphere.
    EXPECT_EQ(b.triangleCount(), (4 * 3 + 8) * 44 + (44 + 80 + 7 * 44) + 72);
}

// Every paint on every ramp and shape, every decor kind at every facing and variant: finite,
// unit normals, normals agreeing with the winding, and within the reserved bound.
TEST(BuildTown, SweepStaysSaneAndWithinTheBound) {
    // The three shapes are a unit cube, a long low block, and a block only 0.4 wide running 12
    // along z.
    const sim::V3 shapes[3][2] = {{{0, 0, 0}, {1, 1, 1}}, {{-3, 0.5f, 2}, {5, 2.5f, 3}}, {{1, 0, -6}, {1.4f, 4, 6}}};
    for (uint8_t sky : {0, 1}) {
        auto m = emptyMap(sky);
        // Paints 0..41 and ramps 0..5 are crossed with every shape, and solidCount is reset so
        // each build sees one solid.
        for (int paint = 0; paint <= 41; ++paint) {
            for (int ramp = 0; ramp <= 5; ++ramp) {
                for (const auto& s : shapes) {
                    m->solidCount = 0;
                    add(*m, s[0], s[1], static_cast<uint8_t>(paint), static_cast<uint8_t>(ramp));
                    gfx::Builder b;
                    gfx::buildTown(b, *m);
                    // checkSane returns an empty string on success, so a failure prints its
                    // message together with the paint and ramp.
                    ASSERT_EQ(checkSane(b), "") << paint << " " << ramp;
                    ASSERT_LE(static_cast<std::size_t>(b.vertexCount()), gfx::townVertexBound(*m));
                }
            }
        }
        m->solidCount = 0;
        // A fixed paint-14 solid stays in the map under each decor. Kinds 0..17 include kinds that
        // draw nothing, such as 13, 14 and 17 in decor_test.
        add(*m, {0.5f, 0, -3.5f}, {1.6f, 3, -2.5f}, 14);
        for (int kind = 0; kind <= 17; ++kind) {
            for (int facing = 0; facing < 4; ++facing) {
                for (int variant = 0; variant < 5; ++variant) {
                    m->decorCount = 0;
                    m->decor[m->decorCount++] = sim::Decor{static_cast<uint8_t>(kind), static_cast<uint8_t>(facing),
                                                           static_cast<uint8_t>(variant), 13, {0, 1, 0}, {4, 1.1f, 6}};
                    gfx::Builder b;
                    gfx::buildTown(b, *m);
                    ASSERT_EQ(checkSane(b), "") << kind;
                    ASSERT_LE(static_cast<std::size_t>(b.vertexCount()), gfx::townVertexBound(*m)) << kind;
                }
            }
        }
    }
}

class EveryMap : public ::testing::TestWithParam<int> {};

TEST_P(EveryMap, FiniteUnitAndRepeatable) {
    auto m = std::make_unique<sim::Map>();
    // The same map is built into two builders so their arrays can be compared below.
    sim::buildMap(*m, GetParam());
    gfx::Builder a, b;
    gfx::buildTown(a, *m);
    gfx::buildTown(b, *m);
    EXPECT_GT(a.triangleCount(), 0);
    EXPECT_EQ(checkSane(a, false), "");
    // Past the smooth-shaded terrain every triangle is flat, its normal agreeing with its winding.
    const int terrainVertices = m->terrain.n >= 2 ? 6 * (m->terrain.n - 1) * (m->terrain.n - 1) : 0;
    gfx::Builder rest;
    // The non-terrain vertices are copied into a fresh builder so checkSane with its default
    // arguments runs on them alone.
    for (int v = terrainVertices; v < a.vertexCount(); ++v) rest.vertex(pos(a, v), nrm(a, v), col(a, v));
    EXPECT_EQ(checkSane(rest), "");
    // Both builds must match exactly, so the output depends only on the map.
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.colors, b.colors);
    // Sized once: the reserve covers everything appended.
    EXPECT_LE(static_cast<std::size_t>(a.vertexCount()), gfx::townVertexBound(*m));
    // A capacity equal to the bound shows the builder was sized from townVertexBound and never
    // grew.
    EXPECT_EQ(a.capacity(), gfx::townVertexBound(*m));
    // Day and void maps carry no night light fittings from the dressing (lanterns aside).
    if (m->sky != sim::Sky::Night) {
        int lanterns = 0;
        for (int i = 0; i < m->decorCount; ++i) lanterns += m->decor[i].kind == sim::DecorKind::Lantern;
        int crates = 0;
        for (int i = 0; i < m->solidCount; ++i) crates += m->solids[i].paint == sim::Paint::Crate;
        // Each lantern contributes 72 pattern-23 vertices (24 triangles) and each crate 36 (one
        // 12-triangle box).
        EXPECT_EQ(countPattern(a, 23), lanterns * 24 * 3 + crates * 36);
    }
}

// Map ids 0..14 plus 200, an id outside that run.
INSTANTIATE_TEST_SUITE_P(Maps, EveryMap,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200));

}  // namespace
