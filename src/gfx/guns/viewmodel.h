#pragma once
// The gun seen in first person: eight damped springs (kick, sway, dip, slide), the walking bob,
// four timers (action cycle, reload, inspect, raise) and the revolver's eased cylinder. Each
// frame it turns the game's facts into a pose and into cues (cases out, clicks, a stage done).

#include <cstdint>

#include "raylib.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/revolver.h"

namespace gfx {

class Renderer;

struct Viewmodel {
  float kickPitch = 0, kickPitchVel = 0;
  float kickBack = 0, kickBackVel = 0;
  float kickUp = 0, kickUpVel = 0;
  float kickRoll = 0, kickRollVel = 0;
  float swayYaw = 0, swayYawVel = 0;
  float swayPitch = 0, swayPitchVel = 0;
  float dip = 0, dipVel = 0;
  float slide = 0, slideVel = 0;
  float bobPhase = 0;
  float sinceShot = 10;
  float cylinder = 0;
  float cylinderTarget = 0;
  float inspect = -1;
  float reload = -1;
  int32_t ammo = 6;
  float clock = 0;
  bool ejectCue = false;
  int32_t shownRounds = 0;
  int32_t clicks = 0;
  bool doneCue = false;
  bool hidden = false;
  float raise = -1;
  uint8_t weapon = 1;
  float cycle = -1;
  int32_t casings = 6;
  float scope = 0;
  int32_t pendingShots = 0;

  void fired(float heat, bool volley);
  void setWeapon(uint8_t id);
  void startInspect();
  void thrown();
  void armed(bool yes);
  void update(float dt, float reload, int ammo, float speed, bool onGround, bool sliding,
              float turnYaw, float turnPitch);
  float fovy() const;
  RevolverLook look() const;
  GunLook gunLook() const;

  Matrix gunToWorld(Camera3D camera) const;
  Vector3 ejectPoint(const Matrix& gun) const;
  void draw(Renderer& renderer, Camera3D camera) const;
  // The pieces draw() hands to the renderer (gun and cartridges in hand).
  void pieces(Camera3D camera, bool depthOnly, GunPieces& out) const;
};

}  // namespace gfx
