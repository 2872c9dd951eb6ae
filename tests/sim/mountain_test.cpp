// Castle peak (map 13): the height grid, the structures and the walking graph, checked
// bit for bit against known values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "sim/check.h"
#include "sim/map.h"
#include "sim/mountain_detail.h"

namespace {

using sim::V3;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

constexpr int kN = 177;

// One built castle peak shared by the tests that only read it.
const sim::Map& castlePeak() {
    static const std::unique_ptr<sim::Map> map = [] {
        auto m = std::make_unique<sim::Map>();
        sim::buildMap(*m, sim::MapId::Mountain);
        return m;
    }();
    return *map;
}

// The map as it stands after the structures, before the walking graph.
const sim::Map& structuresOnly() {
    static const std::unique_ptr<sim::Map> map = [] {
        auto m = std::make_unique<sim::Map>();
        sim::mountain::buildTerrain(*m);
        sim::mountain::buildStructures(*m);
        return m;
    }();
    return *map;
}

void expectV3(V3 got, V3 want) {
    EXPECT_EQ(bits(got.x), bits(want.x)) << got.x << " vs " << want.x;
    EXPECT_EQ(bits(got.y), bits(want.y)) << got.y << " vs " << want.y;
    EXPECT_EQ(bits(got.z), bits(want.z)) << got.z << " vs " << want.z;
}

int countLinks(const sim::Map& m) {
    int links = 0;
    for (int i = 0; i < m.navCount; ++i)
        for (int j = 0; j < m.navCount; ++j) links += sim::navLinked(m, i, j) ? 1 : 0;
    return links;
}

// --- Noise and paths ---

TEST(MountainNoise, ValueNoiseCheckValues) {
    struct Case {
        float x, z;
        uint32_t seed, want;
    };
    const Case cases[] = {{0.0f, 0.0f, 0, 0x3F0B199D},
                          {1.5f, -2.25f, 7, 0x3EE16BFB},
                          {-3.7f, 10.2f, 11, 0x3F0413DA}};
    for (const Case& c : cases) EXPECT_EQ(bits(sim::mountain::vnoise(c.x, c.z, c.seed)), c.want) << c.x << "," << c.z;
}

TEST(MountainNoise, NegativeFractionUsesTheLatticePointBelow) {
    // At a lattice point both weights are 0, so moving a hair inside the cell changes
    // little, and a negative non-integer uses the lattice point below it.
    const float at = sim::mountain::vnoise(-4.0f, 10.0f, 11);
    const float inside = sim::mountain::vnoise(-3.9999998f, 10.0f, 11);
    EXPECT_NEAR(at, inside, 1e-6f);
    EXPECT_GE(at, 0.0f);
    EXPECT_LT(at, 1.0f);
}

TEST(MountainNoise, NonFiniteInputsStayDefined) {
    // Not used by the builder, but the floor conversion must not be undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(sim::mountain::vnoise(nan, 0.0f, 1)));
    (void)sim::mountain::vnoise(inf, -inf, 1);
    (void)sim::mountain::vnoise(3e9f, -3e9f, 1);
}

TEST(MountainNoise, PathDistanceCheckValues) {
    EXPECT_EQ(bits(sim::mountain::pathDistance(40.0f, 0.0f)), 0x40225E5Eu);
    EXPECT_EQ(bits(sim::mountain::pathDistance(0.0f, 50.0f)), 0x3FA91471u);
    EXPECT_EQ(sim::mountain::pathDistance(10.0f, 10.0f), 1e9f);
    // Inside the castle, and beyond both paths' reach.
    EXPECT_EQ(sim::mountain::pathDistance(20.0f, 0.0f), 1e9f);
    EXPECT_EQ(sim::mountain::pathDistance(70.0f, 10.0f), 1e9f);
    EXPECT_EQ(sim::mountain::pathDistance(-70.0f, 65.0f), 1e9f);
}

// --- The grid ---

TEST(MountainTerrain, Header) {
    const sim::Map& m = castlePeak();
    EXPECT_EQ(m.terrain.n, kN);
    EXPECT_EQ(m.terrain.originX, -220.0f);
    EXPECT_EQ(m.terrain.originZ, -220.0f);
    EXPECT_EQ(m.terrain.cell, 2.5f);
    EXPECT_EQ(m.sky, sim::Sky::Day);
    EXPECT_EQ(m.killY, -40.0f);
    EXPECT_FALSE(m.range);
    EXPECT_STREQ(m.name, "CASTLE PEAK");
}

TEST(MountainTerrain, SampleCheckValues) {
    struct Case {
        int i, j;
        uint32_t height;
        int mask;  // -1: not given
    };
    const Case cases[] = {
        {0, 0, 0x41DC0581, 0},          // (-220, -220)
        {88, 88, 0x40F33333, 179},      // the castle centre, on the gate cross
        {118, 88, 0x3FC00000, 153},     // the +x outpost yard
        {58, 88, 0x3FC00000, 153},      // the -x outpost yard
        {100, 60, 0x409FF754, 0},       // (30, -70)
        {40, 120, 0x4280A7B0, -1},      // (-120, 80)
    };
    const sim::Terrain& t = castlePeak().terrain;
    for (const Case& c : cases) {
        EXPECT_EQ(bits(t.heights[c.j * kN + c.i]), c.height) << c.i << "," << c.j;
        if (c.mask >= 0) {
            EXPECT_EQ(t.mask[c.j * kN + c.i], c.mask) << c.i << "," << c.j;
        }
    }
}

TEST(MountainTerrain, ExtremesAndMaskCounts) {
    const sim::Terrain& t = castlePeak().terrain;
    EXPECT_EQ(bits(t.maxHeight), 0x42B0FBFDu);
    EXPECT_EQ(bits(t.heights[41 * kN + 96]), 0x42B0FBFDu);
    float lowest = 1e9f;
    int full = 0;
    int bare = 0;
    for (int k = 0; k < kN * kN; ++k) {
        lowest = sim::fmin2(lowest, t.heights[k]);
        full += t.mask[k] == 255 ? 1 : 0;
        bare += t.mask[k] == 0 ? 1 : 0;
    }
    EXPECT_EQ(bits(lowest), 0xC03634E6u);
    EXPECT_EQ(full, 58);
    EXPECT_EQ(bare, 30702);
}

// --- Structures ---

TEST(MountainStructures, CountsAfterTheStructures) {
    const sim::Map& m = structuresOnly();
    EXPECT_EQ(m.solidCount, 246);
    EXPECT_EQ(m.spawnCount, 8);
    EXPECT_EQ(m.gunPadCount, 4);
    EXPECT_EQ(m.navCount, 64);
    EXPECT_EQ(m.decorCount, 73);
    int boulders = 0;
    int pines = 0;
    for (int i = 0; i < m.decorCount; ++i) {
        boulders += m.decor[i].kind == sim::DecorKind::Boulder ? 1 : 0;
        pines += m.decor[i].kind == sim::DecorKind::Pine ? 1 : 0;
    }
    EXPECT_EQ(boulders, 12);
    EXPECT_EQ(pines, 61);
}

TEST(MountainStructures, SolidsByGroup) {
    const sim::Map& m = structuresOnly();
    // 4 border boxes, the floor, 4 x 24 castle, 5 platform, 4 crates, 2 x 18 outpost,
    // 48 ruin pieces, 12 boulder blocks, 40 pine trunks.
    struct Group {
        int first, count;
        uint8_t paint;  // 0xFF: mixed
    };
    const Group groups[] = {{0, 4, sim::Paint::None},          {4, 1, sim::Paint::FloorSlabs},
                            {5, 96, 0xFF},                     {101, 5, sim::Paint::Stone},
                            {106, 4, sim::Paint::PlankDeck},   {110, 36, 0xFF},
                            {146, 48, sim::Paint::Stone},      {194, 12, sim::Paint::BoulderBlock},
                            {206, 40, sim::Paint::PineBlock}};
    for (const Group& g : groups) {
        if (g.paint == 0xFF) continue;
        for (int i = g.first; i < g.first + g.count; ++i) EXPECT_EQ(m.solids[i].paint, g.paint) << "solid " << i;
    }
    for (int i = 0; i < m.solidCount; ++i) {
        const sim::Solid& s = m.solids[i];
        EXPECT_LE(s.min.x, s.max.x) << i;
        EXPECT_LE(s.min.y, s.max.y) << i;
        EXPECT_LE(s.min.z, s.max.z) << i;
    }
}

TEST(MountainStructures, CastleSidesTurn) {
    const sim::Map& m = structuresOnly();
    // The tower ramp (18th box of a side) turns RisePosZ, RiseNegX, RiseNegZ, RisePosX;
    // the stair (17th) the other way round.
    const uint8_t towerRamp[4] = {3, 2, 4, 1};
    const uint8_t stair[4] = {4, 1, 3, 2};
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(m.solids[5 + 24 * side + 18].ramp, towerRamp[side]) << side;
        EXPECT_EQ(m.solids[5 + 24 * side + 17].ramp, stair[side]) << side;
    }
    // Side 1, the +z wall: its tower stands at x -21..-13, z 13..21.
    const sim::Solid& tower1 = m.solids[5 + 24 + 19];
    expectV3(tower1.min, {-21.0f, 8.0f, 13.0f});
    expectV3(tower1.max, {-13.0f, 19.0f, 21.0f});
    // Side 1's merlon 7 ends at a turned zero.
    const sim::Solid& merlon = m.solids[5 + 24 + 3 + 7];
    EXPECT_EQ(bits(merlon.max.x), 0x80000000u);
    EXPECT_EQ(merlon.min.x, -2.0f);
    // Side 0's ground nodes sit on the terrain.
    const V3 n0 = m.navNodes[0];
    EXPECT_EQ(n0.y, sim::terrainHeight(m.terrain, 31.0f, 0.0f));
    expectV3(m.navNodes[9], {17.0f, 19.0f, 17.0f});
    expectV3(m.navNodes[19], {-17.0f, 19.0f, 17.0f});
}

TEST(MountainStructures, PlatformParapetTop) {
    const sim::Map& m = structuresOnly();
    EXPECT_EQ(bits(m.solids[104].max.y), 0x41426667u);
    EXPECT_EQ(m.solids[102].ramp, sim::Ramp::RisePosX);
    EXPECT_EQ(m.solids[103].ramp, sim::Ramp::RiseNegX);
}

TEST(MountainStructures, FirstRuinAndItsMirror) {
    const sim::Map& m = structuresOnly();
    expectV3(m.solids[146].min, {-61.0f, -0.575073957f, 51.6f});
    expectV3(m.solids[146].max, {-57.9645996f, 2.83447552f, 52.4f});
    expectV3(m.solids[150].min, {61.0f, 0.595593154f, -52.4f});
    expectV3(m.solids[150].max, {64.0354004f, 3.88871527f, -51.6f});
}

TEST(MountainStructures, FirstBoulder) {
    const sim::Map& m = structuresOnly();
    const sim::Decor& d = m.decor[0];
    EXPECT_EQ(d.kind, sim::DecorKind::Boulder);
    EXPECT_EQ(d.variant, 51);
    EXPECT_EQ(d.facing, 0);
    EXPECT_EQ(d.paint, 0);
    expectV3(d.pos, {-70.6146545f, -0.327901393f, 38.956131f});
    expectV3(d.size, {2.00332189f, 1.18565536f, 1.80116749f});
    const sim::Solid& block = m.solids[194];
    EXPECT_EQ(block.paint, sim::Paint::BoulderBlock);
    expectV3(block.min, {-71.4159851f, -1.39245021f, 38.2356644f});
    expectV3(block.max, {-69.813324f, 0.525770545f, 39.6765976f});
}

TEST(MountainStructures, FirstPine) {
    const sim::Map& m = structuresOnly();
    const sim::Decor& d = m.decor[12];
    EXPECT_EQ(d.kind, sim::DecorKind::Pine);
    EXPECT_EQ(d.variant, 251);
    expectV3(d.pos, {-9.90626526f, -1.11533856f, 52.829071f});
    EXPECT_EQ(d.size.y, 8.68719387f);
    EXPECT_EQ(d.size.z, 0.0f);
    // Its trunk is the first pine block.
    const sim::Solid& trunk = m.solids[206];
    EXPECT_EQ(trunk.min.y, d.pos.y - 1.5f);
    EXPECT_EQ(trunk.max.y, d.size.y * 0.45f + d.pos.y);
}

TEST(MountainStructures, OutpostSpawnsFaceTheCentre) {
    const sim::Map& m = structuresOnly();
    const float yaws[8] = {1.51516056f,  1.62577426f,  1.73123503f,  1.36888909f,
                           -1.62615526f, -1.51554346f, -1.41008317f, -1.77241278f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bits(m.spawns[i].yaw), bits(yaws[i])) << i;
    // The roof pad's x is the frame's x minus its direction.
    expectV3(m.gunPads[1].pos, {-75.0f, 5.8f, 2.0f});
    expectV3(m.gunPads[3].pos, {75.0f, 5.8f, -2.0f});
}

// --- Spawns, pads and walking links ---

TEST(MountainNav, FinalCounts) {
    const sim::Map& m = castlePeak();
    EXPECT_EQ(m.solidCount, 246);
    EXPECT_EQ(m.spawnCount, 16);
    EXPECT_EQ(m.gunPadCount, 15);
    EXPECT_EQ(m.navCount, 140);
    EXPECT_EQ(countLinks(m), 1272);
    EXPECT_EQ(m.decorCount, 73);
    EXPECT_EQ(m.jumpPadCount, 0);
    for (int i = 0; i < m.decorCount; ++i) EXPECT_NE(m.decor[i].kind, sim::DecorKind::Lantern);
    for (int i = 0; i < m.gunPadCount; ++i) {
        EXPECT_EQ(m.gunPads[i].weapon, 1);
        EXPECT_EQ(m.gunPads[i].kind, sim::PadKind::Bag);
    }
}

TEST(MountainNav, Spawns) {
    const sim::Map& m = castlePeak();
    const V3 want[8] = {{42.0f, 0.712771297f, -56.0f}, {-42.0f, 0.295030445f, 56.0f},
                        {-4.0f, -1.99114704f, -58.0f}, {4.0f, -1.32397985f, 58.0f},
                        {-45.0f, -1.60601747f, -54.0f}, {45.0f, -2.06626844f, 54.0f},
                        {0.0f, 8.05f, 15.5f},          {0.0f, 8.05f, -15.5f}};
    for (int i = 0; i < 8; ++i) expectV3(m.spawns[8 + i].pos, want[i]);
    EXPECT_EQ(bits(m.spawns[14].yaw), bits(3.1415927f));
    EXPECT_EQ(bits(m.spawns[15].yaw), 0x80000000u);
}

TEST(MountainNav, Pads) {
    const sim::Map& m = castlePeak();
    const V3 want[11] = {{0.0f, 11.05f, 0.0f},  {17.0f, 19.0f, 17.0f},         {-17.0f, 19.0f, -17.0f},
                         {15.0f, 8.05f, 4.0f},  {-15.0f, 8.05f, -4.0f},        {6.0f, 8.0f, 30.0f},
                         {-6.0f, 8.0f, -30.0f}, {20.0f, -0.144738734f, -58.0f}, {-20.0f, -0.689358711f, 58.0f},
                         {-58.0f, -1.0137713f, -48.0f}, {58.0f, -2.6746583f, 48.0f}};
    for (int i = 0; i < 11; ++i) expectV3(m.gunPads[4 + i].pos, want[i]);
}

TEST(MountainNav, NodesAfterPruning) {
    const sim::Map& m = castlePeak();
    // The four tower tops (castle nodes 9, 19, 29, 39) have no link and are gone, so the
    // path nodes start at 60 and the grid nodes at 72.
    for (int i = 0; i < m.navCount; ++i) {
        const V3 p = m.navNodes[i];
        EXPECT_FALSE(p.y == 19.0f && (p.x == 17.0f || p.x == -17.0f)) << "tower top kept at " << i;
    }
    expectV3(m.navNodes[8], {22.3f, 19.0f, 21.5f});
    // Side 1 begins at 9 with the turned (31, g, 0): x is a turned zero.
    EXPECT_EQ(bits(m.navNodes[9].x), 0x80000000u);
    EXPECT_EQ(m.navNodes[9].z, 31.0f);
    EXPECT_EQ(m.navNodes[9].y, sim::terrainHeight(m.terrain, -0.0f, 31.0f));
    expectV3(m.navNodes[60], {-36.0f, 7.0706172f, 0.0f});
    expectV3(m.navNodes[72], {-80.0f, -1.06328177f, -56.0f});
    // Every surviving node has a way out and a way in.
    for (int i = 0; i < m.navCount; ++i) {
        bool out = false;
        bool in = false;
        for (int j = 0; j < m.navCount; ++j) {
            out = out || sim::navLinked(m, i, j);
            in = in || sim::navLinked(m, j, i);
        }
        EXPECT_TRUE(out && in) << i;
    }
}

TEST(MountainNav, CarriedLinksEqualAFreshLinking) {
    // The pruned graph keeps the survivors' links; walking every pair again agrees.
    auto relinked = std::make_unique<sim::Map>(castlePeak());
    std::memset(relinked->navLinks, 0xFF, sizeof(relinked->navLinks));
    sim::mountain::linkAll(*relinked);
    EXPECT_EQ(countLinks(*relinked), 1272);
    EXPECT_EQ(sim::mapDigest(*relinked), sim::mapDigest(castlePeak()));
}

TEST(MountainNav, LinksMatchWalksOverTheWholeNearList) {
    // The builder walks only past the near solids a walk can touch; walking past every
    // solid of the pair's box, as the links are defined, gives the same graph.
    const sim::Map& m = castlePeak();
    auto near = std::make_unique<sim::mountain::Near>();
    int links = 0;
    for (int i = 0; i < m.navCount; ++i) {
        for (int j = i + 1; j < m.navCount; ++j) {
            const V3 a = m.navNodes[i];
            const V3 b = m.navNodes[j];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            if (sim::fsqrt(dx * dx + dz * dz) > 35.0f) continue;
            near->count = 0;
            for (int k = 0; k < m.solidCount && near->count < sim::mountain::kNearCapacity; ++k) {
                const sim::Solid& s = m.solids[k];
                if (s.min.x <= sim::fmax2(a.x, b.x) + 1.5f && sim::fmin2(a.x, b.x) - 1.5f <= s.max.x &&
                    s.min.z <= sim::fmax2(a.z, b.z) + 1.5f && sim::fmin2(a.z, b.z) - 1.5f <= s.max.z &&
                    s.min.y <= sim::fmax2(a.y, b.y) + 4.0f && sim::fmin2(a.y, b.y) - 4.0f <= s.max.y) {
                    near->index[near->count++] = k;
                }
            }
            const bool ab = sim::mountain::walkLink(m, *near, a, b);
            const bool ba = sim::mountain::walkLink(m, *near, b, a);
            EXPECT_EQ(ab, sim::navLinked(m, i, j)) << i << " -> " << j;
            EXPECT_EQ(ba, sim::navLinked(m, j, i)) << j << " -> " << i;
            links += (ab ? 1 : 0) + (ba ? 1 : 0);
        }
    }
    EXPECT_EQ(links, 1272);
}

TEST(MountainNav, BlockedGridPointMovesToTheNextCandidate) {
    const sim::Map& m = castlePeak();
    // (-64, -40) lies in a ruin; its node lands three units toward +x.
    bool found = false;
    for (int i = 0; i < m.navCount && !found; ++i) {
        const V3 p = m.navNodes[i];
        if (p.x == -61.0f && p.z == -40.0f) {
            EXPECT_EQ(p.y, -1.50171041f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    V3 out{};
    ASSERT_TRUE(sim::mountain::openNear(m, -64.0f, -40.0f, &out));
    expectV3(out, {-61.0f, -1.50171041f, -40.0f});
}

TEST(MountainNav, OpenNearFailsOnlyWhenEveryCandidateFails) {
    const sim::Map& m = castlePeak();
    // At the castle centre every candidate stands on the ground under the plateau floor.
    V3 out{123.0f, 456.0f, 789.0f};
    EXPECT_FALSE(sim::mountain::openNear(m, 0.0f, 0.0f, &out));
    expectV3(out, {123.0f, 456.0f, 789.0f});
}

TEST(MountainNav, WalkLinkEdgeCases) {
    const sim::Map& m = castlePeak();
    sim::mountain::Near none{};
    none.count = 0;
    const V3 a = m.navNodes[60];  // a path node on open ground
    struct Case {
        const char* what;
        V3 from, to;
        bool want;
    };
    const Case cases[] = {
        {"same place", a, a, false},
        {"under half a unit", a, {a.x + 0.3f, a.y, a.z + 0.3f}, false},
        {"target far above", a, {a.x + 2.0f, a.y + 3.0f, a.z}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::mountain::walkLink(m, none, c.from, c.to), c.want) << c.what;
}

TEST(MountainNav, ClipBoxBlocksButNeverCarries) {
    // No terrain here (the ground is -1e9): only solids carry the walker.
    auto m = std::make_unique<sim::Map>();
    sim::clearMap(*m);
    const sim::Solid left{{-1.0f, -0.5f, -2.0f}, {3.0f, 0.0f, 2.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    const sim::Solid right{{7.0f, -0.5f, -2.0f}, {9.0f, 0.0f, 2.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    const sim::Solid bridge{{3.0f, -0.5f, -2.0f}, {7.0f, 0.0f, 2.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    const sim::Solid wall{{4.0f, 0.0f, -2.0f}, {5.0f, 3.0f, 2.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    struct Case {
        const char* what;
        uint8_t bridgePaint;  // 0xFF: no bridge
        uint8_t wallPaint;    // 0xFF: no wall
        bool want;
    };
    const Case cases[] = {
        {"stone bridge", sim::Paint::Stone, 0xFF, true},
        {"clip-box bridge", sim::Paint::None, 0xFF, false},
        {"no bridge", 0xFF, 0xFF, false},
        {"stone wall on the bridge", sim::Paint::Stone, sim::Paint::Stone, false},
        {"clip-box wall on the bridge", sim::Paint::Stone, sim::Paint::None, false},
    };
    for (const Case& c : cases) {
        sim::clearMap(*m);
        sim::addSolid(*m, left);
        sim::addSolid(*m, right);
        if (c.bridgePaint != 0xFF) sim::addSolid(*m, sim::Solid{bridge.min, bridge.max, bridge.ramp, c.bridgePaint});
        if (c.wallPaint != 0xFF) sim::addSolid(*m, sim::Solid{wall.min, wall.max, wall.ramp, c.wallPaint});
        sim::mountain::Near near{};
        for (int i = 0; i < m->solidCount; ++i) near.index[near.count++] = i;
        EXPECT_EQ(sim::mountain::walkLink(*m, near, {0.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f}), c.want) << c.what;
    }
}

// --- Whole builds ---

TEST(MountainBuild, SameIntoZeroedAndGarbageRecords) {
    auto zeroed = std::make_unique<sim::Map>();
    std::memset(zeroed.get(), 0, sizeof(sim::Map));
    auto garbage = std::make_unique<sim::Map>();
    std::memset(garbage.get(), 0xA5, sizeof(sim::Map));
    sim::buildMap(*zeroed, sim::MapId::Mountain);
    sim::buildMap(*garbage, sim::MapId::Mountain);
    EXPECT_EQ(sim::mapDigest(*zeroed), sim::mapDigest(*garbage));
    EXPECT_EQ(sim::mapDigest(*zeroed), sim::mapDigest(castlePeak()));
    // Building another map over it and back again gives the same map.
    sim::buildMap(*garbage, 0);
    sim::buildMap(*garbage, sim::MapId::Mountain);
    EXPECT_EQ(sim::mapDigest(*garbage), sim::mapDigest(castlePeak()));
}

TEST(MountainBuild, QueriesStayOnTheGrid) {
    // Non-finite and far-off coordinates on the one map with a grid: no crash, no hit.
    const sim::Map& m = castlePeak();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float coords[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f};
    for (const float c : coords) {
        EXPECT_EQ(sim::terrainHeight(m.terrain, c, 0.0f), -1e9f);
        EXPECT_EQ(sim::terrainHeight(m.terrain, 0.0f, c), -1e9f);
        EXPECT_EQ(sim::mapFloorAt(m, c, 0.0f), -100.0f) << c;
        EXPECT_EQ(sim::mapFloorAt(m, 0.0f, c), -100.0f) << c;
        int32_t index = -1;
        const float d = sim::rayMap(m, V3{c, 10.0f, c}, V3{0.6f, -0.8f, 0.0f}, 50.0f, nullptr, &index);
        EXPECT_EQ(d, 50.0f);
        EXPECT_EQ(index, -1);
    }
    // The ground itself is found from above.
    EXPECT_EQ(sim::mapFloorAt(m, 66.0f, 0.0f), 1.5f);
}

}  // namespace
