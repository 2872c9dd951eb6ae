// The flat markers of the heads-up display: the hurt flash with the arc toward the source of
// damage, the crosshair (ticks, or a ring for the scatter guns), the hit marker, the speed
// readout, floating damage numbers and the diamond that leads an unarmed player to a gun pad.
// Each takes the state it reads as plain values; the heads-up display decides when each shows.
#pragma once

#include <cstdint>

#include "raylib.h"

namespace game {

// Screen quantities of one HUD frame.
struct HudScreen {
    float sw = 0, sh = 0;  // screen size
    float cx = 0, cy = 0;  // centre
    float u = 0;           // layout unit, sh / 900
    float m = 0;           // margin, 36 u
    float now = 0;         // seconds, for pulses and blinking
    float dt = 0;          // frame time, at most 0.05
};
HudScreen hudScreen(float sw, float sh, float now, float frameTime);

// The hurt arc's centre angle in DrawRing's convention (degrees, 0 along +x, growing toward +y):
// a source straight ahead is at the top (-90), straight behind at the bottom (90).
float hurtArcAngle(float damageYaw, float yaw);
void drawHurtFlash(const HudScreen& s, float flash, float damageYaw, float yaw);

// The crosshair's gap from the centre.
float crosshairGap(const HudScreen& s, float kick, float spread);
// Ticks, or a ring for the shotgun and the coach gun.
void drawCrosshair(const HudScreen& s, uint8_t gun, float kick, float spread);
// The spread the crosshair moves toward, as a share of half the screen height: from the gun's
// heat less its fire cooldown, capped at the gun's heat cap, plus its pellet ring. The unarmed
// player, a gun id above 8 and a zero heat cap give 0.
float crosshairSpreadGoal(uint8_t gun, int heat, int fireCooldown, float fovyDegrees);

struct HitMarkerLook {
    float inner = 0, outer = 0, stroke = 0;
    Color color{};
    float opacity = 0;  // A
};
HitMarkerLook hitMarkerLook(const HudScreen& s, float h, bool head, bool kill);
void drawHitMarker(const HudScreen& s, float h, bool head, bool kill);

// The horizontal speed under the crosshair (shown above 11.5 units a second).
unsigned char speedAlpha(float speed);
void drawSpeed(const HudScreen& s, Font ui, float speed);

// One floating damage number; `at` is where the hit lands on screen.
void drawDamageNumber(const HudScreen& s, Font ui, Vector2 at, int amount, bool head, float age);

// The nearest pad that holds a gun (wait <= 0) to `from`, the first on a tie; -1 when none does.
int nearestPad(const Vector3* pads, const float* waits, int count, Vector3 from);

struct PadMarkerPlace {
    Vector2 at{};          // the diamond's centre
    bool onScreen = true;  // no arrow
    Vector2 dir{};         // the arrow's direction when off screen
};
// Where the marker of a target point goes: on it when in view inside the inset rectangle, else on
// that rectangle's border toward it.
PadMarkerPlace padMarkerPlace(const HudScreen& s, const Camera3D& camera, Vector3 target);
// The diamond, arrow and distance of the pad at `pad` (its position), `distance` units away.
void drawPadMarker(const HudScreen& s, Font ui, const Camera3D& camera, Vector3 pad, float distance);

}  // namespace game
