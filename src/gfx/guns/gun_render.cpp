// Everything of the gun code that reaches the renderer or the game library's immediate mode.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/loose_guns.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/viewmodel.h"
#include "gfx/render/pad_pieces.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"
#include "sim/map.h"

namespace gfx {

using namespace gunmath;

// Pieces go to the renderer in list order. Toon meshes get the shared kGunInk outline width.
void drawPieces(Renderer& r, const GunPieces& pieces) {
  for (int k = 0; k < pieces.count; k++) {
    const GunPiece& p = pieces.items[k];
    switch (p.kind) {
      case GunPiece::Toon: r.drawToon(*p.mesh, p.m, kGunInk); break;
      case GunPiece::Box: r.boxXf(p.m, p.color, 0); break;
      case GunPiece::Rod: r.rod(p.a, p.b, p.radius, p.color, 0); break;
    }
  }
}

void drawGun(Renderer& r, uint8_t id, const Matrix& gun, const GunLook& look) {
  GunPieces pieces;
  // The renderer's depthOnly flag reaches the piece builder, which is how depth passes skip
  // revolver chamber contents.
  gunPieces(id, gun, look, r.depthOnly, pieces);
  drawPieces(r, pieces);
}

void drawGunRound(Renderer& r, uint8_t id, const Matrix& m, bool live) {
  GunPieces pieces;
  gunRoundPieces(id, m, live, pieces);
  drawPieces(r, pieces);
}

void drawRevolver(Renderer& r, const Matrix& gun, const RevolverLook& look) {
  GunPieces pieces;
  revolverPieces(gun, look, r.depthOnly, pieces);
  drawPieces(r, pieces);
}

void drawRevolverRound(Renderer& r, const Matrix& m, bool live) {
  GunPieces pieces;
  revolverRoundPieces(m, live, pieces);
  drawPieces(r, pieces);
}

void Viewmodel::draw(Renderer& renderer, Camera3D camera) const {
  GunPieces out;
  pieces(camera, renderer.depthOnly, out);
  drawPieces(renderer, out);
}

// ---- gun pads ----

namespace {

// The context for padBasePieces, pointing at locals of drawGunPads that live only during the
// keptMesh call.
struct PadBase {
  const Renderer* r;
  const PadPiece* pieces;
};

// The wooden base, the cap and the six studs of a pad (every piece but the ring and the disc,
// whose glow changes), placed as the draws of each place them.
void padBasePieces(const void* context, std::vector<float>& positions, std::vector<float>& normals,
                   std::vector<unsigned char>& colors) {
  const PadBase& b = *static_cast<const PadBase*>(context);
  // Pieces 1 and 2 are left out here, because drawGunPads draws them on their own every frame.
  for (int k : {0, 3, 4, 5, 6, 7, 8, 9}) {
    const PadPiece& piece = b.pieces[k];
    Renderer::placePiece(positions, normals, colors, b.r->pieceMesh(piece.mesh), piece.transform, piece.color);
  }
}

// Copies all four corners, because the sink's quad pointer is valid only during the call.
void keepQuad(void* ctx, const GlowVertex* q) {
  auto* quads = static_cast<std::vector<GlowVertex>*>(ctx);
  quads->insert(quads->end(), q, q + 4);
}

// Depth writes and culling off, additive blending; undone by endGlow.
void beginGlow(int blend) {
  // Flushing first keeps geometry already batched from being drawn under the glow state.
  rlDrawRenderBatchActive();
  rlDisableDepthMask();
  rlDisableBackfaceCulling();
  BeginBlendMode(blend);
}

void endGlow() {
  // Flushes the glow geometry before the state is restored.
  rlDrawRenderBatchActive();
  EndBlendMode();
  rlEnableBackfaceCulling();
  rlEnableDepthMask();
}

}  // namespace

void drawGunPads(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time) {
  for (int i = 0; i < map.gunPadCount; i++) {
    const sim::GunPad& pad = map.gunPads[i];
    const GunPadLook& look = looks[i];
    const bool waiting = look.wait <= 0;
    // Pads whose box the renderer doesn't see are skipped whole, including their floating gun.
    if (!r.seen(gunPadBox(pad))) continue;
    PadPiece pieces[kGunPadPieces];
    gunPadPieces(pad, i, time, waiting, pieces);
    if (r.depthOnly) {
      // A shadow pass over the kept town has the plinths' depth already.
      if (!r.fixedPiecesInShadow())
        for (const PadPiece& p : pieces) r.draw(r.pieceMesh(p.mesh), p.transform, p.color, p.glow);
    } else {
      // The wooden base, its cap and the studs never change: one mesh kept for the pad.
      const PadBase base{&r, pieces};
      const Vector4 tag{pad.pos.x, pad.pos.y, pad.pos.z, 1.0f};
      // The pieces are already placed by their own transforms, so the kept mesh is drawn with
      // identity and white.
      r.draw(r.keptMesh(i, tag, &padBasePieces, &base), MatrixIdentity(), WHITE, 0);
      for (int k : {1, 2}) r.draw(r.pieceMesh(pieces[k].mesh), pieces[k].transform, pieces[k].color, pieces[k].glow);
    }
    // The floating gun appears only while the pad's wait is at or below zero, with every moving
    // part at rest.
    if (waiting) drawGun(r, pad.weapon, floatingGun(pad, i, time, look.age), GunLook{});
  }
}

void drawPadGuns(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time) {
  for (int i = 0; i < map.gunPadCount; i++)
    if (looks[i].wait <= 0 && Renderer::inView(gunPadBox(map.gunPads[i])))
      drawGun(r, map.gunPads[i].weapon, floatingGun(map.gunPads[i], i, time, looks[i].age), GunLook{});
}

void gunPadGlow(Renderer& r, const sim::Map& map, const GunPadLook* looks, float time, const Camera3D& camera) {
  // Glow has no depth, so depth-only and shadow passes skip it.
  if (r.depthOnly || r.shadowPass) return;
  beginGlow(BLEND_ADDITIVE);
  rlSetTexture(0);
  static std::vector<GlowVertex> quads;  // kept between frames
  for (int i = 0; i < map.gunPadCount; i++) {
    quads.clear();
    padGlowQuads(map.gunPads[i], i, looks[i], time, &keepQuad, &quads);
    // The box covers only this pad's quads, because the vector is cleared per pad, and a pad out
    // of view is skipped.
    Bounds box;
    for (const GlowVertex& v : quads) box.add(v.p);
    if (!Renderer::inView(box)) continue;
    rlBegin(RL_QUADS);
    for (const GlowVertex& v : quads) {
      rlColor4ub(v.c.r, v.c.g, v.c.b, v.c.a);
      rlVertex3f(v.p.x, v.p.y, v.p.z);
    }
    rlEnd();
  }
  // The batched quads are flushed before the billboards are drawn.
  rlDrawRenderBatchActive();
  // With texture id 0 there is no glow texture, and only the quads are drawn.
  if (r.glowTex.id != 0) {
    for (int i = 0; i < map.gunPadCount; i++) {
      if (looks[i].wait > 0) continue;
      const sim::V3 p = map.gunPads[i].pos;
      // The height matches floatingGun's bob, so the halo follows the gun.
      DrawBillboard(camera, r.glowTex, {p.x, p.y + 1.15f + 0.08f * std::sin(2.1f * time + 1.7f * (float)i), p.z}, 1.3f,
                    Color{255, 176, 64, 45});
    }
  }
  endGlow();
}

// ---- loose and thrown guns ----

void drawLooseGun(Renderer& r, uint8_t weapon, const Matrix& m) { drawGun(r, weapon, m, GunLook{}); }

// Unlike beginGlow, culling is left on. Alphas scale with strength up to 255: strength 2 gives 190
// and 240.
void looseGunGlow(Renderer& r, const Camera3D& camera, Vector3 pos, float strength) {
  if (strength <= 0) return;
  rlDrawRenderBatchActive();
  rlDisableDepthMask();
  BeginBlendMode(BLEND_ADDITIVE);
  if (r.glowTex.id != 0) {
    DrawBillboard(camera, r.glowTex, {pos.x, pos.y + 0.15f, pos.z}, 1.6f,
                  Color{255, 176, 64, (unsigned char)std::min(95.0f * strength, 255.0f)});
    DrawBillboard(camera, r.glowTex, {pos.x, pos.y + 0.12f, pos.z}, 0.7f,
                  Color{255, 214, 130, (unsigned char)std::min(120.0f * strength, 255.0f)});
  }
  rlDrawRenderBatchActive();
  EndBlendMode();
  rlEnableDepthMask();
}

void drawThrowTrail(Renderer& r, const Camera3D& camera, const ThrowTrail& trail, float now) {
  const int n = trailLivePoints(trail, now);
  // At least two live points are needed to form one segment.
  if (n < 2) return;
  Vector3 side[ThrowTrail::kPoints];
  float weight[ThrowTrail::kPoints];
  float width[ThrowTrail::kPoints];
  const Vector3 up = Vector3Normalize(camera.up);
  for (int k = 0; k < n; k++) {
    // The tangent runs from the next point to the previous one, with the indices clamped at both
    // ends of the trail.
    const Vector3 along = Vector3Subtract(trail.points[std::max(k - 1, 0)], trail.points[std::min(k + 1, n - 1)]);
    const Vector3 cross = Vector3CrossProduct(Vector3Subtract(camera.position, trail.points[k]), along);
    // The side vector is perpendicular to both the view ray and the tangent, so the ribbon faces
    // the camera. When they are parallel, camera up is used instead.
    side[k] = Vector3Length(cross) > 1e-6f ? Vector3Normalize(cross) : up;
    weight[k] = std::max(trailWeight(trail, k, now, camera.position), 0.0f);
    // The width shrinks with age to 0 at kLife: halfway through, it is 0.5^0.55 ≈ 0.68.
    width[k] = std::pow(std::max(1 - (now - trail.times[k]) / ThrowTrail::kLife, 0.0f), 0.55f);
  }
  struct Pass {
    int blend;
    float halfWidth;
    Color colour;
    float alpha, exponent;
  };
  // A wide alpha-blended haze is drawn first, then a narrow additive core.
  const Pass passes[2] = {{BLEND_ALPHA, 0.26f, {232, 236, 244, 0}, 120, 1.4f},
                          {BLEND_ADDITIVE, 0.075f, {255, 236, 200, 0}, 170, 1.8f}};
  for (const Pass& pass : passes) {
    beginGlow(pass.blend);
    rlSetTexture(r.glowTex.id);
    rlBegin(RL_QUADS);
    for (int k = 0; k + 1 < n; k++) {
      const int ends[2] = {k, k + 1};
      const Vector3 corners[4] = {
          Vector3Subtract(trail.points[k], Vector3Scale(side[k], pass.halfWidth * width[k])),
          Vector3Add(trail.points[k], Vector3Scale(side[k], pass.halfWidth * width[k])),
          Vector3Add(trail.points[k + 1], Vector3Scale(side[k + 1], pass.halfWidth * width[k + 1])),
          Vector3Subtract(trail.points[k + 1], Vector3Scale(side[k + 1], pass.halfWidth * width[k + 1]))};
      const float u[4] = {0, 1, 1, 0};
      for (int c = 0; c < 4; c++) {
        const int at = ends[c / 2];
        // Alpha is taken at the segment end each corner belongs to, as pass alpha times weight to
        // the pass exponent, capped at 255.
        const unsigned char a = (unsigned char)std::min(pass.alpha * std::pow(weight[at], pass.exponent), 255.0f);
        rlColor4ub(pass.colour.r, pass.colour.g, pass.colour.b, a);
        // u runs across the ribbon with v fixed at its middle, so the glow texture shades the
        // width.
        rlTexCoord2f(u[c], 0.5f);
        rlVertex3f(corners[c].x, corners[c].y, corners[c].z);
      }
    }
    rlEnd();
    rlSetTexture(0);
    endGlow();
  }
}

}  // namespace gfx
