// The first-person gun: timelines of its cues, its looks, its placement and cartridges in hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"
#include "gfx/guns/viewmodel.h"
#include "expect_near.h"
#include "guns_test_util.h"

using namespace gfx::gunmath;
using gfx::Viewmodel;

namespace {

using gunstest::expectNear;
using gunstest::kEps;

// Camera at the origin looking along +Z with +Y up and a 60 degree field of view. Every expected
// origin and axis in the placement tests below is in this frame, so changing it changes all of
// them.
const Camera3D kCamera = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60, CAMERA_PERSPECTIVE};

// A quiet gun of the given weapon: timers idle, springs at rest.
Viewmodel quiet(uint8_t weapon) {
  // Only the weapon field is set here, not setWeapon, which (as SwitchThrowAndArm shows) sets
  // raise to 0 and zeroes the springs. Setting the field leaves raise at -1, so the gun is not
  // coming up from below.
  Viewmodel vm;
  vm.weapon = weapon;
  return vm;
}

// Cues of one update.
struct Cues {
  bool eject;
  int casings;
  int clicks;
  bool done;
};
// Runs one update with the given reload progress and ammo, at speed 0, on the ground, not sliding
// and with zero turn inputs. It then reads the cue fields that this update left behind. A reload
// of -1 means no reload is running.
Cues step(Viewmodel& vm, float dt, float reload, int ammo) {
  vm.update(dt, reload, ammo, 0, true, false, 0, 0);
  return {vm.ejectCue, vm.casings, vm.clicks, vm.doneCue};
}

// Idle timers read -1, and sinceShot starts at 10, well past the 0.3 s window that
// StartInspectGates checks. fovy depends on the weapon: 56 for weapon 1 and 51 for weapon 3.
TEST(Viewmodel, InitialState) {
  Viewmodel vm;
  EXPECT_EQ(vm.weapon, 1);
  EXPECT_EQ(vm.sinceShot, 10);
  EXPECT_EQ(vm.inspect, -1);
  EXPECT_EQ(vm.reload, -1);
  EXPECT_EQ(vm.raise, -1);
  EXPECT_EQ(vm.cycle, -1);
  EXPECT_EQ(vm.ammo, 6);
  EXPECT_EQ(vm.casings, 6);
  EXPECT_FLOAT_EQ(vm.fovy(), 56);
  vm.weapon = 3;
  EXPECT_FLOAT_EQ(vm.fovy(), 51);
  // Before the first shot: hammer cocked, trigger released.
  vm.weapon = 1;
  const gfx::RevolverLook l = vm.look();
  EXPECT_FLOAT_EQ(l.hammer, 1);
  EXPECT_FLOAT_EQ(l.trigger, 0);
  EXPECT_EQ(l.rounds, 6);
  EXPECT_TRUE(l.spent);
}

// Each row holds the kick velocities that fired() adds at heat 0. Weapons 0 and 12 get the
// revolver's row. The volley row for weapon 6 is its single-shot row times 1.45: 10.5 becomes
// 15.225, 4.2 becomes 6.09, 1 becomes 1.45 and 2.6 becomes 3.77.
TEST(Viewmodel, KickTable) {
  struct Row {
    uint8_t weapon;
    bool volley;
    float pitch, back, up, roll;  // at heat 0 and sign +1
  };
  const Row rows[] = {
      {1, false, 8.6f, 1.8f, 0.6f, 1.6f},  {2, false, 11, 4.2f, 1, 2.4f},   {3, false, 9, 3.4f, 0.8f, 1.2f},
      {4, false, 2, 0.9f, 0.25f, 0.9f},    {5, false, 7.5f, 3, 0.7f, 1.4f}, {6, false, 10.5f, 4.2f, 1, 2.6f},
      {6, true, 15.225f, 6.09f, 1.45f, 3.77f}, {7, false, 1.5f, 0.75f, 0.2f, 0.6f},
      {8, false, 2.6f, 1.25f, 0.3f, 0.9f}, {0, false, 8.6f, 1.8f, 0.6f, 1.6f}, {12, false, 8.6f, 1.8f, 0.6f, 1.6f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE((int)r.weapon);
    Viewmodel vm = quiet(r.weapon);
    vm.clock = 0.001f;  // odd millisecond: s = +1
    vm.fired(0, r.volley);
    EXPECT_NEAR(vm.kickPitchVel, r.pitch, 1e-4f);
    EXPECT_NEAR(vm.kickBackVel, r.back, 1e-4f);
    EXPECT_NEAR(vm.kickUpVel, r.up, 1e-4f);
    EXPECT_NEAR(vm.kickRollVel, r.roll, 1e-4f);
    EXPECT_EQ(vm.sinceShot, 0);
  }
  // Heat scales only the revolver and the automatic guns: k = 1 + 0.7 heat.
  Viewmodel rev = quiet(1), shotgun = quiet(2), smg = quiet(4);
  rev.fired(1, false);
  shotgun.fired(1, false);
  smg.fired(2, false);  // clamped to 1
  EXPECT_NEAR(rev.kickPitchVel, 8.6f * 1.7f, 1e-4f);
  EXPECT_NEAR(shotgun.kickPitchVel, 11, 1e-4f);
  EXPECT_NEAR(smg.kickPitchVel, 2 * 1.7f, 1e-4f);
  EXPECT_NEAR(smg.kickBackVel, 0.9f, 1e-4f);
  // The sideways sign follows the millisecond parity of the clock.
  Viewmodel even = quiet(2);
  even.clock = 0.0005f;
  even.fired(0, false);
  EXPECT_NEAR(even.kickRollVel, -2.4f, 1e-5f);
  // Side effects.
  EXPECT_NEAR(rev.cylinderTarget, PI / 3, 1e-6f);
  EXPECT_EQ(shotgun.cycle, 0);
  EXPECT_EQ(smg.pendingShots, 1);
  EXPECT_EQ(smg.cycle, 0);
}

TEST(Viewmodel, ShotCancelsInspect) {
  Viewmodel vm = quiet(2);
  vm.startInspect();
  EXPECT_EQ(vm.inspect, 0);
  vm.fired(0, false);
  EXPECT_EQ(vm.inspect, -1);
}

// `before` is captured so that a blocked call is checked to leave inspect unchanged, including the
// 0.5 of an inspect already running. The 0.3 and 0.31 rows pin the gate: sinceShot must be
// strictly above 0.3.
TEST(Viewmodel, StartInspectGates) {
  struct Row {
    const char* name;
    void (*setup)(Viewmodel&);
    bool starts;
  };
  const Row rows[] = {
      {"quiet revolver", [](Viewmodel&) {}, true},
      {"sniper", [](Viewmodel& v) { v.weapon = 3; }, false},
      {"during a raise", [](Viewmodel& v) { v.raise = 0.5f; }, false},
      {"during a cycle", [](Viewmodel& v) { v.cycle = 0.2f; }, false},
      {"during a reload", [](Viewmodel& v) { v.reload = 0.2f; }, false},
      {"already inspecting", [](Viewmodel& v) { v.inspect = 0.5f; }, false},
      {"0.3 s after a shot", [](Viewmodel& v) { v.sinceShot = 0.3f; }, false},
      {"just after that", [](Viewmodel& v) { v.sinceShot = 0.31f; }, true},
      {"hidden", [](Viewmodel& v) { v.hidden = true; }, false},
  };
  for (const Row& r : rows) {
    Viewmodel vm;
    r.setup(vm);
    const float before = vm.inspect;
    vm.startInspect();
    EXPECT_EQ(vm.inspect, r.starts ? 0.0f : before) << r.name;
  }
}

// setWeapon(0) and setWeapon with the current weapon change nothing: the spring and the reload
// stay. A real switch sets raise to 0, cancels the reload and zeroes the springs. armed(true) does
// the same raise and spring reset.
TEST(Viewmodel, SwitchThrowAndArm) {
  Viewmodel vm;
  vm.kickPitch = 1;
  vm.reload = 0.4f;
  vm.setWeapon(0);
  vm.setWeapon(1);
  EXPECT_EQ(vm.kickPitch, 1);  // unchanged
  EXPECT_EQ(vm.reload, 0.4f);
  vm.setWeapon(5);
  EXPECT_EQ(vm.weapon, 5);
  EXPECT_EQ(vm.raise, 0);
  EXPECT_EQ(vm.reload, -1);
  EXPECT_EQ(vm.kickPitch, 0);
  vm.thrown();
  EXPECT_TRUE(vm.hidden);
  EXPECT_EQ(vm.raise, -1);
  vm.armed(false);
  EXPECT_TRUE(vm.hidden);
  vm.kickBackVel = 3;
  vm.armed(true);
  EXPECT_FALSE(vm.hidden);
  EXPECT_EQ(vm.raise, 0);
  EXPECT_EQ(vm.kickBackVel, 0);
  vm.armed(false);
  EXPECT_TRUE(vm.hidden);
}

// The reload runs from 0 to 1 in steps of 0.01 with no ammo. The 0.006 tolerance lets a cue fire
// on the step at or just after its mark. The expected cues are: six cases at 0.27, clicks at 0.42,
// 0.48, up to 0.72, one close at 0.82, and a full 2π turn of the cylinder.
TEST(Viewmodel, RevolverFullReloadFromEmpty) {
  Viewmodel vm = quiet(1);
  const float start = vm.cylinderTarget;
  int cases = 0, clicks = 0, dones = 0;
  std::vector<float> clickAt;
  for (int k = 0; k <= 100; k++) {
    const float p = (float)k / 100.0f;
    const Cues c = step(vm, 0.016f, p, 0);
    if (c.eject) {
      cases += c.casings;
      EXPECT_NEAR(p, 0.27f, 0.006f);
    }
    if (c.clicks) clickAt.push_back(p);
    clicks += c.clicks;
    dones += c.done;
    if (c.done) {
      EXPECT_NEAR(p, 0.82f, 0.006f);
    }
  }
  EXPECT_EQ(cases, 6);
  EXPECT_EQ(clicks, 6);
  EXPECT_EQ(dones, 1);
  ASSERT_EQ(clickAt.size(), 6u);
  for (int k = 0; k < 6; k++) EXPECT_NEAR(clickAt[k], 0.42f + 0.06f * (float)k, 0.006f);
  EXPECT_NEAR(vm.cylinderTarget - start, 2 * PI, 1e-4f);
  // The reload ends: no second close, shown rounds reset.
  const Cues end = step(vm, 0.016f, -1, 6);
  EXPECT_FALSE(end.done);
  EXPECT_EQ(vm.shownRounds, 0);
}

// With rounds left at the start, the clicks for those rounds come on the first update: three for
// the revolver and one for weapon 2. The revolver's cylinder target also lands at -π.
TEST(Viewmodel, ReloadsBegunWithRoundsLeftReportThemAtOnce) {
  Viewmodel rev = quiet(1);
  const Cues c = step(rev, 0.016f, 0.05f, 3);
  EXPECT_EQ(c.clicks, 3);
  EXPECT_NEAR(rev.cylinderTarget, -PI, 1e-5f);
  Viewmodel shot = quiet(2);
  EXPECT_EQ(step(shot, 0.016f, 0.05f, 1).clicks, 1);
  EXPECT_EQ(shot.shownRounds, 1);
}

// By 0.5 the clicks at 0.42 and 0.48 have passed, so two rounds show. Stopping the reload then
// still gives a close cue and the full 2π cylinder turn.
TEST(Viewmodel, InterruptedRevolverReloadSnapsShut) {
  Viewmodel vm = quiet(1);
  for (float p = 0; p <= 0.5f; p += 0.01f) step(vm, 0.016f, p, 0);
  EXPECT_EQ(vm.shownRounds, 2);
  const float target = vm.cylinderTarget;
  const Cues c = step(vm, 0.016f, -1, 2);
  EXPECT_TRUE(c.done);
  EXPECT_NEAR(vm.cylinderTarget - target, 2 * PI, 1e-5f);
}

// Shell counts in the table depend on ammo: weapon 6 starting with 1 round ejects one case instead
// of two. Weapon 4 shows 50 rounds rather than a count of clicks.
TEST(Viewmodel, OtherGunsReloadCues) {
  // Stopped below 0.74: a close cue when it stops; between 0.74 and the gun's own close mark: none.
  Viewmodel a = quiet(2);
  step(a, 0.016f, 0.5f, 0);
  EXPECT_TRUE(step(a, 0.016f, -1, 2).done);
  Viewmodel b = quiet(2);
  step(b, 0.016f, 0.8f, 0);
  EXPECT_FALSE(step(b, 0.016f, -1, 2).done);

  struct Row {
    uint8_t weapon;
    int ammo;
    int clicks;   // over a full reload in steps of 0.005
    int cases;
    int rounds;   // shownRounds at 0.99
  };
  const Row rows[] = {
      {2, 0, 1 + 2, 0, 2}, {3, 0, 5, 1, 5}, {4, 0, 1, 0, 50}, {5, 0, 1 + 7, 0, 7},
      {6, 0, 1 + 2, 2, 2}, {6, 1, 1 + 1 + 1, 1, 2}, {7, 0, 3, 0, 0}, {8, 0, 3, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE((int)r.weapon);
    Viewmodel vm = quiet(r.weapon);
    int clicks = 0, cases = 0, dones = 0;
    // k stops at 198, so progress reaches 0.99 and never 1.0.
    for (int k = 0; k <= 198; k++) {
      const Cues c = step(vm, 0.016f, (float)k * 0.005f, r.ammo);
      clicks += c.clicks;
      cases += c.eject ? c.casings : 0;
      dones += c.done;
    }
    EXPECT_EQ(clicks, r.clicks);
    EXPECT_EQ(cases, r.cases);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(vm.shownRounds, r.rounds);
  }
}

// Weapon 5 jumps from 0 to 0.9 in one update and still gets every crossed cue: seven round clicks
// and the close.
TEST(Viewmodel, OneLongUpdateFiresEveryCrossedCue) {
  Viewmodel lever = quiet(5);
  const Cues c = step(lever, 0.016f, 0.9f, 0);
  EXPECT_EQ(c.clicks, 7);  // the round count replaces the 0.78 click
  EXPECT_TRUE(c.done);
  // The subgun and carbine click at most once per update: they test only the first mark not yet
  // passed, so one jump over all three marks clicks once.
  for (uint8_t w : {7, 8}) {
    Viewmodel vm = quiet(w);
    EXPECT_EQ(step(vm, 0.016f, 0.9f, 0).clicks, 1);
    EXPECT_EQ(step(vm, 0.016f, 0.95f, 0).clicks, 0);
    Viewmodel slow = quiet(w);
    // The first mark lies at or below 0.13, so the slow path clicks there. The jump to 0.9 then
    // crosses the remaining marks but still clicks only once.
    EXPECT_EQ(step(slow, 0.016f, 0.13f, 0).clicks, 1);
    EXPECT_EQ(step(slow, 0.016f, 0.9f, 0).clicks, 1);
    EXPECT_EQ(step(slow, 0.016f, 0.95f, 0).clicks, 0);
  }
}

// After a shot the test steps 1 ms at a time until cycle drops below 0. The 1000-update cap ends
// the loop even if the cycle never does. Weapon 3's cycle has no close cue and weapon 4's has no
// click, but each cycle drops one case.
TEST(Viewmodel, ActionCycles) {
  struct Row {
    uint8_t weapon;
    float length;
    int clicks, cases;
    bool done;
  };
  const Row rows[] = {{2, 0.32f, 1, 1, true}, {3, 0.8f, 1, 1, false}, {5, 0.4f, 1, 1, true}, {4, 0.07f, 0, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE((int)r.weapon);
    Viewmodel vm = quiet(r.weapon);
    vm.fired(0, false);
    int clicks = 0, cases = 0, dones = 0, updates = 0;
    while (vm.cycle >= 0 && updates < 1000) {
      const Cues c = step(vm, 0.001f, -1, 5);
      clicks += c.clicks;
      cases += c.eject ? c.casings : 0;
      dones += c.done;
      updates++;
    }
    EXPECT_NEAR((float)updates * 0.001f, r.length, 0.0021f);
    EXPECT_EQ(clicks, r.clicks);
    EXPECT_EQ(cases, r.cases);
    EXPECT_EQ(dones, r.done ? 1 : 0);
  }
  // Automatic guns drop one case per shot since the last update.
  Viewmodel sub = quiet(7);
  sub.fired(0, false);
  sub.fired(0, false);
  const Cues c = step(sub, 0.016f, -1, 20);
  EXPECT_TRUE(c.eject);
  EXPECT_EQ(c.casings, 2);
  // The pending shots are used up by the first update, so the next one ejects nothing.
  EXPECT_FALSE(step(sub, 0.016f, -1, 20).eject);
}

// Weapon 3 has no row because startInspect never starts for it. The cap of 5000 one-millisecond
// updates bounds a run that does not end.
TEST(Viewmodel, Inspects) {
  struct Row {
    uint8_t weapon;
    float length;
    int clicks, dones;
  };
  const Row rows[] = {{1, 0.75f, 0, 0}, {2, 1.6f, 1, 1}, {4, 1.7f, 2, 2}, {5, 1.05f, 1, 1},
                      {6, 1.5f, 1, 1},  {7, 1.6f, 1, 1}, {8, 1.6f, 2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE((int)r.weapon);
    Viewmodel vm = quiet(r.weapon);
    vm.startInspect();
    ASSERT_EQ(vm.inspect, 0);
    int clicks = 0, dones = 0, updates = 0;
    while (vm.inspect >= 0 && updates < 5000) {
      const Cues c = step(vm, 0.001f, -1, 5);
      clicks += c.clicks;
      dones += c.done;
      updates++;
    }
    EXPECT_NEAR((float)updates * 0.001f, r.length, 0.0021f);
    EXPECT_EQ(clicks, r.clicks);
    EXPECT_EQ(dones, r.dones);
  }
}

// The shot's kick settles to within 1e-3 after 240 frames at 1/60 s, which is 4 s.
TEST(Viewmodel, SpringsSettleAndBobRates) {
  Viewmodel vm;
  vm.fired(1, false);
  for (int k = 0; k < 240; k++) vm.update(1.0f / 60, -1, 6, 0, true, false, 0, 0);
  EXPECT_NEAR(vm.kickPitch, 0, 1e-3f);
  EXPECT_NEAR(vm.kickRoll, 0, 1e-3f);
  // One semi-implicit step by hand.
  Viewmodel one;
  one.dipVel = -1;
  one.update(0.01f, -1, 6, 0, true, false, 0, 0);
  // Semi-implicit step: velocity is updated first, -1 + (0 + 12) × 0.01 = -0.88, and then dip
  // moves by the new velocity, -0.88 × 0.01 = -0.0088.
  const float v = -1 + (140 * 0 - 12 * -1.0f) * 0.01f;
  EXPECT_NEAR(one.dipVel, v, 1e-6f);
  EXPECT_NEAR(one.dip, v * 0.01f, 1e-7f);
  // Bob: full rate only walking on the ground.
  struct Row {
    float speed;
    bool ground, sliding;
    float factor;
  };
  // The bob phase advances at (0.75 × speed + 4) per second. At speed 6 on the ground, one 0.1 s
  // update gives 0.85. The rate drops to 0.3 of that in the air, while sliding, or at speed 0.5,
  // but not at speed 0.6.
  for (Row r : {Row{6, true, false, 1}, Row{6, false, false, 0.3f}, Row{6, true, true, 0.3f}, Row{0.5f, true, false, 0.3f},
                Row{0.6f, true, false, 1}}) {
    Viewmodel b;
    b.update(0.1f, -1, 6, r.speed, r.ground, r.sliding, 0, 0);
    EXPECT_NEAR(b.bobPhase, (0.75f * r.speed + 4) * 0.1f * r.factor, 1e-5f) << r.speed;
  }
}

TEST(Viewmodel, RevolverLookThroughAReload) {
  Viewmodel vm = quiet(1);
  vm.sinceShot = 0.03f;
  gfx::RevolverLook l = vm.look();
  EXPECT_NEAR(l.trigger, 0.75f, 1e-5f);
  EXPECT_EQ(l.hammer, 0);
  struct Row {
    float r;
    float crane, ejector;
    bool spent;
  };
  vm.shownRounds = 2;
  for (Row row : {Row{0.05f, 0, 0, true}, Row{0.2f, 1, 0, true}, Row{0.26f, 1, 1, true}, Row{0.5f, 1, 0, false},
                  Row{0.84f, 0, 0, false}}) {
    vm.reload = row.r;
    l = vm.look();
    EXPECT_NEAR(l.crane, row.crane, 1e-5f) << row.r;
    EXPECT_NEAR(l.ejector, row.ejector, 1e-5f) << row.r;
    EXPECT_EQ(l.spent, row.spent) << row.r;
    EXPECT_EQ(l.hammer, 0);
    EXPECT_EQ(l.rounds, row.r < 0.27f ? 0 : 2);
  }
}

// Bolt travel is half at both 0.15 and 0.65 of the cycle. The reload marks checked are: magazine
// fully dropped at 0.4, barrels open at 0.5, and lever and bolt fully out at 0.82.
TEST(Viewmodel, GunLooks) {
  Viewmodel smg = quiet(4);
  smg.cycle = 0.15f;
  EXPECT_NEAR(smg.gunLook().boltTravel, 0.5f, 1e-5f);
  smg.cycle = 0.65f;
  EXPECT_NEAR(smg.gunLook().boltTravel, 0.5f, 1e-5f);
  smg.cycle = -1;
  smg.reload = 0.4f;
  EXPECT_NEAR(smg.gunLook().magDrop, 1, 1e-5f);
  Viewmodel coach = quiet(6);
  coach.reload = 0.5f;
  EXPECT_NEAR(coach.gunLook().barrelsOpen, 1, 1e-5f);
  Viewmodel lever = quiet(5);
  lever.reload = 0.82f;
  EXPECT_NEAR(lever.gunLook().leverSwing, 1, 1e-5f);
  EXPECT_NEAR(lever.gunLook().boltTravel, 1, 1e-5f);
  // A quiet gun is at rest.
  for (uint8_t w = 1; w <= 8; w++) {
    const gfx::GunLook g = quiet(w).gunLook();
    EXPECT_EQ(g.pump + g.boltTurn + g.boltTravel + g.magDrop + g.leverSwing + g.barrelsOpen, 0);
  }
}

// ---- placement ----

TEST(ViewmodelPlacement, RevolverAtRest) {
  Viewmodel vm = quiet(1);
  const Matrix m = vm.gunToWorld(kCamera);
  // Raising from 0 moves the origin from (-0.15, -0.126) to (-0.2, -0.386), dropping it 0.26 while
  // keeping its depth of 0.34.
  expectNear(origin(m), {-0.15f, -0.126f, 0.34f});
  const Vector3 z = axisZ(m);
  EXPECT_NEAR(z.x, 0.2945f, 1e-4f);
  EXPECT_NEAR(z.y, -0.0259f, 1e-4f);
  EXPECT_NEAR(z.z, 0.9553f, 1e-4f);
  // Calls agree between updates.
  const Matrix again = vm.gunToWorld(kCamera);
  // A bitwise match shows that gunToWorld reads the state without advancing it.
  EXPECT_EQ(std::memcmp(&m, &again, sizeof m), 0);

  vm.raise = 0;
  const Matrix raised = vm.gunToWorld(kCamera);
  expectNear(origin(raised), {-0.2f, -0.386f, 0.34f});
}

// At scope 1.2 the matrix is exactly the translation (0, -0.092, 0.095), even with kick, reload,
// raise, clock and bob set. At scope 0.5 the depth lies halfway between the rest depth and 0.095.
TEST(ViewmodelPlacement, ScopeBringsTheSightToTheEye) {
  Viewmodel vm = quiet(3);
  vm.scope = 1.2f;
  vm.kickPitch = 0.3f;
  vm.reload = 0.5f;
  vm.raise = 0.2f;
  vm.clock = 3.7f;
  vm.bobPhase = 1.1f;
  const Matrix m = vm.gunToWorld(kCamera);
  const Matrix expected = T(0, -0.092f, 0.095f);
  const float* a = &m.m0;
  const float* b = &expected.m0;
  for (int k = 0; k < 16; k++) EXPECT_NEAR(a[k], b[k], 1e-5f) << k;
  // Half way: the blend weight is s(0.5) = 0.5.
  Viewmodel half = quiet(3);
  half.scope = 0.5f;
  Viewmodel none = quiet(3);
  const Vector3 o0 = origin(none.gunToWorld(kCamera));
  const Vector3 oh = origin(half.gunToWorld(kCamera));
  EXPECT_NEAR(oh.z, o0.z + (0.095f - o0.z) * 0.5f, 0.01f);
}

// Weapons 0 and 9 are outside 1 to 8 and are swept as well. Progress is scaled by 0.9999 so it
// stays just below 1. Inspect on weapons 1, 5, 0 and 9 is exempt from the forward check.
TEST(ViewmodelPlacement, EveryPoseStaysNearTheEye) {
  // A sweep over every gun and every reload, inspect and cycle progress: the gun never flies off
  // (a reload term read as a literal, 1.7e2 = 170, would).
  for (uint8_t w = 0; w <= 9; w++) {
    for (int timer = 0; timer < 4; timer++) {
      for (int k = 0; k <= 400; k++) {
        Viewmodel vm = quiet(w);
        const float p = (float)k / 400.0f * 0.9999f;
        if (timer == 0) vm.reload = p;
        if (timer == 1) vm.inspect = p;
        if (timer == 2) vm.cycle = p;
        if (timer == 3) vm.raise = p;
        const Matrix m = vm.gunToWorld(kCamera);
        const Vector3 o = origin(m);
        ASSERT_LT(Vector3Length(o), 0.7f) << (int)w << " timer " << timer << " at " << p;
        // The axes stay unit length (rotations only).
        ASSERT_NEAR(Vector3Length(axisX(m)), 1, 1e-4f);
        ASSERT_NEAR(Vector3Length(axisZ(m)), 1, 1e-4f);
        // The gun points forward-ish, except during twirls.
        if (!(timer == 1 && (w == 1 || w == 5 || w == 0 || w == 9))) {
          ASSERT_GT(axisZ(m).z, 0.2f);
        }
      }
    }
  }
}

// The revolver ejects from its cylinder back and weapon 2 from the gun's origin. A hidden gun
// yields no pieces, but its placement stays where it was.
TEST(ViewmodelPlacement, EjectPoints) {
  Viewmodel rev = quiet(1);
  const Matrix m = rev.gunToWorld(kCamera);
  expectNear(rev.ejectPoint(m), gfx::revolverCylinderBack(m));
  Viewmodel shotgun = quiet(2);
  const Matrix s = shotgun.gunToWorld(kCamera);
  expectNear(shotgun.ejectPoint(s), origin(s));
  shotgun.hidden = true;
  gfx::GunPieces p;
  shotgun.pieces(kCamera, false, p);
  EXPECT_EQ(p.count, 0);
  expectNear(origin(shotgun.gunToWorld(kCamera)), origin(s));
}

// Cartridges in hand need models: a tiny set for the revolver and the long guns.
class Cartridges : public ::testing::Test {
 protected:
  // Both model sets are unloaded first so nothing from an earlier test remains. The revolver gets
  // eight parts. `needs` is indexed by weapon id: rows 0 and 1 are empty, and weapons 2 to 8 each
  // get the three parts listed.
  void SetUp() override {
    gunstest::LogRecorder log;
    gfx::unloadRevolverModel();
    gfx::unloadGunModels();
    gfx::kgun::Writer r;
    for (const char* s : {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"})
      gunstest::part(r, s);
    auto rb = r.bytes();
    ASSERT_TRUE(gfx::loadRevolverModelData("r", rb.data(), rb.size()));
    const char* needs[9][3] = {{}, {}, {"body", "pump", "round"}, {"body", "bolt", "round"}, {"body", "mag", "bolt"},
                               {"body", "lever", "round"}, {"body", "barrels", "round"}, {"body", "mag", "bolt"},
                               {"body", "mag", "bolt"}};
    for (int id = 2; id <= 8; id++) {
      gfx::kgun::Writer w;
      for (const char* n : needs[id]) gunstest::part(w, n);
      auto b = w.bytes();
      gfx::loadGunModelData(id, "g", b.data(), b.size());
    }
  }
  void TearDown() override {
    gfx::unloadRevolverModel();
    gfx::unloadGunModels();
  }
  // Counts pieces by mesh pointer identity, so `round` must be a pointer into the loaded model.
  static int rounds(const gfx::GunPieces& p, const Mesh* round) {
    int n = 0;
    for (int k = 0; k < p.count; k++) n += p.items[k].mesh == round;
    return n;
  }
};

TEST_F(Cartridges, RevolverRoundsInHand) {
  Viewmodel vm = quiet(1);
  vm.reload = 0.45f;
  vm.shownRounds = 1;
  vm.ammo = 0;
  gfx::GunPieces p;
  vm.pieces(kCamera, false, p);
  // The gun draws 6 parts and 1 live round in its chambers (shownRounds), then two rounds in hand.
  const Mesh* round = &gfx::revolverModel().parts[gfx::kRound];
  EXPECT_EQ(rounds(p, round), 1 + 2);
  // Round 2 starts at zero size.
  EXPECT_NEAR(Vector3Length(axisX(p.items[p.count - 1].m)), 0, 1e-6f);
  // Round 1 at a = 2/3: full size.
  EXPECT_NEAR(Vector3Length(axisX(p.items[p.count - 2].m)), 1, 1e-4f);
  // At 0.72 with six rounds shown, all six rounds are in the chambers and none in hand. The shadow
  // pass (true) draws no rounds at all.
  gfx::GunPieces late;
  vm.reload = 0.72f;
  vm.shownRounds = 6;
  vm.pieces(kCamera, false, late);
  EXPECT_EQ(rounds(late, round), 6);
  gfx::GunPieces shadow;
  vm.reload = 0.45f;
  vm.pieces(kCamera, true, shadow);
  EXPECT_EQ(rounds(shadow, round), 0);
}

// At reload 0.35 weapon 2 has one shell in hand, placed exactly at the shotgun port matrix as the
// last piece. At 0.62, 0.69 and 0.1 it has none.
TEST_F(Cartridges, LongGunRounds) {
  const Mesh* shell = gfx::gunModelPart(2, "round");
  Viewmodel vm = quiet(2);
  vm.reload = 0.35f;
  gfx::GunPieces p;
  vm.pieces(kCamera, false, p);
  ASSERT_EQ(rounds(p, shell), 1);
  const Matrix port = gfx::shotgunPort(vm.gunToWorld(kCamera));
  const float* a = &p.items[p.count - 1].m.m0;
  const float* b = &port.m0;
  for (int k = 0; k < 16; k++) EXPECT_NEAR(a[k], b[k], 1e-5f);
  for (float r : {0.62f, 0.69f, 0.1f}) {
    gfx::GunPieces q;
    vm.reload = r;
    vm.pieces(kCamera, false, q);
    EXPECT_EQ(rounds(q, shell), 0) << r;
  }
  // Lever rifle: up to two rounds in flight.
  Viewmodel lever = quiet(5);
  lever.reload = 0.19f;
  gfx::GunPieces l;
  lever.pieces(kCamera, false, l);
  EXPECT_EQ(rounds(l, gfx::gunModelPart(5, "round")), 2);
  // Coach gun inspected: loaded shells show while the barrels are open.
  const Mesh* coachShell = gfx::gunModelPart(6, "round");
  for (int ammo : {0, 1, 2}) {
    Viewmodel coach = quiet(6);
    coach.inspect = 0.3f;
    coach.ammo = ammo;
    gfx::GunPieces c;
    coach.pieces(kCamera, false, c);
    EXPECT_EQ(rounds(c, coachShell), ammo);
  }
  // The coach gun's reload shows one shell at 0.44 and two at 0.5, and none at 0.29 or 0.78.
  Viewmodel coach = quiet(6);
  for (auto [r, n] : {std::pair{0.44f, 1}, std::pair{0.5f, 2}, std::pair{0.78f, 0}, std::pair{0.29f, 0}}) {
    coach.reload = r;
    gfx::GunPieces c;
    coach.pieces(kCamera, false, c);
    EXPECT_EQ(rounds(c, coachShell), n) << r;
  }
}

}  // namespace
