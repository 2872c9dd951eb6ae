/*
 * Checks the map generator against tabled first-attempt results for ids 1 to 10, then exercises
 * its internals one at a time on a bare working record. The whole-map tests call buildMap and then
 * read lastReport, which describes only the most recent generation, so each read must follow its
 * own build. The placement, piece and floor tests reset the shared gGen and gMap through bareGen,
 * seed the generator state directly, and count the steps a call consumed with stepsBetween. Both
 * Map records are file-scope globals, so every test clears or rebuilds them before reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "alloc_counter.h"
#include "sim/check.h"
#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/mapgen_internal.h"

namespace {

// Shared by every test; a previous test leaves its own map here, so each reader first builds or
// clears it.
sim::Map gMap;    // a Map is too large for the stack
// Second record for the determinism check, filled with 0xFF bytes so that a build over garbage can
// be compared with one over zeros.
sim::Map gOther;

// One row of first-attempt results: the seed that attempt 0 gets, the report's half size, mirror
// flag and piece-call count, the map's list counts, and the grid node count, which only the report
// carries.
struct Expected {
    int32_t id;
    uint32_t seed;
    float half;
    bool mirror;
    int32_t pieceCalls;
    int32_t solids;
    int32_t nav;
    int32_t gridNav;
    int32_t spawns;
    int32_t gunPads;
    int32_t lanterns;
};

// Lantern counts follow the half size here: 16 for halves 24 to 28 and 20 for halves 30 and 33,
// matching the five lanterns a wall checked for map 5 below.
const Expected kWorked[10] = {
    {1, 0x9E3779B8u, 28, true, 22, 36, 87, 60, 12, 9, 16},
    {2, 0x3C6EF369u, 26, false, 28, 45, 69, 61, 12, 8, 16},
    {3, 0xDAA66D1Au, 26, true, 17, 53, 62, 61, 12, 9, 16},
    {4, 0x78DDE6CBu, 24, false, 32, 36, 73, 61, 12, 8, 16},
    {5, 0x1715607Cu, 30, false, 18, 39, 80, 69, 12, 8, 20},
    {6, 0xB54CDA2Du, 26, true, 16, 43, 66, 58, 12, 9, 16},
    {7, 0x538453DEu, 26, true, 11, 35, 76, 61, 12, 9, 16},
    {8, 0xF1BBCD8Fu, 24, true, 20, 54, 64, 61, 12, 9, 16},
    {9, 0x8FF34740u, 33, true, 14, 42, 79, 58, 12, 9, 20},
    {10, 0x2E2AC0F1u, 26, true, 9, 33, 84, 64, 12, 9, 16},
};

// Lets gtest print a failing parameter as its map id instead of raw bytes.
void PrintTo(const Expected& e, std::ostream* os) { *os << "map " << e.id; }

class WorkedResults : public ::testing::TestWithParam<Expected> {};

// The accepted build must be attempt 0: the seed is checked both from attemptSeed and from the
// report, so a map that needed a retry fails here even if its counts happen to match.
TEST_P(WorkedResults, FirstAttemptBuildsTheTabledMap) {
    const Expected& e = GetParam();
    EXPECT_EQ(sim::mapgen::attemptSeed(e.id, 0), e.seed);
    sim::buildMap(gMap, e.id);
    // gridNodes comes only from the report; the map's navCount, checked below, is a different and
    // larger number for every row.
    const sim::mapgen::Report& r = sim::mapgen::lastReport();
    EXPECT_EQ(r.attempt, 0);
    EXPECT_EQ(r.seed, e.seed);
    EXPECT_EQ(r.half, e.half);
    EXPECT_EQ(r.mirror, e.mirror);
    EXPECT_EQ(r.pieceCalls, e.pieceCalls);
    EXPECT_EQ(gMap.solidCount, e.solids);
    EXPECT_EQ(gMap.navCount, e.nav);
    EXPECT_EQ(r.gridNodes, e.gridNav);
    EXPECT_EQ(gMap.spawnCount, e.spawns);
    EXPECT_EQ(gMap.gunPadCount, e.gunPads);
    EXPECT_EQ(gMap.decorCount, e.lanterns);
    EXPECT_EQ(gMap.killY, -1.0f);
    EXPECT_FALSE(gMap.range);
}

// Names each instance MapN so a failure points straight at its id.
INSTANTIATE_TEST_SUITE_P(Mapgen, WorkedResults, ::testing::ValuesIn(kWorked),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             return "Map" + std::to_string(info.param.id);
                         });


// Calls generate with the tabled seed directly, bypassing buildMap's attempts, and pins the first
// values drawn. Seeding with 0x9E3779B8 must leave the same state that math_test checks.
TEST(Mapgen, OpeningDrawsOfMapsOneAndTwo) {
    sim::Rng rng;
    rng.seed(0x9E3779B8u);
    EXPECT_EQ(rng.state, 0x62948681u);

    struct Opening {
        int32_t id;
        uint32_t seed;
        float half;
        float height;
        bool mirror;
        uint8_t floorPaint;
        uint8_t trimPaint;
    };
    const Opening openings[] = {
        {1, 0x9E3779B8u, 28.0f, 16.676508f, true, sim::Paint::FloorSlabs, sim::Paint::Stone},
        {2, 0x3C6EF369u, 26.0f, 17.616447f, false, sim::Paint::FloorSlabs, sim::Paint::TreadPlate},
    };
    for (const Opening& o : openings) {
        sim::mapgen::generate(gMap, o.id, o.seed);
        const sim::mapgen::Report& r = sim::mapgen::lastReport();
        // Floats are compared exactly, so any change in how draws are turned into sizes, heights
        // or paints shows up here.
        EXPECT_EQ(r.half, o.half) << "map " << o.id;
        EXPECT_EQ(r.height, o.height) << "map " << o.id;
        EXPECT_EQ(r.mirror, o.mirror) << "map " << o.id;
        EXPECT_EQ(r.floorPaint, o.floorPaint) << "map " << o.id;
        EXPECT_EQ(r.trimPaint, o.trimPaint) << "map " << o.id;
    }
}

// buildMap must overwrite every byte the digest reads: one record starts all zero, the other all
// 0xFF, and for each id their digests and names must agree.
TEST(Mapgen, BuildsAreIdenticalWhateverTheRecordHeld) {
    for (int32_t id = 1; id <= 10; ++id) {
        std::memset(&gMap, 0, sizeof gMap);
        std::memset(&gOther, 0xFF, sizeof gOther);
        sim::buildMap(gMap, id);
        sim::buildMap(gOther, id);
        EXPECT_EQ(sim::mapDigest(gMap), sim::mapDigest(gOther)) << "map " << id;
        EXPECT_STREQ(gMap.name, gOther.name);
    }
}

// newCalls counts calls to operator new; building all ten maps must leave it unchanged.
TEST(Mapgen, BuildingAllocatesNothing) {
    const int64_t before = testalloc::newCalls();
    for (int32_t id = 1; id <= 10; ++id) sim::buildMap(gMap, id);
    EXPECT_EQ(testalloc::newCalls(), before);
}

TEST(Mapgen, CentrePieceFollowsTheIdAndIsNeverMirrored) {
    // Ids 1, 5, 9 have the block (trim paint, flat, centred); 4 and 8 the lava pit.
    for (int32_t id : {1, 5, 9}) {
        sim::buildMap(gMap, id);
        // solids[0] is the centre piece here: a flat box centred on the origin in x and z and
        // resting on y 0.
        const sim::Solid& s = gMap.solids[0];
        EXPECT_EQ(s.ramp, sim::Ramp::Flat);
        EXPECT_EQ(s.min.x, -s.max.x);
        EXPECT_EQ(s.min.z, -s.max.z);
        EXPECT_EQ(s.min.y, 0.0f);
        // The next solid is a ramp rising toward +x or +z, one of the two unmirrored directions.
        EXPECT_EQ(gMap.solids[1].ramp == sim::Ramp::RisePosX || gMap.solids[1].ramp == sim::Ramp::RisePosZ, true);
    }
    for (int32_t id : {4, 8}) {
        sim::buildMap(gMap, id);
        EXPECT_EQ(gMap.solids[0].paint, sim::Paint::Lava);
        EXPECT_EQ(gMap.solids[1].paint, sim::Paint::TreadPlate);  // the single bridge
        EXPECT_NE(gMap.solids[2].paint, sim::Paint::TreadPlate);
        // the bridge's three nodes come first
        EXPECT_EQ(gMap.navNodes[1].x, 0.0f);
        EXPECT_EQ(gMap.navNodes[1].z, 0.0f);
    }
}

TEST(Mapgen, MirroredMapsHaveSpawnPairsFacingAway) {
    // Mirrored maps store spawns in pairs, the second being the first's image through the origin
    // in x and z, with yaw turned half a circle.
    sim::buildMap(gMap, 1);  // mirrored
    ASSERT_EQ(gMap.spawnCount, 12);
    for (int i = 0; i < 12; i += 2) {
        const sim::Spawn& a = gMap.spawns[i];
        const sim::Spawn& b = gMap.spawns[i + 1];
        EXPECT_EQ(b.pos.x, -a.pos.x);
        EXPECT_EQ(b.pos.y, a.pos.y);
        EXPECT_EQ(b.pos.z, -a.pos.z);
        // Compared exactly, so the generator must produce the turned yaw with this same wrapAngle
        // call.
        EXPECT_EQ(b.yaw, sim::wrapAngle(a.yaw + 3.1415927f));
    }
}

TEST(Mapgen, LanternsHangEvenlyOnEveryWall) {
    // The lanterns are laid wall by wall, five each, with walls 0 and 2 on the positive side and 1
    // and 3 on the negative side.
    sim::buildMap(gMap, 5);  // half 30: five a wall
    ASSERT_EQ(gMap.decorCount, 20);
    const float h = 30.0f;
    const uint8_t facings[4] = {sim::Facing::NegX, sim::Facing::PosX, sim::Facing::NegZ, sim::Facing::PosZ};
    for (int w = 0; w < 4; ++w) {
        for (int c = 0; c < 5; ++c) {
            const sim::Decor& d = gMap.decor[w * 5 + c];
            EXPECT_EQ(d.kind, sim::DecorKind::Lantern);
            EXPECT_EQ(d.facing, facings[w]);
            EXPECT_EQ(d.size.y, 0.8f);
            EXPECT_GE(d.pos.y, 6.5f);
            // Lantern c sits at the centre of the c-th of five equal spans across the wall: with h
            // 30, c 0 gives 60 * 0.5 / 5 - 30 = -24 and c 4 gives 60 * 4.5 / 5 - 30 = 24.
            const float s = ((h + h) * (static_cast<float>(c) + 0.5f)) / 5.0f - h;
            EXPECT_EQ(w < 2 ? d.pos.z : d.pos.x, s);
            // Each lantern faces back into the arena: the one standing at x +h faces NegX, the one
            // at x -h faces PosX.
            EXPECT_EQ(w < 2 ? d.pos.x : d.pos.z, (w % 2 == 0) ? h : -h);
        }
    }
}

// --- Placement rules, on a bare working record ---

sim::mapgen::Gen gGen;

// Clears gMap, resets gGen and fills only the fields the placement and piece tests rely on, with
// the generator state set straight to state so draws can be counted from a known value. Returns
// the global, so all callers share one record.
sim::mapgen::Gen& bareGen(float half, bool mirror, uint32_t state) {
    sim::clearMap(gMap);
    gGen = sim::mapgen::Gen{};
    gGen.map = &gMap;
    gGen.half = half;
    gGen.height = 16.0f;
    gGen.mirror = mirror;
    gGen.mirrorNow = mirror;
    gGen.floorPaint = sim::Paint::FloorSlabs;
    gGen.trimPaint = sim::Paint::Stone;
    gGen.rng = state;
    return gGen;
}

// How many generator steps lead from one state to another.
int stepsBetween(uint32_t from, uint32_t to) {
    // Stops after 10000 steps and returns -1, so an unreachable state reads as a failed count
    // instead of looping forever.
    for (int n = 0; n < 10000; ++n) {
        if (from == to) return n;
        sim::xorshift(from);
    }
    return -1;
}

// One occupied rectangle far wider than any arena here, so every fits check fails and findPlace
// spends all its tries.
void blockEverything(sim::mapgen::Gen& g) {
    g.rects[0] = sim::mapgen::Rect{-100.0f, -100.0f, 100.0f, 100.0f};
    g.rectCount = 1;
}

TEST(MapgenPlacement, FindPlaceTooLargeTakesNoDraw) {
    // With half 24 the usable limit is 20, so a half width of 20 leaves no range and findPlace
    // must fail before drawing, leaving the state at 12345.
    auto& g = bareGen(24.0f, false, 12345u);
    sim::mapgen::Rect r;
    EXPECT_FALSE(sim::mapgen::findPlace(g, 20.0f, 1.0f, 4.0f, 2.0f, r));  // lim - hx = 0
    EXPECT_EQ(g.rng, 12345u);
}

TEST(MapgenPlacement, FindPlaceGivesUpAfterSixtyTries) {
    auto& g = bareGen(24.0f, false, 12345u);
    blockEverything(g);
    sim::mapgen::Rect r;
    EXPECT_FALSE(sim::mapgen::findPlace(g, 2.0f, 2.0f, 2.0f, 2.0f, r));
    // Sixty tries at two draws each make 120 steps.
    EXPECT_EQ(stepsBetween(12345u, g.rng), 120);
}

// The first draw picks z and the second x: the centre x is rebuilt from the second unit value as
// ub * 36 - 18, the range from -(20 - 2) to 20 - 2. Compared exactly, so findPlace must use the
// same float steps.
TEST(MapgenPlacement, FindPlaceDrawsZFirst) {
    auto& g = bareGen(24.0f, false, 777u);
    sim::mapgen::Rect r;
    ASSERT_TRUE(sim::mapgen::findPlace(g, 2.0f, 3.0f, 4.0f, 2.0f, r));
    uint32_t s = 777u;
    const float ua = sim::unitFromBits(sim::xorshift(s));
    const float ub = sim::unitFromBits(sim::xorshift(s));
    const float lim = 20.0f;
    EXPECT_EQ((r.minX + r.maxX) * 0.5f, ub * ((lim - 2.0f) - (2.0f - lim)) + (2.0f - lim));
    EXPECT_EQ(r.maxZ - r.minZ, 6.0f);
    (void)ua;
}

TEST(MapgenPlacement, RectanglesExactlyTheMarginApartDoNotOverlap) {
    auto& g = bareGen(24.0f, false, 1u);
    g.rects[0] = sim::mapgen::Rect{0.0f, 0.0f, 2.0f, 2.0f};
    g.rectCount = 1;
    // With margin 2.5 a box starting at x 4.5 is exactly 2.5 from the occupied edge at 2 and fits;
    // 4.49 lies inside the margin.
    EXPECT_TRUE(sim::mapgen::fits(g, sim::mapgen::Rect{4.5f, 0.0f, 6.0f, 2.0f}, 2.0f, 2.5f));
    EXPECT_FALSE(sim::mapgen::fits(g, sim::mapgen::Rect{4.49f, 0.0f, 6.0f, 2.0f}, 2.0f, 2.5f));
    // limits are strict with a 0.001 allowance
    EXPECT_TRUE(sim::mapgen::fits(g, sim::mapgen::Rect{-10.0f, -22.0f, -8.0f, -21.0f}, 2.0f, 0.0f));
    EXPECT_FALSE(sim::mapgen::fits(g, sim::mapgen::Rect{-10.0f, -22.002f, -8.0f, -21.0f}, 2.0f, 0.0f));
}

// With mirroring on, a footprint is also tested against its image through the origin:
// (-1,-1)-(1,3) has image (-1,-3)-(1,1), which overlaps it, while (3,5)-(5,7) has image
// (-5,-7)-(-3,-5), six units away.
TEST(MapgenPlacement, MirroredFootprintMustNotMeetItsImage) {
    auto& g = bareGen(24.0f, true, 1u);
    EXPECT_FALSE(sim::mapgen::fits(g, sim::mapgen::Rect{-1.0f, -1.0f, 1.0f, 3.0f}, 2.0f, 1.0f));
    EXPECT_TRUE(sim::mapgen::fits(g, sim::mapgen::Rect{3.0f, 5.0f, 5.0f, 7.0f}, 2.0f, 1.0f));
    // The mirror image is tested against occupied ground too.
    g.rects[0] = sim::mapgen::Rect{-6.0f, -8.0f, -2.0f, -4.0f};
    g.rectCount = 1;
    EXPECT_FALSE(sim::mapgen::fits(g, sim::mapgen::Rect{3.0f, 5.0f, 5.0f, 7.0f}, 2.0f, 1.0f));
}

// In mirror mode each putBox and putNav appends its image straight after the original, negating x
// and z, swapping min with max and turning the ramp: RisePosX becomes RiseNegX and RiseNegZ
// becomes RisePosZ.
TEST(MapgenPlacement, MirrorImagesFollowEachAppend) {
    auto& g = bareGen(24.0f, true, 1u);
    sim::mapgen::putBox(g, {0.0f, 0.0f, 1.0f}, {2.0f, 3.0f, 4.0f}, sim::Ramp::RisePosX, 35);
    sim::mapgen::putNav(g, {0.0f, 1.0f, 2.0f});
    sim::mapgen::putBox(g, {1.0f, 0.0f, 1.0f}, {2.0f, 3.0f, 2.0f}, sim::Ramp::RiseNegZ, 14);
    ASSERT_EQ(gMap.solidCount, 4);
    ASSERT_EQ(gMap.navCount, 2);
    const sim::Solid& m0 = gMap.solids[1];
    EXPECT_EQ(m0.min.x, -2.0f);
    EXPECT_EQ(m0.max.x, 0.0f);
    EXPECT_TRUE(std::signbit(m0.max.x));  // sign flip: 0 becomes -0
    EXPECT_EQ(m0.min.z, -4.0f);
    EXPECT_EQ(m0.ramp, sim::Ramp::RiseNegX);
    EXPECT_EQ(gMap.solids[3].ramp, sim::Ramp::RisePosZ);
    // The nav node's x of 0 becomes -0 the same way, and z 2 becomes -2.
    EXPECT_TRUE(std::signbit(gMap.navNodes[1].x));
    EXPECT_EQ(gMap.navNodes[1].z, -2.0f);
}

TEST(MapgenPlacement, AFullListOnlyDropsThatAppend) {
    auto& g = bareGen(24.0f, true, 1u);
    // One slot left: the original is stored and its image dropped, and the solid list ends exactly
    // full. The nav list is still empty, so it takes both the node and its image.
    gMap.solidCount = sim::kMaxSolids - 1;
    sim::mapgen::putBox(g, {0.0f, 0.0f, 1.0f}, {2.0f, 3.0f, 4.0f}, sim::Ramp::Flat, 35);
    EXPECT_EQ(gMap.solidCount, sim::kMaxSolids);
    EXPECT_EQ(gMap.solids[sim::kMaxSolids - 1].min.x, 0.0f);  // the original, not its image
    sim::mapgen::putNav(g, {1.0f, 0.0f, 1.0f});
    EXPECT_EQ(gMap.navCount, 2);
}

// Every piece runs against a fully blocked map and must fail with all lists and the hint count
// untouched, yet still consume a fixed number of draws. A 120 in a count is findPlace's sixty
// failed tries; the remainder are draws taken before placing, and the trench takes one fewer when
// mirrored.
TEST(MapgenPieces, FailedPiecesKeepTheirDraws) {
    struct Case {
        const char* name;
        bool (*build)(sim::mapgen::Gen&);
        bool mirror;
        int draws;
    };
    const Case cases[] = {
        {"trench mirrored", sim::mapgen::lavaTrench, true, 5},
        {"trench", sim::mapgen::lavaTrench, false, 6},
        {"ledge", sim::mapgen::sideLedge, false, 5},
        {"balcony", sim::mapgen::balcony, true, 5},
        {"pool", sim::mapgen::lavaPool, false, 2 + 120},
        {"pillar", sim::mapgen::pillar, false, 1 + 120},
        {"crates", sim::mapgen::crates, false, 120},
        {"low wall", sim::mapgen::lowWall, false, 2 + 120},
        {"corner", sim::mapgen::cornerWall, false, 2 + 120},
        {"platform", sim::mapgen::platform, false, 2 + 120},
        {"divider", sim::mapgen::divider, false, 3 + 120},
    };
    for (const Case& c : cases) {
        auto& g = bareGen(28.0f, c.mirror, 0xC0FFEEu);
        blockEverything(g);
        EXPECT_FALSE(c.build(g)) << c.name;
        EXPECT_EQ(stepsBetween(0xC0FFEEu, g.rng), c.draws) << c.name;
        EXPECT_EQ(gMap.solidCount, 0) << c.name;
        EXPECT_EQ(gMap.navCount, 0) << c.name;
        // rectCount stays 1, the blocking rectangle alone, so a failed piece reserves no ground.
        EXPECT_EQ(g.rectCount, 1) << c.name;
        EXPECT_EQ(g.hintCount, 0) << c.name;
    }
}

TEST(MapgenPieces, CratesTakeTheirUnreadDraws) {
    // Replays the crate's draws with a second generator and checks the count taken.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto& g = bareGen(28.0f, false, seed * 2654435761u);
        const uint32_t start = g.rng;
        ASSERT_TRUE(sim::mapgen::crates(g));  // an empty map: the first try fits
        uint32_t s = start;
        for (int i = 0; i < 4; ++i) sim::xorshift(s);  // placement, half size, height
        // A draw under 0.5 stacks a second crate, which costs one more draw.
        const bool stacked = sim::unitFromBits(sim::xorshift(s)) < 0.5f;
        if (stacked) sim::xorshift(s);
        // A draw under 0.7 then takes two further draws; they add no solid, as the count check
        // below shows.
        const bool extra = sim::unitFromBits(sim::xorshift(s)) < 0.7f;
        // For example, stacked and extra gives 5 + 1 + 1 + 2 = 9 steps, while neither gives 6.
        const int expected = 5 + (stacked ? 1 : 0) + 1 + (extra ? 2 : 0);
        EXPECT_EQ(stepsBetween(start, g.rng), expected);
        EXPECT_EQ(gMap.solidCount, stacked ? 2 : 1);
    }
}

TEST(MapgenPieces, SideComesFromTheLowBitsOfTheStep) {
    // Find a state whose next step has low bits 2 (the +z wall) and build a ledge from it.
    uint32_t state = 1u;
    for (;;) {
        uint32_t s = state;
        // The ledge's wall is chosen by the low two bits of the raw step, not by a unit float.
        if ((sim::xorshift(s) & 3u) == 2u) break;
        ++state;
    }
    auto& g = bareGen(28.0f, true, state);
    ASSERT_TRUE(sim::mapgen::sideLedge(g));  // an empty map has room
    // wallTop 2 belongs to the +z wall and 3 to its mirror; the untouched wall 0 stays at 0.
    EXPECT_GT(g.wallTop[2], 0.0f);
    EXPECT_EQ(g.wallTop[3], g.wallTop[2]);  // the mirror side rises too
    EXPECT_EQ(g.wallTop[0], 0.0f);
    EXPECT_EQ(gMap.solids[0].max.z, 28.0f);   // against the +z wall
    EXPECT_EQ(gMap.solids[1].min.z, -28.0f);  // its mirror image against -z
}

// Around one hole the floor becomes four slabs, stored below, above, left and right, each 2 units
// thick with its top at 0 and painted with the floor paint.
TEST(MapgenFloor, HolesAreCutOut) {
    auto& g = bareGen(24.0f, false, 1u);
    g.holes[0] = sim::mapgen::Rect{-4.0f, -3.0f, 4.0f, 3.0f};
    g.holeCount = 1;
    sim::mapgen::buildFloor(g);
    ASSERT_EQ(gMap.solidCount, 4);
    EXPECT_EQ(gMap.solids[0].max.z, -3.0f);  // below the hole
    EXPECT_EQ(gMap.solids[1].min.z, 3.0f);   // above it
    EXPECT_EQ(gMap.solids[2].max.x, -4.0f);  // its left
    EXPECT_EQ(gMap.solids[3].min.x, 4.0f);   // its right
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gMap.solids[i].max.y, 0.0f);
        EXPECT_EQ(gMap.solids[i].min.y, -2.0f);
        EXPECT_EQ(gMap.solids[i].paint, sim::Paint::FloorSlabs);
    }
}

// A hole wider than the arena leaves nothing to cover, so no slab is added.
TEST(MapgenFloor, AHoleOverTheWholeAreaLeavesNoFloor) {
    auto& g = bareGen(24.0f, false, 1u);
    g.holes[0] = sim::mapgen::Rect{-30.0f, -30.0f, 30.0f, 30.0f};
    g.holeCount = 1;
    sim::mapgen::buildFloor(g);
    EXPECT_EQ(gMap.solidCount, 0);
}

// connected rejects a map with only three nav nodes, and a map that passes once its spawns fall
// below 8 or its gun pads below 5.
TEST(MapgenConnected, RejectsThinOrSpawnlessMaps) {
    sim::clearMap(gMap);
    for (int i = 0; i < 3; ++i) sim::addNav(gMap, {static_cast<float>(i), 0.0f, 0.0f});
    EXPECT_FALSE(sim::mapgen::connected(gMap));  // three nodes are too few

    sim::buildMap(gMap, 2);
    ASSERT_TRUE(sim::mapgen::connected(gMap));
    gMap.spawnCount = 0;
    EXPECT_FALSE(sim::mapgen::connected(gMap));
    gMap.spawnCount = 7;
    EXPECT_FALSE(sim::mapgen::connected(gMap));  // at least 8 spawns
    gMap.spawnCount = 12;
    gMap.gunPadCount = 4;
    EXPECT_FALSE(sim::mapgen::connected(gMap));  // at least 5 gun pads
}

}  // namespace
