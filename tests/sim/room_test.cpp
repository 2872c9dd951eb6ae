// The room's life cycle: reset, maps, joining, bots, looks, respawns and the tick order.
#include <vector>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "room_util.h"
#include "sim/room.h"

namespace {

using namespace simtest;
using sim::Room;
using sim::V3;
namespace Weapon = sim::Weapon;

// Advances a copy of x by n xorshift draws and returns the resulting state, so a test can predict
// the room's generator state after a known number of draws; n of zero or less returns x unchanged.
uint32_t stepped(uint32_t x, int n) {
    for (int i = 0; i < n; ++i) sim::xorshift(x);
    return x;
}

// Init must leave the hall (map 0) loaded with defaults: winner 255, bot skill 0.6, zero tick,
// countdown and wanted bots, no used slot and every history entry at -1.
TEST(RoomInit, ResetsEverythingAndLoadsTheHall) {
    auto r = makeRoom(5);
    // Dirty it first: init must not care what was there.
    std::memset(static_cast<void*>(r.get()), 0xAB, sizeof(Room));
    r->init(5);
    EXPECT_EQ(r->mapId, 0);
    EXPECT_EQ(r->winner, 255);
    EXPECT_EQ(r->botSkill, 0.6f);
    EXPECT_EQ(r->tick, 0u);
    EXPECT_EQ(r->countdown, 0);
    EXPECT_EQ(r->botsWanted, 0);
    EXPECT_EQ(r->forcedWeapon, 0);
    for (const sim::Slot& s : r->slots) EXPECT_FALSE(s.used);
    for (int t : r->historyTick) EXPECT_EQ(t, -1);
    // One draw per pad of the hall, from the seed itself.
    EXPECT_EQ(r->rng.state, stepped(5, r->map.gunPadCount));
}

// Seeds 0 and 0x9E3779B9 must leave the same generator state and the same pad weapons, so init
// treats a zero seed exactly as that constant before any pad is rolled.
TEST(RoomInit, SeedZeroStandsForTheGoldenRatioConstant) {
    auto a = makeRoom(0);
    auto b = makeRoom(0x9E3779B9u);
    ASSERT_GT(a->map.gunPadCount, 0);
    EXPECT_EQ(a->rng.state, b->rng.state);
    EXPECT_EQ(a->rng.state, stepped(0x9E3779B9u, a->map.gunPadCount));
    for (int i = 0; i < a->map.gunPadCount; ++i) EXPECT_EQ(a->map.gunPads[i].weapon, b->map.gunPads[i].weapon);
}

// Every id except 200 folds into 0..14 as a positive remainder mod 15. For example 201 gives 6, -1
// gives 14, -16 gives 14 and 30 gives 0. Id 200 is kept as itself and is the only id that sets
// map.range.
TEST(RoomMaps, IdsFold) {
    struct Case {
        int id;
        int mapId;
    };
    const Case cases[] = {{0, 0}, {7, 7}, {14, 14}, {-1, 14}, {15, 0}, {201, 6}, {-16, 14}, {30, 0}, {200, 200}};
    auto r = makeRoom(3);
    for (const Case& c : cases) {
        r->setMap(c.id);
        EXPECT_EQ(r->mapId, c.mapId) << c.id;
        EXPECT_EQ(r->map.range, c.id == 200) << c.id;
    }
}

// Loading the range map must take no draws. Its pads must keep exactly the weapons buildMap gave
// them, so setMap does not reroll them.
TEST(RoomMaps, TheFiringRangeKeepsItsGunsAndDrawsNothing) {
    auto r = makeRoom(3);
    auto built = std::make_unique<sim::Map>();
    sim::buildMap(*built, 200);
    const uint32_t before = r->rng.state;
    r->setMap(200);
    EXPECT_EQ(r->rng.state, before);
    ASSERT_EQ(r->map.gunPadCount, built->gunPadCount);
    for (int i = 0; i < built->gunPadCount; ++i) EXPECT_EQ(r->map.gunPads[i].weapon, built->gunPads[i].weapon);
}

// For each ordinary map, pickPadWeapon is replayed from the state before setMap, pad by pad in
// index order. Matching weapons and a matching final state prove one draw per pad and no other
// draws, and sniper pads always come out as the sniper.
TEST(RoomMaps, EveryPadOfAnOrdinaryMapIsRolledWithOneDraw) {
    for (int id = 0; id < 15; ++id) {
        auto r = makeRoom(11);
        const uint32_t before = r->rng.state;
        r->setMap(id);
        sim::Rng copy{before};
        for (int i = 0; i < r->map.gunPadCount; ++i) {
            EXPECT_EQ(r->map.gunPads[i].weapon, sim::pickPadWeapon(copy, r->map.gunPads[i].kind)) << id;
            if (r->map.gunPads[i].kind == sim::PadKind::Sniper) {
                EXPECT_EQ(r->map.gunPads[i].weapon, Weapon::Sniper);
            }
        }
        EXPECT_EQ(r->rng.state, copy.state) << id;
    }
}

// Two rooms with the same seed must roll identical pads on the same map; the simulation is
// deterministic.
TEST(RoomMaps, SameSeedSamePads) {
    auto a = makeRoom(77);
    auto b = makeRoom(77);
    a->setMap(4);
    b->setMap(4);
    for (int i = 0; i < a->map.gunPadCount; ++i) EXPECT_EQ(a->map.gunPads[i].weapon, b->map.gunPads[i].weapon);
}

// setMap clears round state: items, rounds, pad timers, winner, countdown and history. It keeps
// players' scores and positions and does not reset nextItemId, so item ids keep counting across
// maps.
TEST(RoomMaps, SetMapClearsRoundStateButNotPlayers) {
    auto r = makeRoom(2);
    const int s = r->join();
    r->slots[s].kills = 4;
    r->slots[s].state.pos = V3{1.0f, 2.0f, 3.0f};
    r->items[3].id = 9;
    r->rounds[5].used = 1;
    r->padTimers[15] = 7;
    r->winner = 2;
    r->countdown = 30;
    r->historyTick[4] = 8;
    r->nextItemId = 40;
    r->setMap(5);
    EXPECT_EQ(r->slots[s].kills, 4);
    EXPECT_EQ(r->slots[s].state.pos.x, 1.0f);
    EXPECT_EQ(r->items[3].id, 0);
    EXPECT_EQ(r->rounds[5].used, 0);
    EXPECT_EQ(r->padTimers[15], 0);
    EXPECT_EQ(r->winner, 255);
    EXPECT_EQ(r->countdown, 0);
    EXPECT_EQ(r->historyTick[4], -1);
    EXPECT_EQ(r->nextItemId, 40);
}

// Every kind, including the unknown kind 9, takes exactly one draw. Kind 9 falls to the bag roll
// and so also gets the coach gun.
TEST(PadWeapon, RollsByKind) {
    // From state 1 the draw is 270369: r & 3 = 1, r % 3 = 0, r % 15 = 9.
    struct Case {
        uint8_t kind;
        uint8_t weapon;
    };
    const Case cases[] = {{sim::PadKind::Small, Weapon::Smg},
                          {sim::PadKind::Big, Weapon::Carbine},
                          {sim::PadKind::Sniper, Weapon::Sniper},
                          {sim::PadKind::Bag, Weapon::CoachGun},
                          {9, Weapon::CoachGun}};
    for (const Case& c : cases) {
        sim::Rng rng{1};
        EXPECT_EQ(sim::pickPadWeapon(rng, c.kind), c.weapon) << int(c.kind);
        EXPECT_EQ(rng.state, 270369u);
    }
}

TEST(PadWeapon, KindsDrawFromTheirOwnGuns) {
    // The small-pad pool is guns 1, 4, 7 and 2; the big-pad pool is 8, 5 and 6.
    const std::set<int> small{1, 4, 7, 2}, big{8, 5, 6};
    sim::Rng rng{12345};
    int bag[9] = {};
    // Each pass draws three times from the same generator, so the kinds interleave instead of each
    // running its own sequence.
    for (int i = 0; i < 3000; ++i) {
        EXPECT_TRUE(small.count(sim::pickPadWeapon(rng, sim::PadKind::Small)));
        EXPECT_TRUE(big.count(sim::pickPadWeapon(rng, sim::PadKind::Big)));
        ++bag[sim::pickPadWeapon(rng, sim::PadKind::Bag)];
    }
    // The bag never yields gun 0, and with 3000 draws every gun 2..8 must come out more often than
    // gun 1.
    EXPECT_EQ(bag[0], 0);
    for (int g = 2; g <= 8; ++g) EXPECT_GT(bag[g], bag[1]);  // the pistol is in the bag once
}

// join takes the lowest free slot and the lowest colour nobody holds. After slot 0 leaves and slot
// 1 is recoloured to 0, the new player gets slot 0 but colour 1.
TEST(RoomJoin, TakesTheLowestSlotAndColour) {
    auto r = makeRoom();
    EXPECT_EQ(r->join(), 0);
    EXPECT_EQ(r->join(), 1);
    r->leave(0);
    r->slots[1].color = 0;
    const int s = r->join();
    EXPECT_EQ(s, 0);
    EXPECT_EQ(r->slots[s].color, 1);
    const sim::Slot& n = r->slots[s];
    EXPECT_TRUE(n.used);
    EXPECT_FALSE(n.bot);
    EXPECT_FALSE(n.joined);
    EXPECT_FALSE(n.dressing);
    EXPECT_EQ(n.name[0], 0);
    EXPECT_EQ(n.hat, 0);
    // A fresh slot starts with 2 input credit, alive, not joined or dressing, with an empty name
    // and hat 0.
    EXPECT_EQ(n.credit, 2.0f);
    EXPECT_TRUE(isAlive(n));
    EXPECT_TRUE(r->rosterDirty);
}

// Humans fill slots 0-2, bots take 3 and 4, and humans fill 5-11. With all 12 slots used, addBot
// fails rather than evicting anything.
TEST(RoomJoin, EvictsTheLowestBotWhenFull) {
    auto r = makeRoom();
    for (int i = 0; i < 3; ++i) r->join();
    EXPECT_EQ(r->addBot(), 3);
    EXPECT_EQ(r->addBot(), 4);
    for (int i = 5; i < 12; ++i) EXPECT_EQ(r->join(), i);
    EXPECT_EQ(r->slots[3].color, 3);
    // The colours are swapped so the evicted bot holds colour 0 and a human holds 3. Colour 0
    // going to the newcomer then proves eviction frees the bot's colour before the new colour is
    // chosen.
    r->slots[0].color = 3;  // the bot's colour is also held by a human now
    r->slots[3].color = 0;
    r->rosterDirty = false;
    // Eleven humans and two bots' worth of slots: the lowest bot goes.
    EXPECT_EQ(r->addBot(), -1);
    // Each human join replaces the lowest-numbered bot in turn: first slot 3, then slot 4.
    EXPECT_EQ(r->join(), 3);
    EXPECT_FALSE(r->slots[3].bot);
    EXPECT_EQ(r->slots[3].color, 0);  // the evicted bot's colour is free again
    EXPECT_TRUE(r->rosterDirty);
    EXPECT_EQ(r->join(), 4);
    EXPECT_EQ(r->slots[4].color, 4);
    EXPECT_EQ(r->peopleCount(), 12);
}

// With twelve humans both join and addBot return -1 and have no side effect: the roster flag stays
// clear and no draw is taken.
TEST(RoomJoin, TwelveHumansLeaveNoRoom) {
    auto r = makeRoom();
    for (int i = 0; i < 12; ++i) r->join();
    r->rosterDirty = false;
    const uint32_t rng = r->rng.state;
    EXPECT_EQ(r->join(), -1);
    EXPECT_EQ(r->addBot(), -1);
    EXPECT_FALSE(r->rosterDirty);
    EXPECT_EQ(r->rng.state, rng);
}

// A bot added to an empty room takes slot 0, gets a hat below 7, no target and a name taken from
// kBotNames.
TEST(RoomBots, AddBotNamesAndDressesIt) {
    auto r = makeRoom(9);
    const int s = r->addBot();
    ASSERT_EQ(s, 0);
    const sim::Slot& b = r->slots[s];
    EXPECT_TRUE(b.bot);
    EXPECT_FALSE(b.joined);
    EXPECT_LT(b.hat, 7);
    EXPECT_EQ(b.target, -1);
    EXPECT_EQ(b.navNode, 0);  // join spawned it before it was a bot
    bool known = false;
    for (const char* n : sim::kBotNames) known = known || std::strcmp(n, b.name) == 0;
    EXPECT_TRUE(known) << b.name;
}

// addBot's draw order is join's respawn (one draw for each of the flat map's four spawns), then
// hat = draw % 7, then name = kBotNames[draw % 12]. The final state check proves there are no
// further draws.
TEST(RoomBots, AddBotDrawOrder) {
    auto r = makeRoom(9);
    useFlatMap(*r);
    sim::Rng copy{r->rng.state};
    for (int i = 0; i < 4; ++i) copy.next();  // join's respawn: one draw per spawn
    const uint8_t hat = static_cast<uint8_t>(copy.next() % 7u);
    const char* name = sim::kBotNames[copy.next() % 12u];
    const int s = r->addBot();
    EXPECT_EQ(r->slots[s].hat, hat);
    EXPECT_STREQ(r->slots[s].name, name);
    EXPECT_EQ(r->rng.state, copy.state);
}

// nameBot takes one draw, picks kBotNames[draw % 12] and marks the roster dirty.
TEST(RoomBots, NameBot) {
    auto r = makeRoom(9);
    const int s = r->addBot();
    sim::Rng copy{r->rng.state};
    r->rosterDirty = false;
    r->nameBot(s);
    EXPECT_STREQ(r->slots[s].name, sim::kBotNames[copy.next() % 12u]);
    EXPECT_TRUE(r->rosterDirty);
}

// setBots clamps the count to 0..11 and a finite skill to 0..1: -3 gives 0, 20 gives 11, 2.0 gives
// 1.0 and -1.0 gives 0. A NaN or infinite skill of either sign leaves the default 0.6 untouched,
// not the clamped bound.
TEST(RoomBots, SetBotsLimits) {
    struct Case {
        int n;
        float skill;
        int wanted;
        float result;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{-3, -1.0f, 0, 0.0f}, {20, 2.0f, 11, 1.0f}, {5, 0.25f, 5, 0.25f}, {11, 1.0f, 11, 1.0f},
                          {3, nan, 3, 0.6f},    {3, inf, 3, 0.6f},    {3, -inf, 3, 0.6f}};
    for (const Case& c : cases) {
        auto r = makeRoom();
        r->setBots(c.n, c.skill);
        EXPECT_EQ(r->botsWanted, c.wanted) << c.n;
        EXPECT_EQ(r->botSkill, c.result) << c.skill;
    }
}

// One human in slot 0 and bots in slots 1-5. Wanting 3 bots removes one bot per tick, highest slot
// first (5, then 4), and stops at slots 1-3. Wanting 5 adds one per tick into the lowest free
// slots (4, then 5) and then stops.
TEST(RoomBots, TickAddsOrRemovesOneBotAtATime) {
    auto r = makeRoom();
    r->join();
    for (int i = 0; i < 5; ++i) r->addBot();
    r->setBots(3, 0.5f);
    r->tick1();
    EXPECT_FALSE(r->slots[5].used);
    EXPECT_TRUE(r->slots[4].used);
    r->tick1();
    EXPECT_FALSE(r->slots[4].used);
    EXPECT_TRUE(r->slots[3].used);
    r->tick1();
    EXPECT_TRUE(r->slots[3].used);

    r->setBots(5, 0.5f);
    r->tick1();
    EXPECT_TRUE(r->slots[4].used);
    EXPECT_FALSE(r->slots[5].used);
    r->tick1();
    EXPECT_TRUE(r->slots[5].used);
    r->tick1();
    EXPECT_FALSE(r->slots[6].used);
}

// Ten humans plus a wish for 11 bots: only two bots fit, so the room stops at 12 used slots
// whatever botsWanted says.
TEST(RoomBots, NeverMoreThanTwelvePlayers) {
    auto r = makeRoom();
    for (int i = 0; i < 10; ++i) r->join();
    r->setBots(11, 0.5f);
    for (int i = 0; i < 5; ++i) r->tick1();
    int used = 0;
    for (const sim::Slot& s : r->slots) used += s.used;
    EXPECT_EQ(used, 12);
}

// setLook rules from the table. A colour of 12 or more is refused and the hat stays 0. Another
// human's colour is refused, but the hat is still applied. Taking a bot's colour moves the bot to
// the lowest colour still free.
TEST(RoomLook, Table) {
    struct Case {
        const char* what;
        uint8_t color;
        uint8_t hat;
        uint8_t wantColor;  // the asker's colour afterwards
        uint8_t wantHat;
        uint8_t botColor;   // the bot's colour afterwards
    };
    // Slots: 0 human colour 0, 1 human colour 1, 2 bot colour 2, 3 human colour 3 (the asker).
    const Case cases[] = {
        {"colour out of range", 12, 9, 3, 0, 2},
        {"same colour", 3, 6, 3, 6, 2},
        {"free colour", 7, 2, 7, 2, 2},
        {"another human's colour", 1, 4, 3, 4, 2},
        {"the bot's colour", 2, 1, 2, 1, 4},  // 0, 1 and 3 (the asker's old one) are held
    };
    // Each case gets a fresh room so one case's colour changes cannot leak into the next; the
    // roster is marked dirty even when the request is refused.
    for (const Case& c : cases) {
        auto r = makeRoom();
        r->join();
        r->join();
        r->addBot();
        const int asker = r->join();
        ASSERT_EQ(asker, 3);
        r->rosterDirty = false;
        r->setLook(asker, c.color, c.hat);
        EXPECT_EQ(r->slots[asker].color, c.wantColor) << c.what;
        EXPECT_EQ(r->slots[asker].hat, c.wantHat) << c.what;
        EXPECT_EQ(r->slots[2].color, c.botColor) << c.what;
        EXPECT_TRUE(r->rosterDirty) << c.what;
    }
}

// Humans hold colours 0-10 and the bot holds 11. When human 0 asks for 11 it gets it, but no
// colour is free for the bot, because the asker's old colour 0 still counts as held. Both slots
// end up sharing 11.
TEST(RoomLook, ABotWithNowhereToGoKeepsTheColour) {
    auto r = makeRoom();
    for (int i = 0; i < 11; ++i) r->join();
    const int bot = r->addBot();
    ASSERT_EQ(bot, 11);
    EXPECT_EQ(r->slots[bot].color, 11);
    r->setLook(0, 11, 0);
    EXPECT_EQ(r->slots[0].color, 11);
    EXPECT_EQ(r->slots[bot].color, 11);  // every other colour is held
}

// leave ignores -1, 12 and the unused slot 5 without touching the roster flag. A real leave clears
// used, joined and the state flags but keeps kills.
TEST(RoomLeave, FreesTheSlotOnly) {
    auto r = makeRoom();
    const int a = r->join();
    r->join();
    r->rosterDirty = false;
    r->leave(-1);
    r->leave(12);
    r->leave(5);
    EXPECT_FALSE(r->rosterDirty);
    r->slots[a].joined = true;
    r->slots[a].kills = 3;
    r->leave(a);
    EXPECT_FALSE(r->slots[a].used);
    EXPECT_FALSE(r->slots[a].joined);
    EXPECT_EQ(r->slots[a].state.flags, 0);
    EXPECT_EQ(r->slots[a].kills, 3);
    EXPECT_TRUE(r->rosterDirty);
    EXPECT_EQ(r->peopleCount(), 1);
}

// Bit i of the mask is set while pad i's timer is zero, truncated to the low 16 bits. For example,
// with 3 pads all is 7; a timer of 5 on pad 1 clears bit 1 (value 2) until five ticks count it
// down.
TEST(RoomPads, ReadyMask) {
    auto r = makeRoom();
    r->setMap(3);
    const int n = r->map.gunPadCount;
    ASSERT_GT(n, 1);
    const uint32_t all = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    EXPECT_EQ(r->padReadyMask(), all & 0xFFFFu);
    r->padTimers[1] = 5;
    EXPECT_EQ(r->padReadyMask(), (all & 0xFFFFu) & ~2u);
    for (int i = 0; i < 5; ++i) r->tick1();
    EXPECT_EQ(r->padReadyMask(), all & 0xFFFFu);
}

// The spawn with the highest score wins, a later one only when strictly higher.
int expectedSpawn(sim::Rng rng, const Room& r, int slot) {
    // The mirror of respawn's choice: best stays -1 only when the map has no spawns.
    int best = -1;
    float bestScore = -1.0f;
    for (int i = 0; i < r.map.spawnCount; ++i) {
        // With nobody else alive d stays 1e9, so only the random term can separate spawns.
        float d = 1e9f;
        bool any = false;
        for (int j = 0; j < sim::kSlots; ++j) {
            // Only other used, living slots count; the respawning slot and the dead are ignored.
            if (j == slot || !r.slots[j].used || !isAlive(r.slots[j])) continue;
            const V3 p = r.slots[j].state.pos, s = r.map.spawns[i].pos;
            const float dd = ((p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y)) + (p.z - s.z) * (p.z - s.z);
            if (!any || dd < d) d = dd;
            any = true;
        }
        // The draw is taken for every spawn whether or not anyone is alive, so respawn always
        // costs one draw per spawn. rng is a by-value copy, so the caller's generator does not
        // move.
        const float score = rng.uniform() * 40.0f + d;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

TEST(RoomRespawn, AloneOnlyTheDrawDecides) {
    // 1e9 swallows a random term of 32 or less, so the first spawn whose draw gives more
    // than 32 wins, else spawn 0.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        auto r = makeRoom(seed);
        useFlatMap(*r);
        const int s = r->join();
        sim::Rng copy{r->rng.state};
        int want = -1;
        // The strict greater-than in respawn means the first spawn whose term clears 32 wins, and
        // later ones cannot displace it while they also round to the same score.
        for (int i = 0; i < 4; ++i) {
            if (copy.uniform() * 40.0f > 32.0f && want < 0) want = i;
        }
        if (want < 0) want = 0;
        sim::Rng again{r->rng.state};
        r->respawn(s);
        // The draw count is four whichever spawn wins.
        EXPECT_EQ(r->rng.state, stepped(again.state, 4));
        const V3 p = r->slots[s].state.pos;
        EXPECT_EQ(p.x, r->map.spawns[want].pos.x) << seed;
        EXPECT_EQ(p.z, r->map.spawns[want].pos.z) << seed;
    }
}

// With humans at (-20, -20) and (20, -19), the spawn at z = 20 is farthest from both, and its
// distance outweighs any random term of at most 40.
TEST(RoomRespawn, PrefersSpawnsFarFromTheLiving) {
    auto r = makeRoom(4);
    useFlatMap(*r);
    humanAt(*r, V3{-20.0f, 0.0f, -20.0f});
    humanAt(*r, V3{20.0f, 0.0f, -19.0f});
    const int s = r->join();
    const int want = expectedSpawn(sim::Rng{r->rng.state}, *r, s);
    r->respawn(s);
    EXPECT_EQ(r->slots[s].state.pos.z, r->map.spawns[want].pos.z);
    EXPECT_EQ(r->slots[s].state.pos.z, 20.0f);  // far from both
}

// respawn resets health to 100 and the timer to 0 but keeps shotsFired. The forced slot gets the
// forced gun with its full load (30 for the carbine), and the slot is appended to the respawned
// list.
TEST(RoomRespawn, KeepsShotsFiredAndGivesTheForcedGun) {
    auto r = makeRoom(4);
    useFlatMap(*r);
    const int s = r->join();
    r->slots[s].state.shotsFired = 77;
    r->slots[s].respawnTimer = 9;
    r->forcedSlot = s;
    r->forcedWeapon = Weapon::Carbine;
    r->respawnedCount = 0;
    r->respawn(s);
    EXPECT_EQ(r->slots[s].state.shotsFired, 77);
    EXPECT_EQ(r->slots[s].state.gun, Weapon::Carbine);
    EXPECT_EQ(r->slots[s].state.ammo, 30);
    EXPECT_EQ(r->slots[s].respawnTimer, 0);
    EXPECT_EQ(r->slots[s].state.health, 100);
    ASSERT_EQ(r->respawnedCount, 1);
    EXPECT_EQ(r->respawned[0], s);

    // A weapon id with no table row is still given as gun 40, but with 0 ammo.
    r->forcedWeapon = 40;  // no row: an empty gun of kind 40
    r->respawn(s);
    EXPECT_EQ(r->slots[s].state.gun, 40);
    EXPECT_EQ(r->slots[s].state.ammo, 0);
}

// The respawned list holds at most 12 entries; respawns beyond that still happen but are not
// listed.
TEST(RoomRespawn, ListsTwelveRespawnsPerInterval) {
    auto r = makeRoom(4);
    const int s = r->join();
    r->respawnedCount = 0;
    for (int i = 0; i < 15; ++i) r->respawn(s);
    EXPECT_EQ(r->respawnedCount, 12);
}

// A bot's respawn recomputes navNode with nearestNav from its new position and clears stuckCount,
// so a bad node such as -5 does not survive.
TEST(RoomRespawn, ABotFindsItsNearestNode) {
    auto r = makeRoom(4);
    const int b = r->addBot();
    r->slots[b].navNode = -5;
    r->slots[b].stuckCount = 2;
    r->respawn(b);
    EXPECT_EQ(r->slots[b].navNode, sim::nearestNav(r->map, r->slots[b].state.pos));
    EXPECT_EQ(r->slots[b].stuckCount, 0);
}

// On the range, the human stands at spawn 0 and spawnCount - 1 bots fill the rest. The bot with
// rangeIndex k stands at spawn k + 1; the one with k == n - 2, the last spawn, is named Walker and
// the rest Target.
TEST(RoomRange, KeepsSpawnsMinusOneBotsWithAWalker) {
    auto r = makeRoom(6);
    const int h = r->join();
    r->switchMap(200);
    const int n = r->map.spawnCount;
    ASSERT_GE(n, 3);
    for (int i = 0; i < 20; ++i) r->tick1();
    int bots = 0;
    for (int i = 0; i < sim::kSlots; ++i) {
        const sim::Slot& s = r->slots[i];
        if (!s.used || !s.bot) continue;
        ++bots;
        const int k = s.rangeIndex;
        EXPECT_STREQ(s.name, k == n - 2 ? "Walker" : "Target");
        // The Walker may have started strafing along x; the targets stand still.
        if (k != n - 2) {
            EXPECT_EQ(s.state.pos.x, r->map.spawns[k + 1].pos.x);
        }
        EXPECT_EQ(s.state.pos.z, r->map.spawns[k + 1].pos.z);
    }
    EXPECT_EQ(bots, n - 1);
    EXPECT_EQ(r->slots[h].state.pos.x, r->map.spawns[0].pos.x);
    EXPECT_EQ(r->slots[h].state.pos.z, r->map.spawns[0].pos.z);

    // Leaving the range renames every bot with one draw each.
    r->switchMap(1);
    for (const sim::Slot& s : r->slots) {
        if (s.used && s.bot) {
            EXPECT_STRNE(s.name, "Target");
        }
    }
}

// switchMap to an ordinary map zeroes kills and deaths and respawns the living. A dressing player
// (flags 0) stays dead with no timer, and bots keep their names.
TEST(RoomSwitch, ResetsScoresAndRespawnsAllButTheDressing) {
    auto r = makeRoom(6);
    useFlatMap(*r);
    const int a = humanAt(*r, V3{1.0f, 0.0f, 1.0f});
    const int b = humanAt(*r, V3{2.0f, 0.0f, 2.0f});
    const int bot = r->addBot();
    char name[sim::kNameSize];
    std::memcpy(name, r->slots[bot].name, sizeof(name));
    r->slots[a].kills = 5;
    r->slots[b].deaths = 2;
    r->slots[b].dressing = true;
    r->slots[b].state.flags = 0;
    r->switchMap(2);
    EXPECT_EQ(r->mapId, 2);
    EXPECT_EQ(r->slots[a].kills, 0);
    EXPECT_EQ(r->slots[b].deaths, 0);
    EXPECT_TRUE(isAlive(r->slots[a]));
    EXPECT_FALSE(isAlive(r->slots[b]));
    EXPECT_EQ(r->slots[b].respawnTimer, 0);
    EXPECT_STREQ(r->slots[bot].name, name);  // ordinary to ordinary keeps names
    EXPECT_TRUE(r->rosterDirty);
}

// A countdown reaching zero switches to the next map (14 wraps to 0), clears the winner and the
// scores, and only then runs queued inputs.
TEST(RoomTick, CountdownSwitchesBeforeInputs) {
    auto r = makeRoom(6);
    r->setMap(14);
    const int h = r->join();
    r->slots[h].kills = 9;
    r->countdown = 1;
    queue(r->slots[h], makeInput(1, 0));
    r->tick1();
    EXPECT_EQ(r->mapId, 0);  // after 14 comes 0
    EXPECT_EQ(r->countdown, 0);
    EXPECT_EQ(r->winner, 255);
    EXPECT_EQ(r->slots[h].kills, 0);
    EXPECT_EQ(r->slots[h].lastSeq, 1u);
    // The input ran on the new map, one tick after a hall spawn.
    bool nearSpawn = false;
    // Within 0.5 of a hall spawn shows the player was respawned on the new map and then moved by
    // one input step.
    for (int i = 0; i < r->map.spawnCount; ++i) {
        const V3 p = r->map.spawns[i].pos, q = r->slots[h].state.pos;
        nearSpawn = nearSpawn || (std::fabs(p.x - q.x) < 0.5f && std::fabs(p.z - q.z) < 0.5f);
    }
    EXPECT_TRUE(nearSpawn);
}

TEST(RoomTick, InputCreditAndTrim) {
    struct Case {
        const char* what;
        int idleTicks;      // ticks with an empty queue before the burst
        int burst;          // inputs queued at once
        float credit;       // credit set right before the tick (NaN: leave it)
        int left;           // queued after the tick
        uint32_t lastSeq;   // acknowledged after the tick
    };
    const float keep = std::numeric_limits<float>::quiet_NaN();
    // Each tick adds one credit (capped at 30) and each applied input spends one. A fresh join has
    // 2 credit, so 3 arrives: 3 inputs run and 2 of 5 wait. A queue above 40 is first trimmed to
    // its newest 40, and the dropped ones are acknowledged. With credit -1 that means 24 dropped,
    // 0 applied and 40 left; with credit 2, 3 applied, 37 left and lastSeq 27.
    const Case cases[] = {
        {"idle 100 ticks, 35 at once", 100, 35, keep, 5, 30},
        {"fresh join, 3 inputs", 0, 3, keep, 0, 3},
        {"fresh join, 5 inputs", 0, 5, keep, 2, 3},
        {"flood of 64, nothing applied", 0, 64, -1.0f, 40, 24},
        {"flood of 64, credit 2", 0, 64, 2.0f, 37, 27},
    };
    for (const Case& c : cases) {
        auto r = makeRoom(6);
        useFlatMap(*r);
        const int h = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
        for (int i = 0; i < c.idleTicks; ++i) r->tick1();
        for (int i = 0; i < c.burst; ++i) queue(r->slots[h], makeInput(static_cast<uint32_t>(i + 1), 0));
        if (!std::isnan(c.credit)) r->slots[h].credit = c.credit;
        r->tick1();
        EXPECT_EQ(r->slots[h].inputCount, c.left) << c.what;
        EXPECT_EQ(r->slots[h].lastSeq, c.lastSeq) << c.what;
        EXPECT_LE(r->slots[h].credit, 30.0f) << c.what;
    }
}

// Starting at 2 and idle, the credit climbs one per tick and stops at exactly 30.
TEST(RoomTick, CreditIsCappedAtThirty) {
    auto r = makeRoom(6);
    const int h = r->join();
    for (int i = 0; i < 100; ++i) r->tick1();
    EXPECT_EQ(r->slots[h].credit, 30.0f);
}

// A bot's generated input is queued and consumed in the same tick, so its queue is empty while
// lastSeq keeps advancing.
TEST(RoomTick, ABotsInputIsAppliedInTheTickThatMadeIt) {
    auto r = makeRoom(6);
    r->setBots(2, 0.5f);
    for (int i = 0; i < 10; ++i) r->tick1();
    for (const sim::Slot& s : r->slots) {
        if (!s.used) continue;
        EXPECT_TRUE(s.bot);
        EXPECT_EQ(s.inputCount, 0);
        EXPECT_GT(s.lastSeq, 0u);
    }
}

// kill sets the timer to kRespawnTicks and each tick lowers it by one. The player stays dead at 1
// and comes back on the tick it reaches 0.
TEST(RoomTick, RespawnTimerRunsOnlyForTheDead) {
    auto r = makeRoom(6);
    useFlatMap(*r);
    const int a = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    r->kill(a, 255, 0, V3{0.0f, -1.0f, 0.0f}, sim::KillCause::Fall, 0, 0);
    EXPECT_EQ(r->slots[a].respawnTimer, sim::kRespawnTicks);
    for (int i = 0; i < sim::kRespawnTicks - 1; ++i) r->tick1();
    EXPECT_FALSE(isAlive(r->slots[a]));
    EXPECT_EQ(r->slots[a].respawnTimer, 1);
    r->tick1();
    EXPECT_TRUE(isAlive(r->slots[a]));
    EXPECT_EQ(r->slots[a].respawnTimer, 0);

    // A dressing player is dead with no timer and stays so.
    r->slots[a].dressing = true;
    r->slots[a].state.flags = 0;
    for (int i = 0; i < 300; ++i) r->tick1();
    EXPECT_FALSE(isAlive(r->slots[a]));
}

// History is written only on even ticks. Tick 2 fills entry 1 and tick 66 overwrites the same
// entry, 64 ticks later.
TEST(RoomTick, TickCountsAndHistoryOnEvenTicks) {
    auto r = makeRoom(6);
    r->join();
    r->tick1();
    EXPECT_EQ(r->tick, 1u);
    for (int t : r->historyTick) EXPECT_EQ(t, -1);
    r->tick1();
    EXPECT_EQ(r->historyTick[1], 2);
    for (int i = 0; i < 64; ++i) r->tick1();
    EXPECT_EQ(r->historyTick[1], 66);  // the ring covers 64 ticks
}

}  // namespace

// After a stall the host hands the room a backlog of one client's inputs; the client keeps
// sending one a tick. The backlog must drain, not stay as input delay for the whole session.
TEST(RoomTick, ABacklogLeftByAStallDrainsWithinASecond) {
    auto r = makeRoom(6);
    useFlatMap(*r);
    const int h = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    sim::Slot& s = r->slots[h];
    uint32_t seq = 0;
    // One input a tick for 120 ticks keeps the queue empty, so the stall starts from a steady
    // state with no leftover.
    for (int i = 0; i < 120; ++i) {
        sim::queueInput(s, makeInput(++seq, 0));
        r->tick1();
    }
    EXPECT_EQ(s.inputCount, 0);
    // A 3 s stall: 180 inputs arrive while no tick runs (the ring keeps the newest 64).
    for (int i = 0; i < 180; ++i) sim::queueInput(s, makeInput(++seq, 0));
    int drainedAfter = -1;
    for (int t = 0; t < 600; ++t) {
        sim::queueInput(s, makeInput(++seq, 0));
        r->tick1();
        // drainedAfter records the first tick with at most the newest input waiting.
        if (drainedAfter < 0 && s.inputCount <= 1) drainedAfter = t;
    }
    EXPECT_GE(drainedAfter, 0);
    EXPECT_LE(drainedAfter, 60) << "ticks until the backlog drained";
    EXPECT_LE(s.inputCount, 1);
    // At most the input queued this tick may still be unacknowledged.
    EXPECT_GE(s.lastSeq + 1, seq);
}

// A network stall while the player taps the trigger and the jump key: the backlog it leaves
// still drains within a second, but no input whose step fires is dropped, so the room fires
// every shot the client showed (its own run of the same inputs, none dropped).
TEST(RoomTick, ABacklogDrainKeepsEveryShotTheClientShowed) {
    auto r = makeRoom(6);
    useFlatMap(*r);
    const int h = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    sim::Slot& s = r->slots[h];
    // The same starting state is copied to client before any input, so both runs step identical
    // inputs from identical states.
    sim::giveGun(s.state, Weapon::Smg, 50);
    sim::PlayerState client = s.state;
    std::vector<uint32_t> firedSeqs;
    uint32_t seq = 0;
    // Every 9th sequence fires and every 13th jumps; where both apply (such as 117), fire wins.
    // The client steps each input on its copy at once and records the sequences that fired.
    const auto next = [&] {
        ++seq;
        const uint16_t buttons = seq % 9 == 0 ? sim::Button::Fire : (seq % 13 == 0 ? sim::Button::Jump : 0);
        const sim::Input in = makeInput(seq, buttons);
        if (sim::stepPlayer(client, in, r->map) & sim::StepEvent::Fired) firedSeqs.push_back(seq);
        return in;
    };
    const uint8_t firedBefore = s.state.shotsFired;
    for (int t = 0; t < 60; ++t) {
        sim::queueInput(s, next());
        r->tick1();
    }
    // 39 ticks of nothing, then those 39 inputs and the next at once: 30 go on the saved
    // credit; the other 10 are the backlog (more than 40 would meet the flood trim first).
    std::vector<sim::Input> held;
    for (int t = 0; t < 39; ++t) {
        held.push_back(next());
        r->tick1();
    }
    for (const sim::Input& in : held) sim::queueInput(s, in);
    int drainedAfter = -1;
    for (int t = 0; t < 240; ++t) {
        sim::queueInput(s, next());
        r->tick1();
        if (drainedAfter < 0 && s.inputCount <= 1) drainedAfter = t;
    }
    // At least five ticks must pass before draining, proving the held inputs really formed a
    // backlog.
    EXPECT_GE(drainedAfter, 5) << "the stall left no backlog to drain";
    EXPECT_LE(drainedAfter, 60) << "ticks until the backlog drained";
    // The shots of every input the room has taken (the newest may still wait).
    int shown = 0;
    // Only shots of inputs the room has acknowledged are counted, since the newest may still be
    // queued.
    for (uint32_t f : firedSeqs) shown += f <= s.lastSeq ? 1 : 0;
    // shotsFired is an 8-bit counter, so the difference is taken mod 256 to survive wrapping. Over
    // 339 inputs about 37 are fire presses, so more than 30 shown shots means few can be missing.
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(s.state.shotsFired - firedBefore)), shown);
    EXPECT_GT(shown, 30);
}

// The trigger held through a long backlog: the smg fires every third input, and the inputs
// between shots still drain the backlog of 40 within a second and a half.
TEST(RoomTick, ABacklogDrainsWhileTheTriggerIsHeld) {
    auto r = makeRoom(6);
    useFlatMap(*r);
    const int h = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    sim::Slot& s = r->slots[h];
    // An ammo count of 255 keeps the smg from running dry while every input holds fire.
    sim::giveGun(s.state, Weapon::Smg, 50);
    s.state.ammo = 255;
    r->tick1();
    r->tick1();
    uint32_t seq = 0;
    // The 40 held inputs sit at the flood trim's size, so none are dropped and all of them must
    // drain.
    for (int i = 0; i < 40; ++i) sim::queueInput(s, makeInput(++seq, sim::Button::Fire));
    int drainedAfter = -1;
    for (int t = 0; t < 240 && drainedAfter < 0; ++t) {
        sim::queueInput(s, makeInput(++seq, sim::Button::Fire));
        r->tick1();
        if (s.inputCount <= 1) drainedAfter = t;
    }
    EXPECT_GE(drainedAfter, 0);
    EXPECT_LE(drainedAfter, 90) << "ticks until the backlog drained";
}

// A client that sends two inputs a tick never applies more than real time allows over any
// 2 s window, beyond the 30 ticks of credit it may have saved.
TEST(RoomTick, NoClientRunsFasterThanRealTimeOverTwoSeconds) {
    struct Case {
        const char* what;
        int idleTicks;
        int perTick;
    };
    const Case cases[] = {{"two a tick from the start", 0, 2}, {"two a tick after 5 s idle", 300, 2},
                          {"five a tick after 1 s", 60, 5}};
    for (const Case& c : cases) {
        auto r = makeRoom(6);
        useFlatMap(*r);
        const int h = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
        sim::Slot& s = r->slots[h];
        for (int i = 0; i < c.idleTicks; ++i) r->tick1();
        uint32_t seq = 0;
        std::vector<int> applied;
        for (int t = 0; t < 900; ++t) {
            for (int k = 0; k < c.perTick; ++k) sim::queueInput(s, makeInput(++seq, 0));
            // Each applied input spends one credit; dropped ones spend none.
            const float credit = s.credit + 1.0f > 30.0f ? 30.0f : s.credit + 1.0f;
            r->tick1();
            applied.push_back(static_cast<int>(credit - s.credit));
        }
        int worst = 0;
        // Every 120-tick window (two seconds at the sixty ticks a second these tests use) may
        // apply at most its own 120 ticks plus the 30 saved credits.
        for (size_t a = 0; a + 120 <= applied.size(); ++a) {
            int sum = 0;
            for (size_t b = a; b < a + 120; ++b) sum += applied[b];
            worst = sum > worst ? sum : worst;
        }
        EXPECT_LE(worst, 120 + 30) << c.what;
        // Once any saved credit is spent, the last two seconds must run at real time, allowing one
        // extra for the window's edge.
        int last = 0;
        for (size_t b = applied.size() - 120; b < applied.size(); ++b) last += applied[b];
        EXPECT_LE(last, 121) << c.what;
    }
}
