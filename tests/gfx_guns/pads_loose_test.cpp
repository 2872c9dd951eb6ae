// Gun pads (floating guns and their glow geometry) and loose and thrown guns (matrices, trails).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "expect_near.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/loose_guns.h"
#include "sim/map.h"
#include "sim/records.h"

using namespace gfx::gunmath;

namespace {

using gunstest::expectNear;

struct Quads {
  std::vector<gfx::GlowVertex> v;
  static void sink(void* ctx, const gfx::GlowVertex* q) {
    auto* self = static_cast<Quads*>(ctx);
    self->v.insert(self->v.end(), q, q + 4);
  }
  int count() const { return (int)v.size() / 4; }
};

Quads glow(const sim::GunPad& pad, int i, gfx::GunPadLook look, float time) {
  Quads q;
  gfx::padGlowQuads(pad, i, look, time, &Quads::sink, &q);
  return q;
}

sim::GunPad pad(uint8_t weapon) {
  sim::GunPad p{};
  p.pos = {2, 1, -3};
  p.weapon = weapon;
  return p;
}

TEST(GunPads, FloatingGunScaleAndPhases) {
  const sim::GunPad p = pad(2);
  // Age 0: never a zero scale.
  const Matrix born = gfx::floatingGun(p, 0, 0, 0);
  EXPECT_NEAR(Vector3Length(axisX(born)), 0.56f * 2.6f * 0.001f, 1e-7f);
  for (float age : {0.35f, 1.0f, 10.0f}) {
    const Matrix m = gfx::floatingGun(p, 0, 1.3f, age);
    EXPECT_NEAR(Vector3Length(axisX(m)), 0.56f * 2.6f, 1e-5f);
  }
  // Overshoot near u = 0.88.
  EXPECT_GT(Vector3Length(axisX(gfx::floatingGun(p, 0, 0, 0.88f * 0.35f))), 0.56f * 2.6f);
  // Its middle hovers 1.15 above the pad, bobbing 0.08.
  const Matrix m = gfx::floatingGun(p, 0, 0, 10);
  expectNear(apply(m, gfx::gunMiddle(2)), {2, 2.15f, -3});
  // Two pads at the same clock are out of step.
  const Matrix a = gfx::floatingGun(p, 0, 2, 10), b = gfx::floatingGun(p, 1, 2, 10);
  EXPECT_GT(Vector3Distance(axisZ(a), axisZ(b)), 0.1f);
  EXPECT_NE(origin(a).y, origin(b).y);
  // Right-handed, orthogonal axes.
  const Vector3 x = Vector3Normalize(axisX(m)), y = Vector3Normalize(axisY(m)), z = Vector3Normalize(axisZ(m));
  expectNear(Vector3CrossProduct(x, y), z, 1e-5f);
}

TEST(GunPads, GlowOfAFullPad) {
  const sim::GunPad p = pad(3);
  // Fully popped in: 5 bands x 2 walls x 24, the fan 24, two rings 2 x 24.
  Quads full = glow(p, 0, {0, 1, 10}, 0.7f);
  EXPECT_EQ(full.count(), 240 + 24 + 48);
  // Popping in adds the shock ring (32) and the flash sleeve (24).
  Quads popping = glow(p, 0, {0, 1, 0.1f}, 0.7f);
  EXPECT_EQ(popping.count(), 240 + 24 + 48 + 56);
  // A wait of exactly 0 counts as a gun waiting.
  EXPECT_EQ(glow(p, 0, {0, 8, 10}, 0).count(), 312);
  // The column fades to nothing at its top.
  for (const gfx::GlowVertex& v : full.v) {
    if (v.p.y >= 1.0f + 0.14f + 2.6f - 1e-4f) {
      EXPECT_EQ(v.c.a, 0);
    }
  }
}

TEST(GunPads, RespawnDial) {
  const sim::GunPad p = pad(3);
  // Track 24 quads plus a 32-quad arc.
  Quads q = glow(p, 0, {2, 8, 10}, 0);
  ASSERT_EQ(q.count(), 240 + 24 + 24 + 32);
  // The arc covers three quarters of the circle: from -90 to 180 degrees.
  const gfx::GlowVertex* arc = &q.v[(240 + 24 + 24) * 4];
  const Vector3 c = {2, 1.155f, -3};
  const float first = std::atan2(arc[0].p.z - c.z, arc[0].p.x - c.x);
  const gfx::GlowVertex* last = &q.v[q.v.size() - 4];
  const float end = std::atan2(last[2].p.z - c.z, last[2].p.x - c.x);
  EXPECT_NEAR(first, -PI / 2, 1e-4f);
  EXPECT_NEAR(std::fabs(end), PI, 1e-3f);
  EXPECT_EQ(arc[0].c.a, 200);
  // A wait beyond the span leaves the arc empty rather than negative.
  EXPECT_EQ(glow(p, 0, {9, 8, 10}, 0).count(), 240 + 24 + 24);
  // Alphas of an empty pad's column are faint (g = 0.16).
  EXPECT_EQ(q.v[0].c.a, (unsigned char)(46 * 0.16f));
}

TEST(GunPads, AlphasAreClamped) {
  const sim::GunPad p = pad(2);
  for (float t = 0; t < 3; t += 0.37f) {
    Quads q = glow(p, 3, {0, 1, 0.05f}, t);
    for (const gfx::GlowVertex& v : q.v) EXPECT_LE(v.c.a, 230);
  }
}

TEST(LooseGuns, Resting) {
  sim::Item item{};
  item.gun = 4;
  item.flags = sim::ItemFlag::Resting;
  item.pos = {1, 50, 2};
  const Matrix m = gfx::looseGunXf(item, 0.7f, 3, 0);
  // Barrel along +z, side up.
  expectNear(Vector3Normalize(axisZ(m)), {0, 0, 1});
  expectNear(Vector3Normalize(axisX(m)), {0, 1, 0});
  expectNear(apply(m, gfx::gunMiddle(4)), {1, 3.045f, 2});
  EXPECT_NEAR(Vector3Length(axisX(m)), 0.77f * 1.9f, 1e-5f);
  const Matrix up = gfx::looseGunXf(item, 0.7f, 4, 0);
  EXPECT_NEAR(origin(up).y - origin(m).y, 1, 1e-5f);
  // Right-handed.
  const Matrix turned = gfx::looseGunXf(item, 0, 3, 1.2f);
  expectNear(Vector3CrossProduct(Vector3Normalize(axisX(turned)), Vector3Normalize(axisY(turned))),
             Vector3Normalize(axisZ(turned)));
  expectNear(Vector3Normalize(axisZ(turned)), {std::sin(1.2f), 0, std::cos(1.2f)});
}

TEST(LooseGuns, InFlight) {
  sim::Item item{};
  item.gun = 2;
  item.flags = sim::ItemFlag::Flying;
  item.pos = {0, 5, 0};
  // Straight up: the heading comes from the yaw, also at exactly 0.3 sideways.
  for (float vx : {0.0f, 0.3f}) {
    item.vel = {vx, 10, 0};
    const Matrix m = gfx::looseGunXf(item, 0, 0, PI / 2);
    expectNear(Vector3Normalize(axisZ(m)), {1, 0, 0});
  }
  item.vel = {0.31f, 10, 0};
  const Matrix m = gfx::looseGunXf(item, 0, 0, 0);
  expectNear(Vector3Normalize(axisZ(m)), {1, 0, 0});
  item.vel = {0, 0, 5};
  expectNear(Vector3Normalize(axisZ(gfx::looseGunXf(item, 0, 0, 2.0f))), {0, 0, 1});
  // Spin pi/2 points the barrel straight up.
  expectNear(Vector3Normalize(axisZ(gfx::looseGunXf(item, PI / 2, 0, 0))), {0, 1, 0});
  // Centred on its middle at the item's position, 1.9 times its scale; right-handed.
  const Matrix f = gfx::looseGunXf(item, 0.9f, 0, 0);
  expectNear(apply(f, gfx::gunMiddle(2)), {0, 5, 0});
  EXPECT_NEAR(Vector3Length(axisY(f)), 0.56f * 1.9f, 1e-5f);
  expectNear(Vector3CrossProduct(Vector3Normalize(axisX(f)), Vector3Normalize(axisY(f))), Vector3Normalize(axisZ(f)));
}

TEST(ThrowTrail, AddRefreshShiftAndTrim) {
  gfx::ThrowTrail t{};
  t.add({0, 0, 0}, 1.0f);
  EXPECT_EQ(t.count, 1);
  t.add({0.005f, 0, 0}, 1.01f);  // has not moved: only the newest time
  EXPECT_EQ(t.count, 1);
  EXPECT_FLOAT_EQ(t.times[0], 1.01f);
  EXPECT_FLOAT_EQ(t.points[0].x, 0);
  // 48 distinct points inside 0.17 s, then one more: the oldest goes.
  gfx::ThrowTrail full{};
  for (int k = 0; k < 48; k++) full.add({(float)k, 0, 0}, 2.0f + 0.001f * (float)k);
  EXPECT_EQ(full.count, 48);
  full.add({100, 0, 0}, 2.05f);
  EXPECT_EQ(full.count, 48);
  EXPECT_FLOAT_EQ(full.points[0].x, 100);
  EXPECT_FLOAT_EQ(full.points[47].x, 1);
  // After a pause longer than 0.17 s the next point stands alone.
  full.add({200, 0, 0}, 2.3f);
  EXPECT_EQ(full.count, 1);
}

TEST(ThrowTrail, WhatIsDrawn) {
  gfx::ThrowTrail t{};
  t.add({0, 0, 0}, 0);
  t.add({1, 0, 0}, 0.1f);
  EXPECT_EQ(gfx::trailLivePoints(t, 0.12f), 2);
  EXPECT_EQ(gfx::trailLivePoints(t, 0.17f), 1);  // the second point is 0.17 s old: nothing to draw
  // Weights: fade-in over 20 ms, zero within 1 unit of the camera, full beyond 3.
  const Vector3 far = {1, 0, 10};
  EXPECT_NEAR(gfx::trailWeight(t, 0, 0.1f, far), 0, 1e-6f);
  EXPECT_NEAR(gfx::trailWeight(t, 0, 0.12f, far), 1 - 0.02f / 0.17f, 1e-5f);
  EXPECT_EQ(gfx::trailWeight(t, 0, 0.15f, {1, 0, 0.9f}), 0);
  EXPECT_EQ(gfx::trailWeight(t, 1, 0.15f, {0.5f, 0, 0.5f}), 0);
}

}  // namespace
