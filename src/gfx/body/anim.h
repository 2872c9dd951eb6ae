#pragma once
// A shown player's animation: the per-slot state stepped once a frame from the player's
// interpolated state, the pose built from it, the two-bone reach that places elbows and
// knees, and the wobble of the pupils. Cosmetic, main thread only.

#include <cstdint>

#include "gfx/body/pose.h"
#include "gfx/render/effects.h"
#include "net/client_records.h"
#include "raylib.h"

namespace gfx {

struct Eyes {
  struct Pupil {
    Vector2 offset;  // in the face plane, within the unit disc
    Vector2 vel;
  };
  Pupil eyes[2] = {};
  Vector3 lastHead = {};
  Vector3 headVel = {};
  bool started = false;
  float impact = 0.0f;  // largest outward pupil speed absorbed at the rim in the last update

  void update(const Pose& pose, float dt);
};

struct CowboyAnim {
  float phase = 0.0f;     // walk-cycle angle, unbounded
  float run = 0.0f;       // 0..1
  Vector3 lastPos = {};
  Vector3 vel = {};       // smoothed
  float flash = 0.0f;     // shot pulse
  float shotTimer = 1.0f; // time since the last shot in 1/8 s, capped at 1
  float cylinder = 0.0f;
  uint8_t lastShots = 0;
  bool started = false;
  float reload = -1.0f;   // 0..1 while reloading, -1 otherwise
  float slide = 0.0f;
  float air = 0.0f;
  float clock = 0.0f;
  float smoke = 0.0f;     // barrel heat, 0..1.2
  SmokeTrail trail;
  bool reloadCue = false; // set for the one update in which reload passes 0.3
  Eyes eyes;

  // Advances by dt seconds; returns reloadCue.
  bool update(const sim::RemoteState& state, float dt);
  Pose pose(const sim::RemoteState& state) const;
};

// The middle joint of a two-bone limb from root toward target with the given bone lengths,
// bent toward `bend`. A target out of reach is pulled in and written back.
Vector3 ik(Vector3 root, Vector3& target, float upper, float lower, Vector3 bend);

// World matrix of the gun held in the pose's right hand: a frame from the pose's gun axes,
// scaled by the gun's held scale (the origin is not scaled).
Matrix heldGunXf(const Pose& pose);
// World position of the held gun's muzzle.
Vector3 heldMuzzle(const Pose& pose);

}  // namespace gfx
