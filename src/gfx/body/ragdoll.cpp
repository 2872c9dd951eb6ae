/*
 * Simulates a dead player's body as Verlet particles: start copies the pose, sets each previous
 * position one step behind its velocity and adds a kick for the hit part, then launches the hat.
 * update runs fixed 1/120 s steps of damped motion and gravity, followed by eight passes of link
 * fixes and map collision; the hat moves separately as one particle with a spin quaternion until
 * it settles. Rest lengths are measured once, from a standing pose, on the first start. pose reads
 * the joints back, derives facing and gun directions, and after 12.5 s sinks the body, the hat at
 * half that rate.
 */
#include "gfx/body/ragdoll.h"

#include <cmath>

#include "gfx/body/blob_skin.h"
#include "gfx/body/hats.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

namespace gfx {
using namespace gfx::bodymath;

// Each link is joint a, joint b, stiffness, kind. The five kind-1 links (shoulder to hand, hip to
// foot, head to pelvis) only stop limbs folding too tight.
const Link kLinks[kLinkCount] = {
    {0, 1, 1, 0},     {1, 2, 1, 0},     {2, 3, 1, 0},     {1, 3, 1, 0},     {1, 4, 1, 0},
    {1, 7, 1, 0},     {4, 7, 1, 0},     {4, 5, 1, 0},     {5, 6, 1, 0},     {7, 8, 1, 0},
    {8, 9, 1, 0},     {0, 10, 1, 0},    {0, 13, 1, 0},    {10, 13, 1, 0},   {10, 11, 1, 0},
    {11, 12, 1, 0},   {13, 14, 1, 0},   {14, 15, 1, 0},   {4, 0, 1, 0},     {7, 0, 1, 0},
    {10, 1, 1, 0},    {13, 1, 1, 0},    {4, 13, 0.6f, 0}, {7, 10, 0.6f, 0}, {2, 4, 0.5f, 0},
    {2, 7, 0.5f, 0},  {3, 4, 0.3f, 0},  {3, 7, 0.3f, 0},  {4, 6, 1, 1},     {7, 9, 1, 1},
    {10, 12, 1, 1},   {13, 15, 1, 1},   {2, 0, 1, 1},
};
// Shared by all ragdolls and filled by the first start; the head-to-pelvis entry is then set to
// 0.7.
float restLen[kLinkCount] = {};
bool restReady = false;
int (*ragdollRandom)(int, int) = GetRandomValue;

namespace {

constexpr float kStep = 1.0f / 120.0f;
// Wraps past 0, so 0 is never handed out.
uint32_t gNextSkinId = 1;

// A value in -1..1 in steps of 0.001.
float rho() { return static_cast<float>(ragdollRandom(-1000, 1000)) / 1000.0f; }

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }

// Rotation part of a matrix (unit columns) as a quaternion.
Quaternion quaternionOf(const Matrix& m) {
  const float m00 = m.m0, m11 = m.m5, m22 = m.m10;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m.m6 - m.m9) / s, (m.m8 - m.m2) / s, (m.m1 - m.m4) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m.m4 + m.m1) / s, (m.m8 + m.m2) / s, (m.m6 - m.m9) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m.m4 + m.m1) / s, 0.25f * s, (m.m9 + m.m6) / s, (m.m8 - m.m2) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m.m8 + m.m2) / s, (m.m9 + m.m6) / s, 0.25f * s, (m.m1 - m.m4) / s};
  }
  return QuaternionNormalize(q);
}

void measureRestLengths() {
  CowboyAnim still;
  sim::RemoteState standing{};
  standing.crouch = 1.6f;
  Pose rest = still.pose(standing);
  for (int k = 0; k < kLinkCount; ++k) restLen[k] = length(rest.joints[kLinks[k].b] - rest.joints[kLinks[k].a]);
  // The head-to-pelvis link is kind 1, so it pushes apart only below 0.55 x 0.7 = 0.385.
  restLen[32] = 0.7f;
  restReady = true;
}

}  // namespace

// A solid counts when p lies within its box grown by r, up to its top at (x, z) plus r; p leaves
// by the smallest of the five distances, and a tie goes up. A push up and a terrain push also move
// prev 82% of the way back, keeping 82% of horizontal speed as friction. Terrain is skipped unless
// its n exceeds 1; on flat ground (normal y 1) the push lifts p exactly to ground plus r.
void collide(const sim::Map& map, Vector3& p, Vector3& prev, float r) {
  for (int i = 0; i < map.solidCount; ++i) {
    const sim::Solid& s = map.solids[i];
    if (p.x < s.min.x - r || p.x > s.max.x + r || p.z < s.min.z - r || p.z > s.max.z + r) continue;
    const float top = sim::solidTop(s, p.x, p.z) + r;
    if (p.y < s.min.y - r || p.y > top) continue;
    const float west = p.x - (s.min.x - r), east = (s.max.x + r) - p.x;
    const float south = p.z - (s.min.z - r), north = (s.max.z + r) - p.z;
    const float up = top - p.y;
    float best = up;
    int which = 0;
    const float others[4] = {west, east, south, north};
    for (int k = 0; k < 4; ++k)
      if (others[k] < best) best = others[k], which = k + 1;
    switch (which) {
      case 0:
        p.y = top;
        prev.x = p.x + (prev.x - p.x) * 0.82f;
        prev.z = p.z + (prev.z - p.z) * 0.82f;
        break;
      case 1: p.x = s.min.x - r; break;
      case 2: p.x = s.max.x + r; break;
      case 3: p.z = s.min.z - r; break;
      default: p.z = s.max.z + r; break;
    }
  }
  if (map.terrain.n > 1) {
    const float g = sim::terrainHeight(map.terrain, p.x, p.z) + r;
    if (p.y < g) {
      const sim::V3 n3 = sim::terrainNormal(map.terrain, p.x, p.z);
      const Vector3 n = toV(n3);
      p += n * ((g - p.y) * n.y);
      prev.x = p.x + (prev.x - p.x) * 0.82f;
      prev.z = p.z + (prev.z - p.z) * 0.82f;
    }
  }
}

void Ragdoll::start(const Pose& pose, sim::V3 vel3, sim::V3 dir3, uint8_t part, int colourIndex, int bodyId,
                    uint8_t hatId) {
  const Vector3 vel = toV(vel3), dir = toV(dir3);
  hasGun = pose.hasGun;
  gun = pose.gun;
  for (int i = 0; i < 16; ++i) {
    pos[i] = pose.joints[i];
    // Verlet keeps velocity as pos minus prev per step, so this gives each joint vel in units per
    // second.
    prev[i] = pos[i] - vel / 120.0f;
    radius[i] = 0.09f;
  }
  radius[0] = 0.17f;
  radius[1] = 0.2f;
  radius[2] = 0.27f;
  radius[3] = 0.06f;
  facing = pose.facing;
  colour = colourIndex;
  body = bodyId;
  age = 0.0f;
  acc = 0.0f;
  hidden = false;
  skinId = gNextSkinId++;
  if (gNextSkinId == 0) gNextSkinId = 1;
  if (!restReady) measureRestLengths();

  const float dl = length(dir);
  // A zero dir leaves only the upward 0.35 in k.
  const Vector3 n = dl > 0.0f ? dir / dl : Vector3{0, 0, 0};
  const Vector3 k = n + Vector3{0, 0.35f, 0};
  if (part == 2) {
    // Lowering prev adds velocity: the face here gains k x 13 per second.
    prev[3] -= k * (13.0f / 120.0f);
    prev[2] -= k * (11.0f / 120.0f);
    prev[1] -= k * (5.0f / 120.0f);
  } else if (part == 1) {
    prev[4] -= k * (7.0f / 120.0f);
    prev[7] -= k * (7.0f / 120.0f);
    prev[1] -= k * (9.0f / 120.0f);
    prev[0] -= k * (5.0f / 120.0f);
  }

  hatResting = false;
  hatAcc = 0.0f;
  hat = hatId;
  if (hatId != 0) {
    const Matrix X = blobCrown(pose, bodyId);
    hatPos = origin(X);
    // The scale is read from the first column's length; the columns are divided by it to leave a
    // pure rotation.
    hatSize = length(col0(X));
    const float inv = hatSize > 0.0f ? 1.0f / hatSize : 1.0f;
    hatRot = quaternionOf(fromColumns(col0(X) * inv, col1(X) * inv, col2(X) * inv, {0, 0, 0}));
    Vector3 L;
    if (part == 2) {
      const float rx = rho(), rz = rho();
      L = vel * 0.5f + n * 4.0f + Vector3{0.6f * rx, 5.5f, 0.6f * rz};
    } else {
      const float rx = rho(), ry = rho(), rz = rho();
      L = vel * 0.5f + n * 1.6f + Vector3{0.6f * rx, 3.2f + 0.5f * ry, 0.6f * rz};
    }
    hatPrev = hatPos - L / 120.0f;
    // Horizontal and at right angles to the hit, so the hat tumbles away from it; a near-vertical
    // or zero dir falls back to the x axis.
    Vector3 axis{n.z, 0, -n.x};
    axis = length(axis) < 0.1f ? Vector3{1, 0, 0} : normalize(axis);
    const float r1 = rho(), r2 = rho();
    // A head hit spins at 9, others at 5, each times 0.7..1.3.
    const float m = (part == 2 ? 9.0f : 5.0f) * (1.0f + 0.3f * r2);
    hatSpin = axis * m + Vector3{0, 4.0f * r1, 0};
  }
  eyes.started = false;
}

void Ragdoll::update(const sim::Map& map, float dt) {
  age += dt;
  // A long frame is clamped to 0.1 s, at most 12 steps; acc carries the remainder.
  const float h = std::fmin(dt, 0.1f);
  acc += h;
  while (acc >= kStep) {
    acc -= kStep;
    for (int i = 0; i < 16; ++i) {
      // 22 / 14400 is 22 x kStep squared, that is, gravity of 22 per second squared.
      Vector3 next = pos[i] + (pos[i] - prev[i]) * 0.996f + Vector3{0, -22.0f / 14400.0f, 0};
      prev[i] = pos[i];
      pos[i] = next;
    }
    for (int pass = 0; pass < 8; ++pass) {
      for (int k = 0; k < kLinkCount; ++k) {
        const Link& link = kLinks[k];
        Vector3 d = pos[link.b] - pos[link.a];
        float l = length(d);
        // Near-coincident ends are skipped to keep from dividing by almost zero.
        if (l < 0.00001f) continue;
        float target = restLen[k];
        if (link.kind == 1) {
          target = 0.55f * restLen[k];
          if (!(l < target)) continue;
        }
        // Each end moves half the error, scaled by stiffness: l 1.2, target 1, stiffness 1 gives f
        // 1/12, 0.1 per end, length 1.
        float f = (l - target) / l * 0.5f * link.stiffness;
        pos[link.a] += d * f;
        pos[link.b] -= d * f;
      }
      for (int i = 0; i < 16; ++i) collide(map, pos[i], prev[i], radius[i]);
    }
  }

  if (hat != 0 && !hatResting) {
    hatAcc += h;
    // The hat's depth below its origin, scaled by its size, serves as its collision radius.
    const float r = hatFloor(hat) * hatSize;
    while (hatAcc >= kStep && !hatResting) {
      hatAcc -= kStep;
      Vector3 next = hatPos + (hatPos - hatPrev) * 0.996f + Vector3{0, -17.0f / 14400.0f, 0};
      hatPrev = hatPos;
      hatPos = next;
      const float y0 = hatPos.y;
      const float w = length(hatSpin);
      if (w > 0.001f) {
        const Vector3 axis = hatSpin / w;
        // The spin magnitude is radians per second; one step turns by w / 120, and the quaternion
        // takes half of that.
        const float s = std::sin(w / 240.0f);
        Quaternion step = QuaternionNormalize({axis.x * s, axis.y * s, axis.z * s, std::cos(w / 240.0f)});
        hatRot = QuaternionNormalize(QuaternionMultiply(step, hatRot));
      }
      collide(map, hatPos, hatPrev, r);
      // Being pushed up marks ground contact: spin loses 15% and the hat's up axis turns 12% of
      // the way toward world up.
      if (hatPos.y > y0 + 0.0001f) {
        hatSpin *= 0.85f;
        const Vector3 u = Vector3RotateByQuaternion({0, 1, 0}, hatRot);
        const Vector3 t = normalize(lerp(u, {0, 1, 0}, 0.12f));
        const Vector3 c = cross(u, t);
        const Quaternion q = QuaternionNormalize({c.x, c.y, c.z, 1.0f + dot(u, t)});
        hatRot = QuaternionNormalize(QuaternionMultiply(q, hatRot));
        // Once resting, the hat is never stepped again.
        if (length(hatPos - hatPrev) < 0.003f && u.y > 0.995f) hatResting = true;
      }
    }
  }
  eyes.update(pose(), dt);
}

Pose Ragdoll::pose() const {
  Pose out{};
  for (int i = 0; i < 16; ++i) out.joints[i] = pos[i];
  out.hammer = 0.0f;
  out.cylinder = 0.0f;
  out.hasGun = hasGun;
  out.gun = gun;
  // After 12.5 s the body sinks 0.8 per second.
  if (age > 12.5f)
    for (auto& j : out.joints) j.y -= (age - 12.5f) * 0.8f;
  const Vector3* J = out.joints;
  const Vector3 hips = J[10] - J[13];
  const Vector3 spine = J[1] - J[0];
  // Hip line crossed with spine; if they are parallel, the stored facing is kept.
  const Vector3 f = cross(hips, spine);
  out.facing = length(f) > 0.0001f ? normalize(f) : facing;
  // The barrel follows the right forearm, elbow to hand.
  const Vector3 fore = J[9] - J[8];
  out.gunForward = length(fore) > 0.0001f ? normalize(fore) : out.facing;
  const Vector3 up = cross(out.gunForward, normalize(hips));
  out.gunUp = length(up) > 0.0001f ? normalize(up) : Vector3{0, 1, 0};
  return out;
}

Matrix Ragdoll::hatMatrix() const {
  float y = hatPos.y;
  // Sinks at half the body's rate.
  if (age > 12.5f) y -= (age - 12.5f) * 0.4f;
  // translation . rotation . scale: scale first, then rotate, then move.
  return MatrixMultiply(MatrixMultiply(MatrixScale(hatSize, hatSize, hatSize), QuaternionToMatrix(hatRot)),
                        MatrixTranslate(hatPos.x, y, hatPos.z));
}

}  // namespace gfx
