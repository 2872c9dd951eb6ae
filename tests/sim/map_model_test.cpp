/*
 * Checks the map container's reset and capacity rules. clearMap zeroes every count and resets
 * range, sky and the terrain bounds, but leaves the name bytes alone. Each add helper stops at its
 * fixed capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sim/map.h"

namespace {

TEST(MapModel, ClearResetsCountsAndKeepsTheRest) {
    auto m = std::make_unique<sim::Map>();
    // Filling with 0xAB means any field that clearMap leaves untouched shows up as that byte
    // pattern, not as a zero that passes by luck.
    std::memset(m.get(), 0xAB, sizeof(sim::Map));
    sim::clearMap(*m);
    EXPECT_EQ(m->solidCount, 0);
    EXPECT_EQ(m->jumpPadCount, 0);
    EXPECT_EQ(m->spawnCount, 0);
    EXPECT_EQ(m->navCount, 0);
    EXPECT_EQ(m->decorCount, 0);
    EXPECT_EQ(m->gunPadCount, 0);
    EXPECT_FALSE(m->range);
    EXPECT_EQ(m->sky, sim::Sky::Night);
    EXPECT_EQ(m->terrain.n, 0);
    EXPECT_EQ(m->terrain.maxHeight, -1e9f);
    EXPECT_EQ(static_cast<uint8_t>(m->name[0]), 0xAB);  // the name is the builder's to write
}

TEST(MapModel, AddsToAFullArrayAreDropped) {
    auto m = std::make_unique<sim::Map>();
    sim::clearMap(*m);
    // Each loop adds one more element than its array holds. The extra add must be dropped, not
    // written over the last slot. The spawn check below shows this: if it overwrote, slot
    // kMaxSpawns - 1 would hold x = kMaxSpawns.
    for (int i = 0; i < sim::kMaxSolids + 1; ++i)
        sim::addSolid(*m, sim::Solid{{0, 0, 0}, {1, 1, 1}, sim::Ramp::Flat, static_cast<uint8_t>(i & 0x1F)});
    for (int i = 0; i < sim::kMaxSpawns + 1; ++i) sim::addSpawn(*m, sim::Spawn{{static_cast<float>(i), 0, 0}, 0});
    for (int i = 0; i < sim::kMaxNav + 1; ++i) sim::addNav(*m, sim::V3{static_cast<float>(i), 0, 0});
    for (int i = 0; i < sim::kMaxGunPads + 1; ++i) sim::addGunPad(*m, sim::GunPad{{0, 0, 0}, 1, 0});
    EXPECT_EQ(m->solidCount, sim::kMaxSolids);
    EXPECT_EQ(m->spawnCount, sim::kMaxSpawns);
    EXPECT_EQ(m->navCount, sim::kMaxNav);
    EXPECT_EQ(m->gunPadCount, sim::kMaxGunPads);
    EXPECT_EQ(m->spawns[sim::kMaxSpawns - 1].pos.x, static_cast<float>(sim::kMaxSpawns - 1));
}

}  // namespace
