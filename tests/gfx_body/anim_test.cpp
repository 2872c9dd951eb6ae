#include <gtest/gtest.h>

#include <cmath>

#include "gfx/body/anim.h"
#include "gfx/body/vec_ops.h"
#include "sim/player.h"

using namespace gfx::bodymath;

namespace {
sim::RemoteState standing(float yaw = 0.0f) {
  sim::RemoteState s{};
  s.crouch = 1.6f;
  s.yaw = yaw;
  s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
  return s;
}
}  // namespace

TEST(Anim, StandingPoseValues) {
  gfx::CowboyAnim anim;
  sim::RemoteState s = standing();
  s.pos = {2, 1, -3};
  gfx::Pose p = anim.pose(s);
  const Vector3 base{2, 1, -3};
  EXPECT_NEAR(p.joints[0].y - base.y, 0.92f, 1e-5f);
  EXPECT_NEAR(p.joints[1].y - base.y, 1.30f, 1e-5f);
  EXPECT_NEAR(p.joints[1].z - base.z, 0.04f, 1e-5f);
  EXPECT_NEAR(p.joints[2].y - base.y, 1.59835f, 1e-4f);
  EXPECT_NEAR(p.joints[3].z - p.joints[2].z, 0.3f, 1e-5f);
  EXPECT_NEAR(p.joints[3].y, p.joints[2].y, 1e-5f);
  for (int foot : {12, 15}) EXPECT_NEAR(p.joints[foot].y - base.y, 0.08f, 1e-5f);
  EXPECT_NEAR(p.joints[12].x - base.x, 0.14f, 1e-5f);
  EXPECT_NEAR(p.joints[15].x - base.x, -0.14f, 1e-5f);
  EXPECT_NEAR(p.facing.z, 1.0f, 1e-6f);
  EXPECT_EQ(p.hasGun, 0);
  // Bone lengths hold.
  EXPECT_NEAR(length(p.joints[11] - p.joints[10]), 0.46f, 1e-4f);
  EXPECT_NEAR(length(p.joints[12] - p.joints[11]), 0.46f, 1e-4f);
  EXPECT_NEAR(length(p.joints[5] - p.joints[4]), 0.29f, 1e-4f);
  EXPECT_NEAR(length(p.joints[6] - p.joints[5]), 0.28f, 1e-4f);
}

TEST(Anim, HeadNeverRisesAboveTheCrouchHeight) {
  gfx::CowboyAnim anim;
  for (float crouch : {1.6f, 1.2f, 0.9f})
    for (float pitch : {-1.2f, 0.0f, 1.2f}) {
      sim::RemoteState s = standing(0.7f);
      s.crouch = crouch;
      s.pitch = pitch;
      gfx::Pose p = anim.pose(s);
      EXPECT_LE(p.joints[2].y, crouch + 1e-5f);
    }
}

TEST(Anim, IkReachClampAndStraightBend) {
  struct Case {
    Vector3 target, bend;
    bool clamped;
  } cases[] = {
      {{0.3f, -0.5f, 0.1f}, {0, 0, 1}, false},
      {{0, -2, 0}, {0, 0, 1}, true},
      {{0.2f, -0.6f, 0}, {0.2f, -0.6f, 0}, false},  // bend along the limb
      {{0.2f, -0.6f, 0}, {0, 0, 0}, false},          // no bend at all
  };
  for (const Case& c : cases) {
    Vector3 target = c.target;
    Vector3 mid = gfx::ik({0, 0, 0}, target, 0.46f, 0.46f, c.bend);
    if (c.clamped) {  // pulled in onto the reach sphere
      EXPECT_NEAR(length(target), 0.918f, 1e-5f);
    } else {
      EXPECT_EQ(target.x, c.target.x);
    }
    if (length(cross(c.bend, c.target)) < 1e-6f) {
      // Straight: the middle joint on the line, half way for equal bones.
      EXPECT_LT(length(cross(mid, target)), 1e-5f);
      EXPECT_NEAR(length(mid), length(target) / 2.0f, 1e-5f);
    } else {
      EXPECT_NEAR(length(mid), 0.46f, 1e-4f);
      EXPECT_NEAR(length(target - mid), 0.46f, 1e-4f);
      EXPECT_GT(dot(mid, c.bend), 0.0f);
    }
  }
}

TEST(Anim, ShotsReloadsAndRestarts) {
  gfx::CowboyAnim anim;
  sim::RemoteState s = standing();
  s.shotsFired = 5;
  s.gun = 1;
  const float dt = 1.0f / 60.0f;
  anim.update(s, dt);  // start: takes over the counter without a pulse
  EXPECT_TRUE(anim.started);
  EXPECT_EQ(anim.flash, 0.0f);
  EXPECT_EQ(anim.shotTimer, 1.0f);
  s.shotsFired = 8;    // three shots between updates: one pulse
  anim.update(s, dt);
  EXPECT_NEAR(anim.flash, std::exp(-12.0f * dt), 1e-6f);
  EXPECT_NEAR(anim.cylinder, 1.0471976f, 1e-6f);
  EXPECT_NEAR(anim.smoke, 0.5f - 0.8f * dt, 1e-6f);
  anim.update(s, dt);
  EXPECT_NEAR(anim.cylinder, 1.0471976f, 1e-6f);
  EXPECT_LT(anim.flash, std::exp(-12.0f * dt));

  // Reload: -1 -> 0 on the first reloading update, rising at 1/1.35 per second, one cue at 0.3.
  s.reloading = 1;
  anim.update(s, dt);
  EXPECT_EQ(anim.reload, 0.0f);
  EXPECT_FALSE(anim.reloadCue);
  int cues = 0;
  for (int i = 0; i < 120; ++i) cues += anim.update(s, dt);
  EXPECT_EQ(cues, 1);
  EXPECT_NEAR(anim.reload, std::fmin(120 * dt / 1.35f, 1.0f), 1e-3f);
  s.reloading = 0;
  anim.update(s, dt);
  EXPECT_EQ(anim.reload, -1.0f);

  // Moving more than 5 in one update restarts and takes over new shots silently.
  s.pos = {10, 0, 0};
  s.shotsFired = 20;
  float before = anim.cylinder;
  anim.update(s, dt);
  EXPECT_EQ(anim.cylinder, before);
  EXPECT_EQ(anim.lastShots, 20);
}

TEST(Anim, GroundSlideAndAirBlends) {
  gfx::CowboyAnim anim;
  sim::RemoteState s = standing();
  s.vel = {0, 0, 9};
  for (int i = 0; i < 120; ++i) anim.update(s, 1.0f / 60.0f);
  EXPECT_GT(anim.run, 0.95f);
  EXPECT_GT(anim.phase, 1.0f);
  s.flags = sim::PlayerFlag::Alive;  // airborne
  for (int i = 0; i < 120; ++i) anim.update(s, 1.0f / 60.0f);
  EXPECT_GT(anim.air, 0.95f);
  EXPECT_LT(anim.run, 0.05f);
  s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround | sim::PlayerFlag::Sliding;
  for (int i = 0; i < 120; ++i) anim.update(s, 1.0f / 60.0f);
  EXPECT_GT(anim.slide, 0.95f);
  EXPECT_LT(anim.air, 0.05f);
  gfx::Pose p = anim.pose(s);
  for (const auto& j : p.joints) EXPECT_TRUE(std::isfinite(j.x) && std::isfinite(j.y) && std::isfinite(j.z));
}

TEST(Eyes, Rules) {
  gfx::CowboyAnim anim;
  gfx::Pose p = anim.pose(standing());
  gfx::Eyes eyes;
  eyes.update(p, 1.0f / 60.0f);  // first update: starts, pupils untouched
  EXPECT_TRUE(eyes.started);
  EXPECT_EQ(eyes.eyes[0].offset.x, 0.0f);
  eyes.impact = 5.0f;
  gfx::Eyes before = eyes;
  eyes.update(p, 0.0f);          // no time: only the impact resets
  EXPECT_EQ(eyes.impact, 0.0f);
  EXPECT_EQ(eyes.eyes[0].offset.y, before.eyes[0].offset.y);
  EXPECT_EQ(eyes.lastHead.y, before.lastHead.y);

  // Standing still, gravity pulls the pupils down; they stay inside the disc.
  for (int i = 0; i < 300; ++i) eyes.update(p, 1.0f / 60.0f);
  for (const auto& e : eyes.eyes) {
    EXPECT_LT(e.offset.y, -0.5f);
    EXPECT_LE(std::sqrt(e.offset.x * e.offset.x + e.offset.y * e.offset.y), 1.0f + 1e-5f);
  }

  // A long frame counts as 1/30 s; a violent jolt is felt as at most 400.
  gfx::Eyes jolt;
  jolt.update(p, 0.1f);
  gfx::Pose moved = p;
  for (auto& j : moved.joints) j.y += 2.0f;  // 2 units in one frame: 60 units/s at 1/30
  jolt.update(moved, 1.0f);
  EXPECT_NEAR(jolt.headVel.y, 60.0f, 1e-3f);

  // A jump of more than 3 units restarts the eyes instead of kicking them.
  gfx::Pose far = p;
  for (auto& j : far.joints) j.x += 10.0f;
  gfx::Eyes calm = eyes;
  calm.update(far, 1.0f / 60.0f);
  EXPECT_EQ(calm.headVel.x, 0.0f);
  EXPECT_EQ(calm.eyes[1].vel.x, eyes.eyes[1].vel.x);
}
