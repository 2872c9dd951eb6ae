// Particle effects without a window: emitters, caps and the update.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/render/effects.h"
#include "test_map.h"

namespace {

using gfx::Effects;

// Used to check that every casing axis is a unit vector.
float length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Each bool comparison adds 0 or 1.
int countKind(const Effects& fx, int kind) {
    int n = 0;
    for (const Effects::Particle& p : fx.particles) n += p.kind == kind;
    return n;
}

// Pins rnd to a xorshift32 seeded with 1, using shifts of 13, 17 and 5, with the top 24 bits
// divided by 2^24 so the result is in [0, 1). First step: 1 becomes 8193, stays 8193, then becomes
// 270369, and 270369 >> 8 = 1056, so r ≈ 0.0000629.
TEST(Effects, GeneratorIsTheXorshiftFromOne) {
    Effects fx;
    uint32_t x = 1;
    for (int i = 0; i < 5; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        float r = fx.rnd();
        EXPECT_EQ(r, (float)(x >> 8) / 16777216.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

// 401 holes push out the first (x = 0), so the front is x = 1. A 50 s update only ages them.
TEST(Effects, HolesKeepTheNewest400AndNeverAgeOut) {
    Effects fx;
    for (int i = 0; i < 401; ++i) fx.hole({(float)i, 1, 0}, {1, 0, 0}, {100, 90, 80, 255});
    ASSERT_EQ(fx.holes.size(), 400u);
    EXPECT_EQ(fx.holes.front().pos.x, 1.0f);
    EXPECT_EQ(fx.holes.back().pos.x, 400.0f);
    for (const Effects::Hole& h : fx.holes) {
        EXPECT_GE(h.size, 0.045f);
        EXPECT_LT(h.size, 0.06f);
    }
    auto map = fxtest::emptyMap();
    fx.update(*map, 50.0f);
    EXPECT_EQ(fx.holes.size(), 400u);
    EXPECT_EQ(fx.holes[0].age, 50.0f);
}

// The hole sits 0.008 along the normal. The 7 chips are emitted first, so particles[7] is the
// first dust puff. Its red is the mean of the surface's 200 and 226, which is 213.
TEST(Effects, ImpactMakesAHoleChipsPuffsAndASpark) {
    Effects fx;
    fx.impact({0, 1, 0}, {0, 0, 1}, {200, 100, 50, 255});
    ASSERT_EQ(fx.holes.size(), 1u);
    EXPECT_NEAR(fx.holes[0].pos.z, 0.008f, 1e-6);
    EXPECT_EQ(countKind(fx, Effects::Settle), 7);
    EXPECT_EQ(countKind(fx, Effects::Puff), 3);
    EXPECT_EQ(countKind(fx, Effects::Sprite), 1);
    EXPECT_EQ(fx.particles[7].color.a, 130);  // dust tinted by the surface, alpha replaced
    EXPECT_EQ(fx.particles[7].color.r, (200 + 226) / 2);
}

TEST(Effects, MuzzleSmokeOnlyWithoutTheFirstPersonGun) {
    Effects fx;
    fx.muzzle({0, 1, 0}, {0, 0, 1}, true, {0, 0, 0});
    EXPECT_EQ(fx.particles.size(), 2u);
    // The shooter moves at 10 along x. With 0.8 of that carried, the puffs start near 8, so their
    // x speed stays above 7 even with spread.
    fx.muzzle({0, 1, 0}, {0, 0, 1}, false, {10, 0, 0});
    EXPECT_EQ(countKind(fx, Effects::Puff), 4);
    for (const Effects::Particle& p : fx.particles) {
        if (p.kind == Effects::Puff) {
            EXPECT_GT(p.vel.x, 7.0f);  // carried with 0.8 of the shooter
        }
    }
}

// In these cases the drop count is ten times the amount, and a negative amount emits nothing at
// all.
TEST(Effects, BloodCounts) {
    struct Case {
        float amount;
        int drops, mist;
    } cases[] = {{0, 0, 2}, {1, 10, 4}, {2.2f, 22, 6}, {-1, 0, 0}};
    for (const Case& c : cases) {
        Effects fx;
        fx.blood({0, 1, 0}, {1, 0, 0}, c.amount);
        EXPECT_EQ(countKind(fx, Effects::Drop), c.drops) << c.amount;
        EXPECT_EQ(countKind(fx, Effects::Puff), c.mist) << c.amount;
    }
    // Drop 0 flies backwards: its speed draw comes first.
    Effects fx, replay;
    fx.blood({0, 1, 0}, {1, 0, 0}, 1);
    float h = -(0.5f + 1.5f * replay.rnd());
    float jx = 3.0f * replay.rnd() - 1.5f;
    EXPECT_FLOAT_EQ(fx.particles[0].vel.x, h + jx);
}

// Moving 1 unit with one wisp per 0.006 would give 166, but the cap allows 60. At heat 1 a still
// barrel emits 80 per second. So 0.05 s owes 4, and heat 0.5 over one second owes about 40. With
// the second-to-last argument false, the emitted kind is Puff rather than Wisp.
TEST(Effects, WispColdResetsAndHotEmitsByDistanceOrTime) {
    Effects fx;
    gfx::SmokeTrail trail;
    fx.wisp({0, 1, 0}, {0, 0, 1}, 1, 0.01f, trail, true, {0, 0, 0});
    EXPECT_TRUE(trail.started);
    // A barrel moving 1 unit in one call: one wisp per 0.006, at most 60.
    fx.particles.clear();
    fx.wisp({1, 1, 0}, {0, 0, 1}, 1, 0.0f, trail, true, {0, 0, 0});
    EXPECT_EQ(fx.particles.size(), 60u);
    EXPECT_EQ(countKind(fx, Effects::Wisp), 60);
    // Cold: resets, emits nothing, keeps last.
    fx.particles.clear();
    trail.carry = 0.5f;
    fx.wisp({5, 1, 0}, {0, 0, 1}, 0.01f, 0.1f, trail, true, {0, 0, 0});
    EXPECT_FALSE(trail.started);
    EXPECT_EQ(trail.carry, 0.0f);
    EXPECT_EQ(trail.last.x, 1.0f);
    EXPECT_TRUE(fx.particles.empty());
    // The next hot call owes only what dt brings, nothing for the stale distance.
    fx.wisp({9, 1, 0}, {0, 0, 1}, 1, 0.05f, trail, false, {0, 0, 0});
    EXPECT_EQ(fx.particles.size(), 4u);
    EXPECT_EQ(countKind(fx, Effects::Puff), 4);
    // A still barrel: 80 * heat per second on average.
    fx.particles.clear();
    for (int i = 0; i < 60; ++i) fx.wisp({9, 1, 0}, {0, 0, 1}, 0.5f, 1.0f / 60, trail, true, {0, 0, 0});
    EXPECT_NEAR((double)fx.particles.size(), 40.0, 1.0);
}

// Two batches of 100 exceed the cap of 160. The oldest 40 go, leaving 60 from y = 1 in front of
// 100 from y = 2.
TEST(Effects, EjectKeepsTheNewest160) {
    Effects fx;
    fx.eject({0, 1, 0}, {1, 0, 0}, 0);
    EXPECT_TRUE(fx.casings.empty());
    fx.eject({0, 1, 0}, {1, 0, 0}, 100);
    fx.eject({0, 2, 0}, {1, 0, 0}, 100);
    ASSERT_EQ(fx.casings.size(), 160u);
    EXPECT_LT(fx.casings.front().pos.y, 1.1f);  // 60 of the first hundred remain, first
    EXPECT_GT(fx.casings.back().pos.y, 1.9f);
    for (const Effects::Casing& c : fx.casings) EXPECT_NEAR(length(c.axis), 1.0f, 1e-5);
}

// Only Wisp particles are shifted, by the offset times the factor: 1 × 0.92.
TEST(Effects, FollowMovesOnlyWisps) {
    Effects fx;
    gfx::SmokeTrail trail;
    fx.wisp({0, 1, 0}, {0, 0, 1}, 1, 0.1f, trail, true, {0, 0, 0});
    fx.dust({0, 0, 0}, 1, 1);
    Vector3 wisp = fx.particles[0].pos, dust = fx.particles.back().pos;
    fx.follow({1, 0, 0}, 0.92f);
    EXPECT_FLOAT_EQ(fx.particles[0].pos.x, wisp.x + 0.92f);
    EXPECT_EQ(fx.particles.back().pos.x, dust.x);
}

// The odd particles live 0.05 s and die in the 0.1 s step. The survivors keep their order, so they
// are i = 0, 2, 4 at x = 2i. With k = exp(-0.2) ≈ 0.819, velocity is damped before it moves the
// particle: x gains 0.0819. vel.y is gravity's -1 times k. Size grows by growth × dt, from 0.1 to
// 0.2.
TEST(EffectsUpdate, AgeingGravityDragAndStableRemoval) {
    auto map = fxtest::emptyMap();
    Effects fx;
    for (int i = 0; i < 6; ++i) {
        Effects::Particle p{};
        p.pos = {(float)i, 5, 0};
        p.vel = {1, 0, 0};
        p.life = i % 2 ? 0.05f : 1.0f;
        p.gravity = 10;
        p.drag = 2;
        p.kind = Effects::Sprite;
        p.size = 0.1f;
        p.growth = 1;
        fx.particles.push_back(p);
    }
    fx.tracer({0, 0, 0}, {1, 0, 0}, RED);
    fx.update(*map, 0.1f);
    ASSERT_EQ(fx.particles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Effects::Particle& p = fx.particles[i];
        float k = std::exp(-2.0f * 0.1f);
        EXPECT_NEAR(p.pos.x, (float)(2 * i) + k * 0.1f, 1e-5);
        EXPECT_NEAR(p.vel.y, -1.0f * k, 1e-5);
        EXPECT_NEAR(p.size, 0.2f, 1e-6);
    }
    EXPECT_EQ(fx.tracers.size(), 1u);
    fx.update(*map, 0.11f);
    EXPECT_TRUE(fx.tracers.empty());
}

// The first drop would cross the wall face at x = 1 within one step and is removed. The free drop
// keeps its x and size. A drop falling below about -0.5 dies even on an empty map.
TEST(EffectsUpdate, DropsDieAtWallsAndLowDown) {
    auto map = fxtest::floorAndWall();
    Effects fx;
    Effects::Particle drop{};
    drop.kind = Effects::Drop;
    drop.life = 3;
    drop.size = 0.02f;
    drop.pos = {0.9f, 2, 0};
    drop.vel = {20, 0, 0};  // through the wall face at x = 1 in one step
    fx.particles.push_back(drop);
    drop.pos = {-3, 2, 0};
    drop.vel = {0, 0, 1};  // free flight
    fx.particles.push_back(drop);
    fx.update(*map, 1.0f / 60);
    ASSERT_EQ(fx.particles.size(), 1u);
    EXPECT_EQ(fx.particles[0].pos.x, -3.0f);
    EXPECT_EQ(fx.particles[0].size, 0.02f);

    auto empty = fxtest::emptyMap();
    Effects low;
    drop.pos = {0, -0.49f, 0};
    drop.vel = {0, -1, 0};
    low.particles.push_back(drop);
    low.update(*empty, 0.02f);
    EXPECT_TRUE(low.particles.empty());
}

// The chip is clamped to 0.03 above the ground plane, and its sideways speed falls below 0.31 of
// what it had. A solid floor at y = 1 does not catch it, so it passes below.
TEST(EffectsUpdate, ChipsSettleOnlyNearTheGroundPlane) {
    Effects fx;
    Effects::Particle chip{};
    chip.kind = Effects::Settle;
    chip.life = 5;
    chip.size = 0.05f;
    chip.gravity = 14;
    chip.pos = {0, 0.035f, 0};
    chip.vel = {2, -1, 0};
    fx.particles.push_back(chip);
    auto map = fxtest::emptyMap();
    fx.update(*map, 1.0f / 60);
    EXPECT_FLOAT_EQ(fx.particles[0].pos.y, 0.03f);
    EXPECT_LT(fx.particles[0].vel.x, 2.0f * 0.31f);

    // A raised floor does not stop a chip.
    auto raised = fxtest::emptyMap();
    sim::addSolid(*raised, sim::Solid{{-5, 0, -5}, {5, 1, 5}, 0, 3});
    fx.particles[0].pos = {0, 1.02f, 0};
    fx.particles[0].vel = {0, -1, 0};
    fx.update(*raised, 1.0f / 60);
    EXPECT_LT(fx.particles[0].pos.y, 1.0f);
}

// Up to 600 steps (10 s) run until the casing rests. Each step's clink count is summed, and every
// clink is heard at floor height. The soft drop at 0.5 counts one bounce but no clink. A 41 s step
// passes the 40 s lifetime and removes every casing.
TEST(EffectsUpdate, CasingsBounceClinkAndRest) {
    auto map = fxtest::floorAndWall();
    Effects fx;
    fx.eject({0, 0.3f, 0}, {0, 0, 0}, 1);
    Effects::Casing& c = fx.casings[0];
    c.vel = {0, -4, 0};  // |J| above 1: audible
    int clinks = 0;
    for (int i = 0; i < 600 && !fx.casings[0].resting; ++i) {
        fx.update(*map, 1.0f / 60);
        clinks += fx.clinks;
        if (fx.clinks) {
            EXPECT_NEAR(fx.clinkPos.y, 0.0f, 0.02f);
        }
    }
    const Effects::Casing& r = fx.casings[0];
    EXPECT_TRUE(r.resting);
    EXPECT_GE(clinks, 1);
    EXPECT_LE(r.bounces, 5);
    EXPECT_NEAR(r.pos.y, 0.0f, 0.02f);
    EXPECT_NEAR(r.lie.y, 0.0f, 1e-6);
    EXPECT_NEAR(length(r.lie), 1.0f, 1e-5);

    // A gentle touch-down bounces silently.
    Effects soft;
    soft.eject({0, 0.02f, 0}, {0, 0, 0}, 1);
    soft.casings[0].vel = {0.1f, -0.5f, 0};
    soft.update(*map, 1.0f / 60);
    EXPECT_EQ(soft.clinks, 0);
    EXPECT_EQ(soft.casings[0].bounces, 1);

    // Casings are gone after 40 s.
    fx.update(*map, 41.0f);
    EXPECT_TRUE(fx.casings.empty());
}

// With bounces already at 5, the casing rests on the next update without touching anything, still
// about 5 units up.
TEST(EffectsUpdate, FifthBounceRestsAtOnce) {
    auto map = fxtest::emptyMap();
    Effects fx;
    fx.eject({0, 5, 0}, {0, 0, 0}, 1);
    fx.casings[0].bounces = 5;
    fx.update(*map, 1.0f / 60);
    EXPECT_TRUE(fx.casings[0].resting);
    EXPECT_NEAR(fx.casings[0].pos.y, 5.0f, 0.05f);
}

// At full alpha and age 0 the weight is 1, even though 2.2 × 255/255 is 2.2. Half the life gives
// the 0.75 factor, and alpha 58 gives about 0.375.
TEST(Effects, PuffWeight) {
    Effects::Particle p{};
    p.life = 1;
    p.color = {0, 0, 0, 255};
    EXPECT_FLOAT_EQ(Effects::puffWeight(p), 1.0f);
    p.age = 0.5f;
    p.color.a = 58;  // 58/255 * 2.2 = 0.5004
    EXPECT_NEAR(Effects::puffWeight(p), 0.75f * 58.0f / 255.0f * 2.2f, 1e-6);
}

}  // namespace
