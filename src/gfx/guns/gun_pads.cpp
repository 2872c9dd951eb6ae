/*
 * Builds the renderer-free geometry of a gun pad: its culling box, the matrix of the gun floating
 * over it, and the additive glow as a stream of coloured quads. padGlowQuads sends every quad
 * through an Emitter, which packs four corners and calls the caller's sink with its context, so
 * the same geometry can be drawn or inspected. A wait at or below zero means a gun is present,
 * which gives a bright pulsing column, rising rings and the pop-in flash. Otherwise the column is
 * dim and the respawn dial is drawn. The pad index i shifts every phase so that neighbouring pads
 * don't move in step.
 */
#include <algorithm>
#include <cmath>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_pads.h"
#include "raymath.h"
#include "sim/map.h"

namespace gfx {
namespace {

// Alpha 0 here, because every use passes through withAlpha, which sets it.
constexpr Color kWarm = {255, 176, 64, 0};
constexpr Color kPale = {255, 214, 130, 0};

// Alphas are clamped to 0..255 before truncation.
Color withAlpha(Color c, float alpha) {
  c.a = (unsigned char)std::clamp(alpha, 0.0f, 255.0f);
  return c;
}

// Lies in the horizontal plane at c's height, with angle 0 on +x and increasing toward +z.
Vector3 onCircle(Vector3 c, float radius, float angle) {
  return {c.x + radius * std::cos(angle), c.y, c.z + radius * std::sin(angle)};
}

// Holds the sink and its context by value, so its const methods can be used from the const local
// in padGlowQuads.
struct Emitter {
  GlowSink sink;
  void* ctx;
  void quad(Vector3 a, Color ca, Vector3 b, Color cb, Vector3 c, Color cc, Vector3 d, Color cd) const {
    const GlowVertex q[4] = {{a, ca}, {b, cb}, {c, cc}, {d, cd}};
    // q is a local array, valid only for the length of this call, so a sink that keeps quads must
    // copy them.
    sink(ctx, q);
  }
  // A vertical band of 24 quads around the centre.
  void wall(Vector3 centre, float radius, float height, Color bottom, Color top) const {
    // The 24 steps of PI/12 (15 degrees) close the full circle.
    for (int k = 0; k < 24; k++) {
      const float a0 = (float)k * PI / 12.0f, a1 = (float)(k + 1) * PI / 12.0f;
      const Vector3 p0 = onCircle(centre, radius, a0), p1 = onCircle(centre, radius, a1);
      const Vector3 q0 = {p0.x, p0.y + height, p0.z}, q1 = {p1.x, p1.y + height, p1.z};
      quad(p0, bottom, p1, bottom, q1, top, q0, top);
    }
  }
  // A flat annulus sector of `quads` quads from angle `from` to `to`.
  void ring(Vector3 centre, float inner, float outer, float from, float to, Color ci, Color co, int quads = 32) const {
    for (int k = 0; k < quads; k++) {
      // Angles are interpolated linearly. For from -PI/2 to PI/2 with 32 quads, each quad spans
      // PI/32.
      const float a0 = from + (to - from) * (float)k / (float)quads;
      const float a1 = from + (to - from) * (float)(k + 1) / (float)quads;
      quad(onCircle(centre, inner, a0), ci, onCircle(centre, outer, a0), co, onCircle(centre, outer, a1), co,
           onCircle(centre, inner, a1), ci);
    }
  }
};

}  // namespace

Bounds gunPadBox(const sim::GunPad& pad) {
  const sim::V3 p = pad.pos;
  // The box reaches 2.2 m out on each side horizontally, and from 1.2 m below the pad to 3.5 m
  // above it.
  return Bounds{{p.x - 2.2f, p.y - 1.2f, p.z - 2.2f}, {p.x + 2.2f, p.y + 3.5f, p.z + 2.2f}};
}

Matrix floatingGun(const sim::GunPad& pad, int i, float time, float age) {
  const float fi = (float)i;
  // The gun bobs 0.08 m around 1.15 m up, with its phase shifted by 1.7 rad per pad index.
  const Vector3 origin = {pad.pos.x, pad.pos.y + 1.15f + 0.08f * std::sin(2.1f * time + 1.7f * fi), pad.pos.z};
  const float heading = 1.5f * time + 0.9f * fi;
  // The heading turns at 1.5 rad/s, with a small pitch wobble added before normalising.
  const Vector3 F = Vector3Normalize({std::sin(heading), 0.18f * std::sin(1.3f * time + fi), std::cos(heading)});
  // R is horizontal and perpendicular to F, since F.z·F.x − F.x·F.z is 0. R, U and F then serve as
  // the x, y and z axes of centred.
  const Vector3 R = Vector3Normalize({F.z, 0, -F.x});
  const Vector3 U = Vector3CrossProduct(F, R);
  float scale = 2.6f;
  // During the first 0.35 s the scale grows from almost zero and slightly overshoots: u 0.5 gives
  // 2.6·0.725 ≈ 1.89, u 0.8 gives about 2.63, and u 1 gives 2.6. The 0.001 floor keeps the matrix
  // from collapsing at age 0.
  if (age < 0.35f) {
    const float u = age / 0.35f;
    scale = 2.6f * std::max(u * (1 + 0.45f * std::sin(PI * u)), 0.001f);
  }
  return centred(pad.weapon, R, U, F, origin, scale);
}

void padGlowQuads(const sim::GunPad& pad, int i, const GunPadLook& look, float time, GlowSink sink, void* ctx) {
  const Emitter em{sink, ctx};
  const float fi = (float)i;
  const bool waiting = look.wait <= 0;
  const Vector3 c = {pad.pos.x, pad.pos.y + 0.14f, pad.pos.z};
  // g pulses between 0.7 and 1.0 while a gun is present, and stays at 0.16 while the pad is empty.
  const float g = waiting ? 0.85f + 0.15f * std::sin(3.4f * time + fi) : 0.16f;
  const float I = 46.0f * g;

  // The light column: an outer sleeve and a pale core, fading toward the top.
  for (int k = 1; k <= 5; k++) {
    // Five stacked slices. Alpha falls as (1 − height fraction)^1.4, so the top edge of the last
    // slice reaches 0.
    const float a = (float)(k - 1) / 5.0f, b = (float)k / 5.0f;
    const float alphaA = std::min(I * std::pow(1 - a, 1.4f), 255.0f);
    const float alphaB = std::min(I * std::pow(1 - b, 1.4f), 255.0f);
    em.wall({c.x, c.y + 2.6f * a, c.z}, 0.62f, 2.6f * (b - a), withAlpha(kWarm, alphaA), withAlpha(kWarm, alphaB));
    // The core is half as tall as the sleeve, at under half its radius and half its alpha.
    em.wall({c.x, c.y + 1.3f * a, c.z}, 0.279f, 1.3f * (b - a), withAlpha(kPale, alphaA / 2),
            withAlpha(kPale, alphaB / 2));
  }

  // The floor fan.
  const Vector3 hub = {c.x, c.y + 0.01f, c.z};
  // The hub alpha is truncated to an integer: g 0.16 gives 17.
  const Color hubColour = withAlpha(kPale, (float)(int)(110.0f * g));
  for (int k = 0; k < 24; k++) {
    const float a0 = (float)k * PI / 12.0f, a1 = (float)(k + 1) * PI / 12.0f;
    // The last two corners repeat, making each quad a triangle fan blade. The edge alpha of 0
    // fades the fan out to 1.3 m.
    em.quad(hub, hubColour, onCircle(hub, 1.3f, a0), withAlpha(kWarm, 0), onCircle(hub, 1.3f, a1),
            withAlpha(kWarm, 0), onCircle(hub, 1.3f, a1), withAlpha(kWarm, 0));
  }

  // An empty pad draws only the dial and returns, so the rings and the flash appear only while a
  // gun is present.
  if (!waiting) {
    // The respawn dial: a faint track and the arc that closes as the gun returns.
    const float f = std::min(look.wait / std::max(look.span, 0.01f), 1.0f);
    em.ring({c.x, c.y + 0.01f, c.z}, 0.66f, 0.8f, 0, 2 * PI, withAlpha(kWarm, 40), withAlpha(kWarm, 40), 24);
    const float from = -PI / 2;
    // The arc starts at −PI/2 and grows as f falls. When f is 1, to equals from and no arc is
    // drawn.
    const float to = from + 2 * PI * (1 - f);
    if (to > from)
      em.ring({c.x, c.y + 0.015f, c.z}, 0.66f, 0.8f, from, to, withAlpha(kPale, 200), withAlpha(kPale, 200));
    return;
  }

  // Two rising rings, half a cycle apart.
  for (int j = 0; j < 2; j++) {
    // u is the ring's phase in 0..1, moving 0.55 cycles per second, with the second ring half a
    // cycle behind.
    float u = 0.5f * (float)j + 0.55f * time + 0.21f * fi;
    u -= std::floor(u);
    // Alpha rises over the first sixth of the cycle and then falls linearly, peaking at (5/6)·120
    // = 100 when u is 1/6.
    const Color col = withAlpha(kPale, (1 - u) * 120.0f * std::min(6 * u, 1.0f));
    // Each ring climbs 2 m per cycle while its radius shrinks by up to a quarter.
    em.wall({c.x, c.y + 0.1f + 2 * u, c.z}, 0.62f * (1 - 0.25f * u), 0.09f, col, col);
  }

  // The pop-in flash.
  if (look.age < 0.6f) {
    // Over 0.6 s the ring moves 2.2 m outward and fades. The column widens to twice its radius
    // while its height drops from 3.12 m to 1.56 m.
    const float v = look.age / 0.6f;
    em.ring({c.x, c.y + 0.02f, c.z}, 0.4f + 2.2f * v, 0.65f + 2.2f * v, 0, 2 * PI, withAlpha(kPale, 230 * (1 - v)),
            withAlpha(kWarm, 0));
    em.wall(c, 0.62f * (1 + v), 2.6f * (1.2f - 0.6f * v), withAlpha(kPale, 200 * (1 - v)), withAlpha(kPale, 0));
  }
}

}  // namespace gfx
