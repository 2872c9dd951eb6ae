// Other players' shots: one sound and flash per shot, a tracer per pellet, the distant gunshot
// beyond 45 units and the fading tail.
#include <gtest/gtest.h>

#include "game/feel.h"
#include "game_rig.h"

namespace {

using testutil::GameRig;

// Builds a hitscan body shot. hit defaults to 255, which these tests use for a pellet that struck
// no one.
sim::ShotEvent pellet(uint8_t shooter, uint32_t seq, sim::V3 from, sim::V3 end, uint8_t hit = 255) {
    sim::ShotEvent e{};
    e.shooter = shooter;
    e.seq = seq;
    e.from = from;
    e.end = end;
    e.hit = hit;
    e.part = sim::HitPart::Body;
    e.kind = sim::ShotKind::Hitscan;
    return e;
}

TEST(GameRemoteShots, PelletsOfOneShotSoundOnceAndTraceEach) {
    GameRig rig;
    // All eight pellets carry shooter 3 and seq 40, so they form one shot. Only pellet 2 strikes
    // anyone, hitting player 5.
    for (int i = 0; i < 8; ++i) rig.g().remoteShot(pellet(3, 40, {0, 1, 0}, {float(i), 1, 10}, i == 2 ? 5 : 255));
    // Near and far sounds are counted together because only one of the two plays, chosen by the
    // listener's distance.
    EXPECT_EQ(rig.of(sfx::Id::Shot).size() + rig.of(sfx::Id::ShotFar).size(), 1u);
    EXPECT_EQ(rig.of(sfx::Id::ShotTail).size(), 1u);
    EXPECT_EQ(rig.g().effects.tracers.size(), 8u);
    EXPECT_FLOAT_EQ(rig.g().hitFlash[5], 0.12f);
    // The next shot of the same shooter sounds again.
    rig.g().remoteShot(pellet(3, 41, {0, 1, 0}, {0, 1, 10}));
    EXPECT_EQ(rig.of(sfx::Id::ShotTail).size(), 2u);
}

TEST(GameRemoteShots, DistantShotBeyondFortyFiveUnitsAndItsTail) {
    struct Row {
        float distance;
        sfx::Id id;
    } rows[] = {{45.0f, sfx::Id::Shot}, {45.5f, sfx::Id::ShotFar}, {100.0f, sfx::Id::ShotFar}};
    float nearTail = 0.0f;
    {
        // This rig keeps its camera as built and gives the baseline tail volume for the 100-unit
        // row.
        GameRig rig;
        rig.g().remoteShot(pellet(2, 1, {0, 0, 0}, {0, 0, 5}));
        nearTail = rig.of(sfx::Id::ShotTail)[0].volume;
    }
    for (const Row& r : rows) {
        GameRig rig;
        rig.g().camera.position = {r.distance, 0, 0};
        rig.g().remoteShot(pellet(2, 1, {0, 0, 0}, {0, 0, 5}));
        const auto shots = rig.of(r.id);
        ASSERT_EQ(shots.size(), 1u) << r.distance;
        EXPECT_TRUE(shots[0].placed);
        EXPECT_FLOAT_EQ(shots[0].rolloff, 0.03f);
        if (r.distance == 100.0f) {
            // At 100 units the tail plays at 0.4 of the baseline volume.
            EXPECT_NEAR(rig.of(sfx::Id::ShotTail)[0].volume, 0.4f * nearTail, 1e-6f);
        }
    }
}

TEST(GameRemoteShots, UnseenShooterFiresFromTheEventWithThePistolsSound) {
    GameRig rig;  // no snapshots: nobody is shown
    rig.g().remoteShot(pellet(4, 9, {1, 2, 3}, {1, 2, 20}));
    const auto shots = rig.of(sfx::Id::Shot);
    ASSERT_EQ(shots.size(), 1u);
    // With no gun factor the pitch is 0.92 + 0.12 × 0.5 = 0.98.
    EXPECT_FLOAT_EQ(shots[0].pitch, 0.92f + 0.12f * 0.5f);  // no gun factor
    EXPECT_FLOAT_EQ(shots[0].volume, 1.55f);
    EXPECT_FLOAT_EQ(shots[0].pos.x, 1.0f);
    EXPECT_FLOAT_EQ(shots[0].pos.y, 2.0f);
    // The sound and tracer start at the event's from point, but a shooter who is not shown gets no
    // muzzle light.
    EXPECT_TRUE(rig.g().renderer.flashes.empty());  // no muzzle light
    ASSERT_EQ(rig.g().effects.tracers.size(), 1u);
    EXPECT_FLOAT_EQ(rig.g().effects.tracers[0].from.z, 3.0f);
}

TEST(GameRemoteShots, HitOnTheLocalPlayerBleedsOnlyInAReplay) {
    GameRig live;
    // Hit 0 is the local player: a live game puts no hit flash on it, and only the tracer appears.
    live.g().remoteShot(pellet(4, 9, {0, 0, 0}, {0, 0, 10}, 0));
    EXPECT_EQ(live.g().hitFlash[0], 0.0f);
    EXPECT_EQ(live.g().effects.tracers.size(), 1u);

    GameRig replay;
    replay.g().replaying = true;
    replay.g().remoteShot(pellet(4, 9, {0, 0, 0}, {0, 0, 10}, 0));
    EXPECT_FLOAT_EQ(replay.g().hitFlash[0], 0.12f);
}

TEST(GameRemoteShots, LandedRoundWithNothingStruckDoesNothing) {
    GameRig rig;
    // The landed event has the same shooter 3 and seq 12 as this launched round, so the round is
    // removed. Because hit is 255, no hole, particle or sound follows.
    rig.g().launchRound(3, 12, {0, 0, 0}, {0, 0, 1});
    sim::ShotEvent e = pellet(3, 12, {0, 0, 0}, {0, 0, 50});
    e.kind = sim::ShotKind::RoundLanded;
    rig.g().remoteShot(e);
    EXPECT_TRUE(rig.g().rounds.empty());
    EXPECT_TRUE(rig.g().effects.holes.empty());
    EXPECT_TRUE(rig.g().effects.particles.empty());
    EXPECT_TRUE(rig.sounds.empty());
}

TEST(GameRemoteShots, LaunchedRoundFliesFromTheShot) {
    GameRig rig;
    sim::ShotEvent e = pellet(3, 12, {0, 0, 0}, {0, 0, 50});
    e.kind = sim::ShotKind::RoundLaunched;
    rig.g().remoteShot(e);
    ASSERT_EQ(rig.g().rounds.size(), 1u);
    // From (0, 0, 0) to (0, 0, 50) the direction is +z, so the round flies at 240 along z. A
    // launched round draws no tracer.
    EXPECT_FLOAT_EQ(rig.g().rounds[0].vel.z, 240.0f);
    EXPECT_TRUE(rig.g().effects.tracers.empty());
}

}  // namespace
