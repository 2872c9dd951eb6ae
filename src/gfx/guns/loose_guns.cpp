/*
 * Builds the transform of a loose gun and keeps the bright trail behind one in flight. looseGunXf
 * lays a resting gun flat on its side along the yaw heading. A flying gun has its barrel pointed
 * along its horizontal velocity, or along the yaw heading when it moves slowly, and tilted by
 * spin. ThrowTrail::add pushes positions newest first into a fixed array and trims the expired
 * tail. trailLivePoints and trailWeight then pick and fade the points to be drawn.
 */
#include <algorithm>
#include <cmath>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/loose_guns.h"
#include "raymath.h"
#include "sim/records.h"

namespace gfx {

Matrix looseGunXf(const sim::Item& item, float spin, float restY, float yaw) {
  if (item.flags & sim::ItemFlag::Resting) {
    // Lying on its side: its own x points up, the barrel along the heading.
    return centred(item.gun, {0, 1, 0}, {-std::cos(yaw), 0, std::sin(yaw)}, {std::sin(yaw), 0, std::cos(yaw)},
                   {item.pos.x, restY + 0.045f, item.pos.z}, 1.9f);
  }
  float dx = item.vel.x, dz = item.vel.z;
  const float speed = std::sqrt(dx * dx + dz * dz);
  // Below 0.3 units of horizontal speed the velocity direction is unreliable, so the yaw heading
  // (sin yaw, cos yaw) is used instead; yaw 0 gives +z.
  if (speed > 0.3f) {
    dx /= speed;
    dz /= speed;
  } else {
    dx = std::sin(yaw);
    dz = std::cos(yaw);
  }
  // The side axis is the heading turned a quarter turn in the ground plane. The barrel is the
  // heading raised by spin, so spin pi/2 points it straight up. Their cross product completes the
  // frame.
  const Vector3 side = Vector3Normalize({dz, 0, -dx});
  const Vector3 barrel = {dx * std::cos(spin), std::sin(spin), dz * std::cos(spin)};
  const Vector3 third = Vector3CrossProduct(barrel, side);
  return centred(item.gun, side, third, barrel, {item.pos.x, item.pos.y, item.pos.z}, 1.9f);
}

void ThrowTrail::add(Vector3 p, float time) {
  if (count <= 0) {
    points[0] = p;
    times[0] = time;
    count = 1;
    return;
  }
  // A point within 0.01 of the newest only refreshes its time, so a gun at rest does not fill the
  // array with copies of one position.
  if (Vector3Distance(p, points[0]) < 0.01f) {
    times[0] = time;
    return;
  }
  // At most kPoints-1 older points shift down; when full, the oldest falls off the end.
  const int keep = std::min(count, kPoints - 1);
  for (int k = keep; k > 0; k--) {
    points[k] = points[k - 1];
    times[k] = times[k - 1];
  }
  points[0] = p;
  times[0] = time;
  if (count <= kPoints - 1) count++;
  // This walks from the oldest point toward the newest and cuts points older than kLife. It stops
  // at the first live one, and index 0 is never cut.
  for (int k = count - 1; k >= 1; k--) {
    if (time - times[k] > kLife) count = k;
    else break;
  }
}

int trailLivePoints(const ThrowTrail& trail, float now) {
  int n = 0;
  while (n < trail.count && n < ThrowTrail::kPoints && now - trail.times[n] < ThrowTrail::kLife) n++;
  return n;
}

float trailWeight(const ThrowTrail& trail, int k, float now, Vector3 cameraPos) {
  const float t = now - trail.times[k];
  // The fade-in a reaches 1 after 0.02 s. The distance term b is 0 within 1 unit of the camera and
  // 1 beyond 3. Both pass through smoothstep, and the age factor falls linearly to 0 at kLife.
  // Example: age 0.01 and distance 2 give a = b = 0.5, smoothstep 0.5 each, age factor about 0.94,
  // weight about 0.24.
  const float a = std::min(t / 0.02f, 1.0f);
  const float b = std::clamp((Vector3Distance(cameraPos, trail.points[k]) - 1.0f) / 2.0f, 0.0f, 1.0f);
  return a * (3 - 2 * a) * (1 - t / ThrowTrail::kLife) * b * b * (3 - 2 * b);
}

}  // namespace gfx
