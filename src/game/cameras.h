// The maths of the game's cameras: field of view with speed, the sniper scope's easing and
// zoom, strafe roll, screen shake, and the death, fixed, spectator and first-person cameras.
// Plain functions; Game::placeCamera strings them together.
#pragma once
#include <cstdint>

#include "raylib.h"

namespace game {

inline constexpr float kBaseFov = 66.0f;
inline constexpr float kFirstPersonFovScale = 0.72f;

// Exponential easing over a frame: value moves toward goal by 1 - e^(-rate dt) of the way.
float easeToward(float value, float goal, float rate, float dt);

// The base field of view's goal at a horizontal speed.
float fovTarget(float horizontalSpeed, bool sliding);

// One frame of the scope blend toward raised (true) or lowered; snaps to 0 below 0.002.
float easeScope(float scope, bool raised, float dt);

// Whether a raised scope may stay up.
bool mayScope(bool dead, bool alive, uint8_t gun, uint8_t reloadTicks, bool gunHidden);

// The roll goal: k is +1 strafing right, -1 left, 0 neither.
float rollGoal(int k, bool sliding);

// The shake noise of shot heat: pitch, yaw and roll offsets (radians) at game time t.
Vector3 shakeNoise(float heat, float scope, float t);

// The view direction (sin y cos p, sin p, cos y cos p) with the simulation's sine and cosine.
Vector3 viewDirection(float yaw, float pitch);

// The final view pitch: view + punch + noise, within plus or minus 1.5.
float viewPitch(float pitch, float punchPitch, float noise);

// The first-person vertical field of view, the scope zoom and the shot's kick included.
float firstPersonFovy(float fov, float scope, float fovKick);

// The up vector of a view direction rolled by rho radians.
Vector3 rolledUp(Vector3 forward, float rho);

// One frame of the death camera's eased position behind and above the body point `body`.
Vector3 deathCameraStep(Vector3 viewPos, Vector3 body, Vector3 forward, float dt);

// The fixed camera of --view: x, y, z, yaw and pitch in degrees.
Camera3D fixedViewCamera(const float pose[5]);

// The spectator's goal position for a followed player at `pos` facing `yaw`.
Vector3 spectatorGoal(Vector3 pos, float yaw);

// The nearest of `count` candidate positions to `from` (strictly nearer wins, so the first
// of equals); -1 for none.
int nearestCandidate(const Vector3* positions, int count, Vector3 from);

}  // namespace game
