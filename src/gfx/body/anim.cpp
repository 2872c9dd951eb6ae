/*
 * Procedurally animates a remote player's body from its networked state. CowboyAnim::update runs
 * once per tick: it smooths velocity, advances the gait phase and eases the run, slide and air
 * blend weights, and tracks shot and reload timers. pose reads those fields with the state's
 * position, yaw, pitch and crouch, places the torso and head directly and solves each limb with
 * the two-bone ik helper. Eyes::update then follows the posed head and moves each pupil as a
 * damped mass that bounces inside a unit disc. update must run before pose, since pose only reads
 * what update wrote.
 */
#include "gfx/body/anim.h"

#include <cmath>

#include "gfx/body/vec_ops.h"
#include "sim/detmath.h"
#include "sim/player.h"

namespace gfx {
using namespace gfx::bodymath;

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr Vector3 kUp{0, 1, 0};
float len2(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
}  // namespace

// Two-bone solver that returns the middle joint. A target beyond reach (shortened by 0.002 so the
// limb never locks straight) is pulled in and written back through the reference. a comes from the
// law of cosines, and e is the sideways offset along bend with its component along the limb
// removed. For example, with both bones 0.46 and dist 0.46, a is 0.23 and e is about 0.398.
Vector3 ik(Vector3 root, Vector3& target, float upper, float lower, Vector3 bend) {
  Vector3 d = target - root;
  // The floor avoids dividing by zero when the target sits on the root.
  float dist = std::fmax(length(d), 0.0001f);
  Vector3 n = d / dist;
  float reach = upper + lower - 0.002f;
  if (dist > reach) {
    target = root + n * reach;
    dist = reach;
  }
  float a = (upper * upper - lower * lower + dist * dist) / (2.0f * dist);
  float e = std::sqrt(std::fmax(upper * upper - a * a, 0.0f));
  Vector3 b = bend - n * dot(bend, n);
  float bl = length(b);
  b = bl > 0.0001f ? b / bl * e : Vector3{0, 0, 0};
  return root + n * a + b;
}

bool CowboyAnim::update(const sim::RemoteState& state, float dt) {
  const Vector3 pos{state.pos.x, state.pos.y, state.pos.z};
  clock += dt;
  // On the first call, or after a jump of more than 5 units, the shot counter is resynced so no
  // false shot pulse fires.
  if (!started || length(lastPos - pos) > 5.0f) {
    started = true;
    lastShots = state.shotsFired;
  }
  lastPos = pos;
  // Frame-rate-independent smoothing: 1 - exp(-12 dt) is the share of the gap closed, about 0.18
  // at 60 Hz.
  vel = lerp(vel, Vector3{state.vel.x, state.vel.y, state.vel.z}, 1.0f - std::exp(-12.0f * dt));
  const float speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
  // Phase gains pi per 1.7 units of horizontal travel, so a full left-right cycle covers 3.4
  // units.
  const float advance = speed / 1.7f * dt * kPi;

  const float k10 = 1.0f - std::exp(-10.0f * dt), k14 = 1.0f - std::exp(-14.0f * dt);
  const bool ground = (state.flags & sim::PlayerFlag::OnGround) != 0;
  const bool sliding = (state.flags & sim::PlayerFlag::Sliding) != 0;
  float airTarget = 0.0f;
  if (ground && !sliding) {
    run = lerpf(run, std::fmin(speed / 9.0f, 1.0f), k10);
    phase += advance;
    slide = lerpf(slide, 0.0f, k14);
  } else if (sliding) {
    phase += ground ? advance : 0.2f * advance;
    run = lerpf(run, 0.0f, k10);
    slide = lerpf(slide, 1.0f, k14);
  } else {
    phase += 0.2f * advance;
    run = lerpf(run, 0.0f, k10);
    slide = lerpf(slide, 0.0f, k14);
    airTarget = 1.0f;
  }
  air = lerpf(air, airTarget, k10);

  // Several shots between two updates make one pulse.
  const float decay = std::exp(-12.0f * dt);
  if (state.shotsFired != lastShots) {
    // A sixth of a turn per pulse.
    cylinder += 1.0471976f;
    smoke = std::fmin(smoke + 0.5f, 1.2f);
    lastShots = state.shotsFired;
    flash = decay;
    // The hammer timer restarts near 0 and climbs back to 1 in about 1/8 s.
    shotTimer = std::fmin(8.0f * dt, 1.0f);
  } else {
    flash *= decay;
    shotTimer = std::fmin(shotTimer + 8.0f * dt, 1.0f);
  }
  smoke = std::fmax(smoke - 0.8f * dt, 0.0f);

  // reload is -1 when idle and ramps from 0 to 1 over 1.35 s, then holds at 1. reloadCue is true
  // only on the tick that crosses 0.3. The first reloading tick just sets 0.
  const float old = reload;
  if (state.reloading && old < 0.0f) {
    reload = 0.0f;
    reloadCue = false;
  } else {
    float next = state.reloading ? std::fmin(old + dt / 1.35f, 1.0f) : -1.0f;
    reloadCue = old < 0.3f && next >= 0.3f;
    reload = next;
  }
  return reloadCue;
}

Pose CowboyAnim::pose(const sim::RemoteState& state) const {
  const Vector3 p{state.pos.x, state.pos.y, state.pos.z};
  const float sy = sim::polySin(state.yaw), cy = sim::polyCos(state.yaw);
  const float sp = sim::polySin(state.pitch), cp = sim::polyCos(state.pitch);
  const float sl = sim::polySin(0.75f * state.pitch), cl = sim::polyCos(0.75f * state.pitch);
  // F is the horizontal facing, S the horizontal perpendicular and D the aim including pitch. The
  // face uses only 0.75 of the pitch.
  const Vector3 F{sy, 0, cy}, S{cy, 0, -sy}, D{sy * cp, sp, cy * cp};
  const float h = state.crouch;

  Pose out{};
  Vector3* J = out.joints;
  const float speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
  // Below 0.5 speed the facing stands in for the noisy move direction.
  const Vector3 M = speed > 0.5f ? Vector3{vel.x, 0, vel.z} / speed : F;
  const float s = std::sin(phase);
  // Crouch blend: 0 at h ≥ 1.6, 1 at h ≤ 0.95. For example, h = 1.275 gives 0.5.
  const float c = clampf((1.6f - h) / 0.65f, 0.0f, 1.0f);
  const float lean = std::fmin(speed / 10.0f, 1.3f) * run * 0.07f;

  Vector3 P = p + M * (0.04f * slide) + Vector3{0, 0.92f, 0};
  Vector3 C = P + Vector3{0, 0.38f, 0} + D * 0.04f + M * (lean - 0.06f * slide);
  Vector3 u = normalize(C - P);
  Vector3 H = C + u * 0.3f + D * 0.04f;
  // Lowers the pelvis, chest and head together so the head meets p.y + h, plus a running bob. It
  // never raises them.
  const float drop = std::fmax(H.y - (p.y + h), 0.0f) + std::fabs(s) * 0.07f * run * 0.6f;
  P.y -= drop;
  C.y -= drop;
  H.y -= drop;
  J[joint::Pelvis] = P;
  J[joint::Chest] = C;
  J[joint::Head] = H;
  J[joint::Face] = H + Vector3{sy * cl, sl, cy * cl} * 0.3f;
  const Vector3 L = C + S * 0.25f - Vector3{0, 0.03f, 0};
  const Vector3 R = C - S * 0.25f - Vector3{0, 0.03f, 0};
  J[joint::LShoulder] = L;
  J[joint::RShoulder] = R;
  J[joint::LHip] = P + S * 0.12f;
  J[joint::RHip] = P - S * 0.12f;
  out.facing = F;

  const float w = std::fmin(speed / 8.0f, 1.4f);
  const float kc = (1.0f - slide) * c;
  // The legs are half a cycle apart. The two joint slots after each hip receive the ik middle
  // joint and the clamped foot.
  for (int leg = 0; leg < 2; ++leg) {
    const bool left = leg == 0;
    const float sigma = left ? 1.0f : -1.0f;
    const float phi = left ? phase : phase + kPi;
    const int hipJ = left ? joint::LHip : joint::RHip;
    const Vector3 hip = J[hipJ];
    const float a = run * 0.42f * w * std::sin(phi);
    const Vector3 B = p + S * (0.14f * sigma);
    Vector3 T = B + M * a + Vector3{0, std::fmax(std::cos(phi), 0.0f) * 0.28f * run + 0.08f, 0};
    // The blends are applied in turn (crouch step, air, slide), so slide overrides air.
    T = lerp(T, B + M * (a / 2.0f), kc);
    const Vector3 tAir = left ? hip + F * 0.25f - Vector3{0, 0.45f, 0} : hip - F * 0.18f - Vector3{0, 0.78f, 0};
    T = lerp(T, tAir, air);
    const Vector3 tSlide = left ? p + S * 0.1f + M * 0.82f + Vector3{0, 0.09f, 0}
                                : p - S * 0.05f + M * 0.34f + Vector3{0, 0.07f, 0};
    T = lerp(T, tSlide, slide);
    Vector3 K = F + S * (0.2f * sigma);
    // During a slide the trailing knee bends upward.
    if (!left && slide > 0.5f) K = Vector3{M.x, 1.2f, M.z};
    J[hipJ + 1] = ik(hip, T, 0.46f, 0.46f, K);
    J[hipJ + 2] = T;
  }

  const uint8_t g = state.gun;
  const bool reloading = reload >= 0.0f;
  // r peaks at reload 0.5 and is 0 at both ends.
  const float r = reloading ? std::sin(kPi * std::fmin(reload, 1.0f)) : 0.0f;
  {
    Vector3 T, K;
    if (g != 0) {
      T = C + D * 0.5f - S * 0.16f - Vector3{0, 0.06f, 0} - D * (0.07f * flash) + Vector3{0, 0.06f * flash, 0};
      if (reloading) T += -D * (0.18f * r) + S * (0.12f * r) + Vector3{0, 0.06f * r, 0};
      K = -S - Vector3{0, 0.8f, 0};
    } else {
      const float a = std::sin(phase) * 0.28f * run;
      T = R + F * a - S * 0.1f - Vector3{0, 0.52f, 0};
      T = lerp(T, R - S * 0.35f + Vector3{0, 0.1f + 0.08f * std::sin(14.0f * clock + 1.3f), 0}, 0.8f * air);
      T = lerp(T, p - S * 0.45f - M * 0.1f + Vector3{0, 0.06f, 0}, slide);
      K = -S - Vector3{0, 0.7f, 0};
    }
    J[joint::RElbow] = ik(R, T, 0.29f, 0.28f, K);
    J[joint::RHand] = T;
    out.gun = g;
    out.hasGun = g != 0;
  }

  {
    const float beta = 0.6f * flash;
    Vector3 A = normalize(D * std::cos(beta) + kUp * std::sin(beta));
    // Removes A's share of up, leaving an up vector perpendicular to the barrel.
    Vector3 B = normalize(kUp - A * A.y);
    if (reloading) {
      const float rho = 1.1f * r;
      // While reloading, the gun rolls about its barrel and tips upward.
      B = normalize(B * std::cos(rho) + cross(B, A) * std::sin(rho));
      A = normalize(A + Vector3{0, 0.6f * r, 0});
    }
    out.gunForward = A;
    out.gunUp = B;
    out.hammer = shotTimer;
    out.cylinder = cylinder;
  }

  {
    const float a = -std::sin(phase) * 0.28f * run;
    Vector3 T = L + F * a + S * 0.1f - Vector3{0, 0.52f, 0};
    T = lerp(T, L + S * 0.35f + Vector3{0, 0.1f + 0.08f * std::sin(14.0f * clock), 0}, 0.8f * air);
    T = lerp(T, p + S * 0.45f - M * 0.1f + Vector3{0, 0.06f, 0}, slide);
    if (reloading) {
      // The left hand meets the right once sin exceeds 0.625.
      const float v = std::fmin(1.6f * std::sin(kPi * std::fmin(reload, 1.0f)), 1.0f);
      T = lerp(T, J[joint::RHand] + S * 0.08f + Vector3{0, 0.02f, 0}, v);
    }
    J[joint::LElbow] = ik(L, T, 0.29f, 0.28f, S - Vector3{0, 0.7f, 0});
    J[joint::LHand] = T;
  }
  return out;
}

void Eyes::update(const Pose& pose, float dt) {
  // impact reports this call's largest outward rim speed. A non-positive dt changes nothing else.
  impact = 0.0f;
  if (dt <= 0.0f) return;
  const Vector3 head = pose.joints[joint::Head];
  const Vector3 u = normalize(pose.joints[joint::Face] - head);
  const Vector3 s = normalize(head - pose.joints[joint::Chest]);
  Vector3 r = cross(s, u);
  // A fallback for when the chest-to-head line is parallel to the face direction.
  if (length(r) < 0.001f) r = cross(kUp, u);
  r = normalize(r);
  const Vector3 faceUp = cross(u, r);

  if (started && length(lastHead - head) <= 3.0f) {
    // Capping t at 1/30 keeps a long frame from inflating the velocity estimate.
    const float t = std::fmin(dt, 1.0f / 30.0f);
    const Vector3 v = (head - lastHead) / t;
    Vector3 acc = (v - headVel) / t;
    const float al = length(acc);
    if (al > 400.0f) acc = acc * (400.0f / al);
    headVel = v;
    lastHead = head;
    // Apparent gravity in the head frame, projected onto the face's right and up axes.
    const Vector3 G = Vector3{0, -9.8f, 0} - acc;
    const float ax = dot(G, r), ay = dot(G, faceUp);
    const float hs = t / 2.0f;
    // Two half-steps, with damping applied at each.
    const float f = std::exp(-2.5f * hs);
    for (Pupil& e : eyes) {
      for (int step = 0; step < 2; ++step) {
        e.vel.x = f * (e.vel.x + ax * 7.0f * hs);
        e.vel.y = f * (e.vel.y + ay * 7.0f * hs);
        e.offset.x += e.vel.x * hs;
        e.offset.y += e.vel.y * hs;
        const float ol = len2(e.offset);
        // Keeps each pupil in the unit disc. Outward velocity is reflected with factor 1.55, so it
        // rebounds at 0.55 of its speed.
        if (ol > 1.0f) {
          e.offset.x /= ol;
          e.offset.y /= ol;
          const float vn = e.vel.x * e.offset.x + e.vel.y * e.offset.y;
          if (vn > 0.0f) {
            e.vel.x -= e.offset.x * (1.55f * vn);
            e.vel.y -= e.offset.y * (1.55f * vn);
            impact = std::fmax(impact, vn);
          }
        }
      }
    }
  } else {
    started = true;
    headVel = {0, 0, 0};
    lastHead = head;
  }
}

}  // namespace gfx
