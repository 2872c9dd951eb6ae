/*
 * Places the first-person gun in the world from the camera and the Viewmodel's state. The pose
 * starts from per-weapon rest offsets in a frame built from the camera. Spring, bob and idle-drift
 * terms are added to it, then the inspect, reload and action-cycle moves, then the raise after a
 * switch, and finally the sniper's scope pull. The pose is composed into one matrix, with any
 * twirl applied last. pieces() uses that matrix to hand the renderer the gun and any cartridges in
 * hand, with the round timings matching update()'s marks.
 */
#include <cmath>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/viewmodel.h"
#include "gfx/guns/viewmodel_curves.h"
#include "gfx/render/colors.h"

namespace gfx {

using namespace gunmath;
using namespace vm;

namespace {

struct Rest {
  float x, y, z, yaw, pitch, roll;
};

// Indexed by weapon id; ids above 8 use the revolver entry.
const Rest kRest[9] = {
    {0.15f, -0.138f, 0.34f, 0.3f, 0, 0},        // none: as the revolver
    {0.15f, -0.138f, 0.34f, 0.3f, 0, 0},        // revolver
    {0.11f, -0.14f, 0.32f, 0.1f, 0.03f, 0.18f},   // shotgun
    {0.08f, -0.16f, 0.37f, 0.07f, 0.03f, 0.18f},  // sniper
    {0.11f, -0.125f, 0.37f, 0.12f, 0.02f, 0.15f}, // smg
    {0.105f, -0.145f, 0.33f, 0.1f, 0.03f, 0.18f}, // lever rifle
    {0.11f, -0.14f, 0.33f, 0.1f, 0.03f, 0.16f},   // coach gun
    {0.11f, -0.13f, 0.35f, 0.11f, 0.02f, 0.16f},  // subgun
    {0.105f, -0.135f, 0.34f, 0.1f, 0.02f, 0.16f}, // carbine
};

struct PoseValues {
  // twist is a roll about the gun's own length, applied after pitch and yaw.
  float x, y, z, pitch, yaw, roll, twist;
  Rest rest;
  // Carries the gun toward a hand position by weight w, measured from the rest offsets.
  void toward(float tx, float ty, float tz, float w) {
    // The shift is measured from the rest pose, so w = 1 lands the rest part on the target while
    // other added terms stay. Example: rest x 0.15, target 0.075, w 0.5 add -0.0375.
    x += (tx - rest.x) * w;
    y += (ty - rest.y) * w;
    z += (tz - rest.z) * w;
  }
};

// A quadratic ease in and out, symmetric about 0.5: q(0.25) = 0.125, q(0.75) = 0.875.
float q(float v) { return v < 0.5f ? 2 * v * v : 1 - 2 * (1 - v) * (1 - v); }

// Each case mixes a whole-inspect envelope a with shorter bumps that mark single gestures, each
// bump scaling its own offsets.
void inspectMoves(uint8_t weapon, float i, PoseValues& p) {
  switch (weapon) {
    case 2: {
      const float a = P(i, 0, 0.2f, 0.52f, 0.66f), b = P(i, 0.64f, 0.69f, 0.72f, 0.8f),
                  d = P(i, 0.78f, 0.84f, 0.84f, 1.0f);
      p.x += -0.05f * a;
      p.y += 0.05f * a + 0.02f * d;
      p.z += -0.03f * a - 0.03f * b;
      p.pitch += 0.22f * a - 0.04f * b + 0.28f * d;
      p.yaw += 0.75f * a;
      p.roll += -0.1f * a + 0.08f * b;
      // The sine sway rides on envelope a, so it fades in and out with the whole inspect.
      p.twist += 0.35f * a * std::sin(2.5f * PI * (i - 0.12f));
      break;
    }
    case 3:
      // The sniper never starts an inspect (startInspect refuses it), so it has no moves.
      break;
    case 4: {
      const float a = P(i, 0, 0.18f, 0.6f, 0.74f), b = P(i, 0.3f, 0.4f, 0.46f, 0.52f),
                  d = P(i, 0.52f, 0.55f, 0.55f, 0.66f), e = P(i, 0.76f, 0.8f, 0.8f, 0.9f);
      p.x += -0.06f * a;
      p.y += 0.05f * a + 0.025f * d;
      p.z += -0.02f * a - 0.02f * e;
      p.pitch += 0.12f * a - 0.06f * b + 0.1f * d + 0.05f * e;
      p.yaw += 0.12f * a + 0.1f * b;
      p.roll += 1.05f * a + 0.1f * d;
      break;
    }
    case 5: {
      const float a = P(i, 0, 0.14f, 0.78f, 0.98f), b = P(i, 0.78f, 0.82f, 0.82f, 0.96f);
      p.x += 0.1f * a;
      p.y += -0.02f * a + 0.015f * b;
      p.z += 0.1f * a;
      p.pitch += 0.16f * b;
      p.yaw += -0.42f * a;
      p.roll += -0.12f * a;
      break;
    }
    case 6: {
      const float a = P(i, 0.06f, 0.24f, 0.54f, 0.68f), b = P(i, 0.6f, 0.64f, 0.64f, 0.84f);
      p.toward(0.075f, -0.125f, 0.38f, a);
      p.y += 0.02f * b;
      p.pitch += (0.1f + 0.05f * std::sin(3.0f * PI * (i - 0.2f))) * a + 0.3f * b;
      p.yaw += 0.42f * a;
      p.roll += -0.2f * a;
      break;
    }
    case 7: {
      const float a = P(i, 0, 0.18f, 0.7f, 0.86f), b = P(i, 0.2f, 0.27f, 0.27f, 0.36f),
                  d = P(i, 0.32f, 0.42f, 0.5f, 0.58f), e = P(i, 0.6f, 0.62f, 0.62f, 0.74f);
      p.x += -0.03f * a;
      p.y += 0.035f * a - 0.025f * e;
      p.z += 0.03f * a - 0.015f * b;
      p.pitch += 0.1f * a - 0.05f * d - 0.08f * e;
      p.yaw += 0.3f * a + 0.12f * d;
      p.roll += 0.7f * a + 0.12f * e;
      break;
    }
    case 8: {
      const float a = P(i, 0, 0.18f, 0.76f, 0.92f), b = P(i, 0.22f, 0.3f, 0.4f, 0.46f),
                  d = P(i, 0.64f, 0.66f, 0.66f, 0.76f), e = P(i, 0.46f, 0.6f, 0.7f, 0.84f);
      p.x += -0.05f * a;
      p.y += 0.04f * a + 0.022f * d;
      p.z += -0.02f * a - 0.008f * b;
      p.pitch += 0.14f * a + 0.06f * d;
      p.yaw += 0.35f * a;
      p.roll += 0.55f * a;
      p.twist += -0.25f * e;
      break;
    }
    default: {  // the revolver
      // sin(pi*i) peaks halfway and is 0 at both ends, so the revolver returns exactly to rest.
      const float a = std::sin(PI * i);
      p.x += -0.02f * a;
      p.y += 0.03f * a;
      p.z += 0.07f * a;
      p.yaw += -0.3f * a;
      break;
    }
  }
}

// The reload table's "+1.7e2" is 1.7 times the envelope e2, never a literal.
void reloadMoves(uint8_t weapon, float r, PoseValues& p) {
  // Shared envelopes: e2 fades out by 0.8, e3 holds until 0.86, and e6 starts late at 0.02.
  const float e2 = P(r, 0, 0.14f, 0.7f, 0.8f);
  const float e3 = P(r, 0, 0.12f, 0.86f, 0.98f);
  const float e6 = P(r, 0.02f, 0.14f, 0.76f, 0.86f);
  switch (weapon) {
    case 2: {
      p.toward(0.15f, -0.13f, 0.34f, e2);
      const float a = P(r, 0.74f, 0.79f, 0.82f, 0.9f);
      p.pitch += 0.1f * e2 - 0.03f * a;
      // The small forward nudges at 0.42 and 0.62 match the two shell marks in update().
      p.z += 0.012f * P(r, 0.39f, 0.42f, 0.42f, 0.48f) + 0.012f * P(r, 0.59f, 0.62f, 0.62f, 0.68f) - 0.025f * a;
      p.twist += 1.7f * e2;
      p.yaw += 0.12f * e2;
      break;
    }
    case 3: {
      p.toward(0.13f, -0.19f, 0.33f, e3);
      // Five dips at the same marks where update() shows the sniper's rounds.
      p.y -= 0.006f * (Q(r, 0.30f) + Q(r, 0.39f) + Q(r, 0.48f) + Q(r, 0.57f) + Q(r, 0.66f));
      p.pitch += 0.08f * e3;
      p.roll += 0.6f * e3;
      break;
    }
    case 4: {
      p.toward(0.14f, -0.15f, 0.4f, e3);
      const float a = P(r, 0.63f, 0.66f, 0.66f, 0.74f);
      p.pitch += 0.12f * e3 + 0.08f * a;
      p.y += 0.02f * a;
      p.roll += -0.45f * e3;
      break;
    }
    case 5: {
      p.toward(0.07f, -0.12f, 0.31f, e2);
      float pushes = 0;
      // Seven pushes spaced 0.075 from 0.2, the same marks update() uses for the lever rifle's
      // rounds.
      for (int k = 0; k < 7; k++) pushes += Q(r, 0.2f + 0.075f * (float)k);
      p.z += 0.008f * pushes;
      const float a = P(r, 0.76f, 0.8f, 0.86f, 0.92f);
      p.pitch += 0.08f * e2 + 0.06f * a;
      p.roll += -0.35f * e2 + 0.1f * a;
      p.yaw += 0.3f * e2;
      break;
    }
    case 6: {
      p.toward(0.075f, -0.14f, 0.39f, e6);
      const float a = P(r, 0.16f, 0.2f, 0.2f, 0.28f), b = P(r, 0.78f, 0.82f, 0.82f, 0.96f);
      p.yaw += 0.45f * e6;
      p.pitch += -0.1f * e6 + 0.25f * a + 0.22f * b;
      p.roll += -0.2f * e6;
      p.z += -0.02f * a;
      // Two dips at 0.42 and 0.58 match the coach gun's round marks in update().
      p.y -= 0.006f * (P(r, 0.40f, 0.42f, 0.42f, 0.47f) + P(r, 0.56f, 0.58f, 0.58f, 0.63f));
      break;
    }
    case 7: {
      p.toward(0.1f, -0.095f, 0.4f, e3);
      const float a = P(r, 0.58f, 0.6f, 0.6f, 0.68f), b = P(r, 0.74f, 0.76f, 0.76f, 0.86f);
      p.pitch += 0.14f * e3 + 0.06f * a - 0.07f * b;
      p.y += 0.018f * a - 0.02f * b;
      p.roll += -0.5f * e3;
      p.yaw += 0.12f * e3;
      break;
    }
    case 8: {
      p.toward(0.1f, -0.095f, 0.4f, e3);
      const float a = P(r, 0.58f, 0.6f, 0.6f, 0.7f), b = P(r, 0.72f, 0.78f, 0.81f, 0.9f);
      p.pitch += 0.14f * e3 + 0.08f * a - 0.03f * b;
      p.y += 0.02f * a;
      p.z += -0.015f * b;
      p.roll += -0.5f * e3;
      p.yaw += 0.12f * e3;
      break;
    }
    case 1: {
      // F carries the whole reload. a is the upward flick around the ejection at 0.27, b tips the
      // muzzle back while loading, and d is the roll as the crane closes.
      const float F = P(r, 0, 0.14f, 0.8f, 0.93f), a = P(r, 0.18f, 0.26f, 0.32f, 0.40f),
                  b = P(r, 0.34f, 0.42f, 0.76f, 0.86f), d = P(r, 0.8f, 0.84f, 0.84f, 0.95f);
      p.x += -0.09f * F;
      p.y += 0.035f * F + 0.03f * a;
      p.z += -0.012f * F;
      p.pitch += 0.12f * F + 0.95f * a - 0.45f * b;
      p.roll += 1.15f * F - 0.5f * d;
      break;
    }
    default:
      break;
  }
}

void cycleMoves(uint8_t weapon, float c, PoseValues& p) {
  if (weapon == 2) {
    const float a = P(c, 0.08f, 0.36f, 0.45f, 0.75f);
    p.z += -0.025f * a;
    p.pitch += -0.02f * a;
    p.roll += 0.08f * a;
  } else if (weapon == 3) {
    const float a = std::sin(PI * c);
    p.y += -0.012f * a;
    p.pitch += 0.04f * a;
    p.roll += 0.22f * a;
  } else if (weapon == 5) {
    const float a = std::sin(PI * c);
    p.y += -0.01f * a;
    p.z += -0.012f * a;
    p.pitch += 0.05f * a;
    p.roll += 0.1f * a;
  }
}

// A zero vector stays zero instead of being divided by zero length.
Vector3 normalisedOrZero(Vector3 v) {
  const float len = Vector3Length(v);
  return len > 0 ? Vector3Scale(v, 1.0f / len) : v;
}

}  // namespace

Matrix Viewmodel::gunToWorld(Camera3D camera) const {
  // 1. View frame: gun x to the view's left, y up, z along the view.
  const Vector3 f = normalisedOrZero(Vector3Subtract(camera.target, camera.position));
  // v is rebuilt from right and f, so the frame is square even when camera.up is not at right
  // angles to the view.
  const Vector3 right = normalisedOrZero(Vector3CrossProduct(f, camera.up));
  const Vector3 v = Vector3CrossProduct(right, f);
  const Matrix base = basis(Vector3Negate(right), v, f, camera.position);

  // 2. Rest pose.
  const Rest rest = kRest[weapon <= 8 ? weapon : 1];
  PoseValues p{rest.x, rest.y, rest.z, rest.pitch, rest.yaw, rest.roll, 0, rest};

  // 3. Springs, bob and idle drift.
  p.x += 0.01f * std::sin(bobPhase) + 0.08f * swayYaw + 0.0025f * std::sin(0.83f * clock);
  p.y += 0.06f * dip + 0.012f * std::fabs(std::cos(bobPhase)) + 0.06f * swayPitch - 0.08f * slide +
         0.03f * kickUp + 0.003f * std::sin(1.6f * clock) + 0.004f * std::sin(1.9f * clock);
  // Kick back pulls the gun toward the camera.
  p.z -= 0.05f * kickBack;
  // The revolver takes its pitch kick in full, the others at 0.8.
  p.pitch += (weapon == 1 ? 1.0f : 0.8f) * kickPitch + 0.2f * swayPitch + 0.012f * std::sin(1.9f * clock - 0.8f);
  p.yaw += 0.25f * swayYaw;
  p.roll += 0.03f * kickRoll + slide - 0.3f * swayYaw + 0.025f * std::sin(1.3f * clock) - 0.06f;

  // 4.-6. Inspect, reload and action-cycle moves.
  if (inspect >= 0) inspectMoves(weapon, inspect, p);
  if (reload >= 0) reloadMoves(weapon, reload, p);
  if (cycle >= 0) cycleMoves(weapon, cycle, p);

  // 7. Raise after a switch.
  if (raise >= 0) {
    // The cubic falls off fast. At raise 0 the gun sits 0.26 lower and tipped; at raise 0.5 only
    // 12.5% of that remains.
    const float R = (1 - raise) * (1 - raise) * (1 - raise);
    p.x += 0.05f * R;
    p.y -= 0.26f * R;
    p.pitch += 0.9f * R;
    p.roll += 0.7f * R;
  }

  // 8. The sniper's scope comes to the eye, whatever else moves.
  if (weapon == 3 && scope > 0) {
    // Weight w eases the pose toward a point where the scope anchor lies on the view axis, 0.05
    // ahead of the eye, and it removes all rotation. At w = 1, y is -A.y, so the anchor sits at
    // eye height.
    const float w = s(std::min(scope, 1.0f));
    const Vector3 A = gunAnchor(3, "scope", {0, 0.092f, -0.045f});
    p.x += (0 - p.x) * w;
    p.y += (-A.y - p.y) * w;
    p.z += (0.05f - A.z - p.z) * w;
    p.pitch *= 1 - w;
    p.yaw *= 1 - w;
    p.roll *= 1 - w;
  }

  // 9. The matrix, with the twirl last.
  Matrix twirl = MatrixIdentity();
  if (inspect >= 0 && weapon == 1) {
    const Vector3 pivot = gunAnchor(1, "twirl", revolverTwirlPivot());
    // The revolver makes two full turns about its twirl anchor, eased out over the whole inspect.
    twirl = about(pivot, Rx(-4.0f * PI * E(inspect)));
  } else if (inspect >= 0 && weapon == 5) {
    const Vector3 pivot = gunAnchor(5, "twirl", {0, 0, 0});
    // The lever rifle makes one full turn between 0.14 and 0.74 of its inspect.
    twirl = about(pivot, Rx(2.0f * PI * q(S(inspect, 0.14f, 0.74f))));
  }
  // x is negated to match the left-pointing gun x of the view frame. The twirl multiplies last, so
  // it spins about a pivot in the gun's own frame.
  return mul(mul(base, T(-p.x, p.y, p.z), Rz(p.roll)), mul(Rx(-p.pitch), Ry(p.yaw), Rz(p.twist)), twirl);
}

Vector3 Viewmodel::ejectPoint(const Matrix& gun) const {
  // Revolver cases leave from the back of the swung-out cylinder; the other guns use their eject
  // anchor, or the gun origin without one.
  if (weapon == 1) return revolverCylinderBack(gun);
  return apply(gun, gunAnchor(weapon, "eject", {0, 0, 0}));
}

void Viewmodel::pieces(Camera3D camera, bool depthOnly, GunPieces& out) const {
  // A hidden gun adds no pieces, not even for depth.
  if (hidden) return;
  const Matrix M = gunToWorld(camera);
  const float r = reload;
  if (weapon == 1) {
    const RevolverLook L = look();
    revolverPieces(M, L, depthOnly, out);
    // Loose rounds show only while loading (0.3 to 0.82) and never in a depth-only pass.
    if (depthOnly || r < 0.3f || r >= 0.82f) return;
    // Every round goes to the chamber currently at the loading gate, worked out from the eased
    // cylinder angle.
    const int n = revolverLoadingChamber(L);
    // Window k is [0.33 + 0.06k, 0.42 + 0.06k), written out so the marks are exact.
    static const float kStart[6] = {0.33f, 0.39f, 0.45f, 0.51f, 0.57f, 0.63f};
    static const float kEnd[6] = {0.42f, 0.48f, 0.54f, 0.60f, 0.66f, 0.72f};
    for (int k = 0; k < 6; k++) {
      const float start = kStart[k];
      if (r < start || r >= kEnd[k]) continue;
      // a runs 0 to 1 over the 0.09 window. e = (1-a)^2 shrinks the offset as the round seats, and
      // b grows its scale to full over the first quarter. Example: r 0.375 in window 0 gives a
      // 0.5, e 0.25, b 1. The windows overlap, so two rounds can show at once.
      const float a = (r - start) / 0.09f;
      const float e = (1 - a) * (1 - a);
      const float b = std::min(4 * a, 1.0f);
      revolverRoundPieces(mul(mul(revolverChamber(M, L, n), T(0.012f * e, -0.035f * e * e, -0.075f * e)),
                              Rz(2.5f * e), Sc(b)),
                          true, out);
    }
    return;
  }
  const GunLook G = gunLook();
  gunPieces(weapon, M, G, depthOnly, out);
  if (depthOnly) return;
  if (weapon == 2 && r >= 0.18f && r < 0.7f) {
    static const float kStart[2] = {0.22f, 0.42f};
    static const float kEnd[2] = {0.42f, 0.62f};
    for (int k = 0; k < 2; k++) {
      const float start = kStart[k];
      if (r < start || r >= kEnd[k]) continue;
      // Each shell spends 65% of its 0.2 window sliding into the port along e, then g pushes it
      // forward into the tube; h grows its scale over the first 20%.
      const float F = (r - start) / 0.2f;
      const float b = std::min(F / 0.65f, 1.0f), e = (1 - b) * (1 - b);
      const float g = std::max((F - 0.65f) / 0.35f, 0.0f), h = std::min(5 * F, 1.0f);
      gunRoundPieces(2, mul(mul(shotgunPort(M), T(0.03f * e, -0.09f * e + 0.012f * g, -0.04f * e + 0.07f * g)),
                            Rx(-0.9f * e), Sc(h)),
                     true, out);
    }
  } else if (weapon == 5 && r >= 0.1f && r < 0.7f) {
    static const float kStart[7] = {0.1f, 0.175f, 0.25f, 0.325f, 0.4f, 0.475f, 0.55f};
    static const float kEnd[7] = {0.2f, 0.275f, 0.35f, 0.425f, 0.5f, 0.575f, 0.65f};
    for (int k = 0; k < 7; k++) {
      const float start = kStart[k];
      if (r < start || r >= kEnd[k]) continue;
      // Seven windows, each 0.1 long and starting every 0.075, so neighbouring rounds overlap
      // briefly at the gate.
      const float a = (r - start) / 0.1f;
      const float b = std::min(a / 0.6f, 1.0f), e = (1 - b) * (1 - b);
      const float g = std::max((a - 0.6f) / 0.4f, 0.0f), h = std::min(5 * a, 1.0f);
      gunRoundPieces(5, mul(mul(leverGate(M), T(0.01f * e, -0.06f * e, -0.04f - 0.03f * e + 0.04f * g)),
                            Rx(0.8f * e), Sc(h)),
                     true, out);
    }
  } else if (weapon == 6 && r < 0) {
    // Outside a reload, rounds show in the open barrels, as in inspect, one per live round.
    if (G.barrelsOpen > 0.02f && ammo >= 1) {
      gunRoundPieces(6, coachChamber(M, G.barrelsOpen, 0), true, out);
      if (ammo >= 2) gunRoundPieces(6, coachChamber(M, G.barrelsOpen, 1), true, out);
    }
  } else if (weapon == 6 && r >= 0.3f && r < 0.78f) {
    // The second round starts at 0.46. Each round slides in over 0.12 and then stays seated until
    // the reload passes 0.78.
    for (int j = 0; j < 2; j++) {
      const float from = j == 0 ? 0.3f : 0.46f;
      if (r < from) continue;
      const float b = std::min((r - from) / 0.12f, 1.0f), e = (1 - b) * (1 - b), h = std::min(5 * b, 1.0f);
      gunRoundPieces(6, mul(mul(coachChamber(M, G.barrelsOpen, j), T(0.06f * e, 0.035f * e, -0.07f * e)),
                            Ry(0.9f * e), Sc(h)),
                     true, out);
    }
  }
}

}  // namespace gfx
