// Own-player prediction on a bare floor: pellets against the world and the players as
// shown, shot records, throws and pad pickups (fired and thrown before the pickup).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "client_fixture.h"
#include "sim/items.h"
#include "sim/weapons.h"

namespace {

using nettest::ClientFixture;

// Joined on slot 0, standing at the origin of a bare floor, facing +z, with others
// shown at the render tick as given.
struct Range : ClientFixture {
    // The map is zeroed as a whole before the slab is added, so nothing from the joined client's
    // map stays; the slab's top face at y 0 is the floor the spawn at the origin stands on.
    Range() {
        join(0);
        std::memset(static_cast<void*>(&c->map), 0, sizeof(sim::Map));
        c->map.killY = -50.0f;
        sim::addSolid(c->map, {{-100.0f, -1.0f, -100.0f}, {100.0f, 0.0f, 100.0f}, 0, sim::Paint::Stone});
        sim::PlayerState s{};
        sim::spawnPlayer(s, {{0.0f, 0.0f, 0.0f}, 0.0f});
        c->own = s;
        // Emptying the snapshots means only what `show` or a test pushes afterwards is drawn on;
        // the render tick of 50 matches the tick every `show` snapshot carries.
        c->snaps.clear();
        c->renderTick = 50.0f;
        // With both pad masks at zero no pad counts as ready until a test sets a bit itself.
        c->padsReady = c->padsReadyPredicted = 0;
    }
    // Pushes one snapshot at tick 50 in which each listed slot is marked present and alive at the
    // given position; slots left out stay absent.
    void show(std::initializer_list<std::pair<int, sim::V3>> players) {
        net::Client::Snap snap{};
        snap.tick = 50;
        for (const auto& [slot, pos] : players) {
            snap.present[slot] = 1;
            snap.players[slot] = {static_cast<uint8_t>(slot), sim::PlayerFlag::Alive, pos, {}, 0.0f, 0.0f, 1.6f,
                                  100, 6, 0, 0, 1};
        }
        c->snaps.push_back(snap);
    }
    // The gun comes with a full magazine, as `weaponSpec` gives it.
    void hold(uint8_t gun) { sim::giveGun(c->own, gun, sim::weaponSpec(gun).magazine); }
    // Yaw and pitch stay at zero, so the view stays facing +z.
    void tick(uint16_t buttons) { c->tick(buttons, 0.0f, 0.0f); }
};

// Two ticks give input seqs 1 and 2, and history is indexed by seq: entry 2 holds the second step
// and matches `own`, entry 1 matches `ownPrev`. The view is the render tick scaled by 256, so 50
// becomes 12800.
TEST(ClientPredict, EveryTickIsRecordedAndQueued) {
    Range f;
    f.tick(0);
    f.tick(sim::Button::Forward);
    ASSERT_EQ(f.c->steps.size(), 2u);
    EXPECT_EQ(f.c->steps[0].events, 0);
    EXPECT_EQ(f.c->steps[0].input.seq, 1u);
    EXPECT_EQ(f.c->steps[1].input.seq, 2u);
    EXPECT_EQ(f.c->steps[1].input.view, 50u * 256u);
    ASSERT_EQ(f.c->pending.size(), 2u);
    EXPECT_EQ(f.c->history[2].input.buttons, sim::Button::Forward);
    EXPECT_TRUE(nettest::sameState(f.c->history[2].after, f.c->own));
    EXPECT_TRUE(nettest::sameState(f.c->history[1].after, f.c->ownPrev));
}

// The test expects a NaN yaw to be sent as 0 and a pitch of 1e9 to be sent as 10.
TEST(ClientPredict, NonNumbersNeverReachTheStep) {
    Range f;
    f.c->tick(0, std::numeric_limits<float>::quiet_NaN(), 1e9f);
    ASSERT_EQ(f.c->pending.size(), 1u);
    EXPECT_EQ(f.c->pending[0].yaw, 0.0f);
    EXPECT_EQ(f.c->pending[0].pitch, 10.0f);
    // This comparison fails only for NaN, because NaN is unequal to itself.
    EXPECT_EQ(f.c->own.yaw, f.c->own.yaw);  // not NaN
}

TEST(ClientPredict, PelletAgainstPlayersAndWorld) {
    const sim::V3 near{0.0f, 0.0f, 10.0f};
    const sim::V3 far{0.0f, 0.0f, 20.0f};
    const struct {
        const char* name;
        std::vector<std::pair<int, sim::V3>> shown;
        bool wall;  // a wall across the line 5 units ahead
        int predicted;
    } cases[] = {
        {"nobody", {}, false, -1},
        {"the nearer of two", {{2, far}, {5, near}}, false, 5},
        {"equal distances: lower slot", {{7, near}, {3, near}}, false, 3},
        {"behind a wall", {{2, near}}, true, -1},
        {"ourselves are never hit", {{0, near}}, false, -1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Range f;
        // An empty snapshot is pushed first so each case can fill in its slots from a plain
        // vector.
        f.show({});
        for (const auto& [slot, pos] : tc.shown) {
            f.c->snaps[0].present[slot] = 1;
            f.c->snaps[0].players[slot] = {static_cast<uint8_t>(slot), sim::PlayerFlag::Alive, pos, {}, 0, 0, 1.6f,
                                           100, 6, 0, 0, 1};
        }
        // The wall's front face is at z 5, which is why a shot stopped by the wall reaches exactly
        // 5.
        if (tc.wall) sim::addSolid(f.c->map, {{-3.0f, 0.0f, 5.0f}, {3.0f, 4.0f, 5.5f}, 0, sim::Paint::Brick});
        // The shot record takes its time from `now`, so it must read 12.5.
        f.c->now = 12.5;
        f.tick(sim::Button::Fire);
        ASSERT_EQ(f.c->ownShots.size(), 1u);
        const net::OwnShot& s = f.c->ownShots[0];
        EXPECT_EQ(s.predicted, tc.predicted);
        // `part` is nonzero only when a player was predicted hit.
        EXPECT_EQ(s.part != 0, tc.predicted >= 0);
        EXPECT_EQ(s.seq, 1u);
        EXPECT_EQ(s.gun, sim::Weapon::Pistol);
        EXPECT_EQ(s.range, 250.0f);
        EXPECT_EQ(s.time, 12.5);
        EXPECT_EQ(s.origin.y, f.c->own.pos.y + f.c->own.crouch);
        const float reach = s.end.z - s.origin.z;
        if (tc.wall) {
            EXPECT_FLOAT_EQ(reach, 5.0f);
        } else if (tc.predicted < 0) {
            EXPECT_FLOAT_EQ(reach, 250.0f);
        } else {
            // A hit stops short of 10 because the line meets the target's body before its position
            // at z 10.
            EXPECT_LT(reach, 10.0f);
        }
        // Our own slot is recorded with feet at -100 and not alive, the same as slot 11, which was
        // never shown.
        EXPECT_EQ(s.seen[0].feet.y, -100.0f);  // own slot hidden
        EXPECT_EQ(s.seen[0].alive, 0);
        EXPECT_EQ(s.seen[11].alive, 0);  // not shown: hidden
        EXPECT_EQ(f.c->shotLog.size(), 1u);
    }
}

TEST(ClientPredict, ShotgunAndCoachGunVolley) {
    const struct {
        uint8_t gun;
        uint16_t buttons;
        size_t pellets;
    } cases[] = {
        {sim::Weapon::Shotgun, sim::Button::Fire, 8},
        {sim::Weapon::CoachGun, sim::Button::Fire, 9},
        {sim::Weapon::CoachGun, sim::Button::AltFire, 18},
    };
    for (const auto& tc : cases) {
        // Gun times 1000 plus buttons gives each case its own trace number.
        SCOPED_TRACE(static_cast<int>(tc.gun) * 1000 + tc.buttons);
        Range f;
        f.hold(tc.gun);
        // Clearing the cooldown lets the very first tick fire.
        f.c->own.fireCooldown = 0;
        f.tick(tc.buttons);
        ASSERT_EQ(f.c->ownShots.size(), tc.pellets);
        const sim::PlayerState& s = f.c->own;
        for (size_t i = 0; i < tc.pellets; ++i) {
            const net::OwnShot& p = f.c->ownShots[i];
            EXPECT_EQ(p.seq, 1u);
            // Every pellet direction must equal `shotDir` for seq 1 and that pellet's index, bit
            // for bit.
            const sim::V3 d = sim::shotDir(s, 1, static_cast<int>(i));
            EXPECT_EQ(p.dir.x, d.x);
            EXPECT_EQ(p.dir.y, d.y);
            EXPECT_EQ(p.dir.z, d.z);
        }
        EXPECT_EQ(f.c->shotLog.size(), tc.pellets);
    }
}

TEST(ClientPredict, ShotLogKeepsSixtyFour) {
    Range f;
    for (uint32_t q = 1; q <= 60; ++q) {
        net::OwnShot old{};
        old.seq = q;
        f.c->shotLog.push_back(old);
    }
    f.hold(sim::Weapon::Shotgun);
    f.c->own.fireCooldown = 0;
    // The next tick's seq is 101. The 60 old records plus 8 new pellets make 68, so the four
    // oldest are dropped and the front record is seq 5.
    f.c->seq = 100;
    f.tick(sim::Button::Fire);
    ASSERT_EQ(f.c->shotLog.size(), 64u);
    EXPECT_EQ(f.c->shotLog.front().seq, 5u);
    EXPECT_EQ(f.c->shotLog.back().seq, 101u);
}

TEST(ClientPredict, ThrowIsPredictedOnce) {
    Range f;
    f.c->myId = 4;
    f.hold(sim::Weapon::Smg);
    f.c->own.fireCooldown = 0;
    f.tick(sim::Button::Throw);
    ASSERT_EQ(f.c->throws.size(), 1u);
    const sim::Item& it = f.c->throws[0];
    // The client's predicted throw carries id 0 and names `myId` as the thrower.
    EXPECT_EQ(it.id, 0);
    EXPECT_EQ(it.gun, sim::Weapon::Smg);
    EXPECT_EQ(it.thrower, 4);
    EXPECT_EQ(it.flags, sim::ItemFlag::Flying);
    EXPECT_EQ(it.ammo, sim::weaponSpec(sim::Weapon::Smg).magazine);
    sim::V3 pos, vel;
    // Computed from the state after the throw, so it checks that the throw started from where the
    // player stands.
    sim::throwStart(f.c->own, &pos, &vel);
    EXPECT_EQ(it.pos.z, pos.z);
    EXPECT_EQ(it.vel.y, vel.y);
    f.tick(sim::Button::Throw);  // held, and nothing in hand any more
    EXPECT_EQ(f.c->throws.size(), 1u);
}

TEST(ClientPredict, FiresAndThrowsBeforeTakingFromAPad) {
    // A pistol fired while stepping onto a shotgun pad is one pistol pellet, as the room
    // judges it; the shotgun is in hand afterwards and the pad reads empty for 8 s.
    Range f;
    // The pad sits at the origin, right under the player.
    sim::addGunPad(f.c->map, {{0.0f, 0.0f, 0.0f}, sim::Weapon::Shotgun, sim::PadKind::Big});
    f.c->padsReady = f.c->padsReadyPredicted = 1;
    f.tick(sim::Button::Fire);
    ASSERT_EQ(f.c->ownShots.size(), 1u);
    EXPECT_EQ(f.c->ownShots[0].gun, sim::Weapon::Pistol);
    EXPECT_EQ(f.c->ownShots[0].range, 250.0f);
    EXPECT_EQ(f.c->own.gun, sim::Weapon::Shotgun);
    EXPECT_EQ(f.c->steps[0].after.gun, sim::Weapon::Shotgun);
    // The predicted ready bit clears while `padsReady` keeps its value.
    EXPECT_EQ(f.c->padsReadyPredicted, 0u);
    EXPECT_EQ(f.c->padWait(0), 8.0f);

    Range g;
    sim::addGunPad(g.c->map, {{0.0f, 0.0f, 0.0f}, sim::Weapon::Shotgun, sim::PadKind::Big});
    g.c->padsReady = g.c->padsReadyPredicted = 1;
    g.hold(sim::Weapon::Pistol);
    // An ammo count of 4 differs from any full magazine, so the check below can tell which gun's
    // ammo was thrown.
    g.c->own.ammo = 4;
    g.tick(sim::Button::Throw);
    ASSERT_EQ(g.c->throws.size(), 1u);
    EXPECT_EQ(g.c->throws[0].gun, sim::Weapon::Pistol);
    EXPECT_EQ(g.c->throws[0].ammo, 4);  // not the shotgun's magazine
    EXPECT_EQ(g.c->own.gun, sim::Weapon::Shotgun);
}

}  // namespace
