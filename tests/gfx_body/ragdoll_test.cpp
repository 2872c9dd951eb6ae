/*
 * Tests the ragdoll: the rest lengths stored by the first start, collision against box and ramp
 * solids, drops that settle on a floor without tunnelling at both 1/60 s and one-second frames,
 * the cap on long frames, and the flying hat's launch, spin and upright landing. A last test
 * checks that a ragdoll started from a pose keeps its hat matrix and facing. Every test points
 * gfx::ragdollRandom at scripted so random draws are repeatable, and floorMap supplies a wide slab
 * whose top face is the floor at y = 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "gfx/body/blob_body.h"
#include "gfx/body/blob_skin.h"
#include "gfx/body/hats.h"
#include "gfx/body/ragdoll.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

using namespace gfx::bodymath;

namespace {

// Scripted draws are replayed in order and wrap after 64; they stay zero unless a test fills them,
// and both arguments are ignored.
int gDraws[64];
int gDrawIndex = 0;
int scripted(int, int) { return gDraws[gDrawIndex++ % 64]; }

std::unique_ptr<sim::Map> floorMap() {
  auto map = std::make_unique<sim::Map>();
  std::memset(map.get(), 0, sizeof(sim::Map));
  // One solid from (-20, -0.2, -20) to (20, 0, 20): its top face is the floor at y = 0, with 0.2
  // of depth beneath it.
  map->solids[0] = sim::Solid{{-20, -0.2f, -20}, {20, 0, 20}, 0, 14};
  map->solidCount = 1;
  return map;
}

gfx::Pose standingPose() {
  gfx::CowboyAnim anim;
  sim::RemoteState s{};
  // Crouch 1.6 is the standing value the other body tests use; no flags are set.
  s.crouch = 1.6f;
  return anim.pose(s);
}

}  // namespace

TEST(Ragdoll, RestLengthsAfterTheFirstStart) {
  gfx::ragdollRandom = scripted;
  gfx::Ragdoll r;
  // Rest lengths live in the globals restLen and restReady, filled on start and indexed like
  // kLinks.
  r.start(standingPose(), {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0);
  const float expected[33] = {0.3821f, 0.3068f, 0.3f,    0.4764f, 0.2518f, 0.2518f, 0.5f,    0.29f,   0.28f,
                              0.29f,   0.28f,   0.12f,   0.12f,   0.24f,   0.46f,   0.46f,   0.46f,   0.46f,
                              0.432f,  0.432f,  0.4005f, 0.4005f, 0.5109f, 0.5109f, 0.4188f, 0.4188f, 0.5552f,
                              0.5552f, 0.5295f, 0.5295f, 0.8402f, 0.8402f, 0.7f};
  ASSERT_TRUE(gfx::restReady);
  for (int k = 0; k < 33; ++k) EXPECT_NEAR(gfx::restLen[k], expected[k], 1e-4f) << k;
}

TEST(Ragdoll, CollideTiesGoToTheTopAndOnlyTopsRub) {
  auto map = floorMap();
  // A 2 × 1 × 2 box from the origin, so the west face is x = 0, the east face x = 2 and the top y
  // = 1.
  map->solids[0] = sim::Solid{{0, 0, 0}, {2, 1, 2}, 0, 14};
  struct Case {
    Vector3 p, prev, want, wantPrev;
  } cases[] = {
      // As deep below the top as inside the west face: the top wins, with friction.
      {{0.25f, 0.75f, 1.0f}, {-0.75f, 0.75f, 1.0f}, {0.25f, 1.0f, 1.0f}, {-0.57f, 0.75f, 1.0f}},
      // Deep below the top, just inside the east face: pushed out sideways, no friction.
      {{1.95f, 0.2f, 1.0f}, {2.95f, 0.2f, 1.0f}, {2.0f, 0.2f, 1.0f}, {2.95f, 0.2f, 1.0f}},
      // Outside: untouched.
      {{3.0f, 0.5f, 1.0f}, {3.0f, 0.6f, 1.0f}, {3.0f, 0.5f, 1.0f}, {3.0f, 0.6f, 1.0f}},
  };
  for (const Case& c : cases) {
    Vector3 p = c.p, prev = c.prev;
    gfx::collide(*map, p, prev, 0.0f);
    EXPECT_NEAR(length(p - c.want), 0.0f, 1e-5f) << c.p.x;
    EXPECT_NEAR(length(prev - c.wantPrev), 0.0f, 1e-5f) << c.p.x;
  }
  // A ramp's top at the point decides.
  map->solids[0].ramp = 1;  // rises along +x from 0 to 1
  Vector3 p{0.5f, 0.3f, 1.0f}, prev = p;
  // Over the box's width of 2, the ramp's top at x = 0.5 is 0.25; adding the radius 0.1 puts the
  // particle at 0.35.
  gfx::collide(*map, p, prev, 0.1f);
  EXPECT_NEAR(p.y, 0.35f, 1e-5f);
}

TEST(Ragdoll, DropSettlesOnTheFloorAndNeverTunnels) {
  gfx::ragdollRandom = scripted;
  auto map = floorMap();
  // The same drop is run at 60 Hz and with whole-second frames, which must not let particles pass
  // through the slab.
  for (float frame : {1.0f / 60.0f, 1.0f}) {
    gfx::Pose p = standingPose();
    for (auto& j : p.joints) j.y += 2.0f;
    gfx::Ragdoll r;
    r.start(p, {0, -3, 0}, {1, 0, 0}, 1, 3, 3, 0);
    float t = 0;
    while (t < 4.0f) {
      r.update(*map, frame);
      t += frame;
      // Dropping below -0.2, the slab's underside, would mean a particle crossed the whole floor
      // in one step.
      for (int i = 0; i < 16; ++i) ASSERT_GT(r.pos[i].y, -0.2f) << "particle " << i << " fell through";
    }
    // At rest each particle sits on the floor by its own radius, with 0.01 of slack.
    for (int i = 0; i < 16; ++i) EXPECT_GE(r.pos[i].y, r.radius[i] - 0.01f) << i;
    if (frame < 0.1f) {
      for (int k = 0; k < gfx::kLinkCount; ++k) {
        // Only kind-0 links with stiffness of at least 1 are held to within 5% plus 0.01 of rest
        // length, and only in the 60 Hz run.
        if (gfx::kLinks[k].kind != 0 || gfx::kLinks[k].stiffness < 1.0f) continue;
        float l = length(r.pos[gfx::kLinks[k].b] - r.pos[gfx::kLinks[k].a]);
        EXPECT_NEAR(l, gfx::restLen[k], 0.05f * gfx::restLen[k] + 0.01f) << k;
      }
    }
  }
}

TEST(Ragdoll, LongFramesAreCappedButAgeRunsOn) {
  gfx::ragdollRandom = scripted;
  auto map = floorMap();
  gfx::Ragdoll a, b;
  gfx::Pose p = standingPose();
  for (auto& j : p.joints) j.y += 5.0f;
  a.start(p, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0);
  b = a;
  a.update(*map, 1.0f);
  b.update(*map, 0.1f);
  // One second and 0.1 s give identical positions, so the simulated step is capped at 0.1 s or
  // less, while age still counts the full second.
  EXPECT_EQ(a.age, 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.pos[i].y, b.pos[i].y);
  // After 12.5 s the pose sinks; the particles themselves do not.
  a.age = 13.5f;
  EXPECT_NEAR(a.pose().joints[0].y, a.pos[0].y - 0.8f, 1e-5f);
}

TEST(Ragdoll, HatFliesSpinsAndLandsUpright) {
  // (i × 337) mod 2001 − 1000 spreads the draws over −1000..1000, so the random values vary.
  for (int i = 0; i < 64; ++i) gDraws[i] = (i * 337) % 2001 - 1000;
  gfx::ragdollRandom = scripted;
  auto map = floorMap();
  gfx::Ragdoll head, zero;
  head.start(standingPose(), {0, 0, 0}, {0, 0, 3}, 2, 1, 1, gfx::Hat::Cowboy);
  zero.start(standingPose(), {0, 0, 0}, {0, 0, 0}, 1, 1, 1, gfx::Hat::Cowboy);
  // A kill with no direction kicks only upward and spins the hat about x.
  EXPECT_NEAR(zero.hatSpin.z, 0.0f, 1e-6f);
  EXPECT_GT(std::fabs(zero.hatSpin.x), 3.0f);
  // With no direction given, pos − prev is 0.35 × 9 / 120 = 0.02625 in y and nothing in x: a
  // purely upward velocity held in position form.
  EXPECT_NEAR(zero.prev[1].y, zero.pos[1].y - 0.35f * 9.0f / 120.0f, 1e-6f);
  EXPECT_NEAR(zero.prev[1].x, zero.pos[1].x, 1e-6f);
  // A head shot throws harder and spins faster.
  EXPECT_GT((head.hatPos.y - head.hatPrev.y) * 120.0f, 5.4f);
  EXPECT_GT(length(head.hatSpin), length(zero.hatSpin));
  EXPECT_NEAR(head.hatSize, 1.25f * gfx::blobParamsFor(1).headSize, 1e-4f);

  float highest = head.hatPos.y;
  // Runs at most 8 s at 60 Hz and stops as soon as the hat rests.
  for (int i = 0; i < 60 * 8 && !head.hatResting; ++i) {
    head.update(*map, 1.0f / 60.0f);
    highest = std::fmax(highest, head.hatPos.y);
  }
  EXPECT_GT(highest, 2.5f);
  ASSERT_TRUE(head.hatResting);
  Vector3 up = Vector3RotateByQuaternion({0, 1, 0}, head.hatRot);
  // An up axis with y above 0.995 leans less than about 5.7 degrees from vertical.
  EXPECT_GT(up.y, 0.995f);
  // The resting height is the hat's floor scaled by the hat's size.
  EXPECT_NEAR(head.hatPos.y, gfx::hatFloor(gfx::Hat::Cowboy) * head.hatSize, 0.01f);
  EXPECT_GT(head.hatPos.z, 0.5f);  // carried along the shot
}

TEST(Ragdoll, FlyingHatStartsWhereItSatAndTheBodyKeepsItsFacing) {
  gfx::ragdollRandom = scripted;
  gfx::CowboyAnim anim;
  sim::RemoteState s{};
  s.crouch = 1.6f;
  s.yaw = 2.2f;
  s.pos = {4, 1, -2};
  gfx::Pose pose = anim.pose(s);
  gfx::Ragdoll r;
  r.start(pose, {0, 0, 0}, {1, 0, 0}, 1, 2, 7, gfx::Hat::Crown);
  // The expected placement is blobCrown of the same pose with the same 7 given to start.
  const Matrix want = gfx::blobCrown(pose, 7);
  const Matrix got = r.hatMatrix();
  const float* a = &want.m0;
  const float* b = &got.m0;
  // All 16 floats are compared, read in order from m0.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << i;
  gfx::Pose back = r.pose();
  EXPECT_NEAR(back.facing.x, pose.facing.x, 0.01f);  // the spine leans a little forward
  EXPECT_NEAR(back.facing.z, pose.facing.z, 0.01f);
  // Joint heights come back exactly, while facing only needs to agree within 0.01.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back.joints[i].y, pose.joints[i].y);
}
