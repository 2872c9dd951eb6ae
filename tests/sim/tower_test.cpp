/*
 * Checks the Tower map that buildMap produces: element counts, the courtyard, forty steps
 * spiralling round a central column, the platform and its crates, the pads, the spawns and the nav
 * graph. The fixture builds one Map on the heap before the suite and deletes it afterwards. Every
 * fixture test only reads it, so the tests can run in any order. A last test builds into zeroed
 * memory and into 0xC3-filled memory and compares the two digests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/check.h"
#include "sim/detmath.h"
#include "sim/map.h"

namespace {

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

class Tower : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        map_ = new sim::Map;
        sim::buildMap(*map_, sim::MapId::Tower);
    }
    static void TearDownTestSuite() {
        delete map_;
        map_ = nullptr;
    }
    // step(1) is solids[13], the first after courtyard solids 0 to 12. Steps 1 to 40 fill solids
    // 13 to 52, followed by the column at 53, the platform at 54 and the crates at 55 to 58.
    static const sim::Solid& step(int i) { return map_->solids[12 + i]; }  // after the 13 courtyard solids
    static sim::Map* map_;
};

sim::Map* Tower::map_ = nullptr;

TEST_F(Tower, Counts) {
    const sim::Map& m = *map_;
    EXPECT_EQ(m.solidCount, 59);
    EXPECT_EQ(m.gunPadCount, 7);
    EXPECT_EQ(m.spawnCount, 16);
    EXPECT_EQ(m.navCount, 20);
    EXPECT_EQ(m.jumpPadCount, 0);
    EXPECT_EQ(m.decorCount, 0);
    EXPECT_EQ(m.sky, sim::Sky::Void);
    EXPECT_EQ(m.killY, -30.0f);
    EXPECT_FALSE(m.range);
    EXPECT_EQ(m.terrain.n, 0);
    EXPECT_STREQ(m.name, "THE TOWER");
}

TEST_F(Tower, Courtyard) {
    const sim::Map& m = *map_;
    EXPECT_EQ(m.solids[0].min.y, -3.0f);
    EXPECT_EQ(m.solids[0].paint, sim::Paint::FloorSlabs);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(m.solids[i].max.y, 0.9f);
        EXPECT_EQ(m.solids[i].paint, sim::Paint::Stone);
    }
    for (int i = 5; i < 13; ++i) EXPECT_EQ(m.solids[i].paint, sim::Paint::Crate);
    EXPECT_EQ(m.solids[5].max.y, 1.3f);
    EXPECT_EQ(m.solids[12].max.y, 2.4f);
    EXPECT_EQ(m.solids[12].min.x, -11.5f);
}

// Step tops are single-precision running sums, not the decimals they round to.
struct StepCase {
    int i;
    uint32_t topBits;
};

TEST_F(Tower, StepTopsAreTheRunningSums) {
    // Tops are compared by bit pattern because adding up the rises in float drifts away from the
    // decimal values.
    const StepCase cases[] = {
        {10, 0x4177FFFFu},  // 15.499999
        {12, 0x4194CCCCu},  // 18.5999985
        {20, 0x41FD9999u},  // 31.6999989
        {30, 0x423F999Au},  // 47.9000015
        {40, 0x42803334u},  // 64.1000061
    };
    for (const StepCase& c : cases) EXPECT_EQ(bitsOf(step(c.i).max.y), c.topBits) << "step " << c.i;
    // The platform's top: 1.6 above the last step.
    EXPECT_EQ(bitsOf(map_->solids[54].max.y), 0x42836667u);
}

TEST_F(Tower, FirstStepsStandOnTheGround) {
    // Steps 1 and 2 both start at ground level. From step 3 on, each step is a slab 0.5 thick
    // under its top.
    EXPECT_EQ(step(1).min.y, 0.0f);
    EXPECT_EQ(step(1).max.y, 1.3f);
    EXPECT_EQ(step(2).min.y, 0.0f);
    EXPECT_EQ(step(2).max.y, 1.3f + 1.3f);
    // FLOAT_EQ allows a few ulps here, while the other checks are exact.
    EXPECT_FLOAT_EQ(step(3).min.y, 3.3f);
    EXPECT_FLOAT_EQ(step(3).max.y, 3.8f);
    for (int i = 3; i <= 40; ++i) EXPECT_EQ(step(i).min.y, step(i).max.y - 0.5f) << i;
    // Step 2 rises by 1.3 (not RISES[1]); step 12 by RISES[3] = 1.8.
    EXPECT_EQ(step(12).max.y, step(11).max.y + 1.8f);
}

TEST_F(Tower, LandingsAreWideStoneWithPads) {
    int landingPad = 0;
    for (int i = 1; i <= 40; ++i) {
        const sim::Solid& s = step(i);
        // Every tenth step is a landing: 5.2 wide instead of 3.2, stone instead of tread plate,
        // with a pad centred on its top.
        const bool landing = i % 10 == 0;
        EXPECT_EQ(s.paint, landing ? sim::Paint::Stone : sim::Paint::TreadPlate) << i;
        EXPECT_NEAR(s.max.x - s.min.x, landing ? 5.2f : 3.2f, 1e-5f) << i;
        EXPECT_NEAR(s.max.z - s.min.z, landing ? 5.2f : 3.2f, 1e-5f) << i;
        if (!landing) continue;
        // Landing pads fill gunPads 0 to 3 in step order, and only the first one is Small.
        const sim::GunPad& p = map_->gunPads[landingPad++];
        EXPECT_EQ(p.pos.y, s.max.y) << i;
        EXPECT_NEAR(p.pos.x, (s.min.x + s.max.x) * 0.5f, 1e-5f) << i;
        EXPECT_NEAR(p.pos.z, (s.min.z + s.max.z) * 0.5f, 1e-5f) << i;
        EXPECT_EQ(p.weapon, 1) << i;
        EXPECT_EQ(p.kind, i == 10 ? sim::PadKind::Small : sim::PadKind::Big) << i;
    }
    EXPECT_EQ(landingPad, 4);
}

TEST_F(Tower, StepsCircleTheColumn) {
    for (int i = 1; i <= 40; ++i) {
        const sim::Solid& s = step(i);
        const float cx = (s.min.x + s.max.x) * 0.5f;
        const float cz = (s.min.z + s.max.z) * 0.5f;
        // Step centres lie on a circle of radius 10 round the origin.
        EXPECT_NEAR(cx * cx + cz * cz, 100.0f, 1e-3f) << i;
    }
}

TEST_F(Tower, ColumnPlatformAndCrates) {
    const sim::Map& m = *map_;
    const float top = m.solids[54].max.y;
    // The column stops one unit below the platform top, which is where the platform begins.
    EXPECT_EQ(m.solids[53].max.y, top - 1.0f);
    EXPECT_EQ(m.solids[53].paint, sim::Paint::MetalPanels);
    EXPECT_EQ(m.solids[54].min.y, top - 1.0f);
    EXPECT_EQ(m.solids[54].min.x, -7.0f);
    const uint32_t near = 0x405FFFFFu;  // 4.2 - 0.7
    const uint32_t far = 0x409CCCCCu;   // 4.2 + 0.7
    const uint32_t neg = 0x80000000u;
    // Each row holds one crate's min.x, max.x, min.z and max.z. A mirrored side sets the sign bit
    // and swaps near and far, so min stays below max.
    const uint32_t expect[4][4] = {
        {near, far, near, far},
        {far | neg, near | neg, near, far},
        {near, far, far | neg, near | neg},
        {far | neg, near | neg, far | neg, near | neg},
    };
    for (int c = 0; c < 4; ++c) {
        const sim::Solid& s = m.solids[55 + c];
        EXPECT_EQ(bitsOf(s.min.x), expect[c][0]) << c;
        EXPECT_EQ(bitsOf(s.max.x), expect[c][1]) << c;
        EXPECT_EQ(bitsOf(s.min.z), expect[c][2]) << c;
        EXPECT_EQ(bitsOf(s.max.z), expect[c][3]) << c;
        EXPECT_EQ(s.min.y, top);
        EXPECT_EQ(s.max.y, 1.2f + top);
        EXPECT_EQ(s.paint, sim::Paint::Crate);
    }
}

TEST_F(Tower, SniperAndGroundPads) {
    const sim::Map& m = *map_;
    const float top = m.solids[54].max.y;
    // gunPads[4] is the sniper pad on the platform top, and gunPads 5 and 6 are ground pads
    // mirrored through the origin.
    const sim::GunPad& sniper = m.gunPads[4];
    EXPECT_EQ(sniper.pos.x, 0.0f);
    EXPECT_EQ(sniper.pos.y, top);
    EXPECT_EQ(sniper.weapon, 3);
    EXPECT_EQ(sniper.kind, sim::PadKind::Sniper);
    const float ground[2][3] = {{15.5f, 0.0f, 6.0f}, {-15.5f, 0.0f, -6.0f}};
    for (int i = 0; i < 2; ++i) {
        const sim::GunPad& p = m.gunPads[5 + i];
        EXPECT_EQ(p.pos.x, ground[i][0]);
        EXPECT_EQ(p.pos.y, ground[i][1]);
        EXPECT_EQ(p.pos.z, ground[i][2]);
        EXPECT_EQ(p.weapon, 1);
        EXPECT_EQ(p.kind, sim::PadKind::Small);
    }
}

TEST_F(Tower, SpawnsRingTheColumnFacingIt) {
    const sim::Map& m = *map_;
    EXPECT_NEAR(m.spawns[0].pos.x, 14.701f, 1e-3f);
    EXPECT_EQ(m.spawns[0].pos.y, 0.0f);
    EXPECT_NEAR(m.spawns[0].pos.z, 2.980f, 1e-3f);
    EXPECT_NEAR(m.spawns[0].yaw, -1.7701f, 1e-4f);
    for (int s = 0; s < m.spawnCount; ++s) {
        const sim::Spawn& sp = m.spawns[s];
        // Spawns lie on radius 15, since 225 = 15².
        EXPECT_NEAR(sp.pos.x * sp.pos.x + sp.pos.z * sp.pos.z, 225.0f, 1e-2f) << s;
        // Exact equality means each yaw must come from polyAtan with these same arguments.
        EXPECT_EQ(sp.yaw, sim::polyAtan(-sp.pos.x, 0.01f - sp.pos.z)) << s;
    }
}

TEST_F(Tower, NodesStayOnTheGround) {
    const sim::Map& m = *map_;
    EXPECT_NEAR(m.navNodes[0].x, 15.369f, 1e-3f);
    EXPECT_NEAR(m.navNodes[0].z, 2.009f, 1e-3f);
    for (int i = 0; i < m.navCount; ++i) {
        const sim::V3 n = m.navNodes[i];
        EXPECT_EQ(n.y, 0.0f) << i;
        const float r2 = n.x * n.x + n.z * n.z;
        // The first 12 nodes sit at radius 15.5 (240.25) and the rest at radius 6.3 (39.69).
        EXPECT_NEAR(r2, i < 12 ? 240.25f : 39.69f, 1e-2f) << i;
    }
    // Every node reaches every other over the links.
    bool seen[sim::kMaxNav] = {};
    // Breadth-first search from node 0 over navLinked; tail ends as the number of nodes reached.
    int queue[sim::kMaxNav];
    int head = 0;
    int tail = 0;
    seen[0] = true;
    queue[tail++] = 0;
    while (head < tail) {
        const int a = queue[head++];
        for (int b = 0; b < m.navCount; ++b) {
            if (!seen[b] && sim::navLinked(m, a, b)) {
                seen[b] = true;
                queue[tail++] = b;
            }
        }
    }
    EXPECT_EQ(tail, m.navCount);
}

TEST(TowerBuild, IdenticalIntoAnyRecord) {
    auto clean = std::make_unique<sim::Map>();
    // Zeroed and 0xC3-filled records give the builder different starting bytes, and equal digests
    // show that the result does not depend on them.
    std::memset(clean.get(), 0, sizeof(sim::Map));
    auto dirty = std::make_unique<sim::Map>();
    std::memset(dirty.get(), 0xC3, sizeof(sim::Map));
    sim::buildTower(*clean);
    sim::buildMap(*dirty, -1);  // folds to the tower
    EXPECT_EQ(sim::mapDigest(*clean), sim::mapDigest(*dirty));
}

}  // namespace
