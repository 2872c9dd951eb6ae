#pragma once
// Gun pads: the brass-and-wood plinth, the gun floating over a full pad, and the additive light
// column, rising rings, pop-in flash and respawn dial.

#include "gfx/render/light_lists.h"
#include "raylib.h"

namespace sim {
struct Map;
struct GunPad;
}  // namespace sim

namespace gfx {

class Renderer;

// The display state of one pad, kept by the game.
struct GunPadLook {
  float wait = 0;   // seconds until the gun returns; 0 or below: a gun waits
  float span = 1;   // the wait when the gun was taken, at least 1
  float age = 10;   // seconds since the gun last appeared
};

void drawGunPads(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time);
void drawPadGuns(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time);
void gunPadGlow(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time,
                const Camera3D& camera);

// A box holding a pad's plinth and its floating gun at any moment: the gun is centred 1.15 m up
// and at most about 2 m long (while it pops in).
Bounds gunPadBox(const sim::GunPad& pad);

// The floating gun's matrix over pad i.
Matrix floatingGun(const sim::GunPad& pad, int i, float time, float age);

// One vertex of the glow geometry (additive, no texture), for the drawing and for tests.
struct GlowVertex {
  Vector3 p;
  Color c;
};
// Receives one quad of four corners; a triangle repeats its last corner.
using GlowSink = void (*)(void* ctx, const GlowVertex* quad);
// The glow geometry of pad i, quad by quad, in drawing order.
void padGlowQuads(const sim::GunPad& pad, int i, const GunPadLook& look, float time, GlowSink sink,
                  void* ctx);

}  // namespace gfx
