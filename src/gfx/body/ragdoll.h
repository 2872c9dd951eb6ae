#pragma once
// A killed player's body as 16 Verlet particles held by 33 links, stepped at 120 Hz
// against the map, with the hat launched off the head to tumble, bounce and settle.
// Plain value, main thread only; the game client keeps and discards them.

#include <cstdint>

#include "gfx/body/anim.h"
#include "gfx/body/pose.h"
#include "raylib.h"
#include "sim/map.h"

namespace gfx {

class Renderer;

struct Link {
  int32_t a, b;
  float stiffness;
  int32_t kind;  // 0 holds its rest length, 1 only pushes apart below 0.55 of it
};
constexpr int kLinkCount = 33;
extern const Link kLinks[kLinkCount];
extern float restLen[kLinkCount];
extern bool restReady;

// The random source of ragdoll starts, GetRandomValue by default; tests may replace it.
extern int (*ragdollRandom)(int min, int max);

struct Ragdoll {
  Vector3 pos[16] = {};
  Vector3 prev[16] = {};
  float radius[16] = {};
  Vector3 facing = {};
  int32_t colour = 0;
  int32_t body = 0;
  float age = 0.0f;
  Eyes eyes;
  uint8_t hasGun = 0;
  uint8_t gun = 0;
  float acc = 0.0f;
  bool hidden = false;
  uint8_t hat = 0;
  Vector3 hatPos = {};
  Vector3 hatPrev = {};
  Vector3 hatSpin = {};
  Quaternion hatRot = {0, 0, 0, 1};
  float hatSize = 1.0f;
  bool hatResting = false;
  float hatAcc = 0.0f;
  uint32_t skinId = 0;  // keeps this body's skin apart from the living player of its slot

  // part: sim::HitPart (1 body, 2 head, others no impulse); hat: gfx::Hat.
  void start(const Pose& pose, sim::V3 vel, sim::V3 dir, uint8_t part, int colour, int body, uint8_t hat);
  void update(const sim::Map& map, float dt);
  Pose pose() const;
  // World matrix of the flying hat, sinking after 12.5 s.
  Matrix hatMatrix() const;
};

// Pushes the sphere (p, r) out of the map's solids and terrain; p and prev in place.
void collide(const sim::Map& map, Vector3& p, Vector3& prev, float r);

void drawRagdoll(Renderer& renderer, const Ragdoll& ragdoll);

}  // namespace gfx
