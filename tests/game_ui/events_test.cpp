// Event handling on a client with hand-filled lists, through recording sinks.
#include <gtest/gtest.h>

#include <cmath>

#include "game/feel.h"
#include "game_rig.h"

namespace {

using game::Game;
using testutil::GameRig;

// Builds a step in which the player fired the given gun, plus any extra event bits. The step
// leaves the player alive with empty ammo and the heat the gun's spec gives for one shot.
net::OwnStep firedStep(uint8_t gun, uint16_t extra = 0) {
    net::OwnStep s{};
    s.events = static_cast<uint16_t>(sim::StepEvent::Fired | extra);
    s.after.gun = gun;
    s.after.ammo = 0;
    s.after.heat = sim::weaponSpec(gun).heatPerShot;
    s.after.flags = sim::PlayerFlag::Alive;
    return s;
}

// Builds a kill along +z with gun 1, hitting the body unless another part is given.
sim::KillEvent killOf(uint8_t killer, uint8_t victim, uint8_t part = sim::HitPart::Body) {
    sim::KillEvent k{};
    k.killer = killer;
    k.victim = victim;
    k.part = part;
    k.dir = {0, 0, 1};
    k.gun = 1;
    return k;
}

TEST(GameEvents, CoachGunVolleyFeelsTwiceAndPlaysThreeLayers) {
    GameRig rig;
    rig.client->own.flags = sim::PlayerFlag::Alive;
    rig.client->own.gun = 6;
    // The Volley bit makes this one step fire twice.
    rig.client->steps.push_back(firedStep(6, sim::StepEvent::Volley));
    rig.g().handleEvents();
    EXPECT_EQ(rig.of(sfx::Id::Thump).size(), 2u);   // two feelShot calls
    EXPECT_EQ(rig.of(sfx::Id::Action).size(), 2u);
    const auto shots = rig.of(sfx::Id::Shot);
    ASSERT_EQ(shots.size(), 3u);
    // j = 0.96 + 0.04 = 1.0, so the pitches equal the layer bases.
    const float j = 0.96f + 0.08f * 0.5f;  // the middle draw
    EXPECT_FLOAT_EQ(shots[0].volume, 0.85f);
    EXPECT_FLOAT_EQ(shots[0].pitch, 0.74f * j);
    EXPECT_FLOAT_EQ(shots[1].volume, 0.6f);
    EXPECT_FLOAT_EQ(shots[1].pitch, 0.62f * j);
    EXPECT_FLOAT_EQ(shots[2].volume, 0.8f);
    EXPECT_FLOAT_EQ(shots[2].pitch, 0.55f * j);
    EXPECT_FLOAT_EQ(rig.g().barrelHeat, 1.2f);
    EXPECT_FLOAT_EQ(rig.g().renderer.flash, 0.7f);
    EXPECT_FLOAT_EQ(rig.g().crosshairKick, 1.0f);
    // Heat grows by the gun's heatAdd for each of the two shots, capped at 1.
    EXPECT_FLOAT_EQ(rig.g().heat, std::min(2 * game::gunFeel(6).heatAdd, 1.0f));
    // Two muzzle flashes: each muzzle call adds flash sprites.
    EXPECT_GE(rig.g().effects.particles.size(), 2u);
}

TEST(GameEvents, UnarmedShotCountsZeroHeat) {
    // Guns 0 and 12 add no heat; gun 1 at a count of 96 gives the full fraction.
    EXPECT_FLOAT_EQ(game::shotHeatFraction(0, 40), 0.0f);
    EXPECT_FLOAT_EQ(game::shotHeatFraction(12, 40), 0.0f);
    EXPECT_FLOAT_EQ(game::shotHeatFraction(1, 24 + 72), 1.0f);
}

TEST(GameEvents, WorldKillEntersTheFeedWithoutBlood) {
    GameRig rig;
    rig.client->roster[0].present = true;
    rig.client->roster[0].name = "me";
    rig.g().killStreak = 4;
    // Killer 255 with a fall cause is a death no player dealt.
    sim::KillEvent k = killOf(255, 0);
    k.cause = sim::KillCause::Fall;
    rig.client->kills.push_back(k);
    rig.g().handleEvents();
    ASSERT_EQ(rig.g().feed.size(), 1u);
    const Game::Feed& f = rig.g().feed.front();
    // With no killer the name is empty and the colour is the warm (255, 220, 150).
    EXPECT_EQ(f.killerName, "");
    EXPECT_EQ(f.victimName, "me");
    EXPECT_EQ(f.killerColor.r, 255);
    EXPECT_EQ(f.killerColor.g, 220);
    EXPECT_EQ(f.killerColor.b, 150);
    EXPECT_TRUE(f.onMe);
    EXPECT_FALSE(f.mine);
    // Dying resets the streak and records the killer id.
    EXPECT_EQ(rig.g().killStreak, 0);
    EXPECT_EQ(rig.g().killerId, 255);
    EXPECT_TRUE(rig.g().dead);
    EXPECT_EQ(rig.of(sfx::Id::BodyFall).size(), 1u);
    // No blood drops appear for such a death.
    for (const gfx::Effects::Particle& p : rig.g().effects.particles) EXPECT_NE(p.kind, gfx::Effects::Drop);
}

TEST(GameEvents, AnnouncerFollowsTheStreakUpToTheRecordings) {
    GameRig rig;
    // Setting rig.kills to 3 lets the announcer play; the rig left at its default below plays
    // none.
    rig.kills = 3;
    for (int i = 0; i < 5; ++i) rig.client->kills.push_back(killOf(0, static_cast<uint8_t>(1 + i)));
    rig.g().handleEvents();
    const auto calls = rig.of(sfx::Id::Kill);
    ASSERT_EQ(calls.size(), 5u);
    // The variant follows the streak up to 2, then repeats 2 for longer streaks.
    const int want[5] = {0, 1, 2, 2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i].variant, want[i]) << i;
    EXPECT_EQ(rig.of(sfx::Id::Thump).size(), 5u);
    EXPECT_EQ(rig.g().killStreak, 5);
    EXPECT_TRUE(rig.g().hitMarkerKill);

    GameRig none;
    none.client->kills.push_back(killOf(0, 1));
    none.g().handleEvents();
    EXPECT_TRUE(none.of(sfx::Id::Kill).empty());
    // Without the announcer, each kill still gives its thump.
    EXPECT_EQ(none.of(sfx::Id::Thump).size(), 1u);
}

TEST(GameEvents, FeedKeepsFiveAndChatThirty) {
    GameRig rig;
    for (int i = 0; i < 6; ++i) rig.client->kills.push_back(killOf(1, static_cast<uint8_t>(2 + i)));
    for (int i = 0; i < 31; ++i) rig.client->chat.push_back({1, "line " + std::to_string(i)});
    rig.g().handleEvents();
    // The feed drops the oldest kill beyond five, and victims missing from the roster are named
    // someone.
    ASSERT_EQ(rig.g().feed.size(), 5u);
    EXPECT_EQ(rig.g().feed.front().victimName, "someone");
    ASSERT_EQ(rig.g().chat.size(), 30u);
    EXPECT_EQ(rig.g().chat.front().text, "line 1");
    EXPECT_EQ(rig.g().chat.back().text, "line 30");
    // A chat line plays a tick at pitch 1.6.
    EXPECT_FLOAT_EQ(rig.of(sfx::Id::Tick).back().pitch, 1.6f);
}

TEST(GameEvents, OwnRespawnResetsTheViewAndEndsTheKillcam) {
    GameRig rig;
    Game& g = rig.g();
    g.pitch = 0.7f;
    g.punch = {1, 2, 3};
    g.punchVel = {1, 2, 3};
    g.kick = {0.1f, 0.2f};
    g.recover = {0.1f, 0.2f};
    g.heat = g.rollKick = g.rollKickVel = g.dip = g.dipVel = g.fovKick = g.jolt = g.rush = 0.5f;
    g.dead = true;
    g.replaying = true;
    rig.client->own.flags = sim::PlayerFlag::Alive;
    rig.client->own.yaw = 1.25f;
    rig.client->respawned.push_back(0);
    // A respawn of slot 0 takes yaw from the own state and zeroes pitch and every kick, punch and
    // sway value set above.
    g.handleEvents();
    EXPECT_EQ(g.pitch, 0.0f);
    EXPECT_EQ(g.yaw, 1.25f);
    EXPECT_EQ(g.punch.x + g.punch.y + g.punch.z + g.punchVel.x + g.punchVel.y + g.punchVel.z, 0.0f);
    EXPECT_EQ(g.kick.x + g.kick.y + g.recover.x + g.recover.y, 0.0f);
    EXPECT_EQ(g.heat + g.rollKick + g.rollKickVel + g.dip + g.dipVel + g.fovKick + g.jolt + g.rush, 0.0f);
    EXPECT_FALSE(g.dead);
    EXPECT_FALSE(g.replaying);
    // The killcam is marked shown so it does not start again.
    EXPECT_TRUE(g.killcamShown);
}

TEST(GameEvents, PlainRespawnIsNoAmmunitionPickup) {
    GameRig rig;
    Game& g = rig.g();
    // Died holding a revolver with two rounds: the dead state keeps them.
    rig.client->own.gun = 1;
    rig.client->own.ammo = 2;
    rig.client->own.flags = 0;
    g.dead = true;
    // This pass sees the own flags cleared while the gun still holds two rounds.
    g.handleEvents();
    // Respawned with a full revolver.
    rig.sounds.clear();
    rig.client->own.flags = sim::PlayerFlag::Alive;
    rig.client->own.ammo = 6;
    rig.client->respawned.push_back(0);
    // Ammo rising from 2 to 6 across a respawn plays no reload sounds.
    g.handleEvents();
    EXPECT_TRUE(rig.of(sfx::Id::ReloadDone).empty());
    EXPECT_TRUE(rig.of(sfx::Id::RoundIn).empty());
    // A pickup while alive still sounds.
    rig.client->respawned.clear();
    rig.client->own.ammo = 3;
    g.handleEvents();
    rig.client->own.ammo = 6;
    // While alive, ammo rising from 3 to 6 plays each reload sound once.
    g.handleEvents();
    EXPECT_EQ(rig.of(sfx::Id::ReloadDone).size(), 1u);
    EXPECT_EQ(rig.of(sfx::Id::RoundIn).size(), 1u);
}

TEST(GameEvents, FoundDeadStartsTheFallbackDeathView) {
    GameRig rig;
    Game& g = rig.g();
    g.spawnYawTaken = true;
    rig.client->own.flags = 0;
    // Own flags cleared with no kill event still start the death view, with no killer, no burst
    // and no flashes.
    g.handleEvents();
    EXPECT_TRUE(g.dead);
    EXPECT_EQ(g.killerId, -1);
    EXPECT_EQ(g.deadTime, 0.0f);
    EXPECT_FALSE(g.ownRagdoll.hidden);  // no burst
    EXPECT_TRUE(g.renderer.flashes.empty());
    // Not again while the view runs.
    g.deadTime = 1.0f;
    g.handleEvents();
    // A second pass while the view runs does not restart its clock.
    EXPECT_EQ(g.deadTime, 1.0f);

    GameRig dressing;
    dressing.g().spawnYawTaken = true;
    dressing.g().dressing = true;
    dressing.client->own.flags = 0;
    dressing.g().handleEvents();
    // During dressing, a cleared own state does not count as a death.
    EXPECT_FALSE(dressing.g().dead);
}

TEST(GameEvents, ThrownGunOnSelfGivesMarkerAndHurt) {
    GameRig rig;
    sim::GunHitEvent e{};
    e.thrower = 0;
    e.victim = 0;
    e.part = sim::HitPart::Head;
    e.damage = 100;
    e.dir = {0, 0, 1};
    rig.client->gunHits.push_back(e);
    rig.g().handleEvents();
    // Being hit by one's own thrown gun still shows the marker and the hurt effects.
    EXPECT_EQ(rig.g().hitMarker, 1.0f);
    EXPECT_TRUE(rig.g().hitMarkerHead);
    EXPECT_EQ(rig.g().damageFlash, 1.0f);
    EXPECT_EQ(rig.of(sfx::Id::Hurt).size(), 1u);
    EXPECT_EQ(rig.of(sfx::Id::Headshot).size(), 1u);
    ASSERT_EQ(rig.g().damageNumbers.size(), 1u);
    // The source lies back along the flight: bearing of (0, 0, -1).
    EXPECT_NEAR(std::fabs(rig.g().damageYaw), 3.14159265f, 1e-5f);
}

TEST(GameEvents, LandingStrengthComesFromTheLastStep) {
    GameRig rig;
    // The landing step itself is zeroed, so the volume follows lastVelY: -1 gives 0.35.
    rig.g().lastVelY = -1.0f;  // from the previous frame
    net::OwnStep land{};
    land.events = sim::StepEvent::Landed;
    rig.client->steps.push_back(land);
    rig.g().handleEvents();
    ASSERT_EQ(rig.of(sfx::Id::Land).size(), 1u);
    EXPECT_FLOAT_EQ(rig.of(sfx::Id::Land)[0].volume, 0.35f);

    GameRig hard;
    hard.g().lastVelY = -20.0f;
    hard.client->steps.push_back(land);
    hard.g().handleEvents();
    // A fall at -20 gives the louder 0.8.
    EXPECT_FLOAT_EQ(hard.of(sfx::Id::Land)[0].volume, 0.8f);
}

TEST(GameEvents, OwnSniperShotLaunchesARoundAndNoTracer) {
    GameRig rig;
    net::OwnShot shot{};
    shot.seq = 7;
    shot.gun = sim::Weapon::Sniper;
    shot.dir = {0, 0, 1};
    shot.range = 400;
    shot.predicted = -1;
    rig.client->ownShots.push_back(shot);
    rig.g().handleEvents();
    // A sniper shot leaves no tracer; it is tracked as a round keyed by its seq.
    EXPECT_TRUE(rig.g().effects.tracers.empty());
    ASSERT_EQ(rig.g().rounds.size(), 1u);
    EXPECT_EQ(rig.g().rounds[0].seq, 7u);
    // Its landed verdict on a player: the round goes, puff, marker and damage number come.
    sim::ShotEvent v{};
    v.kind = sim::ShotKind::RoundLanded;
    v.seq = 7;
    v.hit = 3;
    v.part = sim::HitPart::Body;
    v.damage = 200;
    v.from = {0, 0, 0};
    v.end = {0, 0, 30};
    rig.client->ownShots.clear();
    rig.client->verdicts.push_back(v);
    // The verdict with the same seq removes the round.
    rig.g().handleEvents();
    EXPECT_TRUE(rig.g().rounds.empty());
    EXPECT_EQ(rig.g().hitMarker, 1.0f);
    EXPECT_EQ(rig.g().damageNumbers.size(), 1u);
    // The struck player 3 gets a hit flash of 0.12.
    EXPECT_FLOAT_EQ(rig.g().hitFlash[3], 0.12f);
}

}  // namespace
