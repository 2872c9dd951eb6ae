// The first-person gun at any frame rate: long frames (a few frames a second under software GL)
// and frames of no time keep it finite and in its place, and big frames end where small ones do.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/guns/gun_math.h"
#include "gfx/guns/viewmodel.h"
#include "raymath.h"

using namespace gfx::gunmath;
using gfx::Viewmodel;

namespace {

const Camera3D kCamera = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60, CAMERA_PERSPECTIVE};

std::vector<float> springs(const Viewmodel& vm) {
  return {vm.kickPitch, vm.kickPitchVel, vm.kickBack, vm.kickBackVel, vm.kickUp,   vm.kickUpVel,
          vm.kickRoll,  vm.kickRollVel,  vm.swayYaw,  vm.swayYawVel,  vm.swayPitch, vm.swayPitchVel,
          vm.dip,       vm.dipVel,       vm.slide,    vm.slideVel};
}

bool finite(const Matrix& m) {
  const float* a = &m.m0;
  for (int k = 0; k < 16; k++)
    if (!std::isfinite(a[k])) return false;
  return true;
}

// Where the gun sits on screen: how far its origin is from the quiet gun's and how far its
// barrel turns from the quiet gun's (1 - cosine of the angle).
struct Offset {
  float distance, turn;
};
Offset offset(const Viewmodel& vm) {
  Viewmodel rest;
  rest.weapon = vm.weapon;
  const Matrix a = vm.gunToWorld(kCamera), b = rest.gunToWorld(kCamera);
  return {Vector3Distance(origin(a), origin(b)), 1.0f - Vector3DotProduct(axisZ(a), axisZ(b))};
}

// Time in frames of `frame` seconds (frames of 0 alternate with 1/60 s ones so time still
// passes): a shot every 0.25 s, a hard landing at 1 s, a fast turn and a slide from 1.5 s.
// Calls `check` after every update.
template <class Check>
void drive(Viewmodel& vm, float frame, float seconds, Check check) {
  float t = 0, nextShot = 0;
  bool landed = false;
  for (int k = 0; t < seconds; k++) {
    const float dt = frame > 0 ? frame : (k % 2 ? 1.0f / 60 : 0.0f);
    while (nextShot <= t + dt && nextShot < 1.0f) {
      vm.fired(1, vm.weapon == 6);
      nextShot += 0.25f;
    }
    if (!landed && t + dt >= 1.0f) {
      vm.dipVel -= 2.5f;
      landed = true;
    }
    const bool late = t >= 1.5f;
    vm.update(dt, -1, 6, late ? 12.0f : 4.0f, true, late, late ? 0.4f : 0.0f, late ? -0.2f : 0.0f);
    t += dt;
    check(t);
  }
}

TEST(ViewmodelFrames, LongAndEmptyFramesKeepTheGunInPlace) {
  // The bounds are loose next to what a steady 60 frames a second gives (checked below).
  const float frames[] = {1.0f / 60, 0.1f, 0.3f, 1.0f, 0.0f};
  for (uint8_t w = 1; w <= 8; w++) {
    for (float frame : frames) {
      Viewmodel vm;
      vm.setWeapon(w);
      Offset worst{0, 0};
      drive(vm, frame, 4.0f, [&](float t) {
        for (float s : springs(vm)) ASSERT_TRUE(std::isfinite(s)) << (int)w << " frame " << frame << " at " << t;
        ASSERT_TRUE(finite(vm.gunToWorld(kCamera))) << (int)w << " frame " << frame << " at " << t;
        if (vm.raise >= 0) return;  // still coming up from below
        const Offset o = offset(vm);
        worst.distance = std::max(worst.distance, o.distance);
        worst.turn = std::max(worst.turn, o.turn);
      });
      EXPECT_LT(worst.distance, 0.12f) << (int)w << " frame " << frame;
      EXPECT_LT(worst.turn, 0.1f) << (int)w << " frame " << frame;  // within about 25 degrees
    }
  }
}

TEST(ViewmodelFrames, BigFramesEndWhereSmallFramesDo) {
  // A kick on every gun, then 3 s in frames of each length: no spring swings further than at
  // 1/60 s, and all come to the same rest (the slide held at its target).
  const float frames[] = {1.0f / 30, 0.05f, 0.1f, 0.3f, 1.0f, 1.5f};
  for (uint8_t w = 1; w <= 8; w++) {
    auto start = [w] {
      Viewmodel vm;
      vm.weapon = w;
      vm.fired(1, false);
      vm.dipVel = -2.5f;
      vm.swayYawVel = 3;
      return vm;
    };
    // Positions only: a velocity sampled once a frame says little.
    auto positions = [](const Viewmodel& vm) {
      return std::vector<float>{vm.kickPitch, vm.kickBack, vm.kickUp, vm.kickRoll, vm.swayYaw, vm.swayPitch, vm.dip};
    };
    auto run = [&](float frame, std::vector<float>& peak) {
      Viewmodel vm = start();
      peak.assign(7, 0.0f);
      const int n = (int)std::lround(3.0f / frame);
      for (int k = 0; k < n; k++) {
        vm.update(frame, -1, 6, 0, true, true, 0, 0);
        const std::vector<float> p = positions(vm);
        for (size_t i = 0; i < p.size(); i++) peak[i] = std::max(peak[i], std::fabs(p[i]));
      }
      return vm;
    };
    std::vector<float> finePeak, peak;
    const Viewmodel fine = run(1.0f / 60, finePeak);
    for (float frame : frames) {
      const Viewmodel big = run(frame, peak);
      for (size_t i = 0; i < peak.size(); i++)
        EXPECT_LE(peak[i], 1.1f * finePeak[i] + 1e-4f) << (int)w << " frame " << frame << " spring " << i;
      const std::vector<float> a = springs(big), b = springs(fine);
      for (size_t i = 0; i < a.size(); i++)
        EXPECT_NEAR(a[i], b[i], 1e-3f) << (int)w << " frame " << frame << " spring " << i;
      EXPECT_NEAR(big.slide, 0.32f, 1e-3f);
    }
  }
}

}  // namespace
