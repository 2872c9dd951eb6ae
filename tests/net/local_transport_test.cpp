// The practice room: its tick schedule on the caller's clock (read back through the
// room tick of a Pong), its replies, and how connectLocal sets the room up.
#include <gtest/gtest.h>

#include "net/transport.h"
#include "sim/map.h"
#include "sim/weapons.h"
#include "wire_builders.h"

namespace {

using nettest::Bytes;

std::vector<net::Received> drainReceived(net::Transport& t) {
    std::vector<net::Received> got;
    t.drain(got);
    return got;
}

std::vector<net::Bytes> drainAll(net::Transport& t) {
    std::vector<net::Received> got = drainReceived(t);
    std::vector<net::Bytes> out;
    for (net::Received& m : got) out.push_back(std::move(m.bytes));
    return out;
}

// The room's tick, from the Pong a Ping gets at once.
uint32_t roomTick(net::Transport& t) {
    drainAll(t);
    t.send({3, 0, 0, 0, 0}, 0.0);
    const std::vector<net::Bytes> got = drainAll(t);
    EXPECT_EQ(got.size(), 1u);
    if (got.size() != 1 || got[0].size() != 9 || got[0][0] != 13) return 0xFFFFFFFFu;
    return got[0][5] | (got[0][6] << 8) | (got[0][7] << 16) | (static_cast<uint32_t>(got[0][8]) << 24);
}

net::Bytes hello() { return Bytes().u8(1).u16(116).u8(2).str("me").u8(3).u8(1).u8(0).b; }

TEST(PracticeRoom, TickSchedule) {
    // Each step: the clock of one update call (in ticks after the start) and the room's
    // tick after it. The first call starts the clock and runs nothing.
    struct Case {
        const char* name;
        std::vector<std::pair<double, uint32_t>> steps;
    };
    const std::vector<Case> cases = {
        {"first update runs nothing", {{0.0, 0}, {0.9, 0}, {1.2, 1}, {1.9, 1}, {3.5, 3}}},
        {"a frame of a quarter second runs its fifteen ticks", {{0.0, 0}, {15.5, 15}, {30.9, 30}}},
        {"target 20: fifteen run, the five oldest given up", {{0.0, 0}, {20.5, 15}, {20.9, 15}, {21.2, 16}}},
        {"a second's pause: fifteen run, 45 given up", {{0.0, 0}, {60.5, 15}, {61.5, 16}}},
        {"clock going back runs nothing", {{0.0, 0}, {3.5, 3}, {-300.0, 3}, {2.0, 3}, {4.1, 4}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto t = net::connectLocal(0, 0.5f, 0, 0);
        const double start = 1000.25;
        for (const auto& [ticks, want] : tc.steps) {
            t->update(start + ticks / 60.0);
            EXPECT_EQ(roomTick(*t), want) << "at " << ticks;
        }
    }
}

TEST(PracticeRoom, OpenAtOnceAndRepliesAtOnce) {
    auto t = net::connectLocal(0, 0.5f, 0, 0);
    EXPECT_EQ(t->state(), 1);
    EXPECT_EQ(t->error(), "");
    t->send(hello(), 0.0);
    std::vector<net::Bytes> got = drainAll(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 10);
    EXPECT_EQ(got[0][3], 0);  // the first slot

    t->send({}, 0.0);  // passes nothing to the room
    EXPECT_TRUE(drainAll(*t).empty());

    t->update(10.0);
    t->update(10.0 + 1.0 / 60.0 + 1e-9);  // tick 1: the roster of the new player
    got = drainAll(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 12);
    t->update(10.0 + 2.0 / 60.0 + 1e-9);  // tick 2: a snapshot
    got = drainAll(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 11);
}

// A message arrives when the room hands it over: a reply when the message it answers was sent,
// a tick's messages when the tick was due, however late the update that runs it. After a
// pause the room gives up the oldest ticks, so the ones it runs are those due last.
TEST(PracticeRoom, MessagesArriveWhenTheRoomHandsThemOver) {
    auto t = net::connectLocal(0, 0.5f, 0, 0);
    const double start = 10.0;
    auto due = [&](int tick) { return start + static_cast<double>(tick) / 60.0; };
    t->update(start);
    t->send(hello(), 10.004);
    std::vector<net::Received> got = drainReceived(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes[0], 10);
    EXPECT_EQ(got[0].at, 10.004);

    t->update(due(4) + 0.01);  // ticks 1 to 4 in one late update
    got = drainReceived(*t);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes[0], 12);  // the roster of tick 1
    EXPECT_EQ(got[0].at, due(1));
    EXPECT_EQ(got[1].bytes[0], 11);  // the snapshots of ticks 2 and 4
    EXPECT_EQ(got[1].at, due(2));
    EXPECT_EQ(got[2].at, due(4));

    t->send({3, 0, 0, 0, 0}, due(4) + 0.01);  // a Ping between ticks
    got = drainReceived(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes[0], 13);
    EXPECT_EQ(got[0].at, due(4) + 0.01);

    // A message sent later than the last update (one the conditioner held) reaches the room
    // after the ticks due by then.
    t->send({3, 0, 0, 0, 0}, due(6) + 0.001);
    got = drainReceived(*t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes[0], 11);  // the snapshot of tick 6
    EXPECT_EQ(got[0].at, due(6));
    EXPECT_EQ(got[1].bytes[0], 13);
    EXPECT_EQ(got[1].at, due(6) + 0.001);

    // A second's pause: ticks 46 to 60 run (the room's 7 to 21), 7 to 45 are given up. The
    // snapshots (the room's even ticks) come as far apart as their ticks, up to the update.
    t->update(due(60) + 0.001);
    got = drainReceived(*t);
    ASSERT_EQ(got.size(), 7u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes[0], 11);
        EXPECT_EQ(got[i].at, due(47 + 2 * static_cast<int>(i)));
    }
    EXPECT_EQ(roomTick(*t), 21u);
}

TEST(PracticeRoom, FiringRangeKeepsItsTargets) {
    sim::Map* range = new sim::Map{};
    sim::buildMap(*range, sim::MapId::Range);
    const int targets = range->spawnCount - 1;
    delete range;
    ASSERT_GT(targets, 0);

    auto t = net::connectLocal(3, 0.5f, 0, 200);
    t->send(hello(), 0.0);
    t->update(0.0);
    t->update(1.5 / 60.0);
    std::vector<net::Bytes> got = drainAll(*t);
    const net::Bytes* roster = nullptr;
    const net::Bytes* snapshot = nullptr;
    for (const net::Bytes& m : got) {
        if (m[0] == 12) roster = &m;
        if (m[0] == 11) snapshot = &m;
    }
    ASSERT_NE(roster, nullptr);
    EXPECT_EQ((*roster)[1], 1 + targets);
    EXPECT_EQ((*roster)[2], 0);  // the local player holds slot 0
    ASSERT_EQ(snapshot, nullptr);  // odd tick
    t->update(2.5 / 60.0);
    got = drainAll(*t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][68], 200);  // map id
    EXPECT_EQ(got[0][72], targets);  // other players
}

TEST(PracticeRoom, ForcedWeaponFromTheStart) {
    auto t = net::connectLocal(0, 0.5f, sim::Weapon::Sniper, 0);
    t->send(hello(), 0.0);
    t->update(0.0);
    t->update(2.5 / 60.0);
    for (const net::Bytes& m : drainAll(*t)) {
        if (m[0] != 11) continue;
        EXPECT_EQ(m[58 + 7], sim::Weapon::Sniper);                             // gun
        EXPECT_EQ(m[58 + 3], sim::weaponSpec(sim::Weapon::Sniper).magazine);  // ammo
        return;
    }
    FAIL() << "no snapshot";
}

}  // namespace
