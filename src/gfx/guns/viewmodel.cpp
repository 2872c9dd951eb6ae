/*
 * Runs the first-person gun's animation state. fired() adds velocity to the kick springs and may
 * start the action cycle. update() then advances the timers and decides this frame's cues: cases
 * to eject, clicks, and a done cue. It also eases the revolver cylinder toward its target and
 * steps every spring. Timers run from 0 up to 1 and hold -1 when idle. Cues are cleared at the
 * start of each update, so a cue is visible for one update only. look() and gunLook() turn the
 * timers into part poses for drawing.
 */
#include <cmath>

#include "gfx/guns/viewmodel.h"
#include "gfx/guns/viewmodel_curves.h"
#include "gfx/render/spring.h"

namespace gfx {

using namespace vm;

namespace {

constexpr float kTwoPi = 2.0f * PI;

// Advances a running timer; reaching 1 makes it idle (-1).
void advance(float& timer, float step) {
  if (timer < 0) return;
  timer += step;
  // An overshoot becomes idle instead of clamping to 1. For example, raise at 0.9 with a step of
  // 0.2 goes to -1, and the pose code then treats it as finished.
  if (timer >= 1.0f) timer = -1.0f;
}

// How many of the marks p has reached.
template <int N>
int reached(float p, const float (&marks)[N]) {
  // Counts every mark at or below p; with ascending marks this is the index of the first mark not
  // yet reached. Example: p 0.5 over {0.42, 0.48, 0.54, ...} gives 2.
  int n = 0;
  for (float m : marks)
    if (p >= m) n++;
  return n;
}

// Weapons 4, 7 and 8 eject one case per shot through pendingShots, not through a mark on the
// action cycle.
bool automatic(uint8_t w) { return w == 4 || w == 7 || w == 8; }

}  // namespace

void Viewmodel::fired(float heat, bool volley) {
  // Heat scales some kick terms by up to 1.7; heat 0.5 gives k = 1.35.
  const float k = 1.0f + 0.7f * clamp01(heat);
  // The roll side flips with the parity of the clock in whole milliseconds. Example: clock 1.2345
  // gives 1234, which is even, so the roll goes to -1.
  const float s = ((long long)(clock * 1000.0f)) % 2 != 0 ? 1.0f : -1.0f;
  // A zero sinceShot restarts the trigger and hammer curves in look(). Any inspect is cancelled by
  // the shot.
  sinceShot = 0;
  inspect = -1;
  switch (weapon) {
    case 2:
      kickPitchVel += 11; kickBackVel += 4.2f; kickUpVel += 1; kickRollVel += 2.4f * s;
      cycle = 0;
      break;
    case 3:
      kickPitchVel += 9; kickBackVel += 3.4f; kickUpVel += 0.8f; kickRollVel += 1.2f * s;
      cycle = 0;
      break;
    case 4:
      kickPitchVel += 2 * k; kickBackVel += 0.9f; kickUpVel += 0.25f; kickRollVel += 0.9f * s;
      // The smg both restarts its short 0.07 s cycle and queues a case for the next update.
      cycle = 0; pendingShots += 1; swayYawVel += 0.25f * s;
      break;
    case 5:
      kickPitchVel += 7.5f; kickBackVel += 3; kickUpVel += 0.7f; kickRollVel += 1.4f * s;
      cycle = 0;
      break;
    case 6: {
      const float v = volley ? 1.45f : 1.0f;
      kickPitchVel += 10.5f * v; kickBackVel += 4.2f * v; kickUpVel += 1 * v; kickRollVel += 2.6f * s * v;
      // The coach gun starts no action cycle; a volley multiplies every kick by 1.45.
      break;
    }
    case 7:
      kickPitchVel += 1.5f * k; kickBackVel += 0.75f; kickUpVel += 0.2f; kickRollVel += 0.6f * s;
      pendingShots += 1; swayYawVel += 0.15f * s;
      break;
    case 8:
      kickPitchVel += 2.6f * k; kickBackVel += 1.25f; kickUpVel += 0.3f; kickRollVel += 0.9f * s;
      pendingShots += 1; swayYawVel += 0.2f * s;
      break;
    default:  // the revolver, and 0 or any id above 8
      kickPitchVel += 8.6f * k; kickBackVel += 1.8f * k; kickUpVel += 0.6f * k; kickRollVel += 1.6f * k * s;
      // Each revolver shot advances the cylinder target one chamber; update eases the shown angle
      // toward it.
      cylinderTarget += PI / 3.0f;
      break;
  }
}

void Viewmodel::setWeapon(uint8_t id) {
  // Id 0 and a repeat of the current id are ignored, so reselecting a gun does not restart the
  // raise. Sway, dip and scope are left as they are.
  if (id == 0 || id == weapon) return;
  weapon = id;
  raise = 0;
  cycle = -1;
  inspect = -1;
  reload = -1;
  shownRounds = 0;
  kickPitch = kickPitchVel = kickBack = kickBackVel = kickUp = kickUpVel = kickRoll = kickRollVel = 0;
}

void Viewmodel::startInspect() {
  // Inspect is refused for the sniper and while any other timer runs. It also needs 0.3 s since
  // the last shot, a visible gun and a finished raise.
  if (weapon != 3 && reload < 0 && inspect < 0 && cycle < 0 && sinceShot > 0.3f && !hidden && raise < 0)
    inspect = 0;
}

void Viewmodel::thrown() {
  hidden = true;
  raise = -1;
  inspect = -1;
  reload = -1;
}

void Viewmodel::armed(bool yes) {
  // Only a change of hidden does anything. Arming again zeroes the kick springs and starts a fresh
  // raise.
  if (yes && hidden) {
    hidden = false;
    raise = 0;
    inspect = -1;
    reload = -1;
    kickPitch = kickPitchVel = kickBack = kickBackVel = kickUp = kickUpVel = kickRoll = kickRollVel = 0;
  } else if (!yes && !hidden) {
    thrown();
  }
}

void Viewmodel::update(float dt, float reloadIn, int ammoIn, float speed, bool onGround, bool sliding,
                       float turnYaw, float turnPitch) {
  // 1. Clocks.
  clock += dt;
  // sinceShot keeps growing without bound; look() only compares it against small thresholds.
  sinceShot += dt;

  // 2. Cues start afresh; automatic guns drop one case per shot since the last update.
  if (pendingShots > 0 && automatic(weapon)) {
    ejectCue = true;
    casings = pendingShots;
  } else {
    ejectCue = false;
  }
  // Every cue is rebuilt each update, so a consumer that skips an update misses that cue.
  clicks = 0;
  doneCue = false;
  pendingShots = 0;
  ammo = ammoIn;

  // 3. Action cycle after a shot.
  if (cycle >= 0) {
    // Cycle lengths are in seconds. An id without one ends its cycle at once.
    float length = 0;
    switch (weapon) {
      case 2: length = 0.32f; break;
      case 3: length = 0.8f; break;
      case 4: length = 0.07f; break;
      case 5: length = 0.4f; break;
      default: break;
    }
    if (length <= 0) {
      cycle = -1;
    } else {
      const float c0 = cycle;
      // Example: shotgun cycle at 0.34 with dt 0.016 steps 0.05 to 0.39, crossing 0.36, so one
      // case and one click come out this frame.
      const float c1 = cycle + dt / length;
      auto eject1 = [&] { ejectCue = true; casings = 1; };
      // The smg has no marks here; its cases come from pendingShots above.
      if (weapon == 2) {
        if (crossed(c0, c1, 0.36f)) { eject1(); clicks += 1; }
        if (crossed(c0, c1, 0.72f)) doneCue = true;
      } else if (weapon == 3) {
        if (crossed(c0, c1, 0.45f)) eject1();
        if (crossed(c0, c1, 0.75f)) clicks += 1;
      } else if (weapon == 5) {
        if (crossed(c0, c1, 0.4f)) { eject1(); clicks += 1; }
        if (crossed(c0, c1, 0.8f)) doneCue = true;
      }
      cycle = c1 >= 1.0f ? -1.0f : c1;
    }
  }

  if (weapon == 1) {
    // 4. The revolver.
    float rate;
    if (reloadIn < 0) {
      // The reload stopped before the snap-shut mark at 0.82. The cylinder still closes with one
      // full spin and a done cue.
      if (reload >= 0) {
        if (reload < 0.82f) {  // the cylinder is snapped shut
          cylinderTarget += kTwoPi;
          doneCue = true;
        }
      }
      reload = -1;
      shownRounds = 0;
      // Inspect (0.75 s) and raise (0.32 s) advance only while not reloading.
      advance(inspect, dt / 0.75f);
      advance(raise, dt / 0.32f);
      rate = 22;
    } else {
      inspect = -1;
      // On the first reload frame reload is still -1, so marks are crossed counting from 0.
      const float p0 = std::max(reload, 0.0f);
      const float p = reloadIn;
      reload = p;
      // At 0.27 the spent cases drop: 6 minus the live rounds. Example: ammo 2 ejects 4.
      if (crossed(p0, p, 0.27f) && ammo < 6) {
        ejectCue = true;
        casings = 6 - ammo;
      }
      int n = ammo;
      // From 0.42 one more round shows at each 0.06 mark, never fewer than the live ammo. Example:
      // p 0.5 with ammo 1 gives max(1, 2) = 2 rounds.
      if (p >= 0.42f) {
        static const float kMarks[] = {0.42f, 0.48f, 0.54f, 0.60f, 0.66f, 0.72f};
        n = std::max(ammo, reached(p, kMarks));
      }
      // Each newly shown round clicks once and turns the cylinder back one chamber, which brings
      // the next empty chamber to the loading gate.
      if (n > shownRounds) {
        clicks = n - shownRounds;
        cylinderTarget -= (float)(n - shownRounds) * PI / 3.0f;
      }
      shownRounds = n;
      if (crossed(p0, p, 0.82f)) {
        // Snapping shut spins the cylinder two full turns. Whole turns leave the chamber alignment
        // unchanged.
        cylinderTarget += 2.0f * kTwoPi;
        doneCue = true;
      }
      advance(raise, dt / 0.32f);
      rate = 30;
    }
    // The gap shrinks by the fraction 1 - exp(-rate*dt) each frame, which keeps the ease the same
    // at any frame rate. Example: rate 22 at 60 fps closes about 31% of the gap per frame.
    cylinder += (cylinderTarget - cylinder) * (1.0f - std::exp(-rate * dt));
  } else if (reloadIn >= 0) {
    // 5. Other guns, reloading.
    cycle = -1;
    inspect = -1;
    const float p0 = std::max(reload, 0.0f);
    const float p = reloadIn;
    reload = p;
    auto click = [&](float m) { if (crossed(p0, p, m)) clicks += 1; };
    auto done = [&](float m) { if (crossed(p0, p, m)) doneCue = true; };
    // The clicks count is set to the number of rounds newly shown, replacing any click set earlier
    // this update.
    auto rounds = [&](int n) {
      n = std::max(ammo, n);
      if (n > shownRounds) clicks = n - shownRounds;
      shownRounds = n;
    };
    // The subgun and carbine test only the first mark p0 has not passed yet.
    auto firstClick = [&](const float* marks, int count) {
      for (int k = 0; k < count; k++) {
        if (p0 >= marks[k]) continue;
        if (p >= marks[k]) clicks += 1;
        break;
      }
    };
    switch (weapon) {
      case 2: {
        static const float kMarks[] = {0.42f, 0.62f};
        click(0.78f); done(0.86f); rounds(reached(p, kMarks));
        break;
      }
      case 3: {
        static const float kMarks[] = {0.30f, 0.39f, 0.48f, 0.57f, 0.66f};
        // The sniper ejects its one case at 0.18.
        if (crossed(p0, p, 0.18f)) { ejectCue = true; casings = 1; }
        done(0.9f); rounds(reached(p, kMarks));
        break;
      }
      case 4:
        click(0.66f); done(0.88f);
        // The smg shows a full 50-round magazine once it seats at 0.66.
        shownRounds = p >= 0.66f ? 50 : 0;
        break;
      case 5: {
        static const float kMarks[] = {0.20f, 0.275f, 0.35f, 0.425f, 0.50f, 0.575f, 0.65f};
        click(0.78f); done(0.88f); rounds(reached(p, kMarks));
        break;
      }
      case 6: {
        static const float kMarks[] = {0.42f, 0.58f};
        click(0.1f);
        // The coach gun ejects only as many cases as there are spent barrels, 2 minus the live
        // ammo, and only when at most one round is live.
        if (crossed(p0, p, 0.2f) && ammo <= 1) { ejectCue = true; casings = 2 - ammo; }
        done(0.78f); rounds(reached(p, kMarks));
        break;
      }
      case 7: {
        static const float kMarks[] = {0.12f, 0.2f, 0.6f};
        firstClick(kMarks, 3); done(0.75f); shownRounds = 0;
        break;
      }
      case 8: {
        static const float kMarks[] = {0.12f, 0.6f, 0.76f};
        firstClick(kMarks, 3); done(0.83f); shownRounds = 0;
        break;
      }
      default:
        shownRounds = 0;
        break;
    }
    // Other guns raise over 0.4 s against the revolver's 0.32 s.
    advance(raise, dt / 0.4f);
  } else {
    // 6. Other guns, not reloading.
    if (reload >= 0 && reload < 0.74f) doneCue = true;
    // This is cleared only after the check above, which gives a done cue when a reload is
    // abandoned before 0.74.
    reload = -1;
    shownRounds = 0;
    if (inspect >= 0) {
      // Inspect lengths are in seconds. Mark arrays are per weapon; weapons without them emit no
      // inspect cues.
      float length = 0.75f;
      const float* clickMarks = nullptr;
      const float* doneMarks = nullptr;
      int clickCount = 0, doneCount = 0;
      static const float kShotgunClick[] = {0.67f}, kShotgunDone[] = {0.75f};
      static const float kSmgClick[] = {0.21f, 0.78f}, kSmgDone[] = {0.53f, 0.85f};
      static const float kLeverClick[] = {0.12f}, kLeverDone[] = {0.8f};
      static const float kCoachClick[] = {0.12f}, kCoachDone[] = {0.62f};
      static const float kSubClick[] = {0.27f}, kSubDone[] = {0.62f};
      static const float kCarbineClick[] = {0.3f, 0.66f}, kCarbineDone[] = {0.44f};
      switch (weapon) {
        case 2: length = 1.6f; clickMarks = kShotgunClick; clickCount = 1; doneMarks = kShotgunDone; doneCount = 1; break;
        case 3: length = 0.75f; break;
        case 4: length = 1.7f; clickMarks = kSmgClick; clickCount = 2; doneMarks = kSmgDone; doneCount = 2; break;
        case 5: length = 1.05f; clickMarks = kLeverClick; clickCount = 1; doneMarks = kLeverDone; doneCount = 1; break;
        case 6: length = 1.5f; clickMarks = kCoachClick; clickCount = 1; doneMarks = kCoachDone; doneCount = 1; break;
        case 7: length = 1.6f; clickMarks = kSubClick; clickCount = 1; doneMarks = kSubDone; doneCount = 1; break;
        case 8: length = 1.6f; clickMarks = kCarbineClick; clickCount = 2; doneMarks = kCarbineDone; doneCount = 1; break;
        default: break;
      }
      const float i0 = inspect;
      const float i1 = inspect + dt / length;
      for (int k = 0; k < clickCount; k++)
        if (crossed(i0, i1, clickMarks[k])) clicks += 1;
      for (int k = 0; k < doneCount; k++)
        if (crossed(i0, i1, doneMarks[k])) doneCue = true;
      // An inspect that passes 1 becomes idle, like advance().
      inspect = i1 >= 1.0f ? -1.0f : i1;
    }
    advance(raise, dt / 0.4f);
  }

  // 7. Springs (a long frame in short steps: one step of it would fling the gun away).
  stepSpring(kickPitch, kickPitchVel, 0, 380, 26, dt);
  // Every kick target is 0, so each kick dies back to rest; sway and slide instead chase targets
  // from turning and sliding.
  stepSpring(kickBack, kickBackVel, 0, 320, 24, dt);
  stepSpring(kickUp, kickUpVel, 0, 260, 20, dt);
  stepSpring(kickRoll, kickRollVel, 0, 200, 15, dt);
  // Turning pushes the gun the other way, clamped to ±0.25. Example: turnYaw 0.1 gives a target of
  // -0.16.
  stepSpring(swayYaw, swayYawVel, std::clamp(-1.6f * turnYaw, -0.25f, 0.25f), 160, 18, dt);
  stepSpring(swayPitch, swayPitchVel, std::clamp(1.6f * turnPitch, -0.25f, 0.25f), 160, 18, dt);
  stepSpring(dip, dipVel, 0, 140, 12, dt);
  stepSpring(slide, slideVel, sliding ? 0.32f : 0.0f, 90, 14, dt);

  // 8. Walking bob: full rate only when walking on the ground.
  const bool walking = !sliding && onGround && std::min(speed / 10.0f, 1.2f) > 0.05f;
  // walking needs a speed above 0.5. The bob advances at 0.75*speed + 4 rad/s, for example 10
  // rad/s at speed 8. It runs at 30% of that when not walking.
  bobPhase += (0.75f * speed + 4.0f) * dt * (walking ? 1.0f : 0.3f);
}

// The revolver is drawn with a wider view angle than the other guns.
float Viewmodel::fovy() const { return weapon == 1 ? 56.0f : 51.0f; }

RevolverLook Viewmodel::look() const {
  const float a = sinceShot;
  const float r = reload;
  RevolverLook l;
  // The trigger returns from pulled to rest over 0.12 s. The hammer stays down for 0.06 s, then
  // cocks by 0.16 s.
  l.trigger = a < 0.12f ? 1.0f - a / 0.12f : 0.0f;
  l.hammer = a < 0.06f ? 0.0f : S(a, 0.06f, 0.16f);
  l.cylinder = cylinder;
  l.crane = 0;
  l.rounds = ammo;
  l.spent = true;
  l.ejector = 0;
  // Revolver reload phases: up to 0.08 the crane is closed and no rounds show. From 0.08 to 0.27
  // the crane swings out and the ejector strokes (0.2–0.26). From 0.27 to 0.8 live rounds appear
  // and the ejector returns (0.3–0.38). From 0.8 the crane closes by 0.84.
  if (r >= 0) {
    l.hammer = 0;
    if (r < 0.08f) {
      l.rounds = 0;
    } else if (r < 0.27f) {
      l.crane = S(r, 0.08f, 0.2f);
      l.rounds = 0;
      l.ejector = S(r, 0.2f, 0.26f);
    } else if (r < 0.8f) {
      l.crane = S(r, 0.08f, 0.2f);
      l.spent = false;
      l.rounds = shownRounds;
      l.ejector = 1.0f - S(r, 0.3f, 0.38f);
    } else {
      l.crane = 1.0f - S(r, 0.8f, 0.84f);
      l.spent = false;
      l.rounds = shownRounds;
    }
  }
  return l;
}

GunLook Viewmodel::gunLook() const {
  GunLook g;
  // When several timers run, later blocks overwrite earlier ones, so reload wins over inspect and
  // inspect wins over cycle.
  const float c = cycle, i = inspect, r = reload;
  switch (weapon) {
    case 2:
      if (c >= 0) g.pump = E(S(c, 0.08f, 0.36f)) * (1 - S(c, 0.45f, 0.72f));
      if (i >= 0) g.pump = S(i, 0.64f, 0.69f) * (1 - S(i, 0.71f, 0.77f));
      if (r >= 0) g.pump = S(r, 0.74f, 0.78f) * (1 - S(r, 0.82f, 0.86f));
      break;
    case 3:
      if (c >= 0) {
        g.boltTurn = S(c, 0.1f, 0.25f) * (1 - S(c, 0.75f, 0.9f));
        g.boltTravel = S(c, 0.28f, 0.45f) * (1 - S(c, 0.55f, 0.72f));
      }
      if (r >= 0) {
        g.boltTurn = S(r, 0.04f, 0.1f) * (1 - S(r, 0.86f, 0.92f));
        g.boltTravel = S(r, 0.1f, 0.18f) * (1 - S(r, 0.8f, 0.86f));
      }
      break;
    case 4:
      // The smg bolt goes back linearly over the first 30% of the cycle, then forward over the
      // rest. Example: c 0.15 gives 0.5.
      if (c >= 0) g.boltTravel = c < 0.3f ? c / 0.3f : 1 - (c - 0.3f) / 0.7f;
      if (i >= 0) {
        g.magDrop = 0.22f * S(i, 0.2f, 0.32f) * (1 - S(i, 0.5f, 0.55f));
        g.boltTravel = S(i, 0.76f, 0.8f) * (1 - S(i, 0.83f, 0.88f));
      }
      if (r >= 0) {
        g.magDrop = S(r, 0.1f, 0.35f) * (1 - S(r, 0.42f, 0.66f));
        g.boltTravel = S(r, 0.76f, 0.82f) * (1 - S(r, 0.84f, 0.9f));
      }
      break;
    case 5:
      // The lever and bolt move together on this rifle, so one curve drives both.
      if (c >= 0) g.leverSwing = g.boltTravel = E(S(c, 0.04f, 0.36f)) * (1 - S(c, 0.48f, 0.82f));
      if (i >= 0) g.leverSwing = S(i, 0.06f, 0.14f) * (1 - S(i, 0.76f, 0.8f));
      if (r >= 0) g.leverSwing = g.boltTravel = S(r, 0.76f, 0.8f) * (1 - S(r, 0.84f, 0.88f));
      break;
    case 6:
      if (i >= 0) g.barrelsOpen = S(i, 0.06f, 0.14f) * (1 - S(i, 0.58f, 0.62f));
      if (r >= 0) g.barrelsOpen = S(r, 0.04f, 0.12f) * (1 - S(r, 0.74f, 0.78f));
      break;
    case 7:
      if (i >= 0) g.boltTravel = S(i, 0.2f, 0.27f) * (1 - S(i, 0.6f, 0.62f));
      if (r >= 0) {
        g.boltTravel = S(r, 0.04f, 0.12f) * (1 - S(r, 0.73f, 0.75f));
        g.magDrop = S(r, 0.2f, 0.38f) * (1 - S(r, 0.44f, 0.6f));
      }
      break;
    case 8:
      if (i >= 0) g.boltTravel = 0.4f * S(i, 0.22f, 0.3f) * (1 - S(i, 0.4f, 0.44f));
      if (r >= 0) {
        g.magDrop = S(r, 0.12f, 0.32f) * (1 - S(r, 0.4f, 0.6f));
        g.boltTravel = S(r, 0.72f, 0.78f) * (1 - S(r, 0.81f, 0.84f));
      }
      break;
    default:
      break;
  }
  return g;
}

}  // namespace gfx
