/*
 * Tests the town map builders piece by piece and as whole maps. Helpers copy a generator and read
 * ahead (peekHouse, afterSteps), so a test knows which random draws a house or cover piece will
 * make. The tests also check that each builder uses a fixed number of draws, even when the solid
 * list is full. readWalls and the counts recover what was written from the order of the solid
 * list: walls, roof, furniture, then ramp and parapets. The whole-map tests pin exact counts,
 * indices, float bits and signed zeros, so any change to draw order or rounding shows up here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/check.h"
#include "sim/map.h"
#include "sim/town.h"

namespace {

// Compares raw bits so that +0 and -0, which compare equal as floats, are told apart, and so a
// bound can be pinned to one exact pattern.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Zeroes the whole record before clearMap, so every byte has a known value before the builder
// runs.
std::unique_ptr<sim::Map> emptyMap() {
    auto m = std::make_unique<sim::Map>();
    std::memset(m.get(), 0, sizeof(sim::Map));
    sim::clearMap(*m);
    return m;
}

// Skips the memset because buildMap is expected to give the same map from any starting bytes,
// which BuildIdenticallyIntoAnyRecord checks.
std::unique_ptr<sim::Map> built(int32_t id) {
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, id);
    return m;
}

// Advances a copy of a state by `steps` xorshift calls; tests compare this with an Rng's state
// after a builder, which counts exactly how many draws the builder made.
uint32_t afterSteps(uint32_t state, int steps) {
    for (int i = 0; i < steps; ++i) sim::xorshift(state);
    return state;
}

// The draws a house makes before its walls, read ahead from a copy of the generator.
struct HouseDraws {
    bool roofAccess;
    bool doorDraw[4];
};

HouseDraws peekHouse(uint32_t state) {
    sim::Rng r;
    r.state = state;
    // Skips the four draws that open a house, whatever they are used for, so the next five line up
    // with the roof and door draws; the narrow-house test reads the first of the four as the
    // width.
    for (int i = 0; i < 4; ++i) r.uniform();
    HouseDraws h{};
    // Roof access when the fifth draw is below 0.5, then one door chance per wall below 0.6, for
    // walls 0 to 3 in order.
    h.roofAccess = r.uniform() < 0.5f;
    for (bool& d : h.doorDraw) d = r.uniform() < 0.6f;
    return h;
}

// Reads which of the four walls of a house starting at solid `first` have a doorway:
// a wall with a doorway is three pieces, the third a lintel from 2.6.
struct HouseShape {
    bool door[4];
    int wallPieces;
};

// Walks walls 0 to 3, looking two pieces ahead for a lintel. Example with doorways on walls 1 and
// 2: solids[2] is no lintel (p goes 0 to 1), solids[3] is (p to 4), solids[6] is (p to 7),
// solids[9] is not (p to 8), so wallPieces is 8. A last wall without a doorway looks past the
// walls, so this only reads right while no later piece there starts at 2.6.
HouseShape readWalls(const sim::Map& m, int first) {
    HouseShape s{};
    int p = first;
    for (bool& d : s.door) {
        d = m.solids[p + 2].min.y == 2.6f;
        p += d ? 3 : 1;
    }
    s.wallPieces = p - first;
    return s;
}

// The first generator state at or after `from` whose house draws satisfy `want`.
template <class Pred>
uint32_t findHouseState(uint32_t from, Pred want) {
    // Scans up to a million consecutive states. If none fits, it records a non-fatal failure and
    // returns `from`, so the caller goes on and fails on its own checks.
    for (uint32_t s = from; s < from + 1000000u; ++s) {
        if (want(peekHouse(s))) return s;
    }
    ADD_FAILURE() << "no generator state found";
    return from;
}

// --- side ---

TEST(TownSide, WallWithoutDoorIsOneSolid) {
    auto m = emptyMap();
    sim::gPaint = sim::Paint::Brick;
    // The ends 4 and -6 run along x at z = 2: the wall is 0.5 thick, centred on 2, and 3.6 tall;
    // false with 0 means no doorway.
    sim::side(*m, true, 4.0f, -6.0f, 2.0f, false, 0.0f);
    ASSERT_EQ(m->solidCount, 1);
    const sim::Solid& s = m->solids[0];
    EXPECT_EQ(s.min.x, -6.0f);  // the ends come out in order whichever way they are given
    EXPECT_EQ(s.max.x, 4.0f);
    EXPECT_EQ(s.min.z, 1.75f);
    EXPECT_EQ(s.max.z, 2.25f);
    EXPECT_EQ(s.min.y, 0.0f);
    EXPECT_EQ(s.max.y, 3.6f);
    EXPECT_EQ(s.paint, sim::Paint::Brick);
    EXPECT_EQ(s.ramp, sim::Ramp::Flat);
}

TEST(TownSide, DoorwayGivesTwoPiecesAndALintel) {
    auto m = emptyMap();
    sim::gPaint = sim::Paint::Stone;
    // Runs along z at x = -3 with a doorway centred at 4. The gap is 3 to 5, which leaves pieces
    // 0..3 and 5..10, then the lintel over the gap from 2.6 up.
    sim::side(*m, false, 0.0f, 10.0f, -3.0f, true, 4.0f);
    ASSERT_EQ(m->solidCount, 3);
    const float runs[3][2] = {{0.0f, 3.0f}, {5.0f, 10.0f}, {3.0f, 5.0f}};
    const float heights[3][2] = {{0.0f, 3.6f}, {0.0f, 3.6f}, {2.6f, 3.6f}};
    for (int i = 0; i < 3; ++i) {
        const sim::Solid& s = m->solids[i];
        EXPECT_EQ(s.min.z, runs[i][0]) << i;
        EXPECT_EQ(s.max.z, runs[i][1]) << i;
        EXPECT_EQ(s.min.y, heights[i][0]) << i;
        EXPECT_EQ(s.max.y, heights[i][1]) << i;
        EXPECT_EQ(s.min.x, -3.25f) << i;
        EXPECT_EQ(s.max.x, -2.75f) << i;
        EXPECT_EQ(s.paint, sim::Paint::Stone) << i;
    }
}

// --- building ---

TEST(TownBuilding, AlwaysSixteenDrawsAndAtLeastTwoDoorways) {
    // building paints with whatever gPaint holds, so it is set first; only the roof ramp gets a
    // paint of its own.
    sim::gPaint = sim::Paint::Checker;
    auto m = emptyMap();
    for (uint32_t s = 1; s < 400; ++s) {
        // Multiplying by an odd constant scatters the 399 seeds across the 32-bit range instead of
        // testing neighbouring states.
        const uint32_t state = s * 0x9E3779B9u;
        const HouseDraws draws = peekHouse(state);
        // One map is reused; resetting the count makes each house start at solid 0, which
        // readWalls(*m, 0) relies on.
        m->solidCount = 0;
        sim::Rng r;
        r.state = state;
        sim::building(*m, r, 15.0f, -45.0f);
        // Always sixteen draws, whatever the roof and door outcomes.
        ASSERT_EQ(r.state, afterSteps(state, 16)) << state;

        const HouseShape shape = readWalls(*m, 0);
        const int doors = shape.door[0] + shape.door[1] + shape.door[2] + shape.door[3];
        EXPECT_GE(doors, 2) << state;
        // With roof access, wall 0 never gets a doorway and the other three still hold at least
        // two between them. Without roof access, wall 0 follows its own draw exactly.
        if (draws.roofAccess) {
            EXPECT_FALSE(shape.door[0]) << state;
            EXPECT_GE(doors - shape.door[0], 2) << state;
        } else {
            EXPECT_EQ(shape.door[0], draws.doorDraw[0]) << state;
        }
        // Walls, roof, furniture, and with roof access a ramp and four parapets.
        EXPECT_EQ(m->solidCount, shape.wallPieces + 2 + (draws.roofAccess ? 5 : 0)) << state;
        // The bounds follow from the counts. Fewest: two doorways give 4 + 2 + 2 = 8 wall pieces,
        // plus roof and furniture, for 10. Most: roof access with doorways on walls 1 to 3 gives 1
        // + 9 + 2 + 5 = 17, above the 12 + 2 = 14 of four doorways without roof access.
        EXPECT_GE(m->solidCount, 10);
        EXPECT_LE(m->solidCount, 17);
        // The roof is the first piece after the walls, 0.4 thick from the wall top at 3.6.
        const sim::Solid& roof = m->solids[shape.wallPieces];
        EXPECT_EQ(roof.min.y, 3.6f);
        EXPECT_EQ(roof.max.y, 4.0f);
        for (int i = 0; i < m->solidCount; ++i) {
            // Only the ramp, right after roof and furniture, differs: tread plate rising toward
            // +x, while the parapets keep gPaint.
            const bool ramp = draws.roofAccess && i == shape.wallPieces + 2;
            EXPECT_EQ(m->solids[i].paint, ramp ? sim::Paint::TreadPlate : sim::Paint::Checker);
            EXPECT_EQ(m->solids[i].ramp, ramp ? sim::Ramp::RisePosX : sim::Ramp::Flat);
        }
    }
}

struct DoorCase {
    const char* name;
    bool draw[4];    // door chances below 0.6
    bool expect[4];  // doorways built (no roof access)
};

TEST(TownBuilding, MissingDoorwaysGoToWallsOneTwoThreeInOrder) {
    // Each row gives the door draws and the doorways built. When fewer than two are drawn, the
    // missing ones go to walls 1, 2, 3 in that order, and wall 0 only ever gets its own draw. None
    // drawn gives 1 and 2, only wall 3 gives 1 and 3, only wall 0 gives 0 and 1.
    const DoorCase cases[] = {
        {"none drawn", {false, false, false, false}, {false, true, true, false}},
        {"only wall 3", {false, false, false, true}, {false, true, false, true}},
        {"only wall 0", {true, false, false, false}, {true, true, false, false}},
        {"walls 1 and 2", {false, true, true, false}, {false, true, true, false}},
        {"all four", {true, true, true, true}, {true, true, true, true}},
    };
    for (const DoorCase& c : cases) {
        // Roof access is excluded so that wall 0 follows its draw and the row's expectation holds.
        const uint32_t state = findHouseState(1u, [&](const HouseDraws& h) {
            return !h.roofAccess && h.doorDraw[0] == c.draw[0] && h.doorDraw[1] == c.draw[1] &&
                   h.doorDraw[2] == c.draw[2] && h.doorDraw[3] == c.draw[3];
        });
        auto m = emptyMap();
        sim::Rng r;
        r.state = state;
        sim::building(*m, r, 0.0f, 0.0f);
        const HouseShape shape = readWalls(*m, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(shape.door[k], c.expect[k]) << c.name << " wall " << k;
    }
}

TEST(TownBuilding, FullMapDropsPiecesButKeepsEveryDraw) {
    // Roof access with doorways drawn for walls 1 to 3: ten wall pieces.
    const uint32_t state = findHouseState(1u, [](const HouseDraws& h) {
        return h.roofAccess && h.doorDraw[1] && h.doorDraw[2] && h.doorDraw[3];
    });
    auto m = emptyMap();
    // With 500 pieces already placed, the ten wall pieces, roof and furniture take slots 500 to
    // 511 and the count stops at kMaxSolids. The ramp and four parapets are left out, yet all 16
    // draws are still made.
    m->solidCount = 500;
    sim::Rng r;
    r.state = state;
    sim::building(*m, r, 0.0f, 0.0f);
    EXPECT_EQ(m->solidCount, sim::kMaxSolids);
    EXPECT_EQ(r.state, afterSteps(state, 16));
    const HouseShape shape = readWalls(*m, 500);
    EXPECT_EQ(shape.wallPieces, 10);
    EXPECT_FALSE(shape.door[0]);
    EXPECT_EQ(m->solids[510].min.y, 3.6f);  // the roof
    EXPECT_EQ(m->solids[511].min.y, 0.0f);  // the furniture, not the ramp
    EXPECT_NE(m->solids[511].paint, sim::Paint::TreadPlate);

    // A full map takes no piece at all, yet the generator still ends 16 steps on.
    m->solidCount = sim::kMaxSolids;
    r.state = state;
    sim::building(*m, r, 0.0f, 0.0f);
    EXPECT_EQ(m->solidCount, sim::kMaxSolids);
    EXPECT_EQ(r.state, afterSteps(state, 16));
}

TEST(TownBuilding, NarrowHouseKeepsItsReversedParapet) {
    // Width below 10.25 puts the parapet's far end (x1 + 0.25) before its near end (x0 + 10.5).
    uint32_t state = 0;
    // Treats the first range draw of building as the width and looks for a width under 10.2
    // together with roof access.
    for (uint32_t s = 1; s < 1000000u; ++s) {
        sim::Rng r;
        r.state = s;
        const float w = r.range(10.0f, 16.0f);
        if (w < 10.2f && peekHouse(s).roofAccess) {
            state = s;
            break;
        }
    }
    ASSERT_NE(state, 0u);
    auto m = emptyMap();
    sim::Rng r;
    r.state = state;
    sim::building(*m, r, 0.0f, 0.0f);
    // With roof access the ramp is fifth from the end, followed by the four parapets.
    const sim::Solid& ramp = m->solids[m->solidCount - 5];
    const sim::Solid& parapet = m->solids[m->solidCount - 4];
    const sim::Solid& back = m->solids[m->solidCount - 3];  // spans x0 - 0.25 .. x1 + 0.25
    ASSERT_EQ(ramp.paint, sim::Paint::TreadPlate);
    const float x0 = ramp.min.x;
    // The back parapet ends 0.25 past x1, which gives x1 back.
    const float x1 = back.max.x - 0.25f;
    // The ends are stored in order, so min.x is x1 + 0.25, taken from the back parapet's edge, and
    // max.x is x0 + 10.5, the larger of the two.
    EXPECT_EQ(parapet.min.x, back.max.x);
    EXPECT_EQ(parapet.max.x, (x0 + 9.0f) + 1.5f);
    EXPECT_GT(parapet.max.x, x1 + 0.25f);
    EXPECT_EQ(parapet.min.y, 4.0f);
    EXPECT_EQ(parapet.max.y, 5.0f);
}

// --- cover ---

struct CoverKind {
    const char* name;
    float lo, hi;  // the kind draw's range
    // How many generator steps cover takes for that kind, and how many solids it adds to an empty
    // map.
    int draws;
    int solids;
};

TEST(TownCover, DrawsAndPiecesByKind) {
    // The kind draw picks by threshold: below 0.3 a tall wall, up to 0.55 a low wall, up to 0.7 a
    // crate, up to 0.82 a pillar, and the rest a two-piece corner. Pillars take one draw fewer and
    // corners one more than the five of the others.
    const CoverKind kinds[] = {
        {"tall wall", 0.0f, 0.3f, 5, 1}, {"low wall", 0.3f, 0.55f, 5, 1}, {"crate", 0.55f, 0.7f, 5, 1},
        {"pillar", 0.7f, 0.82f, 4, 1},   {"corner", 0.82f, 1.0f, 6, 2},
    };
    for (const CoverKind& k : kinds) {
        int seen = 0;
        for (uint32_t s = 1; s < 3000 && seen < 20; ++s) {
            // A second odd multiplier scatters the seeds; up to 20 seeds per kind are taken from
            // the first 2999.
            const uint32_t state = s * 0x85EBCA6Bu;
            sim::Rng peek;
            peek.state = state;
            // The kind is the fourth draw, so three are skipped.
            for (int i = 0; i < 3; ++i) peek.uniform();
            const float kind = peek.uniform();
            if (kind < k.lo || kind >= k.hi) continue;
            ++seen;
            // Each seed runs on an empty and a full map: the draw count must not depend on free
            // room, and a full map gains nothing.
            for (int fill : {0, sim::kMaxSolids}) {
                auto m = emptyMap();
                m->solidCount = fill;
                sim::Rng r;
                r.state = state;
                sim::cover(*m, r, 30.0f, -20.0f);
                EXPECT_EQ(r.state, afterSteps(state, k.draws)) << k.name;
                EXPECT_EQ(m->solidCount, fill == 0 ? k.solids : sim::kMaxSolids) << k.name;
            }
        }
        EXPECT_EQ(seen, 20) << k.name;
    }
}

TEST(TownCover, CrateUsesTheRoundedSpan) {
    // 1.8 - 1.2 in single precision is 0.5999999, not 0.6.
    EXPECT_EQ(bitsOf(1.8f - 1.2f), 0x3F199998u);
    // Crate draw order: x offset, two draws not checked here, the kind, then the size. The
    // expected size uses the rounded span, so the builder's size must match it to the bit.
    for (uint32_t s = 1; s < 5000; ++s) {
        sim::Rng peek;
        peek.state = s;
        const float dx = peek.range(-1.0f, 1.0f);
        peek.uniform();
        peek.uniform();
        const float kind = peek.uniform();
        if (kind < 0.55f || kind >= 0.7f) continue;
        const float size = peek.uniform() * 0.5999999f + 1.2f;
        auto m = emptyMap();
        sim::Rng r;
        r.state = s;
        sim::cover(*m, r, 10.0f, 0.0f);
        const sim::Solid& c = m->solids[0];
        const float x = 10.0f + dx;
        // The crate is centred on 10 + dx, size wide in x, and 0.85 of size tall.
        EXPECT_EQ(c.min.x, x - 0.5f * size);
        EXPECT_EQ(c.max.x, x + 0.5f * size);
        EXPECT_EQ(c.max.y, size * 0.85f);
        // One crate is enough; reaching the end without finding one fails the test.
        return;
    }
    FAIL() << "no crate found";
}

// --- spreadSpawnsAndPads ---

std::unique_ptr<sim::Map> nodeLine(int count) {
    auto m = emptyMap();
    for (int i = 0; i < count; ++i) sim::addNav(*m, sim::V3{static_cast<float>(i) * 3.0f, 0.0f, 5.0f});
    return m;
}

TEST(TownSpread, CountsFollowTheNodes) {
    // Rows are nodes, spawns and pads. Spawns take up to 16 nodes and pads up to 12 of the rest,
    // so 20 nodes give 16 and 4, and 40 still give 16 and 12.
    const int cases[][3] = {{0, 0, 0}, {1, 1, 0}, {20, 16, 4}, {28, 16, 12}, {40, 16, 12}};
    for (const auto& c : cases) {
        auto m = nodeLine(c[0]);
        sim::spreadSpawnsAndPads(*m, sim::V3{0.0f, 0.0f, 0.0f});
        EXPECT_EQ(m->spawnCount, c[1]) << c[0] << " nodes";
        EXPECT_EQ(m->gunPadCount, c[2]) << c[0] << " nodes";
        for (int i = 0; i < m->gunPadCount; ++i) {
            EXPECT_EQ(m->gunPads[i].weapon, 1);
            EXPECT_EQ(m->gunPads[i].kind, sim::PadKind::Bag);
        }
    }
}

TEST(TownSpread, FirstNearStartThenFarthest) {
    auto m = nodeLine(10);  // x = 0, 3, ..., 27
    // Start at x = 14: the nearest node is 15 (1 away, while 12 is 2 away). Each later pick is the
    // node farthest from all picks so far: 0 (15 from 15), then 27 (12 from 15), then 6, whose
    // nearest pick is 6 away, level with 9 and 21.
    sim::spreadSpawnsAndPads(*m, sim::V3{14.0f, 0.0f, 5.0f});
    ASSERT_EQ(m->spawnCount, 10);
    const float expectX[4] = {15.0f, 0.0f, 27.0f, 6.0f};  // 6 ties with 9 and 21: lowest index
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->spawns[i].pos.x, expectX[i]) << i;
}

TEST(TownSpread, TiesNearTheMillionKeepTheLowerIndex) {
    // 1e6 - d rounds to steps of 1/16: nodes a few hundredths apart score the same.
    auto m = emptyMap();
    // Node 0 is 0.03 farther from the start, but 1e6 - 2.03 and 1e6 - 2.0 round to the same float,
    // so the lower index wins.
    sim::addNav(*m, sim::V3{2.03f, 0.0f, 0.0f});
    sim::addNav(*m, sim::V3{2.0f, 0.0f, 0.0f});
    sim::spreadSpawnsAndPads(*m, sim::V3{0.0f, 0.0f, 0.0f});
    ASSERT_EQ(m->spawnCount, 2);
    EXPECT_EQ(m->spawns[0].pos.x, 2.03f);
}

TEST(TownSpread, SpawnsFaceTheMiddleKeepingSignedZeros) {
    auto m = emptyMap();
    // Node 0 sits on the point the spawns face and gets +0. Node 1 looks straight along +z and
    // keeps the -0 from negating x = 0. Node 2 is off to +x.
    sim::addNav(*m, sim::V3{0.0f, 0.0f, 0.01f});
    sim::addNav(*m, sim::V3{0.0f, 0.0f, -20.0f});
    sim::addNav(*m, sim::V3{10.0f, 0.0f, 0.01f});
    sim::spreadSpawnsAndPads(*m, sim::V3{0.0f, 0.0f, 0.0f});
    ASSERT_EQ(m->spawnCount, 3);
    EXPECT_EQ(bitsOf(m->spawns[0].yaw), 0u);           // on the point itself: +0
    EXPECT_EQ(bitsOf(m->spawns[1].yaw), 0x80000000u);  // straight at it from -z: -0
    EXPECT_EQ(m->spawns[2].yaw, sim::polyAtan(-10.0f, 0.0f));
}

// --- linking and pruning ---

TEST(TownPrune, DropsNodesWithoutOutgoingLinksAndRelinks) {
    auto m = emptyMap();
    // A large floor slab with a block 4 wide in x and z and 5 tall, its top at y 5 just left of x
    // = 0.
    m->solids[0] = sim::Solid{{-50.0f, -1.0f, -50.0f}, {50.0f, 0.0f, 50.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    m->solids[1] = sim::Solid{{-4.0f, 0.0f, -2.0f}, {0.0f, 5.0f, 2.0f}, sim::Ramp::Flat, sim::Paint::Stone};
    m->solidCount = 2;
    sim::addNav(*m, sim::V3{-20.0f, 0.0f, 20.0f});
    sim::addNav(*m, sim::V3{10.0f, 0.0f, 0.0f});  // reached only by dropping off the block
    sim::addNav(*m, sim::V3{-20.0f, 0.0f, 24.0f});
    sim::addNav(*m, sim::V3{-0.2f, 5.0f, 0.0f});  // on the block's edge
    // Node 1 can be reached but not left, so it is removed; the other nodes keep their order and
    // are linked again among themselves.
    sim::town::linkAndPrune(*m);
    ASSERT_EQ(m->navCount, 3);
    EXPECT_EQ(m->navNodes[0].z, 20.0f);
    EXPECT_EQ(m->navNodes[1].z, 24.0f);
    EXPECT_EQ(m->navNodes[2].y, 5.0f);
    EXPECT_TRUE(sim::navLinked(*m, 0, 1));
    EXPECT_TRUE(sim::navLinked(*m, 1, 0));
}

TEST(TownPrune, PackedRowsEqualAFreshLink) {
    // The citadel drops one node; its packed rows must be what relinking gives.
    auto packed = built(sim::MapId::Citadel);
    // A copy of the built map, relinked from scratch, must give the same link rows and the same
    // digest.
    auto fresh = std::make_unique<sim::Map>(*packed);
    sim::linkMapNav(*fresh);
    ASSERT_EQ(fresh->navCount, packed->navCount);
    for (int i = 0; i < packed->navCount; ++i) {
        for (int j = 0; j < packed->navCount; ++j)
            ASSERT_EQ(sim::navLinked(*packed, i, j), sim::navLinked(*fresh, i, j)) << i << " -> " << j;
    }
    EXPECT_EQ(sim::mapDigest(*packed), sim::mapDigest(*fresh));
}

// --- training ground ---

struct TownCounts {
    int32_t id;
    const char* name;
    int solids, decor, nodes;
    uint8_t paint;  // what gPaint is left at
};

TEST(TownMaps, FinalCounts) {
    // Exact totals for both maps; the last field is what each build leaves in gPaint: Checker for
    // training, Stone for the citadel.
    const TownCounts cases[] = {
        {sim::MapId::Training, "TRAINING GROUND", 364, 0, 115, sim::Paint::Checker},
        {sim::MapId::Citadel, "THE CITADEL", 345, 8, 113, sim::Paint::Stone},
    };
    for (const TownCounts& c : cases) {
        auto m = built(c.id);
        EXPECT_STREQ(m->name, c.name);
        EXPECT_EQ(m->solidCount, c.solids) << c.name;
        EXPECT_EQ(m->decorCount, c.decor) << c.name;
        EXPECT_EQ(m->navCount, c.nodes) << c.name;
        EXPECT_EQ(m->spawnCount, 16) << c.name;
        EXPECT_EQ(m->gunPadCount, 12) << c.name;
        EXPECT_EQ(m->jumpPadCount, 0) << c.name;
        EXPECT_EQ(m->killY, -5.0f) << c.name;
        EXPECT_EQ(m->sky, sim::Sky::Night) << c.name;
        EXPECT_FALSE(m->range) << c.name;
        EXPECT_EQ(m->terrain.n, 0) << c.name;
        EXPECT_EQ(sim::gPaint, c.paint) << c.name;
    }
}

TEST(TrainingGround, FixedSolidsAndTheFirstRingCover) {
    auto m = built(sim::MapId::Training);
    // Fixed pieces 6 and 7 are ramps rising in opposite x directions; the bounds of 8 and 9 are
    // compared by bits, and one is the exact negative of the other.
    EXPECT_EQ(m->solids[6].ramp, sim::Ramp::RisePosX);
    EXPECT_EQ(m->solids[6].paint, sim::Paint::TreadPlate);
    EXPECT_EQ(m->solids[7].ramp, sim::Ramp::RiseNegX);
    EXPECT_EQ(bitsOf(m->solids[8].max.z), 0xC0933334u);
    EXPECT_EQ(bitsOf(m->solids[9].min.z), 0x40933334u);
    // The first random piece is a pillar.
    const sim::Solid& p = m->solids[10];
    EXPECT_FLOAT_EQ(p.min.x, 17.41296f);
    EXPECT_EQ(p.min.y, 0.0f);
    EXPECT_FLOAT_EQ(p.min.z, 6.591354f);
    EXPECT_FLOAT_EQ(p.max.x, 18.61296f);
    EXPECT_EQ(p.max.y, 3.6f);
    EXPECT_FLOAT_EQ(p.max.z, 7.791354f);
    for (int i = 0; i < m->solidCount; ++i) {
        const uint8_t paint = m->solids[i].paint;
        EXPECT_TRUE(paint == sim::Paint::Checker || paint == sim::Paint::TreadPlate) << i;
        EXPECT_LE(m->solids[i].min.x, m->solids[i].max.x);
        EXPECT_LE(m->solids[i].min.z, m->solids[i].max.z);
    }
}

// Square window test, inclusive, so a reach of 0 finds only an exact x and z match.
bool nodeNear(const sim::Map& m, float x, float z, float reach) {
    for (int i = 0; i < m.navCount; ++i) {
        if (std::fabs(m.navNodes[i].x - x) <= reach && std::fabs(m.navNodes[i].z - z) <= reach) return true;
    }
    return false;
}

TEST(TrainingGround, PlatformCandidateGetsNoNodeButItsNeighboursDo) {
    auto m = built(sim::MapId::Training);
    // No node lies within 3 of the centre, but there are nodes 16 away along each axis.
    EXPECT_FALSE(nodeNear(*m, 0.0f, 0.0f, 3.0f));
    EXPECT_TRUE(nodeNear(*m, 0.0f, -16.0f, 3.0f));
    EXPECT_TRUE(nodeNear(*m, 0.0f, 16.0f, 3.0f));
    EXPECT_TRUE(nodeNear(*m, -16.0f, 0.0f, 3.0f));
    EXPECT_TRUE(nodeNear(*m, 16.0f, 0.0f, 3.0f));
    for (int i = 0; i < m->navCount; ++i) {
        // Every kept node is on the ground at y 0 and has at least one outgoing link, which is
        // what pruning keeps.
        EXPECT_EQ(m->navNodes[i].y, 0.0f);
        // Kept nodes all link somewhere.
        bool any = false;
        for (int j = 0; j < m->navCount; ++j) any = any || sim::navLinked(*m, i, j);
        EXPECT_TRUE(any) << i;
    }
}

TEST(TrainingGround, FirstSpawnIsNearestTheCorner) {
    auto m = built(sim::MapId::Training);
    const sim::V3 first = m->spawns[0].pos;
    // Distance in x and z from the corner at (-90, -90).
    auto fromCorner = [](sim::V3 p) { return std::hypot(p.x + 90.0f, p.z + 90.0f); };
    // The 0.07 slack covers scores that round together in steps of 1/16, as in
    // TiesNearTheMillionKeepTheLowerIndex.
    for (int i = 0; i < m->navCount; ++i) EXPECT_LE(fromCorner(first), fromCorner(m->navNodes[i]) + 0.07f);
    // The yaw aims at the point (0, 0.01) in x and z.
    EXPECT_EQ(m->spawns[0].yaw, sim::polyAtan(-first.x, 0.01f - first.z));
}

// --- citadel ---

TEST(Citadel, FirstRingCoverIsATallWall) {
    auto m = built(sim::MapId::Citadel);
    const sim::Solid& w = m->solids[123];  // after 6 fixed, 4 x 27 side and 9 centre solids
    EXPECT_FLOAT_EQ(w.min.x, 51.25404f);
    EXPECT_EQ(w.min.y, 0.0f);
    EXPECT_FLOAT_EQ(w.min.z, -30.48491f);
    EXPECT_FLOAT_EQ(w.max.x, 56.6519f);
    // A tall wall: 3.2 high, 0.6 thick in z, about 5.4 long in x.
    EXPECT_EQ(w.max.y, 3.2f);
    EXPECT_FLOAT_EQ(w.max.z, -29.88491f);
    EXPECT_EQ(w.paint, sim::Paint::Stone);
}

TEST(Citadel, SidesAreOneListInFourFrames) {
    auto m = built(sim::MapId::Citadel);
    // Per side: the plateau ramps (pieces 17 to 19) rise inward, the tower ramp (21) along +u.
    const uint8_t inward[4] = {sim::Ramp::RiseNegX, sim::Ramp::RiseNegZ, sim::Ramp::RisePosX, sim::Ramp::RisePosZ};
    const uint8_t alongU[4] = {sim::Ramp::RisePosZ, sim::Ramp::RiseNegX, sim::Ramp::RiseNegZ, sim::Ramp::RisePosX};
    const uint8_t stair[4] = {sim::Ramp::RiseNegZ, sim::Ramp::RisePosX, sim::Ramp::RisePosZ, sim::Ramp::RiseNegX};
    for (int k = 0; k < 4; ++k) {
        // Each side writes 27 pieces, starting at solid 6. The same list is turned into four
        // frames, so the ramp directions rotate a quarter turn from side to side.
        const int base = 6 + 27 * k;
        for (int p = 17; p < 20; ++p) EXPECT_EQ(m->solids[base + p].ramp, inward[k]) << k;
        EXPECT_EQ(m->solids[base + 20].ramp, stair[k]) << k;
        EXPECT_EQ(m->solids[base + 21].ramp, alongU[k]) << k;
        EXPECT_EQ(m->solids[base + 21].paint, sim::Paint::TreadPlate) << k;
        for (int p = 0; p < 27; ++p) {
            if (p != 21) {
                EXPECT_EQ(m->solids[base + p].paint, sim::Paint::Stone) << k << " " << p;
            }
        }
    }
    // Side 0's gate-side wall: u -26..-3 maps to z, v 21..26 to x.
    const sim::Solid& wall = m->solids[6];
    EXPECT_EQ(wall.min.x, 21.0f);
    EXPECT_EQ(wall.max.x, 26.0f);
    EXPECT_EQ(wall.min.z, -26.0f);
    EXPECT_EQ(wall.max.z, -3.0f);
    // The merlon at u 0..2 on side 1 spans x -2 to -0.
    const sim::Solid& merlon = m->solids[6 + 27 + 3 + 7];
    EXPECT_EQ(merlon.min.x, -2.0f);
    EXPECT_EQ(bitsOf(merlon.max.x), 0x80000000u);
    EXPECT_EQ(merlon.min.z, 25.4f);
}

TEST(Citadel, FixedNodesKeepTheirPlacesWithNegatedZeros) {
    auto m = built(sim::MapId::Citadel);
    // The fixed nodes come in four blocks of 14, turned per side. Nodes 0, 14 and 28 open sides 0
    // to 2 at radius 44.3, with +0 or -0 where the turn maps a zero.
    EXPECT_EQ(m->navNodes[0].x, 44.3f);
    EXPECT_EQ(bitsOf(m->navNodes[0].z), 0u);
    EXPECT_EQ(bitsOf(m->navNodes[14].x), 0x80000000u);
    EXPECT_EQ(m->navNodes[14].z, 44.3f);
    EXPECT_EQ(m->navNodes[28].x, -44.3f);
    EXPECT_EQ(bitsOf(m->navNodes[28].z), 0x80000000u);
    // Nodes 56 to 59 are the raised centre nodes at y 4; probed ground nodes start at 60.
    const float centre[4][3] = {{-13.5f, 4.0f, 0.0f}, {13.5f, 4.0f, 0.0f}, {0.0f, 4.0f, -10.0f}, {0.0f, 4.0f, 10.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->navNodes[56 + i].x, centre[i][0]);
        EXPECT_EQ(m->navNodes[56 + i].y, centre[i][1]);
        EXPECT_EQ(m->navNodes[56 + i].z, centre[i][2]);
    }
    // The unlinkable corner node was pruned away.
    EXPECT_FALSE(nodeNear(*m, -83.0f, 80.0f, 0.0f));
    for (int i = 60; i < m->navCount; ++i) EXPECT_EQ(m->navNodes[i].y, 0.0f);
}

TEST(Citadel, ProbeAddsFiftyFourNodesAndPruningDropsOne) {
    auto m = built(sim::MapId::Citadel);
    // Truncating to the 60 fixed nodes and probing again yields 54 ground nodes. The corner node
    // at (-83, 80) is among them, and linkAndPrune then removes it.
    m->navCount = 60;  // the fixed nodes, which keep their places
    sim::town::probeGround(*m, 9, 20, true);
    ASSERT_EQ(m->navCount, 114);
    int corner = -1;
    for (int i = 60; i < m->navCount; ++i) {
        if (m->navNodes[i].x == -83.0f && m->navNodes[i].z == 80.0f) corner = i;
    }
    ASSERT_GE(corner, 60);
    sim::town::linkAndPrune(*m);
    EXPECT_EQ(m->navCount, 113);
    EXPECT_FALSE(nodeNear(*m, -83.0f, 80.0f, 0.0f));
}

TEST(Citadel, FirstSpawnTiesToTheLowerIndexWithYawMinusZero) {
    auto m = built(sim::MapId::Citadel);
    // The first spawn is centre node 58 at (0, 4, -10); it faces the middle straight along +z and
    // so keeps a yaw of -0.
    EXPECT_EQ(m->spawns[0].pos.x, 0.0f);
    EXPECT_EQ(m->spawns[0].pos.y, 4.0f);
    EXPECT_EQ(m->spawns[0].pos.z, -10.0f);
    EXPECT_EQ(bitsOf(m->spawns[0].yaw), 0x80000000u);
}

TEST(Citadel, LanternsHangOnTheGates) {
    auto m = built(sim::MapId::Citadel);
    const uint8_t facing[4] = {sim::Facing::PosX, sim::Facing::PosZ, sim::Facing::NegX, sim::Facing::NegZ};
    // Two lanterns per gate, with sides in order, so i / 2 picks the side's facing.
    for (int i = 0; i < 8; ++i) {
        const sim::Decor& d = m->decor[i];
        EXPECT_EQ(d.kind, sim::DecorKind::Lantern);
        EXPECT_EQ(d.facing, facing[i / 2]);
        EXPECT_EQ(d.variant, 0);
        EXPECT_EQ(d.paint, 0);
        EXPECT_EQ(d.pos.y, 7.2f);
        EXPECT_EQ(d.size.y, 0.8f);
    }
    // Side 0's first lantern sits on the gate face at x 26, 4.2 toward -z.
    EXPECT_EQ(m->decor[0].pos.x, 26.0f);
    EXPECT_EQ(m->decor[0].pos.z, -4.2f);
    EXPECT_EQ(m->decor[3].pos.x, -4.2f);  // side 1, u = +4.2
    EXPECT_EQ(m->decor[3].pos.z, 26.0f);
}

// --- both ---

TEST(TownMaps, BuildIdenticallyIntoAnyRecord) {
    // A zeroed record and one filled with 0xA5 must build to equal digests, so buildMap may rely
    // on no previous field value.
    for (int32_t id : {sim::MapId::Training, sim::MapId::Citadel}) {
        auto clean = std::make_unique<sim::Map>();
        std::memset(clean.get(), 0, sizeof(sim::Map));
        auto dirty = std::make_unique<sim::Map>();
        std::memset(dirty.get(), 0xA5, sizeof(sim::Map));
        sim::buildMap(*clean, id);
        sim::buildMap(*dirty, id);
        EXPECT_EQ(sim::mapDigest(*clean), sim::mapDigest(*dirty)) << id;
        // A rebuild after another town map (gPaint left at the other value) is the same map.
        sim::buildMap(*dirty, id == sim::MapId::Training ? sim::MapId::Citadel : sim::MapId::Training);
        sim::buildMap(*dirty, id);
        EXPECT_EQ(sim::mapDigest(*clean), sim::mapDigest(*dirty)) << id;
    }
}

}  // namespace
