// Every map id through the dispatcher: folding, names, and builds that depend on
// nothing but the id (not on what the record held before, not on the heap).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "alloc_counter.h"
#include "sim/check.h"
#include "sim/map.h"

namespace {

// The fifteen ordinary ids and 200, the one id foldMapId keeps outside 0..14.
constexpr int32_t kEveryId[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};

std::unique_ptr<sim::Map> filledMap(uint8_t byte) {
    auto m = std::make_unique<sim::Map>();
    // The whole record is filled with one byte, so any field a build fails to set shows in the
    // digest or the name.
    std::memset(m.get(), byte, sizeof(sim::Map));
    return m;
}

TEST(MapIds, Folding) {
    struct Fold {
        int32_t id, want;
    };
    // Ids reduce modulo 15 to 0..14 with a non-negative result: -1 gives 14, -200 gives 10 and 201
    // gives 6. 200 alone is kept. INT_MAX and INT_MIN both give 7, so folding must not negate or
    // overflow.
    const Fold folds[] = {{0, 0},      {14, 14},   {15, 0},   {185, 5},      {215, 5},         {-200, 10},
                          {-1, 14},    {-14, 1},   {-15, 0},  {200, 200},    {201, 6},         {-16, 14},
                          {INT_MAX, 7}, {INT_MIN, 7}};
    for (const Fold& f : folds) EXPECT_EQ(sim::foldMapId(f.id), f.want) << f.id;
}

TEST(MapIds, Names) {
    const char* const names[15] = {"THE HALL",     "BRASS KEEP",     "EMBER VAULT",     "RUST SMELTER",
                                   "COKE DEPOT",   "CINDER YARD",    "SOOT CROSSING",   "ASH WORKS",
                                   "SLAG CISTERN", "IRON FOUNDRY",   "BASALT GALLERY",  "TRAINING GROUND",
                                   "THE CITADEL",  "CASTLE PEAK",    "THE TOWER"};
    // The 0xFF fill means each name must be written with its terminator, or EXPECT_STREQ reads the
    // fill bytes.
    auto m = filledMap(0xFF);
    for (int32_t id = 0; id < 15; ++id) {
        sim::buildMap(*m, id);
        EXPECT_STREQ(m->name, names[id]) << id;
    }
    sim::buildMap(*m, sim::MapId::Range);
    EXPECT_STREQ(m->name, "FIRING RANGE");
    EXPECT_TRUE(m->range);
}

TEST(MapIds, FoldedIdsBuildTheSameMap) {
    struct Same {
        int32_t id, folded;
    };
    const Same cases[] = {{185, 5}, {215, 5}, {-200, 10}, {-1, 14}, {-14, 1}, {-15, 0}, {15, 0}};
    auto a = filledMap(0);
    auto b = filledMap(0);
    for (const Same& c : cases) {
        sim::buildMap(*a, c.id);
        sim::buildMap(*b, c.folded);
        EXPECT_EQ(sim::mapDigest(*a), sim::mapDigest(*b)) << c.id;
        EXPECT_STREQ(a->name, b->name) << c.id;
    }
}

// Zeroed, garbage-filled and previously used records all end up with the same map.
TEST(MapBuild, ResultDoesNotDependOnTheRecordsOldContents) {
    auto zeroed = filledMap(0);
    auto garbage = filledMap(0xFF);
    auto reused = filledMap(0x5A);
    for (size_t i = 0; i < std::size(kEveryId); ++i) {
        const int32_t id = kEveryId[i];
        std::memset(zeroed.get(), 0, sizeof(sim::Map));
        std::memset(garbage.get(), 0xFF, sizeof(sim::Map));
        sim::buildMap(*zeroed, id);
        sim::buildMap(*garbage, id);
        // The reused record first builds the next id in the list, so each build runs over a
        // different real map, not a blank record.
        sim::buildMap(*reused, kEveryId[(i + 1) % std::size(kEveryId)]);
        sim::buildMap(*reused, id);
        const uint32_t digest = sim::mapDigest(*zeroed);
        EXPECT_EQ(sim::mapDigest(*garbage), digest) << "map " << id;
        EXPECT_EQ(sim::mapDigest(*reused), digest) << "map " << id;
        // A positive spawnCount shows the builds produced a map, so equal digests are not just
        // three empty records agreeing.
        EXPECT_GT(zeroed->spawnCount, 0) << "map " << id;
    }
}

TEST(MapBuild, AllocatesNothing) {
    auto m = filledMap(0);
    for (int32_t id : kEveryId) {
        // Counts calls to operator new across one build; any heap use fails the map's case.
        const int64_t before = testalloc::newCalls();
        sim::buildMap(*m, id);
        EXPECT_EQ(testalloc::newCalls(), before) << "map " << id;
    }
}

}  // namespace
