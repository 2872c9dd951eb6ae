// Thrown guns in the room: launch, strikes, lifetime, floor pickups and gun pads.
#include <gtest/gtest.h>

#include "room_util.h"
#include "sim/items.h"
#include "sim/room.h"

namespace {

using namespace simtest;
using sim::Item;
using sim::Room;
using sim::V3;
namespace Button = sim::Button;
namespace ItemFlag = sim::ItemFlag;
namespace Weapon = sim::Weapon;

// A flat map at tick 101 with one human at the origin, whose slot index in thrower is used both to
// throw and to pick up.
struct ItemRoom {
    std::unique_ptr<Room> r = makeRoom(21);
    int thrower;

    ItemRoom() {
        useFlatMap(*r);
        r->tick = 101;
        thrower = humanAt(*r, V3{0.0f, 0.0f, 0.0f});
    }
    // Feeds one input with only Throw pressed straight to apply, with no tick1 around it.
    void throwGun(uint32_t seq = 1) { r->apply(thrower, makeInput(seq, Button::Throw)); }
    // Searches every item entry for the id and returns null when none carries it. Tests treat id 0
    // as a free entry, so only nonzero ids are looked up.
    Item* find(uint16_t id) {
        for (Item& it : r->items) {
            if (it.id == id) return &it;
        }
        return nullptr;
    }
};

// A still Smg on the floor with 17 rounds, the Resting flag and the given age. The thrower
// defaults to 9, which is used wherever the gun must count as someone else's throw.
Item resting(V3 pos, uint16_t id, uint16_t age, uint8_t thrower = 9) {
    Item it{};
    it.id = id;
    it.gun = Weapon::Smg;
    it.ammo = 17;
    it.thrower = thrower;
    it.flags = ItemFlag::Resting;
    it.pos = pos;
    it.age = age;
    return it;
}

// The held pistol becomes item 1, keeping its ammo, Flying, at age 0. nextItemId ends at 1, so it
// stores the id last handed out.
TEST(Launch, ThrowingTheHeldGunMakesAFlyingItem) {
    ItemRoom f;
    sim::PlayerState& s = f.r->slots[f.thrower].state;
    s.ammo = 4;
    f.throwGun();
    EXPECT_EQ(s.gun, Weapon::None);
    const Item* it = f.find(1);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->gun, Weapon::Pistol);
    EXPECT_EQ(it->ammo, 4);
    EXPECT_EQ(it->thrower, f.thrower);
    EXPECT_EQ(it->flags, ItemFlag::Flying);
    EXPECT_EQ(it->age, 0);
    V3 pos, vel;
    sim::throwStart(s, &pos, &vel);
    EXPECT_EQ(it->pos.y, pos.y);
    EXPECT_EQ(it->vel.z, vel.z);
    EXPECT_EQ(f.r->nextItemId, 1);
}

// The new id is one past nextItemId, but 65535 wraps to 1, so 0, which marks a free entry, is
// skipped.
TEST(Launch, ItemIdsWrapPastZero) {
    struct Case {
        uint16_t before;
        uint16_t id;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {65534, 65535}, {65535, 1}};
    for (const Case& c : cases) {
        ItemRoom f;
        f.r->nextItemId = c.before;
        f.r->launch(f.thrower, Weapon::Pistol);
        EXPECT_EQ(f.r->nextItemId, c.id);
        EXPECT_NE(f.find(c.id), nullptr) << c.before;
    }
}

// The first free entry wins. With none free, the oldest resting gun is replaced, the lower index
// on a tie. If every entry is flying, the throw is dropped.
TEST(Launch, PicksTheEntry) {
    struct Case {
        const char* what;
        int freeIndex;     // -1: all 24 in use
        bool allFlying;
        int want;          // index that gets the new gun, -1: the throw is lost
    };
    const Case cases[] = {
        {"first free entry", 7, false, 7},
        {"oldest resting gun, first of equals", -1, false, 3},
        {"all flying: lost", -1, true, -1},
    };
    for (const Case& c : cases) {
        ItemRoom f;
        for (int i = 0; i < sim::kMaxItems; ++i) {
            f.r->items[i] = resting(V3{0, 0, 50}, static_cast<uint16_t>(100 + i), 100);
            if (c.allFlying) f.r->items[i].flags = ItemFlag::Flying;
        }
        // Entries 3 and 10 tie at age 500, so the expected 3 tests the tie rule. Entry 5 is older
        // but flying.
        f.r->items[3].age = 500;
        f.r->items[10].age = 500;
        f.r->items[5].age = 800;
        f.r->items[5].flags = ItemFlag::Flying;  // older, but never replaced in flight
        if (c.freeIndex >= 0) f.r->items[c.freeIndex].id = 0;
        f.r->nextItemId = 40;
        f.r->launch(f.thrower, Weapon::Carbine);
        for (int i = 0; i < sim::kMaxItems; ++i) {
            const bool isNew = f.r->items[i].id == 41;
            EXPECT_EQ(isNew, i == c.want) << c.what << " " << i;
        }
        // A lost throw uses up no id.
        EXPECT_EQ(f.r->nextItemId, c.want >= 0 ? 41 : 40) << c.what;
        if (c.want >= 0) {
            EXPECT_EQ(f.r->items[c.want].gun, Weapon::Carbine);
            EXPECT_EQ(f.r->items[c.want].age, 0);
            EXPECT_EQ(f.r->items[c.want].bounces, 0);
        }
    }
}

// With players 3 and 3.5 ahead, the thrown pistol reaches the nearer in under six steps, kills
// only that one with 100 damage, then turns harmless.
TEST(Strike, AFlyingGunKillsTheFirstPlayerInItsPath) {
    ItemRoom f;
    const int near = humanAt(*f.r, V3{0.0f, 0.0f, 3.0f});
    const int far = humanAt(*f.r, V3{0.0f, 0.0f, 3.5f});
    f.throwGun();
    Item* it = f.find(1);
    ASSERT_NE(it, nullptr);
    int ticks = 0;
    while (f.r->gunHitCount == 0 && ticks < 20) {
        f.r->stepItems();
        ++ticks;
    }
    ASSERT_EQ(f.r->gunHitCount, 1);
    EXPECT_LT(ticks, 6);
    const sim::GunHitEvent& g = f.r->gunHitEvents[0];
    EXPECT_EQ(g.thrower, f.thrower);
    EXPECT_EQ(g.victim, near);
    EXPECT_EQ(g.damage, 100);
    EXPECT_NEAR(g.dir.z, 1.0f, 0.01f);
    EXPECT_EQ(g.pos.z, it->pos.z);
    EXPECT_FALSE(isAlive(f.r->slots[near]));
    EXPECT_TRUE(isAlive(f.r->slots[far]));
    ASSERT_EQ(f.r->killCount, 1);
    EXPECT_EQ(f.r->killEvents[0].cause, sim::KillCause::ThrownGun);
    EXPECT_EQ(f.r->killEvents[0].gun, Weapon::Pistol);
    EXPECT_EQ(f.r->killEvents[0].killer, f.thrower);
    EXPECT_EQ(f.r->killEvents[0].part, g.part);
    // It pops up and back and is harmless from now on.
    EXPECT_FALSE(it->flags & ItemFlag::Flying);
    // The gun is sent up and back toward the thrower. Its age equals the step count, so each step
    // adds one.
    EXPECT_EQ(it->bounces, 1);
    EXPECT_GT(it->vel.y, 2.5f);
    EXPECT_LT(it->vel.z, 0.0f);
    EXPECT_EQ(it->age, ticks);
    // The far player stays in the path for thirty more steps, but a gun without Flying deals no
    // second hit.
    for (int i = 0; i < 30; ++i) f.r->stepItems();
    EXPECT_TRUE(isAlive(f.r->slots[far]));
    EXPECT_EQ(f.r->gunHitCount, 1);
}

// Both players stand on one spot, so the distances tie. The hit goes to b, the later slot.
TEST(Strike, EqualDistanceGoesToTheLaterSlot) {
    ItemRoom f;
    const int a = humanAt(*f.r, V3{0.0f, 0.0f, 3.0f});
    const int b = humanAt(*f.r, V3{0.0f, 0.0f, 3.0f});
    f.throwGun();
    for (int i = 0; i < 10 && f.r->gunHitCount == 0; ++i) f.r->stepItems();
    ASSERT_EQ(f.r->gunHitCount, 1);
    EXPECT_EQ(f.r->gunHitEvents[0].victim, b);
    EXPECT_TRUE(isAlive(f.r->slots[a]));
}

// A box from z 2 to 2.5 stands between thrower and target. The gun stops short of z 2, loses
// Flying and hits nobody.
TEST(Strike, AWallComesFirst) {
    ItemRoom f;
    addBox(*f.r, V3{-5.0f, 0.0f, 2.0f}, V3{5.0f, 5.0f, 2.5f});
    const int v = humanAt(*f.r, V3{0.0f, 0.0f, 3.0f});
    f.throwGun();
    for (int i = 0; i < 40; ++i) f.r->stepItems();
    EXPECT_EQ(f.r->gunHitCount, 0);
    EXPECT_TRUE(isAlive(f.r->slots[v]));
    const Item* it = f.find(1);
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->flags & ItemFlag::Flying);
    EXPECT_LT(it->pos.z, 2.0f);
}

// The gun hit list is already full, so no event is added, yet the victim still dies.
TEST(Strike, TheGunHitListFillsButTheKillHappens) {
    ItemRoom f;
    const int v = humanAt(*f.r, V3{0.0f, 0.0f, 3.0f});
    f.r->gunHitCount = sim::kMaxGunHitEvents;
    f.throwGun();
    for (int i = 0; i < 10; ++i) f.r->stepItems();
    EXPECT_EQ(f.r->gunHitCount, sim::kMaxGunHitEvents);
    EXPECT_FALSE(isAlive(f.r->slots[v]));
}

// Each step ages an item by one. 899 becomes 900 and stays, while 900 goes past its life and is
// removed. 65535 is removed rather than wrapping. Lying low does not remove a resting item.
TEST(ItemLife, AgeAndFalling) {
    struct Case {
        const char* what;
        float y;
        uint16_t age;
        bool kept;
    };
    const Case cases[] = {
        {"age 899 ages to 900 and stays", 0.0f, 899, true},
        {"age 900 ages past its life", 0.0f, 900, false},
        {"age stops at 65535 and goes", 0.0f, 65535, false},
        {"resting below the kill height is not tested", -30.0f, 10, true},
    };
    for (const Case& c : cases) {
        ItemRoom f;
        f.r->items[0] = resting(V3{30.0f, c.y, 30.0f}, 5, c.age);
        f.r->stepItems();
        EXPECT_EQ(f.r->items[0].id != 0, c.kept) << c.what;
    }
    // Starting just above y -20, it is removed within 20 steps. The loop ends as soon as the entry
    // is freed.
    ItemRoom f;
    Item it = resting(V3{150.0f, -19.9f, 0.0f}, 5, 10);
    it.flags = 0;  // loose, falling off the edge
    f.r->items[0] = it;
    for (int i = 0; i < 20 && f.r->items[0].id != 0; ++i) f.r->stepItems();
    EXPECT_EQ(f.r->items[0].id, 0);
}

// A player can't take a gun that is still flying, can't take one while holding a gun, and can't
// take their own throw younger than 30 ticks. Reach is 1.3 across: (1.0, 0.85) is about 1.312 away
// and out of reach. Height 2.0 is taken; 2.1 and -0.9 are not.
TEST(PickUp, FloorGunRules) {
    struct Case {
        const char* what;
        V3 at;            // item position; the player stands at the origin
        uint8_t flags;
        bool ownThrow;
        uint16_t age;
        uint8_t held;     // the player's gun
        bool taken;
    };
    const Case cases[] = {
        {"at the feet", {0.5f, 0.0f, 0.5f}, ItemFlag::Resting, false, 0, Weapon::None, true},
        {"still flying", {0.5f, 0.0f, 0.5f}, ItemFlag::Flying, false, 0, Weapon::None, false},
        {"bouncing", {0.5f, 0.0f, 0.5f}, 0, false, 0, Weapon::None, true},
        {"holding a gun", {0.5f, 0.0f, 0.5f}, ItemFlag::Resting, false, 0, Weapon::Pistol, false},
        {"own throw too fresh", {0.5f, 0.0f, 0.5f}, ItemFlag::Resting, true, 29, Weapon::None, false},
        {"own throw after 30", {0.5f, 0.0f, 0.5f}, ItemFlag::Resting, true, 30, Weapon::None, true},
        {"at the reach", {1.3f, 0.0f, 0.0f}, ItemFlag::Resting, false, 0, Weapon::None, true},
        {"beyond the reach", {1.0f, 0.0f, 0.85f}, ItemFlag::Resting, false, 0, Weapon::None, false},
        {"1.4 above the waist", {0.0f, 2.0f, 0.0f}, ItemFlag::Resting, false, 0, Weapon::None, true},
        {"too high", {0.0f, 2.1f, 0.0f}, ItemFlag::Resting, false, 0, Weapon::None, false},
        {"too low", {0.0f, -0.9f, 0.0f}, ItemFlag::Resting, false, 0, Weapon::None, false},
    };
    for (const Case& c : cases) {
        ItemRoom f;
        sim::PlayerState& s = f.r->slots[f.thrower].state;
        s.gun = c.held;
        s.ammo = 3;
        Item it = resting(c.at, 7, c.age, c.ownThrow ? static_cast<uint8_t>(f.thrower) : 9);
        it.flags = c.flags;
        f.r->items[2] = it;
        f.r->pickUp(f.thrower);
        EXPECT_EQ(f.r->items[2].id == 0, c.taken) << c.what;
        // A taken gun replaces the held gun and its ammo outright: the player's 3 rounds become
        // the item's 17.
        if (c.taken) {
            EXPECT_EQ(s.gun, Weapon::Smg) << c.what;
            EXPECT_EQ(s.ammo, 17) << c.what;
        } else {
            EXPECT_EQ(s.gun, c.held) << c.what;
        }
    }
}

// A dead player takes nothing. Once alive, one call takes item 0 and leaves item 1, though both
// lie 0.2 from the feet.
TEST(PickUp, OneItemPerCallAndNoneForTheDead) {
    ItemRoom f;
    sim::PlayerState& s = f.r->slots[f.thrower].state;
    s.gun = Weapon::None;
    f.r->items[0] = resting(V3{0.2f, 0.0f, 0.0f}, 1, 50);
    f.r->items[1] = resting(V3{0.0f, 0.0f, 0.2f}, 2, 50);
    s.flags = 0;
    f.r->pickUp(f.thrower);
    EXPECT_NE(f.r->items[0].id, 0);
    s.flags = sim::PlayerFlag::Alive;
    f.r->pickUp(f.thrower);
    EXPECT_EQ(f.r->items[0].id, 0);
    EXPECT_NE(f.r->items[1].id, 0);
}

// A pad under the player's feet.
void addPad(Room& r, uint8_t kind, uint8_t weapon) {
    // The flat map's only pad, so it is index 0 in gunPads and padTimers.
    sim::addGunPad(r.map, sim::GunPad{{0.0f, 0.0f, 0.0f}, weapon, kind});
}

// The pad's gun is taken before a floor gun in reach, which stays put. Normal pads then draw a new
// weapon from the room's rng and wait 480 ticks. A firing range pad keeps its shotgun, leaves the
// rng alone and waits 60.
TEST(Pads, TakingAGunRerollsThePadAndStartsItsTimer) {
    struct Case {
        const char* what;
        bool range;
        uint8_t kind;
        uint16_t timer;
        bool draws;
    };
    const Case cases[] = {
        {"small pad", false, sim::PadKind::Small, 480, true},
        {"sniper pad draws all the same", false, sim::PadKind::Sniper, 480, true},
        {"bag", false, sim::PadKind::Bag, 480, true},
        {"the firing range keeps its gun", true, sim::PadKind::Big, 60, false},
    };
    for (const Case& c : cases) {
        ItemRoom f;
        useFlatMap(*f.r, c.range);
        addPad(*f.r, c.kind, Weapon::Shotgun);
        sim::PlayerState& s = f.r->slots[f.thrower].state;
        s.gun = Weapon::None;
        // Running pickPadWeapon on a copy predicts the draw without moving the room's rng. before
        // records the state for the case with no draw.
        sim::Rng copy{f.r->rng.state};
        const uint8_t rolled = sim::pickPadWeapon(copy, c.kind);
        const uint32_t before = f.r->rng.state;
        f.r->items[0] = resting(V3{0.1f, 0.0f, 0.1f}, 3, 50);  // the pad's gun comes first
        f.r->pickUp(f.thrower);
        EXPECT_EQ(s.gun, Weapon::Shotgun) << c.what;
        EXPECT_EQ(f.r->padTimers[0], c.timer) << c.what;
        EXPECT_EQ(f.r->map.gunPads[0].weapon, c.draws ? rolled : uint8_t{Weapon::Shotgun}) << c.what;
        EXPECT_EQ(f.r->rng.state, c.draws ? copy.state : before) << c.what;
        EXPECT_NE(f.r->items[0].id, 0) << c.what;
        EXPECT_EQ(f.r->padReadyMask(), 0u) << c.what;
    }
}

// Timers drop one per tick1. Taking from the pad needs the timer at 0 and an input applied in that
// tick, after which the timer restarts at kPadRefillTicks.
TEST(Pads, AnEmptyPadRefillsAfterItsTimer) {
    ItemRoom f;
    addPad(*f.r, sim::PadKind::Small, Weapon::Smg);
    f.r->padTimers[0] = 2;
    sim::Slot& p = f.r->slots[f.thrower];
    p.state.gun = Weapon::None;
    queue(p, makeInput(1, 0));
    f.r->tick1();
    EXPECT_EQ(p.state.gun, Weapon::None);  // still empty while the input ran
    EXPECT_EQ(f.r->padTimers[0], 1);
    f.r->tick1();
    EXPECT_EQ(f.r->padTimers[0], 0);
    EXPECT_EQ(p.state.gun, Weapon::None);  // pickups happen only when an input is applied
    queue(p, makeInput(2, 0));
    f.r->tick1();
    EXPECT_EQ(p.state.gun, Weapon::Smg);
    EXPECT_EQ(f.r->padTimers[0], sim::kPadRefillTicks);
}

}  // namespace
