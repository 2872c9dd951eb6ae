/*
 * Checks the hall from buildTulmo and the firing range from buildRange against fixed counts,
 * positions, stored headings, floor heights, nav nodes and link bits. Each builder runs over a
 * record filled with a byte pattern, so fields it leaves unset stand out. The hall is built once
 * and shared by all its tests. The last two tests rebuild a record still holding another map's
 * solid index and compare it with a fresh build.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "sim/detmath.h"
#include "sim/map.h"

namespace {

using sim::V3;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// navLinks[i] holds four 64-bit words, bit j set when node i links to node j, so summing their
// popcounts gives node i's out-links.
int outDegree(const sim::Map& m, int i) {
    int n = 0;
    for (int w = 0; w < 4; ++w) n += std::popcount(m.navLinks[i][w]);
    return n;
}

// The hall is built once for all its tests; it takes a few milliseconds.
const sim::Map& hall() {
    static const std::unique_ptr<sim::Map> m = [] {
        auto p = std::make_unique<sim::Map>();
        // The 0x5A fill shows which fields buildTulmo leaves alone, such as the name checked
        // below.
        std::memset(p.get(), 0x5A, sizeof(sim::Map));
        sim::buildTulmo(*p);
        return p;
    }();
    return *m;
}

TEST(Hall, CountsAndScalars) {
    const sim::Map& m = hall();
    EXPECT_EQ(m.solidCount, 47);
    EXPECT_EQ(m.jumpPadCount, 3);
    EXPECT_EQ(m.spawnCount, 12);
    EXPECT_EQ(m.gunPadCount, 8);
    EXPECT_EQ(m.decorCount, 24);
    EXPECT_EQ(m.navCount, 89);
    EXPECT_EQ(m.killY, -1.0f);
    EXPECT_FALSE(m.range);
    EXPECT_EQ(m.sky, sim::Sky::Night);
    EXPECT_EQ(m.terrain.n, 0);
    EXPECT_EQ(m.terrain.maxHeight, -1e9f);
}

TEST(Hall, NameIsLeftToTheDispatcher) {
    // The first name byte still holds the fill, so buildTulmo writes no name; buildMap writes it.
    EXPECT_EQ(static_cast<uint8_t>(hall().name[0]), 0x5A);
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Tulmo);
    EXPECT_STREQ(m->name, "THE HALL");
}

TEST(Hall, SelectedSolids) {
    const sim::Map& m = hall();
    // Solids are checked by index, so these tests depend on the order the builder adds them in.
    const sim::Solid& lava = m.solids[4];
    EXPECT_EQ(lava.paint, sim::Paint::Lava);
    EXPECT_EQ(lava.max.y, -1.2f);
    const sim::Solid& rampX = m.solids[14];
    EXPECT_EQ(rampX.ramp, sim::Ramp::RisePosX);
    EXPECT_EQ(rampX.paint, sim::Paint::TreadPlate);
    EXPECT_EQ(m.solids[17].ramp, sim::Ramp::RiseNegX);
    EXPECT_EQ(m.solids[19].ramp, sim::Ramp::RisePosX);
    EXPECT_EQ(m.solids[20].ramp, sim::Ramp::RiseNegX);
    const sim::Solid& last = m.solids[46];
    EXPECT_EQ(last.min.x, -22.9f);
    EXPECT_EQ(last.max.z, 21.9f);
    EXPECT_EQ(last.paint, sim::Paint::Crate);
    for (int i = 0; i < m.solidCount; ++i) {
        const sim::Solid& s = m.solids[i];
        // Every solid must have min no greater than max on all three axes.
        EXPECT_TRUE(s.min.x <= s.max.x && s.min.y <= s.max.y && s.min.z <= s.max.z) << i;
    }
}

TEST(Hall, SpawnYawsAreTheStoredHeadings) {
    const float yaws[12] = {2.034443f,   -1.10715f,   0.8960551f, -2.2455378f, 2.6779463f,  -2.6779463f,
                            1.2793381f,  -1.2793381f, -1.1902889f, 1.9513038f, 0.38050744f, -2.7610853f};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bitsOf(hall().spawns[i].yaw), bitsOf(yaws[i])) << i;
    // Spawn 0 is checked again against a differently written literal, which must round to the same
    // float bits.
    EXPECT_EQ(bitsOf(hall().spawns[0].yaw), bitsOf(2.0344429f));
    EXPECT_EQ(hall().spawns[8].pos.y, 4.5f);
}

TEST(Hall, PadsJumpPadsAndLanterns) {
    const sim::Map& m = hall();
    for (int i = 0; i < 8; ++i) {
        // All eight hall pads carry weapon 1 as bags.
        EXPECT_EQ(m.gunPads[i].weapon, 1);
        EXPECT_EQ(m.gunPads[i].kind, sim::PadKind::Bag);
    }
    EXPECT_EQ(m.gunPads[1].pos.z, 28.5f);
    EXPECT_EQ(m.gunPads[7].pos.x, -10.0f);
    EXPECT_EQ(m.jumpPads[0].launchSpeed, 22.0f);
    EXPECT_EQ(m.jumpPads[2].centre.x, 22.5f);
    EXPECT_EQ(m.jumpPads[1].radius, 1.15f);
    struct Lamp {
        int index;
        uint8_t facing;
        V3 pos;
    };
    const Lamp lamps[] = {
        {0, sim::Facing::NegX, {32, 7.5f, -24}},  {1, sim::Facing::PosX, {-32, 7.5f, -24}},
        {2, sim::Facing::NegZ, {-24, 11.5f, 32}}, {3, sim::Facing::PosZ, {-24, 6, -32}},
        {19, sim::Facing::PosZ, {24, 6, -32}},    {20, sim::Facing::NegZ, {-14, 4.5f, 32}},
        {23, sim::Facing::NegZ, {14, 4.5f, 32}},
    };
    // Position is compared per axis with exact float equality, so lantern placement must match
    // exactly.
    for (const Lamp& l : lamps) {
        const sim::Decor& d = m.decor[l.index];
        EXPECT_EQ(d.facing, l.facing) << l.index;
        EXPECT_EQ(d.pos.x, l.pos.x) << l.index;
        EXPECT_EQ(d.pos.y, l.pos.y) << l.index;
        EXPECT_EQ(d.pos.z, l.pos.z) << l.index;
    }
    for (int i = 0; i < m.decorCount; ++i) {
        const sim::Decor& d = m.decor[i];
        EXPECT_EQ(d.kind, sim::DecorKind::Lantern);
        EXPECT_EQ(d.variant, 0);
        EXPECT_EQ(d.paint, 0);
        EXPECT_EQ(d.size.x, 0.4f);
        EXPECT_EQ(d.size.y, 0.8f);
        EXPECT_EQ(d.size.z, 0.4f);
    }
}

TEST(Hall, NavGridKeepsFloorLevelPointsInOrder) {
    const sim::Map& m = hall();
    // Rebuild the expected grid: x-major, kept when the floor is within 0.05 of 0.
    int kept = 0;
    bool bridgeKept = false, pitEdgeKept = false, lavaKept = false;
    // The grid is 9 by 11, x from -28 in steps of 7 and z from -30 in steps of 6, with x
    // outermost. A point is kept when its floor is strictly within 0.05 of zero, and 65 of the 99
    // pass.
    for (int ix = 0; ix < 9; ++ix) {
        for (int iz = 0; iz < 11; ++iz) {
            const float x = -28.0f + 7.0f * static_cast<float>(ix);
            const float z = -30.0f + 6.0f * static_cast<float>(iz);
            const float h = sim::mapFloorAt(m, x, z);
            if (!(h > -0.05f && h < 0.05f)) continue;
            ASSERT_LT(kept, 65);
            EXPECT_EQ(m.navNodes[kept].x, x);
            EXPECT_EQ(m.navNodes[kept].y, 0.0f);
            EXPECT_EQ(m.navNodes[kept].z, z);
            bridgeKept |= x == 0.0f && z == -24.0f;
            pitEdgeKept |= x == 7.0f && z == -18.0f;
            lavaKept |= x == 7.0f && z == -24.0f;
            ++kept;
        }
    }
    // The 65 kept grid points come first, and the fixed nodes follow at indices 65 to 88.
    EXPECT_EQ(kept, 65);
    EXPECT_TRUE(bridgeKept);
    EXPECT_TRUE(pitEdgeKept);
    EXPECT_FALSE(lavaKept);
    EXPECT_EQ(m.navNodes[0].x, -28.0f);
    EXPECT_EQ(m.navNodes[0].z, -30.0f);
    // Then the fixed nodes: galleries first, the far end of the bridge last.
    EXPECT_EQ(m.navNodes[65].x, 29.0f);
    EXPECT_EQ(m.navNodes[65].y, 4.5f);
    EXPECT_EQ(m.navNodes[65].z, -20.0f);
    EXPECT_EQ(m.navNodes[76].y, 2.25f);
    EXPECT_EQ(m.navNodes[88].x, 0.0f);
    EXPECT_EQ(m.navNodes[88].z, -27.5f);
}

TEST(Hall, LinkCheckValues) {
    const sim::Map& m = hall();
    int total = 0;
    for (int i = 0; i < m.navCount; ++i) total += outDegree(m, i);
    // 1172 out-links in total, and the first five nodes' degrees, pin down the link builder's
    // result.
    EXPECT_EQ(total, 1172);
    const int firstFive[5] = {2, 5, 2, 3, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(outDegree(m, i), firstFive[i]) << i;
    EXPECT_EQ(outDegree(m, 88), 8);
    for (int i = 0; i < m.navCount; ++i) {
        EXPECT_FALSE(sim::navLinked(m, i, i));
        // Nothing links past the last node (bits 89 and up).
        EXPECT_EQ(m.navLinks[i][1] >> (89 - 64), 0u) << i;
        EXPECT_EQ(m.navLinks[i][2] | m.navLinks[i][3], 0u) << i;
    }
}

TEST(Hall, FloorProbes) {
    const sim::Map& m = hall();
    struct Probe {
        const char* what;
        float x, z, want;
    };
    const Probe probes[] = {
        {"bridge", 0.0f, -22.0f, 0.0f},        {"bridge edge", 1.3f, -25.9f, 0.0f},
        {"lava", 5.0f, -22.0f, -100.0f},        {"gallery", 29.0f, 0.0f, 4.5f},
        {"central block", 0.0f, 0.0f, 4.0f},   {"balcony", 0.0f, 30.0f, 8.0f},
        {"ramp middle", 22.5f, 15.0f, 2.25f},  {"outside", 40.0f, 0.0f, -100.0f},
    };
    // Both the lava and the point outside the hall read -100, not the lava's top of -1.2.
    for (const Probe& p : probes) EXPECT_NEAR(sim::mapFloorAt(m, p.x, p.z), p.want, 1e-5f) << p.what;
}

TEST(Hall, NearestNavFromASpawn) {
    const sim::Map& m = hall();
    const int32_t n = sim::nearestNav(m, m.spawns[0].pos);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, m.navCount);
    const V3 node = m.navNodes[n];
    // The nearest node to spawn 0 must lie within squared xz distance 30, about 5.48, of (-24,
    // 12).
    EXPECT_LT((node.x + 24.0f) * (node.x + 24.0f) + (node.z - 12.0f) * (node.z - 12.0f), 30.0f);
}

std::unique_ptr<sim::Map> range() {
    auto m = std::make_unique<sim::Map>();
    // The 0xFF fill makes leftover bits visible, such as the self-link checked below.
    std::memset(m.get(), 0xFF, sizeof(sim::Map));
    sim::buildRange(*m);
    return m;
}

TEST(Range, CountsAndScalars) {
    auto m = range();
    EXPECT_EQ(m->solidCount, 13);
    EXPECT_EQ(m->jumpPadCount, 0);
    EXPECT_EQ(m->spawnCount, 9);
    EXPECT_EQ(m->navCount, 1);
    EXPECT_EQ(m->decorCount, 0);
    EXPECT_EQ(m->gunPadCount, 8);
    EXPECT_EQ(m->killY, -10.0f);
    EXPECT_TRUE(m->range);
    EXPECT_EQ(m->sky, sim::Sky::Night);
    EXPECT_EQ(m->terrain.n, 0);
    EXPECT_EQ(m->terrain.maxHeight, -1e9f);
    EXPECT_STREQ(m->name, "FIRING RANGE");
    EXPECT_EQ(m->navNodes[0].z, -4.0f);
    EXPECT_FALSE(sim::navLinked(*m, 0, 0));  // no leftover self-link from the garbage
}

TEST(Range, CoverDepthIsTheSinglePrecisionDifference) {
    auto m = range();
    // The cover's min.z must have exactly this bit pattern and must differ from the literal 53.9,
    // so its computation stays in single precision.
    EXPECT_EQ(bitsOf(m->solids[11].min.z), 0x42579999u);
    EXPECT_EQ(bitsOf(m->solids[12].min.z), 0x42579999u);
    EXPECT_NE(m->solids[11].min.z, 53.9f);
    // Solids 1 to 4 carry no paint.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(m->solids[i].paint, sim::Paint::None) << i;
}

TEST(Range, SpawnsFaceTheShooter) {
    auto m = range();
    const float yaws[9] = {0.0f,       -2.8632917f, 2.7610853f, -2.746801f, -2.9562457f,
                           2.8198404f, 3.0804458f,  -3.1177883f, 3.1415927f};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bitsOf(m->spawns[i].yaw), bitsOf(yaws[i])) << i;
    // Targets 2, 4, 6 and 7 stand on cover.
    const int onCover[] = {2, 4, 6, 7};
    for (int i : onCover) {
        const V3 p = m->spawns[i].pos;
        // The floor under each of these spawns equals the spawn's height, so those targets stand
        // on top of solids.
        EXPECT_EQ(sim::mapFloorAt(*m, p.x, p.z), p.y) << i;
        EXPECT_GT(p.y, 0.0f) << i;
    }
}

TEST(Range, PadsKeepTheirGuns) {
    auto m = range();
    const uint8_t weapons[8] = {1, 2, 6, 4, 7, 8, 5, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m->gunPads[i].weapon, weapons[i]) << i;
        EXPECT_EQ(m->gunPads[i].kind, sim::PadKind::Bag);
        // Pads stand 3 apart along x from -10.5, so pad 7 is at 10.5, all at z = 2 on the floor.
        EXPECT_EQ(m->gunPads[i].pos.x, -10.5f + 3.0f * static_cast<float>(i));
        EXPECT_EQ(m->gunPads[i].pos.y, 0.0f);
        EXPECT_EQ(m->gunPads[i].pos.z, 2.0f);
    }
}

TEST(Range, ShotsPassTheClipWalls) {
    auto m = range();
    int32_t index = -1;
    // Sideways and backwards rays run the full 500 and leave index at -1, so nothing there stops a
    // shot. Straight down hits solid 0 at the eye height of 1.6.
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1.6f, -4}, V3{1, 0, 0}, 500.0f, nullptr, &index), 500.0f);
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1.6f, -4}, V3{0, 0, -1}, 500.0f, nullptr, &index), 500.0f);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(sim::rayMap(*m, V3{0, 1.6f, -4}, V3{0, -1, 0}, 500.0f, nullptr, &index), 1.6f);
    EXPECT_EQ(index, 0);
}

// A record that held another map, with that map's solid index built for the same solid
// count the new map has: the index would pass for the new map's and answer from the old
// solids.
std::unique_ptr<sim::Map> staleRecord(int32_t solids) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, sim::MapId::Training);
    // solidCount is forced so the stale index is built for exactly the count the next map will
    // have.
    m->solidCount = solids;
    sim::indexSolids(*m);
    return m;
}

TEST(Hall, IgnoresASolidIndexLeftFromAnotherMap) {
    auto h = staleRecord(hall().solidCount);
    sim::buildTulmo(*h);
    ASSERT_EQ(h->navCount, hall().navCount);
    for (int i = 0; i < h->navCount; ++i) {
        // Nodes and link words are compared as raw bytes, so the rebuilt hall must match the
        // shared one exactly.
        EXPECT_EQ(std::memcmp(&h->navNodes[i], &hall().navNodes[i], sizeof(V3)), 0) << "node " << i;
        EXPECT_EQ(std::memcmp(h->navLinks[i], hall().navLinks[i], sizeof h->navLinks[i]), 0) << "links of " << i;
    }
}

TEST(Range, IgnoresASolidIndexLeftFromAnotherMap) {
    auto fresh = range();
    auto r = staleRecord(fresh->solidCount);
    sim::buildRange(*r);
    // Straight down onto every target's cover and the lane, and along the lane.
    for (int i = 0; i < fresh->spawnCount; ++i) {
        const V3 p = fresh->spawns[i].pos;
        // Each spawn's floor must match, and so must the distance and solid index of a ray aimed
        // 1.0 above that spawn.
        EXPECT_EQ(sim::mapFloorAt(*r, p.x, p.z), sim::mapFloorAt(*fresh, p.x, p.z)) << "spawn " << i;
        int32_t a = -1, b = -1;
        const V3 from{0.0f, 1.6f, -4.0f};
        const V3 d = sim::V3{p.x - from.x, p.y + 1.0f - from.y, p.z - from.z};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const V3 dir{d.x / len, d.y / len, d.z / len};
        EXPECT_EQ(sim::rayMap(*r, from, dir, 500.0f, nullptr, &a), sim::rayMap(*fresh, from, dir, 500.0f, nullptr, &b))
            << "spawn " << i;
        EXPECT_EQ(a, b) << "spawn " << i;
    }
}

}  // namespace
