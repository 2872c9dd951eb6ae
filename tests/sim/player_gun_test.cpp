// Firing, reloading, heat and throwing inside the player step.
#include <gtest/gtest.h>

#include "player_util.h"
#include "sim/player.h"
#include "sim/weapons.h"
#include "../common/param_names.h"

namespace {

using namespace simtest;
namespace Button = sim::Button;
using sim::PlayerState;
namespace StepEvent = sim::StepEvent;
namespace Weapon = sim::Weapon;

// Builds a grounded player at the origin with the given gun and round count. ammo is narrowed to
// uint8_t, so counts above 255 would wrap before the step sees them.
PlayerState holding(uint8_t gun, int ammo) {
    PlayerState s = standingAt({0, 0, 0});
    s.gun = gun;
    s.ammo = static_cast<uint8_t>(ammo);
    return s;
}

// Runs one tick of sim::stepPlayer on the flat map with only the given buttons and returns that
// tick's StepEvent bitmask.
uint32_t step(PlayerState& s, uint16_t buttons) { return sim::stepPlayer(s, input(buttons), flatMap()); }

// One pressed tick spends a round, counts it in shotsFired, arms a 12-tick cooldown and sets
// trigger to 1.
TEST(Gun, FireSpendsARoundAndSetsTheCooldown) {
    PlayerState s = holding(Weapon::Pistol, 6);
    EXPECT_EQ(step(s, Button::Fire), StepEvent::Fired);
    EXPECT_EQ(s.ammo, 5);
    EXPECT_EQ(s.shotsFired, 1);
    EXPECT_EQ(s.fireCooldown, 12);
    EXPECT_EQ(s.trigger, 1);
    // Holding the trigger fires again once the cooldown has run out.
    int ticks = 0;
    while (!(step(s, Button::Fire) & StepEvent::Fired)) ++ticks;
    // With a cooldown of 12 the loop counts 11 held ticks that do not fire; the 12th held step
    // after the shot fires again.
    EXPECT_EQ(ticks, 11);
    step(s, 0);
    EXPECT_EQ(s.trigger, 0);
}

// shotsFired is an 8-bit counter, so one shot from 255 wraps it to 0.
TEST(Gun, ShotsFiredWraps) {
    PlayerState s = holding(Weapon::Smg, 50);
    s.shotsFired = 255;
    step(s, Button::Fire);
    EXPECT_EQ(s.shotsFired, 0);
}

struct HeatCase {
    uint8_t gun;
    int gap;  // ticks between the two shots
    int heatAfterFirst;
    int heatAfterSecond;
};

class Heat : public ::testing::TestWithParam<HeatCase> {};

TEST_P(Heat, AddsPerShotOnTopOfTheCappedHeat) {
    const HeatCase c = GetParam();
    // A full magazine from weaponSpec keeps either shot from running dry or starting a reload.
    PlayerState s = holding(c.gun, sim::weaponSpec(c.gun).magazine);
    ASSERT_TRUE(step(s, Button::Fire) & StepEvent::Fired);
    EXPECT_EQ(s.heat, c.heatAfterFirst);
    // gap - 1 idle ticks plus the firing tick put the second shot exactly gap ticks after the
    // first.
    for (int i = 1; i < c.gap; ++i) step(s, 0);
    ASSERT_TRUE(step(s, Button::Fire) & StepEvent::Fired);
    EXPECT_EQ(s.heat, c.heatAfterSecond);
}

// For the Smg, 8 per shot and 13 after a 3-tick gap means 5 of the first 8 are left when the
// second shot adds 8. The Sniper reads 60 after both shots and the LeverRifle 0.
INSTANTIATE_TEST_SUITE_P(Player, Heat,
                         ::testing::Values(HeatCase{Weapon::Pistol, 12, 24, 36},       // sees 12 before the shot
                                           HeatCase{Weapon::LeverRifle, 26, 0, 0},     // never heats
                                           HeatCase{Weapon::Smg, 3, 8, 13},
                                           HeatCase{Weapon::Sniper, 60, 60, 60}),
                         [](const ::testing::TestParamInfo<HeatCase>& info) {
                             const HeatCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return testnames::gun(c.gun);
                         });

TEST(Gun, HeatAboveTheCapIsCappedBeforeTheShotAdds) {
    PlayerState s = holding(Weapon::Smg, 50);
    s.heat = 100;
    step(s, Button::Fire);
    // Heat of 100 is first cut to 48, and the Smg's 8 per shot goes on top, giving 56.
    EXPECT_EQ(s.heat, 48 + 8);
}

struct VolleyCase {
    uint8_t gun;
    int ammo;
    uint16_t buttons;
    uint32_t want;
    int ammoAfter;
};

class Volley : public ::testing::TestWithParam<VolleyCase> {};

TEST_P(Volley, AltFireFiresEveryBarrelOfAVolleyGun) {
    const VolleyCase c = GetParam();
    PlayerState s = holding(c.gun, c.ammo);
    EXPECT_EQ(step(s, c.buttons), c.want);
    EXPECT_EQ(s.ammo, c.ammoAfter);
    // shotsFired equals the rounds spent, so a two-barrel volley counts as two shots.
    EXPECT_EQ(s.shotsFired, c.ammo - c.ammoAfter);
    EXPECT_EQ(s.trigger, 1);  // AltFire counts as a trigger press either way
}

// The CoachGun fires both barrels only with two rounds and AltFire down, alone or with Fire. With
// one round, AltFire gives a plain Fired; Fire alone spends one round. The Pistol and Shotgun
// answer AltFire with no event and keep their ammo.
INSTANTIATE_TEST_SUITE_P(
    Player, Volley,
    ::testing::Values(VolleyCase{Weapon::CoachGun, 2, Button::AltFire, StepEvent::Fired | StepEvent::Volley, 0},
                      VolleyCase{Weapon::CoachGun, 1, Button::AltFire, StepEvent::Fired, 0},
                      VolleyCase{Weapon::CoachGun, 2, Button::Fire, StepEvent::Fired, 1},
                      VolleyCase{Weapon::CoachGun, 2, Button::Fire | Button::AltFire,
                                 StepEvent::Fired | StepEvent::Volley, 0},
                      VolleyCase{Weapon::Pistol, 6, Button::AltFire, 0, 6},
                      VolleyCase{Weapon::Shotgun, 2, Button::AltFire, 0, 2}),
                         [](const ::testing::TestParamInfo<VolleyCase>& info) {
                             const VolleyCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             // The index is appended because three CoachGun cases share the same
                             // gun and round count.
                             return testnames::gun(c.gun) + "_" + std::to_string(c.ammo) + "rounds_" + std::to_string(i);
                         });

// --- Reloads ---

struct ReloadStartCase {
    uint8_t gun;
    int ammo;
    int ticks;  // reloadTicks after the Reload press; 0 = no reload
};

class ReloadStart : public ::testing::TestWithParam<ReloadStartCase> {};

TEST_P(ReloadStart, PartialMagazinesOfPerRoundGunsReloadFaster) {
    const ReloadStartCase c = GetParam();
    PlayerState s = holding(c.gun, c.ammo);
    const uint32_t ev = step(s, Button::Reload);
    EXPECT_EQ(s.reloadTicks, c.ticks);
    EXPECT_EQ((ev & StepEvent::ReloadStarted) != 0, c.ticks != 0);
}

// The Pistol takes 81 ticks from empty, 66 from 3 rounds and 57 from 5, and starts nothing when
// full at 6. The Smg's 132 from 10 rounds equals its count from empty below. The raw gun id 9 must
// start no reload.
INSTANTIATE_TEST_SUITE_P(Player, ReloadStart,
                         ::testing::Values(ReloadStartCase{Weapon::Pistol, 3, 66}, ReloadStartCase{Weapon::Pistol, 0, 81},
                                           ReloadStartCase{Weapon::Pistol, 5, 57}, ReloadStartCase{Weapon::Pistol, 6, 0},
                                           ReloadStartCase{Weapon::Shotgun, 1, 77},
                                           ReloadStartCase{Weapon::Sniper, 2, 123},
                                           ReloadStartCase{Weapon::LeverRifle, 6, 69},
                                           ReloadStartCase{Weapon::CoachGun, 1, 86},
                                           ReloadStartCase{Weapon::Smg, 10, 132},
                                           ReloadStartCase{Weapon::Carbine, 29, 126},
                                           ReloadStartCase{9, 0, 0}),
                         [](const ::testing::TestParamInfo<ReloadStartCase>& info) {
                             const ReloadStartCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return testnames::gun(c.gun) + "_" + std::to_string(c.ammo) + "rounds";
                         });

TEST(Reload, FinishesWithAFullMagazine) {
    PlayerState s = holding(Weapon::Smg, 10);
    step(s, Button::Reload);
    // The press tick sets 132, then 131 silent ticks follow. The next tick reports Reloaded alone,
    // fills the 50-round magazine and leaves the countdown at 0.
    for (int i = 1; i < 132; ++i) EXPECT_EQ(step(s, 0), 0u);
    EXPECT_EQ(step(s, 0), StepEvent::Reloaded);
    EXPECT_EQ(s.ammo, 50);
    EXPECT_EQ(s.reloadTicks, 0);
}

TEST(Reload, FireOnAnEmptyGunStartsAReload) {
    PlayerState s = holding(Weapon::Pistol, 0);
    // Fire on an empty pistol reports only ReloadStarted, with no shot, and arms the full 81-tick
    // reload.
    EXPECT_EQ(step(s, Button::Fire), StepEvent::ReloadStarted);
    EXPECT_EQ(s.reloadTicks, 81);
}

// The last round leaves a 12-tick cooldown, and the reload starts with no button pressed on the
// idle tick that brings the cooldown to 0. The cap of 50 ends the loop if no reload ever starts.
TEST(Reload, AnEmptyGunReloadsByItselfOnceTheCooldownEnds) {
    PlayerState s = holding(Weapon::Pistol, 1);
    step(s, Button::Fire);
    ASSERT_EQ(s.ammo, 0);
    int ticks = 0;
    uint32_t ev = 0;
    while (!(ev & StepEvent::ReloadStarted) && ticks < 50) {
        ev = step(s, 0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);
    EXPECT_EQ(s.fireCooldown, 0);
}

// An empty pistol's reload, stopped by a fresh trigger press `pull` ticks after it began.
struct PullCase {
    int pull;
    uint32_t want;
    int ammoAfter;
    bool stillReloading;
};

class Pull : public ::testing::TestWithParam<PullCase> {};

TEST_P(Pull, ATriggerPressStopsAPerRoundReloadWithTheRoundsLoaded) {
    const PullCase c = GetParam();
    PlayerState s = holding(Weapon::Pistol, 0);
    // This Fire starts the reload and holds the trigger. The idle ticks release it, so the later
    // Fire is a fresh press.
    ASSERT_EQ(step(s, Button::Fire), StepEvent::ReloadStarted);
    for (int i = 1; i < c.pull; ++i) step(s, 0);
    EXPECT_EQ(step(s, Button::Fire), c.want);
    EXPECT_EQ(s.ammo, c.ammoAfter);
    EXPECT_EQ(s.reloadTicks != 0, c.stillReloading);
    EXPECT_EQ(s.trigger, 1);
}

// At 34 ticks no round is in yet, so the press does nothing and the reload runs on. From 35 the
// press ends the reload and fires a loaded round in the same tick: one loaded at 35 leaves 0, six
// loaded at 60 leave 5.
INSTANTIATE_TEST_SUITE_P(Player, Pull,
                         ::testing::Values(PullCase{34, 0, 0, true},
                                           PullCase{35, StepEvent::Reloaded | StepEvent::Fired, 0, false},
                                           PullCase{60, StepEvent::Reloaded | StepEvent::Fired, 5, false}),
                         [](const ::testing::TestParamInfo<PullCase>& info) {
                             const PullCase& c = info.param;
                             const size_t i = info.index;
                             (void)c;
                             (void)i;
                             return "pull" + std::to_string(c.pull) + "_" + std::to_string(i);
                         });

TEST(Reload, AHeldTriggerDoesNotStopTheReloadAgain) {
    PlayerState s = holding(Weapon::Pistol, 0);
    step(s, Button::Fire);
    // Fire is never released, so all 20 ticks only count the 81-tick reload down to 61.
    for (int i = 0; i < 20; ++i) step(s, Button::Fire);  // held since the start: never fresh
    EXPECT_EQ(s.ammo, 0);
    EXPECT_EQ(s.reloadTicks, 81 - 20);
}

TEST(Reload, AWholeMagazineReloadIgnoresTheTrigger) {
    PlayerState s = holding(Weapon::Smg, 0);
    step(s, Button::Fire);
    for (int i = 1; i < 100; ++i) step(s, 0);
    // A fresh Fire at tick 100 of the Smg's whole-magazine reload gives no event; the gun stays
    // empty with 32 ticks to go.
    EXPECT_EQ(step(s, Button::Fire), 0u);
    EXPECT_EQ(s.ammo, 0);
    EXPECT_EQ(s.reloadTicks, 132 - 100);
}

TEST(Reload, AltFireOnASingleBarrelGunStillInterrupts) {
    PlayerState s = holding(Weapon::Pistol, 0);
    step(s, Button::Fire);
    for (int i = 1; i < 60; ++i) step(s, 0);
    // At 60 ticks, where a fresh Fire would end the reload and shoot, AltFire on the pistol ends
    // it with all 6 rounds loaded and reports Reloaded without Fired.
    EXPECT_EQ(step(s, Button::AltFire), StepEvent::Reloaded);
    EXPECT_EQ(s.ammo, 6);
}

TEST(Reload, FromAPartialMagazineCountsTheSkippedTicks) {
    // From 3 rounds the reload skips 15 of the 81 ticks; the fourth round is in at 0.60 of
    // the full reload, 34 ticks after the press.
    for (int pull : {33, 34}) {
        PlayerState s = holding(Weapon::Pistol, 3);
        step(s, Button::Reload);
        ASSERT_EQ(s.reloadTicks, 66);
        for (int i = 1; i < pull; ++i) step(s, 0);
        if (pull == 33) {
            // One tick earlier the fourth round is not in yet, so the press changes nothing.
            EXPECT_EQ(step(s, Button::Fire), 0u);
            EXPECT_EQ(s.ammo, 3);
        } else {
            EXPECT_EQ(step(s, Button::Fire), StepEvent::Reloaded | StepEvent::Fired);
            EXPECT_EQ(s.ammo, 3);  // four loaded, one fired
        }
    }
}

// --- Throwing ---

TEST(Throw, AFreshPressDropsTheGunAndKeepsTheAmmoForTheItem) {
    PlayerState s = holding(Weapon::Shotgun, 1);
    s.reloadTicks = 40;
    // The throw also cancels the reload in progress: reloadTicks drops from 40 to 0, while the
    // round stays counted in ammo next to Weapon::None.
    EXPECT_EQ(step(s, Button::Throw), StepEvent::Thrown);
    EXPECT_EQ(s.gun, Weapon::None);
    EXPECT_EQ(s.ammo, 1);
    EXPECT_EQ(s.reloadTicks, 0);
    EXPECT_EQ(step(s, Button::Throw), 0u);  // held, and nothing left to throw
}

TEST(Throw, WithNoGunNothingHappens) {
    PlayerState s = holding(Weapon::None, 0);
    s.reloadTicks = 5;
    // Without a gun neither Throw nor Fire reports anything, yet the tick still clears the
    // leftover reloadTicks of 5.
    EXPECT_EQ(step(s, Button::Throw | Button::Fire), 0u);
    EXPECT_EQ(s.reloadTicks, 0);
}

}  // namespace
