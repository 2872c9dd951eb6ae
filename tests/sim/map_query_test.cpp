/*
 * Checks the map queries against hand-worked values and against reference versions written here.
 * Most tests build a small map with emptyMap, box and addSlopedTerrain. They then call rayMap,
 * mapFloorAt, solidTop, the terrain lookups, nearestNav or navLinked and compare with numbers
 * traced by hand. As these tests expect it, rayMap returns the distance to the nearest hit, or
 * maxDist on a miss. It writes its normal and index outputs only on a hit, with index -2 meaning
 * terrain. nearestNavByDefinition and walkableByDefinition restate nearest-node search and link
 * building step by step, and the randomized and every-map tests require the real code to match
 * them exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "sim/detmath.h"
#include "sim/map.h"

namespace {

using sim::Solid;
using sim::V3;

// The NaN and infinity constants feed the non-finite input tests. kDown is the unit downward
// direction used for floor-style probes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr V3 kDown{0.0f, -1.0f, 0.0f};

// clearMap gives the fresh map the empty-map values the queries rely on, such as zero counts and a
// terrain maxHeight of -1e9.
std::unique_ptr<sim::Map> emptyMap() {
    auto m = std::make_unique<sim::Map>();
    sim::clearMap(*m);
    return m;
}

// The parameter order differs from the Solid layout {lo, hi, ramp, paint}. Paint comes first so
// most calls can pass only a paint.
Solid box(V3 lo, V3 hi, uint8_t paint = sim::Paint::Stone, uint8_t ramp = sim::Ramp::Flat) {
    return Solid{lo, hi, ramp, paint};
}

// A 3 x 3 sample grid with 2-unit cells from the origin; the height rises with x (h = x / 2)
// except sample (1, 1), which is raised to 3 so the two triangles of a cell differ.
void addSlopedTerrain(sim::Map& m) {
    // Samples are stored row-major, with j along z and i along x, so sample (i, j) sits at (i *
    // cell, j * cell). The grid spans 0..4 on both axes.
    sim::Terrain& t = m.terrain;
    t.n = 3;
    t.originX = 0.0f;
    t.originZ = 0.0f;
    t.cell = 2.0f;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) t.heights[j * 3 + i] = static_cast<float>(i);
    t.heights[1 * 3 + 1] = 3.0f;
    // maxHeight is set by hand to the peak sample, because the terrain ray walk uses it as its
    // upper bound.
    t.maxHeight = 3.0f;
}

// EXPECT_FLOAT_EQ allows a few ULPs of difference. Normals are divided by a square-rooted length,
// so they can differ from the test's own arithmetic in the last bits.
void expectV3(V3 got, V3 want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
}

TEST(MapQuery, EmptyMapHasNothing) {
    auto m = emptyMap();
    V3 normal{7.0f, 7.0f, 7.0f};
    int32_t index = 42;
    // On a miss the limit, 37.5 here, must come back exactly. The sentinel values 7 and 42 show
    // whether anything was written.
    EXPECT_EQ(sim::rayMap(*m, V3{0, 5, 0}, kDown, 37.5f, &normal, &index), 37.5f);
    EXPECT_EQ(index, 42);  // nothing is written on a miss
    EXPECT_EQ(normal.x, 7.0f);
    // With no solids and no terrain, the floor falls back to -100. The empty grid reports height
    // -1e9 and a straight-up normal. With no nav nodes, nearestNav gives 0.
    EXPECT_EQ(sim::mapFloorAt(*m, 0.0f, 0.0f), -100.0f);
    EXPECT_EQ(sim::terrainHeight(m->terrain, 0.0f, 0.0f), -1e9f);
    expectV3(sim::terrainNormal(m->terrain, 0.0f, 0.0f), V3{0, 1, 0});
    EXPECT_EQ(sim::nearestNav(*m, V3{0, 0, 0}), 0);
}

// One ramp kind, one sample point on the box, and the top height expected there.
struct TopCase {
    uint8_t ramp;
    float x, z, want;
};

TEST(MapQuery, SolidTopFollowsTheRampAndClamps) {
    // The box is 4 wide with y from 2 to 6. RisePosX at x = 1 gives 2 + 4 * 1/4 = 3. Points past
    // either edge clamp to 2 or 6. RiseNegX at x = 1 gives 6 - 1 = 5. The Z ramps mirror this
    // along z. The undefined kind 7 acts as flat, giving 6.
    const TopCase cases[] = {
        {sim::Ramp::Flat, 1.0f, 1.0f, 6.0f},      {sim::Ramp::RisePosX, 1.0f, 0.0f, 3.0f},
        {sim::Ramp::RisePosX, -5.0f, 0.0f, 2.0f}, {sim::Ramp::RisePosX, 9.0f, 0.0f, 6.0f},
        {sim::Ramp::RiseNegX, 1.0f, 0.0f, 5.0f},  {sim::Ramp::RisePosZ, 0.0f, 3.0f, 5.0f},
        {sim::Ramp::RiseNegZ, 0.0f, 3.0f, 3.0f},  {7, 1.0f, 1.0f, 6.0f},
    };
    for (const TopCase& c : cases) {
        const Solid s = box(V3{0, 2, 0}, V3{4, 6, 4}, sim::Paint::Stone, c.ramp);
        EXPECT_EQ(sim::solidTop(s, c.x, c.z), c.want) << "ramp " << int(c.ramp) << " at " << c.x << "," << c.z;
    }
}

TEST(MapQuery, RayFromInsideOrOnASolidReportsTheNextOne) {
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-1, 0, -1}, V3{1, 2, 1}));    // 0: around the origin
    sim::addSolid(*m, box(V3{-1, 0, 5}, V3{1, 2, 6}));     // 1: ahead along +z
    int32_t index = -1;
    V3 normal{0, 0, 0};
    // The origin lies inside solid 0, which is not reported. The first hit is solid 1's -z face at
    // z = 5, so the distance is 5 and the normal points back along -z.
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 0}, V3{0, 0, 1}, 100.0f, &normal, &index), 5.0f);
    EXPECT_EQ(index, 1);
    expectV3(normal, V3{0, 0, -1});
    // On the -z face of solid 1, heading into it: only what lies beyond counts.
    index = -1;
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 5}, V3{0, 0, 1}, 100.0f, nullptr, &index), 100.0f);
    EXPECT_EQ(index, -1);
}

TEST(MapQuery, ClipBoxesAreInvisibleToRaysAndFloors) {
    // Paint::None marks a clip box. The floor at the origin is the slab's top, 0, not the clip
    // box's 3. The ray from z = 2 passes the clip wall at z = 4 and stops at solid 3's face at z =
    // 8, a distance of 6.
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-5, -1, -5}, V3{5, 0, 5}));                     // floor
    sim::addSolid(*m, box(V3{-1, 0, -1}, V3{1, 3, 1}, sim::Paint::None));    // clip box on it
    sim::addSolid(*m, box(V3{-1, 0, 4}, V3{1, 3, 5}, sim::Paint::None));     // clip wall ahead
    sim::addSolid(*m, box(V3{-1, 0, 8}, V3{1, 3, 9}));                       // 3: wall behind it
    EXPECT_EQ(sim::mapFloorAt(*m, 0.0f, 0.0f), 0.0f);
    int32_t index = -1;
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 2}, V3{0, 0, 1}, 50.0f, nullptr, &index), 6.0f);
    EXPECT_EQ(index, 3);
}

TEST(MapQuery, LavaIsNeverAFloor) {
    // The lava's top at -1 is met first, and the test expects -100 rather than the ground's -2
    // below it. So lava also hides anything beneath it. At x = 3 there is no lava and the ground
    // is found.
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-5, -3, -5}, V3{5, -2, 5}));                  // ground under it
    sim::addSolid(*m, box(V3{-2, -2, -2}, V3{2, -1, 2}, sim::Paint::Lava));
    EXPECT_EQ(sim::mapFloorAt(*m, 0.0f, 0.0f), -100.0f);
    EXPECT_EQ(sim::mapFloorAt(*m, 3.0f, 0.0f), -2.0f);
    int32_t index = -1;
    EXPECT_EQ(sim::rayMap(*m, V3{0, 5, 0}, kDown, 20.0f, nullptr, &index), 6.0f);  // rays do hit it
    EXPECT_EQ(index, 1);
}

TEST(MapQuery, FloorsOutsideTheProbeWindowAreNotFound) {
    // These boxes fix the probe window. Its start lies inside the box topped at 31, which rays
    // ignore. A top at -31 is beyond its reach, and a top at -29.5 is within it.
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{0, 0, 0}, V3{1, 31, 1}));
    sim::addSolid(*m, box(V3{2, -40, 0}, V3{3, -31, 1}));
    sim::addSolid(*m, box(V3{4, -40, 0}, V3{5, -29.5f, 1}));
    EXPECT_EQ(sim::mapFloorAt(*m, 0.5f, 0.5f), -100.0f);  // the probe starts inside it
    EXPECT_EQ(sim::mapFloorAt(*m, 2.5f, 0.5f), -100.0f);
    EXPECT_EQ(sim::mapFloorAt(*m, 4.5f, 0.5f), -29.5f);
}

TEST(MapQuery, EqualDistancesKeepTheFirstIndexAndTheLastNormal) {
    auto m = emptyMap();
    // The direction (1, -1, 0) is not unit length, so distances come out in multiples of it. Both
    // solids are met at t = 1, at the point (1, 0, 0.5). The tie keeps index 0, but the normal
    // comes from solid 1's face.
    sim::addSolid(*m, box(V3{0.5f, -1, 0}, V3{2, 0, 1}));  // 0: hit on its top at t = 1
    sim::addSolid(*m, box(V3{1, -1, 0}, V3{2, 2, 1}));     // 1: hit on its -x face at t = 1
    V3 normal{0, 0, 0};
    int32_t index = -1;
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 0.5f}, V3{1, -1, 0}, 10.0f, &normal, &index), 1.0f);
    EXPECT_EQ(index, 0);
    expectV3(normal, V3{-1, 0, 0});
}

TEST(MapQuery, CoplanarTopsReportTheLowerIndex) {
    auto m = emptyMap();
    // Both tops lie at y = 0, so the downward ray meets them at the same distance, 4. The test
    // expects the lower index.
    sim::addSolid(*m, box(V3{-2, -1, -2}, V3{2, 0, 2}));
    sim::addSolid(*m, box(V3{-1, -3, -1}, V3{1, 0, 1}));
    V3 normal{0, 0, 0};
    int32_t index = -1;
    EXPECT_EQ(sim::rayMap(*m, V3{0, 4, 0}, kDown, 10.0f, &normal, &index), 4.0f);
    EXPECT_EQ(index, 0);
    expectV3(normal, V3{0, 1, 0});
}

TEST(MapQuery, ParallelRaysMissOutsideAFaceAndPassOnIt) {
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-1, 0, 4}, V3{1, 2, 6}));
    // The box spans x -1..1, y 0..2 and z 4..6. Rays running exactly in the planes x = ±1 or y = 2
    // still hit the near face at z = 4. Moving 0.001 or 0.01 outside turns them into misses that
    // return maxDist.
    EXPECT_EQ(sim::rayMap(*m, V3{1.0f, 1, 0}, V3{0, 0, 1}, 20.0f, nullptr, nullptr), 4.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{-1.0f, 1, 0}, V3{0, 0, 1}, 20.0f, nullptr, nullptr), 4.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{1.001f, 1, 0}, V3{0, 0, 1}, 20.0f, nullptr, nullptr), 20.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{0, 2.0f, 0}, V3{0, 0, 1}, 20.0f, nullptr, nullptr), 4.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{0, 2.01f, 0}, V3{0, 0, 1}, 20.0f, nullptr, nullptr), 20.0f);
}

TEST(MapQuery, RaysStopShortOfASolidBeyondMaxDist) {
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-1, 0, 4}, V3{1, 2, 6}));
    int32_t index = -1;
    // The face at distance 4 lies beyond a limit of 3.99, so the call returns the limit and leaves
    // index unwritten.
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 0}, V3{0, 0, 1}, 3.99f, nullptr, &index), 3.99f);
    EXPECT_EQ(index, -1);
    // A face exactly at maxDist is no nearer than a miss: the index stays unwritten.
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 0}, V3{0, 0, 1}, 4.0f, nullptr, &index), 4.0f);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1, 0}, V3{0, 0, 1}, 4.01f, nullptr, &index), 4.0f);
    EXPECT_EQ(index, 0);
}

struct RampCase {
    // Ramp kind, sample point, and the un-normalized slope normal expected there.
    uint8_t ramp;
    float x, z;
    V3 slopeNormal;  // the plane's (nx, 1, nz) before it is made unit
};

TEST(MapQuery, RaysMeetARampOnItsSlope) {
    // Each ramp rises 2 over the 4-unit box, a gradient of 0.5. The normal before normalizing is
    // therefore (∓0.5, 1, 0) or (0, 1, ∓0.5), with length sqrt(1.25). At the sample (1, 1) the
    // RisePosX top is 0.5, so the ray from y = 10 travels 9.5.
    const RampCase cases[] = {
        {sim::Ramp::RisePosX, 1.0f, 1.0f, V3{-0.5f, 1, 0}},
        {sim::Ramp::RiseNegX, 1.0f, 1.0f, V3{0.5f, 1, 0}},
        {sim::Ramp::RisePosZ, 1.0f, 1.0f, V3{0, 1, -0.5f}},
        {sim::Ramp::RiseNegZ, 1.0f, 1.0f, V3{0, 1, 0.5f}},
    };
    for (const RampCase& c : cases) {
        auto m = emptyMap();
        sim::addSolid(*m, box(V3{0, 0, 0}, V3{4, 2, 4}, sim::Paint::TreadPlate, c.ramp));
        V3 normal{0, 0, 0};
        int32_t index = -1;
        const float dist = sim::rayMap(*m, V3{c.x, 10, c.z}, kDown, 20.0f, &normal, &index);
        EXPECT_EQ(dist, 10.0f - sim::solidTop(m->solids[0], c.x, c.z)) << "ramp " << int(c.ramp);
        EXPECT_EQ(index, 0);
        const float len = std::sqrt(1.25f);
        expectV3(normal, V3{c.slopeNormal.x / len, 1.0f / len, c.slopeNormal.z / len});
        EXPECT_EQ(sim::mapFloorAt(*m, c.x, c.z), sim::solidTop(m->solids[0], c.x, c.z));
    }
    // Under the slope the ramp is empty: a level ray above the low edge passes over it.
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{0, 0, 0}, V3{4, 2, 4}, sim::Paint::TreadPlate, sim::Ramp::RisePosX));
    // The RisePosX slope is y = 0.5x. A level ray at y = 0.4 starting from x = -1 first meets it
    // at x = 0.8, a distance of 1.8. It does not stop at the box's x = 0 face.
    EXPECT_EQ(sim::rayMap(*m, V3{-1, 0.4f, 2}, V3{1, 0, 0}, 10.0f, nullptr, nullptr), 1.8f);
}

TEST(MapQuery, TerrainHeightAndNormalByTriangle) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    const sim::Terrain& t = m->terrain;
    // Cell (0, 0): A through (0,0)=0, (1,0)=1, (1,1)=3; B through (0,0)=0, (0,1)=0, (1,1)=3.
    EXPECT_EQ(sim::terrainHeight(t, 1.0f, 0.5f), 1.0f);    // A: 0.5 * 1 + 0.25 * 2
    EXPECT_EQ(sim::terrainHeight(t, 0.5f, 1.0f), 0.75f);   // B: 0.5 * 0 + 0.25 * 3
    EXPECT_EQ(sim::terrainHeight(t, 1.0f, 1.0f), 1.5f);    // fa == fb: A
    EXPECT_EQ(sim::terrainHeight(t, 4.0f, 4.0f), 2.0f);    // far corner: the last cell
    EXPECT_EQ(sim::terrainHeight(t, 4.0f, 2.0f), 2.0f);
    // Points just outside either edge, and non-finite coordinates, get the same -1e9 as an empty
    // grid.
    EXPECT_EQ(sim::terrainHeight(t, -0.01f, 1.0f), -1e9f);
    EXPECT_EQ(sim::terrainHeight(t, 1.0f, 4.01f), -1e9f);
    EXPECT_EQ(sim::terrainHeight(t, kNaN, 1.0f), -1e9f);
    EXPECT_EQ(sim::terrainHeight(t, 1.0f, kInf), -1e9f);
    const float lenA = std::sqrt((0.25f + 1.0f) + 1.0f);  // gx 0.5, gz 1
    // The normal is (-gx, 1, -gz) made unit, where gx and gz are the triangle's height gradients
    // along x and z.
    expectV3(sim::terrainNormal(t, 1.0f, 0.5f), V3{-0.5f / lenA, 1.0f / lenA, -1.0f / lenA});
    const float lenB = std::sqrt((2.25f + 1.0f) + 0.0f);  // gx 1.5, gz 0
    expectV3(sim::terrainNormal(t, 0.5f, 1.0f), V3{-1.5f / lenB, 1.0f / lenB, 0.0f});
    expectV3(sim::terrainNormal(t, kNaN, kNaN), V3{0, 1, 0});
}

TEST(MapQuery, RaysFindTheTerrainFromAbove) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    const sim::Terrain& t = m->terrain;
    struct Probe {
        float x, z;
    };
    const Probe probes[] = {{1.0f, 0.5f}, {0.5f, 1.0f}, {3.0f, 3.5f}, {3.5f, 1.25f}, {0.25f, 3.75f}};
    // The probes cover both triangles of several cells. The ray hit must agree with terrainHeight,
    // terrainNormal and mapFloorAt at the same point. Index -2 marks the terrain.
    for (const Probe& p : probes) {
        V3 normal{0, 0, 0};
        int32_t index = -1;
        // Starting far above maxHeight: the walk starts at the height bound.
        const float dist = sim::rayMap(*m, V3{p.x, 20, p.z}, kDown, 50.0f, &normal, &index);
        // The ray walk computes the height along its own path, so the test allows ULP-level
        // differences here instead of exact equality.
        EXPECT_FLOAT_EQ(20.0f - dist, sim::terrainHeight(t, p.x, p.z)) << p.x << "," << p.z;
        EXPECT_EQ(index, -2);
        const V3 want = sim::terrainNormal(t, p.x, p.z);
        expectV3(normal, want);
        EXPECT_FLOAT_EQ(sim::mapFloorAt(*m, p.x, p.z), sim::terrainHeight(t, p.x, p.z));
    }
}

TEST(MapQuery, TerrainIsHitOnlyFromAbove) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    int32_t index = -1;
    // Upward and level rays above maxHeight never reach it.
    EXPECT_EQ(sim::rayMap(*m, V3{1, 3.5f, 1}, V3{0, 1, 0}, 50.0f, nullptr, &index), 50.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{-1, 3.5f, 1}, V3{1, 0, 0}, 50.0f, nullptr, &index), 50.0f);
    // From below, the triangles are skipped.
    EXPECT_EQ(sim::rayMap(*m, V3{1, -5, 1}, V3{0, 1, 0}, 50.0f, nullptr, &index), 50.0f);
    EXPECT_EQ(index, -1);
    // A slanted ray from outside the grid walks into it and meets the peak's slope.
    const float dist = sim::rayMap(*m, V3{-2, 2.5f, 2}, V3{1, 0, 0}, 50.0f, nullptr, &index);
    EXPECT_EQ(index, -2);
    EXPECT_GT(dist, 2.0f);
    EXPECT_LT(dist, 4.0f);
    EXPECT_NEAR(sim::terrainHeight(m->terrain, dist - 2.0f, 2.0f), 2.5f, 1e-4f);
}

TEST(MapQuery, SolidsNearerThanTheTerrainWin) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    sim::addSolid(*m, box(V3{0, 5, 0}, V3{2, 6, 2}));
    int32_t index = -1;
    // The box top at 6 sits above the terrain's 1.5 at (1, 1). The downward ray from y = 10 stops
    // there at distance 4, and the floor there is 6.
    EXPECT_EQ(sim::rayMap(*m, V3{1, 10, 1}, kDown, 50.0f, nullptr, &index), 4.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sim::mapFloorAt(*m, 1.0f, 1.0f), 6.0f);
}

TEST(MapQuery, NonFiniteRaysAreMissesThatWriteNothing) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    // A wide slab and the terrain lie under every probe, so any finite ray here would hit
    // something. A miss can only come from the non-finite input.
    sim::addSolid(*m, box(V3{-10, -2, -10}, V3{10, -1, 10}));
    const float bad[] = {kNaN, kInf, -kInf};
    for (float b : bad) {
        EXPECT_EQ(sim::mapFloorAt(*m, b, 1.0f), -100.0f) << b;
        EXPECT_EQ(sim::mapFloorAt(*m, 1.0f, b), -100.0f) << b;
        const V3 origins[] = {{b, 5, 1}, {1, b, 1}, {1, 5, b}};
        const V3 dirs[] = {{b, -1, 0}, {0, b, 0}, {0, -1, b}};
        for (const V3& o : origins) {
            V3 normal{9, 9, 9};
            int32_t index = 9;
            EXPECT_EQ(sim::rayMap(*m, o, kDown, 30.0f, &normal, &index), 30.0f);
            EXPECT_EQ(index, 9);
            EXPECT_EQ(normal.x, 9.0f);
        }
        for (const V3& d : dirs) {
            int32_t index = 9;
            EXPECT_EQ(sim::rayMap(*m, V3{1, 5, 1}, d, 30.0f, nullptr, &index), 30.0f);
            EXPECT_EQ(index, 9);
        }
    }
    // A non-finite maxDist is also handed straight back. With infinity, the terrain 3.5 below
    // (height 1.5 at (1, 1)) is not reported.
    EXPECT_TRUE(std::isnan(sim::rayMap(*m, V3{1, 5, 1}, kDown, kNaN, nullptr, nullptr)));
    EXPECT_EQ(sim::rayMap(*m, V3{1, 5, 1}, kDown, kInf, nullptr, nullptr), kInf);
}

TEST(MapQuery, ExtremeFiniteRaysStayInsideTheGrid) {
    auto m = emptyMap();
    addSlopedTerrain(*m);
    const float big = 3e38f;
    // Origins near the float limit, and directions with components as small as 1e-40, push the
    // grid walk's step arithmetic to its extremes. The only requirement is that the result never
    // exceeds maxDist; NaN is allowed.
    const V3 origins[] = {{-big, 2, 1}, {big, 2, 1}, {1, big, 1}, {1, 2, -big}, {1e-30f, 1e30f, -1e30f}};
    const V3 dirs[] = {{1, -1e-30f, 0}, {-1, -1, 1e-40f}, {1e-40f, -1, 1e-40f}, {0, -1e-38f, 1}, {1e30f, -1e30f, 1e30f}};
    for (const V3& o : origins) {
        for (const V3& d : dirs) {
            const float maxes[] = {1.0f, 100.0f, 3e38f};
            for (float maxDist : maxes) {
                const float dist = sim::rayMap(*m, o, d, maxDist, nullptr, nullptr);
                EXPECT_TRUE(dist <= maxDist || std::isnan(dist)) << dist;
            }
        }
    }
}

struct NearCase {
    // A label for failure output, a query point, and the node index expected.
    const char* what;
    V3 p;
    int32_t want;
};

TEST(MapQuery, NearestNavPrefersNodesInSight) {
    auto m = emptyMap();
    sim::addSolid(*m, box(V3{-20, -1, -20}, V3{20, 0, 20}));
    // The thin wall stands 4 high. Sight rays start 0.8 above the query point, so the wall blocks
    // them between x = 1 and x = 1.5.
    sim::addSolid(*m, box(V3{1, 0, -3}, V3{1.5f, 4, 3}));  // wall between x 0 and x 2
    sim::addNav(*m, V3{2, 0, 0});     // 0: nearest, behind the wall
    sim::addNav(*m, V3{-3, 0, 0});    // 1: visible
    sim::addNav(*m, V3{-3, 0, 0});    // 2: same place as 1
    sim::addNav(*m, V3{10, 0, 0});    // 3: behind the wall too
    // Nodes 1 and 2 coincide. A strict less-than comparison keeps the earlier one on a tie.
    const NearCase cases[] = {
        {"wall hides the nearest", V3{0, 0, 0}, 1},
        {"standing on a node", V3{2, 0, 0}, 0},
        {"tie keeps the earlier node", V3{-3, 0, 1}, 1},
        {"nothing visible: nearest at all", V3{1.25f, 0, 0}, 0},
    };
    for (const NearCase& c : cases) EXPECT_EQ(sim::nearestNav(*m, c.p), c.want) << c.what;
}

// The combined lookup gives exactly what the two single lookups give, on and off the grid.
TEST(MapQuery, TerrainHeightAndNormalMatchTheSingleLookups) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Mountain);
    const sim::Terrain& t = m->terrain;
    // A fixed seed makes the 20000 sample points the same on every run.
    sim::Rng rng;
    rng.seed(99);
    // memcmp compares bit patterns. So NaN results must match as NaN, and +0 and -0 count as
    // different.
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    for (int i = 0; i < 20000; ++i) {
        float x = rng.range(-230.0f, 230.0f), z = rng.range(-230.0f, 230.0f);
        // Points exactly on grid lines make the cell and triangle choice fall on a boundary, where
        // the combined and single lookups could take different branches.
        if (i % 7 == 0) x = t.originX + static_cast<float>(rng.next() % 177) * t.cell;  // on grid lines
        if (i % 11 == 0) z = kNaN;
        V3 n{};
        const float h = sim::terrainHeightAndNormal(t, x, z, n);
        const V3 want = sim::terrainNormal(t, x, z);
        ASSERT_TRUE(same(h, sim::terrainHeight(t, x, z))) << x << "," << z;
        ASSERT_TRUE(same(n.x, want.x) && same(n.y, want.y) && same(n.z, want.z)) << x << "," << z;
    }
}

TEST(MapQuery, NearestNavIgnoresANonFinitePoint) {
    auto m = emptyMap();
    sim::addNav(*m, V3{2, 0, 0});
    sim::addNav(*m, V3{-3, 0, 0});
    // With a NaN or infinite coordinate, every squared distance is NaN or infinity. Neither
    // compares below the starting best, so the result is index 0.
    EXPECT_EQ(sim::nearestNav(*m, V3{kNaN, 0, 0}), 0);
    EXPECT_EQ(sim::nearestNav(*m, V3{-kInf, 0, 0}), 0);
}

// nearestNav as defined: a scan in index order keeping the nearest node at all and the
// nearest seen one, a sight ray for each node nearer than the best seen so far.
int32_t nearestNavByDefinition(const sim::Map& m, V3 p) {
    // No nodes gives 0, matching what EmptyMapHasNothing expects of nearestNav.
    if (m.navCount <= 0) return 0;
    // Any finite squared distance below 1e18 replaces these starting bests. NaN never does.
    float anyBest = 1e18f, seenBest = 1e18f;
    int32_t anyIdx = 0, seenIdx = -1;
    for (int32_t i = 0; i < m.navCount; ++i) {
        const V3 d{m.navNodes[i].x - p.x, m.navNodes[i].y - p.y, m.navNodes[i].z - p.z};
        // The grouping fixes the order of the float additions, because the comparison with
        // nearestNav is bit for bit.
        const float l = (d.x * d.x + d.y * d.y) + d.z * d.z;
        if (l < anyBest) {
            anyIdx = i;
            anyBest = l;
        }
        // Only a node nearer than the best seen node could replace it. Farther nodes skip the
        // sight ray entirely.
        if (l < seenBest) {
            const float dist = sim::fsqrt(l);
            bool seen = true;
            // Within 0.01 the point is standing on the node and counts as seeing it without any
            // ray.
            if (!(dist <= 0.01f)) {
                const float inv = 1.0f / dist;
                // The ray starts 0.8 above the point and aims at the node itself. The node counts
                // as seen unless something stops the ray more than 0.05 short of the full
                // distance.
                seen = !(sim::rayMap(m, V3{p.x + 0.0f, p.y + 0.8f, p.z + 0.0f}, V3{d.x * inv, d.y * inv, d.z * inv},
                                     dist, nullptr, nullptr) < dist - 0.05f);
            }
            if (seen) {
                seenIdx = i;
                seenBest = l;
            }
        }
    }
    // If no node was seen, the nearest one overall is returned.
    return seenIdx >= 0 ? seenIdx : anyIdx;
}

TEST(MapQuery, NearestNavMatchesTheDefinitionOnEveryMap) {
    auto m = std::make_unique<sim::Map>();
    sim::Rng rng;
    rng.seed(5);
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200}) {
        // The same Map object is rebuilt for each id, including id 200.
        sim::buildMap(*m, id);
        for (int k = 0; k < 400; ++k) {
            V3 p{rng.range(-100.0f, 100.0f), rng.range(-2.0f, 20.0f), rng.range(-100.0f, 100.0f)};
            // Every fourth point is placed on a node, giving distance 0. Every eighth is nudged
            // 0.004, still inside the 0.01 standing radius.
            if (k % 4 == 0 && m->navCount > 0) {  // on or next to a node: ties and zero distances
                p = m->navNodes[rng.next() % static_cast<uint32_t>(m->navCount)];
                if (k % 8 == 0) p.x += 0.004f;
            }
            if (k == 1) p.x = kNaN;
            // 3e19 squared is 9e38, which overflows float to infinity. No squared distance falls
            // below 1e18, so both sides return 0.
            if (k == 2) p.z = 3e19f;
            ASSERT_EQ(sim::nearestNav(*m, p), nearestNavByDefinition(*m, p)) << "map " << id << " at " << p.x << ","
                                                                              << p.y << "," << p.z;
        }
    }
}

// Strips of floor along z with, in turn: plain floor, a lava strip, a clip box over a gap,
// a high deck above low ground, and a shallow and a deep hole side by side.
class LinkNav : public ::testing::Test {
protected:
    // Strips along z are separated by gaps at z 5..10 and 20..25. The deck is 6..7 high at z
    // 40..50. Solids 10 and 11 are holes with tops at -1.1 and -1.3 between z 78 and 79.
    void SetUp() override {
        m = emptyMap();
        floor(-5, 5);                                                             // 0
        floor(10, 14);                                                            // 1
        sim::addSolid(*m, box(V3{-30, -1, 14}, V3{30, 0, 15}, sim::Paint::Lava));  // 2
        floor(15, 20);                                                            // 3
        floor(25, 28);                                                            // 4
        sim::addSolid(*m, box(V3{-30, -1, 28}, V3{30, 0, 31}, sim::Paint::None));  // 5
        floor(31, 34);                                                            // 6
        sim::addSolid(*m, box(V3{-30, 6, 40}, V3{30, 7, 50}));                   // 7: deck
        floor(50, 70);                                                            // 8
        sim::addSolid(*m, box(V3{-30, -1, 75}, V3{100, 0, 78}));                 // 9
        sim::addSolid(*m, box(V3{-30, -2, 78}, V3{30, -1.1f, 79}));               // 10: shallow hole
        sim::addSolid(*m, box(V3{40, -2, 78}, V3{100, -1.3f, 79}));               // 11: deep hole
        sim::addSolid(*m, box(V3{-30, -1, 79}, V3{100, 0, 82}));                 // 12
    }
    void floor(float z0, float z1) { sim::addSolid(*m, box(V3{-30, -1, z0}, V3{30, 0, z1})); }
    // A link is directional, so linked(a, b) and linked(b, a) are separate answers.
    bool linked(int a, int b) const { return sim::navLinked(*m, a, b); }
    std::unique_ptr<sim::Map> m;
};

TEST_F(LinkNav, LinksNeedFloorSightAndReach) {
    sim::addNav(*m, V3{0, 0, 0});       // 0
    sim::addNav(*m, V3{5, 0, 0});       // 1: plain floor
    // The node is 0.005 from node 0, below the 0.01 minimum link distance.
    sim::addNav(*m, V3{0.005f, 0, 0});  // 2: too close to 0
    // 24.5 across exceeds the 24 horizontal limit. Node 1 at x = 5 is only 19.5 away.
    sim::addNav(*m, V3{24.5f, 0, 0});   // 3: more than 24 across from 0
    sim::addNav(*m, V3{0, 0, 12});      // 4
    sim::addNav(*m, V3{0, 0, 17});      // 5: lava between 4 and 5
    sim::addNav(*m, V3{0, 0, 26});      // 6
    sim::addNav(*m, V3{0, 0, 33});      // 7: only a clip box over the gap from 6
    sim::addNav(*m, V3{0, 7, 50});      // 8: on the deck's edge
    // Going down 7 allows probes that drop up to 12, so the deck-to-floor link exists. The reverse
    // keeps the 1.8 limit while the path climbs 7, so its probes soon find no floor.
    sim::addNav(*m, V3{0, 0, 55});      // 9: 7 below it
    sim::addNav(*m, V3{0, 0, 76});      // 10
    // Probes start 0.6 above the path. The shallow hole's top at -1.1 is 1.7 below, within 1.8.
    // The deep hole's -1.3 is 1.9 below, out of reach.
    sim::addNav(*m, V3{0, 0, 81});      // 11: over the shallow hole from 10
    sim::addNav(*m, V3{50, 0, 76});     // 12
    sim::addNav(*m, V3{50, 0, 81});     // 13: over the deep hole from 12
    sim::linkMapNav(*m);
    struct Pair {
        int a, b;
        bool want;
        const char* what;
    };
    const Pair pairs[] = {
        {0, 1, true, "plain floor"},       {1, 0, true, "plain floor back"},
        {0, 2, false, "too close"},        {2, 0, false, "too close back"},
        {0, 3, false, "beyond 24"},        {1, 3, true, "within 24"},
        {4, 5, false, "lava"},             {5, 4, false, "lava back"},
        {6, 7, false, "clip box"},         {8, 9, true, "dropping down"},
        {9, 8, false, "climbing back"},    {10, 11, true, "shallow hole"},
        {11, 10, true, "shallow hole back"}, {12, 13, false, "deep hole"},
        {0, 4, false, "gap"},
    };
    for (const Pair& p : pairs) EXPECT_EQ(linked(p.a, p.b), p.want) << p.what;
    // A node never links to itself.
    for (int i = 0; i < m->navCount; ++i) EXPECT_FALSE(linked(i, i));
}

TEST_F(LinkNav, WallsCutSightAndClipBoxesDoNot) {
    // The wall and clip wall stand 3 high, above both sight heights, 0.5 and 1.4.
    sim::addSolid(*m, box(V3{-1, 0, -5}, V3{1, 3, -2}));                   // wall
    sim::addSolid(*m, box(V3{-1, 0, 2}, V3{1, 3, 4}, sim::Paint::None));  // clip wall
    sim::addNav(*m, V3{-4, 0, -3});  // 0
    sim::addNav(*m, V3{4, 0, -3});   // 1: behind the wall from 0
    sim::addNav(*m, V3{-4, 0, 3});   // 2
    sim::addNav(*m, V3{4, 0, 3});    // 3: behind the clip wall from 2
    sim::linkMapNav(*m);
    EXPECT_FALSE(linked(0, 1));
    EXPECT_TRUE(linked(2, 3));
    EXPECT_TRUE(linked(0, 2));
}

TEST_F(LinkNav, RowsAreRebuiltWhole) {
    sim::addNav(*m, V3{0, 0, 0});
    sim::addNav(*m, V3{5, 0, 0});
    // Every bit starts set, so any bit linkMapNav fails to clear would show up below.
    for (auto& row : m->navLinks)
        for (auto& w : row) w = ~uint64_t{0};
    sim::linkMapNav(*m);
    // A row holds one bit per target node. Node 0's row is binary 10 (node 1 only), and node 1's
    // row is 1 (node 0 only).
    EXPECT_EQ(m->navLinks[0][0], uint64_t{2});
    EXPECT_EQ(m->navLinks[1][0], uint64_t{1});
    for (int w = 1; w < 4; ++w) EXPECT_EQ(m->navLinks[0][w], 0u);
}

// The links as the plain definition gives them, every ray against every solid; link
// building takes shortcuts that must never change a bit.
bool walkableByDefinition(const sim::Map& m, V3 a, V3 b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    // The 24 limit counts only horizontal distance, so a large drop does not shorten reach.
    if (sim::fsqrt(dx * dx + dz * dz) > 24.0f) return false;
    const float dist = sim::fsqrt((dy * dy + dx * dx) + dz * dz);
    // Nodes under 0.01 apart never link.
    if (dist < 0.01f) return false;
    const V3 dir{dx * (1.0f / dist), dy * (1.0f / dist), dz * (1.0f / dist)};
    // Two sight rays along the a-to-b line, from 0.5 and 1.4 above a, must each get within 0.05 of
    // b.
    for (float h : {0.5f, 1.4f})
        if (sim::rayMap(m, V3{a.x + 0.0f, a.y + h, a.z + 0.0f}, dir, dist, nullptr, nullptr) < dist - 0.05f)
            return false;
    // Floor probes are spaced at most 0.8 apart. For example, dist 5 gives int(6.25) + 1 = 7 steps
    // and probes at k/7 for k = 1..6. A distance under 0.8 gives one step and no probes.
    const int steps = static_cast<int>(dist / 0.8f) + 1;
    if (steps > 1) {
        // A path that descends more than 0.6 may drop up to 12 under each probe. Any other path
        // must find floor within 1.8.
        const float drop = dy < -0.6f ? 12.0f : 1.8f;
        for (int k = 1; k < steps; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(steps);
            int32_t index = -1;
            const float hit =
                sim::rayMap(m, V3{dx * f + a.x, (dy * f + a.y) + 0.6f, dz * f + a.z}, kDown, drop, nullptr, &index);
            // A miss returns the drop limit itself, so hit >= drop means there is no floor. A
            // terrain hit has index -2 and skips the lava check.
            if (hit >= drop || (index >= 0 && m.solids[index].paint == sim::Paint::Lava)) return false;
        }
    }
    return true;
}

TEST(LinkNavShortcuts, MatchTheDefinitionOnRandomMaps) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        auto m = emptyMap();
        sim::Rng rng;
        rng.seed(seed);
        const float half = rng.range(10.0f, 40.0f);
        sim::addSolid(*m, box(V3{-half, -1, -half}, V3{half, 0, half}, sim::Paint::FloorSlabs));
        const uint8_t paints[] = {sim::Paint::None, sim::Paint::Stone, sim::Paint::Lava, sim::Paint::TreadPlate};
        const int solids = 20 + static_cast<int>(rng.next() % 100);
        for (int i = 0; i < solids; ++i) {
            const float x = rng.range(-half, half), z = rng.range(-half, half), y = rng.range(-4.0f, 6.0f);
            const V3 lo{x, y, z};
            const V3 hi{x + rng.range(0.3f, 9.0f), y + rng.range(0.2f, 4.0f), z + rng.range(0.3f, 9.0f)};
            // Paints include clip boxes and lava. Ramp kinds run 0..5, so every ramp shape gets
            // exercised.
            sim::addSolid(*m, box(lo, hi, paints[rng.next() % 4], static_cast<uint8_t>(rng.next() % 6)));
        }
        if (seed % 3 == 0) {
            addSlopedTerrain(*m);
            // Stretching the 3 x 3 grid to cells of size half makes it span x from -half to half
            // and z from 0 to 2 * half, across the random solids.
            m->terrain.originX = -half;
            m->terrain.cell = half;
        }
        const int nodes = 30 + static_cast<int>(rng.next() % 60);
        for (int i = 0; i < nodes; ++i) {
            const float x = rng.range(-half - 2.0f, half + 2.0f), z = rng.range(-half - 2.0f, half + 2.0f);
            const float floor = sim::mapFloorAt(*m, x, z);
            // The -100 fallback means no floor was found. Such nodes get a random height instead,
            // so off-floor nodes are tested too.
            sim::addNav(*m, V3{x, floor > -50.0f ? floor : rng.range(-2.0f, 6.0f), z});
        }
        sim::linkMapNav(*m);
        int links = 0;
        for (int i = 0; i < m->navCount; ++i) {
            for (int j = 0; j < m->navCount; ++j) {
                const bool want = i != j && walkableByDefinition(*m, m->navNodes[i], m->navNodes[j]);
                ASSERT_EQ(sim::navLinked(*m, i, j), want) << "seed " << seed << " link " << i << " -> " << j;
                links += want ? 1 : 0;
            }
        }
        // At least one link per seed keeps the comparison from passing on empty link sets.
        EXPECT_GT(links, 0) << "seed " << seed;
    }
}

// Every map's own nodes and solids, castle peak's terrain included (its builder links its
// nodes another way, so only the relinking is compared there).
TEST(LinkNavShortcuts, MatchTheDefinitionOnEveryMap) {
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200}) {
        auto built = std::make_unique<sim::Map>();
        sim::buildMap(*built, id);
        auto relinked = std::make_unique<sim::Map>();
        // The copy keeps the built nodes and solids, so only linkMapNav's output differs between
        // the two maps.
        std::memcpy(relinked.get(), built.get(), sizeof(sim::Map));
        sim::linkMapNav(*relinked);
        int links = 0;
        for (int i = 0; i < built->navCount; ++i) {
            for (int j = 0; j < built->navCount; ++j) {
                const bool want = i != j && walkableByDefinition(*built, built->navNodes[i], built->navNodes[j]);
                ASSERT_EQ(sim::navLinked(*relinked, i, j), want) << "map " << id << " link " << i << " -> " << j;
                links += want ? 1 : 0;
            }
        }
        if (built->navCount > 1) {
            EXPECT_GT(links, 0) << "map " << id;
        }
        if (id != sim::MapId::Mountain) {
            // On every other map, relinking must reproduce the builder's links byte for byte.
            EXPECT_EQ(std::memcmp(relinked->navLinks, built->navLinks, sizeof(built->navLinks)), 0) << "map " << id;
        }
    }
}

}  // namespace
