#pragma once
// Thrown guns: the matrix of a gun in flight or at rest, its drawing, the warm glow of a loose
// gun, and the short bright ribbon that trails a gun in flight.

#include <cstdint>

#include "raylib.h"

namespace sim {
struct Item;
}

namespace gfx {

class Renderer;

// The recent path of one gun in flight, newest first.
struct ThrowTrail {
  static constexpr int kPoints = 48;
  static constexpr float kLife = 0.17f;  // only points younger than this are drawn
  Vector3 points[kPoints];
  float times[kPoints];
  int count;
  void add(Vector3 p, float time);
};

Matrix looseGunXf(const sim::Item& item, float spin, float restY, float yaw);
void drawLooseGun(Renderer& r, uint8_t weapon, const Matrix& m);
void looseGunGlow(Renderer& r, const Camera3D& camera, Vector3 pos, float strength);
void drawThrowTrail(Renderer& r, const Camera3D& camera, const ThrowTrail& trail, float now);

// The number of leading points younger than kLife at `now`.
int trailLivePoints(const ThrowTrail& trail, float now);
// Point k's ribbon weight seen from the camera (fade-in, age, camera distance).
float trailWeight(const ThrowTrail& trail, int k, float now, Vector3 cameraPos);

}  // namespace gfx
