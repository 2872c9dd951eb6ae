/*
 * Checks that roomHash returns a value set only by its two numbers, whatever room it is given, and
 * that it leaves that room with its tick equal to the last number.
 */
#include <gtest/gtest.h>

#include <memory>

#include "room_util.h"
#include "sim/check.h"
#include "sim/room.h"

namespace {

TEST(RoomHash, SameOnAnyRoomObject) {
    auto fresh = std::make_unique<sim::Room>();
    const uint32_t a = sim::roomHash(*fresh, 42, 400);
    // A room with a match under way and another map's leftovers gives the same value.
    auto used = simtest::makeRoom(9);
    used->setMap(13);
    used->setBots(5, 0.3f);
    for (int i = 0; i < 50; ++i) used->tick1();
    EXPECT_EQ(sim::roomHash(*used, 42, 400), a);
    EXPECT_EQ(sim::roomHash(*fresh, 42, 400), a);
    EXPECT_NE(sim::roomHash(*fresh, 43, 400), a);
    EXPECT_NE(sim::roomHash(*fresh, 42, 401), a);
}

// A second call starts over: map, tick and wanted bot count all drop the first call's values.
TEST(RoomHash, EndsTheRoundTwice) {
    auto r = std::make_unique<sim::Room>();
    sim::roomHash(*r, 1, 3);
    EXPECT_EQ(r->mapId, 2);
    EXPECT_EQ(r->tick, 3u);
    sim::roomHash(*r, 1, 0);
    EXPECT_EQ(r->mapId, 0);
    EXPECT_EQ(r->tick, 0u);
    EXPECT_EQ(r->botsWanted, 8);
}

}  // namespace
