/*
 * Builds the GunPieces list for every kind of gun without touching the renderer. gunPieces picks
 * its route by weapon id: ids outside 2..8 become a revolver with a fixed look, and an unloaded
 * long gun becomes one box sized from kBoxLo and kBoxHi. A loaded long gun adds its body mesh and
 * then moves its parts by the GunLook fields, with gunAnchor supplying pivots and travel
 * distances. revolverPieces uses the revolver model when it is loaded, and otherwise a set of
 * coloured boxes and rods. The append methods drop pieces once kCapacity is reached, and
 * piecesBounds turns a finished list into one world box.
 */
#include <cmath>
#include <initializer_list>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"

namespace gfx {

using namespace gunmath;

void GunPieces::toon(const Mesh* mesh, const Matrix& m) {
  // Empty meshes (never uploaded) draw nothing.
  if (!mesh || mesh->vertexCount <= 0 || count >= kCapacity) return;
  // Fields that a Toon piece does not use are zeroed.
  items[count++] = GunPiece{GunPiece::Toon, mesh, m, {}, {}, {}, 0};
}

void GunPieces::box(const Matrix& m, Color color) {
  if (count >= kCapacity) return;
  items[count++] = GunPiece{GunPiece::Box, nullptr, m, color, {}, {}, 0};
}

void GunPieces::rod(Vector3 a, Vector3 b, float radius, Color color) {
  if (count >= kCapacity) return;
  // Rod ends are already in world space, so the matrix stays identity and is never read.
  items[count++] = GunPiece{GunPiece::Rod, nullptr, MatrixIdentity(), color, a, b, radius};
}

Bounds piecesBounds(const GunPieces& pieces) {
  Bounds box;
  for (int k = 0; k < pieces.count; k++) {
    const GunPiece& p = pieces.items[k];
    if (p.kind == GunPiece::Toon) {
      // A mesh with no CPU vertices passes a count of 0, gives empty bounds and is skipped.
      const Bounds b = boundsOf(p.mesh->vertices, p.mesh->vertices ? p.mesh->vertexCount : 0, p.m);
      if (!b.empty()) {
        box.add(b.lo);
        box.add(b.hi);
      }
    } else if (p.kind == GunPiece::Box) {
      for (int c = 0; c < 8; c++)
        box.add(Vector3Transform({(c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f}, p.m));
    } else {
      for (Vector3 end : {p.a, p.b}) {
        box.add(Vector3SubtractValue(end, p.radius));
        box.add(Vector3AddValue(end, p.radius));
      }
    }
  }
  // A little room for the shader's own rounding: a light more costs nothing but time.
  if (!box.empty()) {
    box.lo = Vector3SubtractValue(box.lo, 0.01f);
    box.hi = Vector3AddValue(box.hi, 0.01f);
  }
  return box;
}

namespace {

// A part missing from the model gives null, which toon ignores.
void part(GunPieces& out, uint8_t id, const char* name, const Matrix& m) { out.toon(gunModelPart(id, name), m); }

// u is look.magDrop. At 0.999 or above the magazine is gone and nothing is drawn.
void magazine(GunPieces& out, uint8_t id, const Matrix& gun, float u) {
  if (u >= 0.999f) return;
  const Vector3 mag = gunAnchor(id, "mag", {0, 0, 0});
  const Vector3 lean = gunAnchor(id, "mag_lean", {0, 0, 0.0786f});
  // The drop d is eased: u 0.5 gives 0.04 + 0.11 = 0.15, and u 1 gives 0.16 + 0.11 = 0.27.
  const float d = 0.16f * u * u + 0.11f * fminf(2.0f * u, 1.0f);
  const float a = 0.25f * u * u;
  // The tilt about the "mag" anchor is applied first. The drop down by d and back by lean.z·d
  // follows, then the gun matrix.
  part(out, id, "mag", mul(gun, T(0, -d, -lean.z * d), about(mag, Rx(a))));
}

}  // namespace

void gunPieces(uint8_t id, const Matrix& gun, const GunLook& look, bool depthOnly, GunPieces& out) {
  if (id < 2 || id > 8) {
    // Every id outside 2..8 gets this same fixed look and the renderer's depthOnly flag.
    revolverPieces(gun, RevolverLook{1, 0, 0, 0, 6, true, 0}, depthOnly, out);
    return;
  }
  if (!gunModelLoaded(id)) {
    const Vector3 lo = kBoxLo[id], hi = kBoxHi[id];
    const Vector3 c = Vector3Scale(Vector3Add(lo, hi), 0.5f);
    const Vector3 s = Vector3Subtract(hi, lo);
    // The box is the unit cube stretched to the fallback box but only 0.4 of its height, centred
    // on the box's middle.
    out.box(mul(gun, T(c), S({s.x, 0.4f * s.y, s.z})), kGunBoxColor);
    return;
  }
  part(out, id, "body", gun);
  switch (id) {
    case 2: {
      const Vector3 p = gunAnchor(2, "pump_travel", {0, 0, 0.085f});
      // The pump slides toward −z by pump_travel.z times look.pump, so a full pump moves 0.085
      // without the anchor.
      part(out, id, "pump", mul(gun, T(0, 0, -p.z * look.pump)));
      break;
    }
    case 3: {
      const Vector3 b = gunAnchor(3, "bolt", {0, 0, 0});
      const Vector3 t = gunAnchor(3, "bolt_travel", {0, 0, 0.075f});
      // The bolt first turns up to −1.15 rad about a z-parallel axis at the anchor's height, then
      // slides back.
      part(out, id, "bolt",
           mul(gun, T(0, 0, -t.z * look.boltTravel), about({0, b.y, 0}, Rz(-1.15f * look.boltTurn))));
      break;
    }
    case 4:
      // This bolt travel is a fixed 0.03, with no anchor to override it.
      part(out, id, "bolt", mul(gun, T(0, 0, -0.03f * look.boltTravel)));
      magazine(out, id, gun, look.magDrop);
      break;
    case 5: {
      const Vector3 v = gunAnchor(5, "lever", {0, 0, 0});
      // The lever swings about its anchor by up to −0.95 rad about x.
      part(out, id, "lever", mul(gun, about(v, Rx(-0.95f * look.leverSwing))));
      const Vector3 t = gunAnchor(5, "bolt_travel", {0, 0, 0.06f});
      part(out, id, "bolt", mul(gun, T(0, 0, -t.z * look.boltTravel)));
      break;
    }
    case 6: {
      const Vector3 h = gunAnchor(6, "hinge", {0, -0.034f, 0.012f});
      // The barrels tip about the hinge by up to 0.52 rad.
      part(out, id, "barrels", mul(gun, about(h, Rx(0.52f * look.barrelsOpen))));
      break;
    }
    default: {  // 7 subgun, 8 carbine
      const Vector3 t = gunAnchor(id, "bolt_travel", {0, 0, 0.05f});
      part(out, id, "bolt", mul(gun, T(0, 0, -t.z * look.boltTravel)));
      magazine(out, id, gun, look.magDrop);
      break;
    }
  }
}

void gunRoundPieces(uint8_t id, const Matrix& m, bool live, GunPieces& out) {
  // Id 1 is the revolver round. Ids 2..8 use the model's "round", which is null and so skipped
  // when the model is unloaded. Any other id adds nothing.
  if (id == 1) {
    revolverRoundPieces(m, live, out);
    return;
  }
  if (id >= 2 && id <= 8) out.toon(gunModelPart(id, "round"), m);
}

// ---- the revolver ----

namespace {

// The box gun's colours.
constexpr Color kSteel = {78, 86, 102, 255};
constexpr Color kDark = {34, 37, 46, 255};
constexpr Color kBrass = {236, 184, 72, 255};
constexpr Color kWood = {158, 88, 44, 255};

// Order, innermost first: scale to size, move to centre, apply local (such as a pivot rotation),
// then apply base.
void boxPart(GunPieces& out, const Matrix& base, Vector3 centre, Vector3 size, Color colour, const Matrix& local) {
  out.box(mul(base, local, T(centre), S(size)), colour);
}

void boxRevolver(const Matrix& gun, const RevolverLook& look, GunPieces& out) {
  const Matrix g = mul(gun, T(0, -0.002f, -0.0275f));
  // s is the gun's scale, read from the length of its x axis. Rod radii are in world units and are
  // not transformed by the matrix, so they are multiplied by s.
  const float s = Vector3Length(axisX(g));
  const Matrix none = MatrixIdentity();
  boxPart(out, g, {0, 0.034f, 0.028f}, {0.03f, 0.048f, 0.082f}, kSteel, none);
  boxPart(out, g, {0, 0.068f, 0.04f}, {0.022f, 0.012f, 0.092f}, kSteel, none);
  out.rod(apply(g, {0, 0.06f, 0.066f}), apply(g, {0, 0.06f, 0.258f}), 0.0115f * s, kSteel);
  // The crane swings up to −1.45 rad about z. The cylinder rod is placed in crane space, so it
  // swings out with it.
  const Matrix crane = mul(g, about({0.012f, 0.012f, 0}, Rz(-1.45f * look.crane)));
  out.rod(apply(crane, {0, 0.04f, 0.009f}), apply(crane, {0, 0.04f, 0.059f}), 0.0265f * s, kSteel);
  boxPart(out, g, {0, 0.07f, -0.016f}, {0.009f, 0.036f, 0.012f}, kDark,
          about({0, 0.052f, -0.012f}, Rx(-0.75f * look.hammer)));
  boxPart(out, g, {0, -0.016f, 0.03f}, {0.007f, 0.005f, 0.05f}, kBrass, none);
  // The grip is tilted a fixed 0.38 rad about its own pivot.
  boxPart(out, g, {0, -0.04f, -0.026f}, {0.031f, 0.1f, 0.04f}, kWood, about({0, 0.01f, -0.01f}, Rx(0.38f)));
}

}  // namespace

void revolverPieces(const Matrix& gun, const RevolverLook& look, bool depthOnly, GunPieces& out) {
  const RevolverModel& m = revolverModel();
  if (!m.loaded) {
    boxRevolver(gun, look, out);
    return;
  }
  const Matrix craneM = mul(gun, about(m.craneHinge, Rz(-1.6f * look.crane)));
  // Built on craneM, so the cylinder follows the crane out before turning about its own axis.
  const Matrix cylM = mul(craneM, about(m.cylAxis, Rz(look.cylinder)));
  out.toon(&m.parts[kFrame], gun);
  out.toon(&m.parts[kCrane], craneM);
  out.toon(&m.parts[kCylinder], cylM);
  // The ejector slides along −z in cylinder space, up to 0.02 at full ejector.
  out.toon(&m.parts[kEjector], mul(cylM, T(0, 0, -0.02f * look.ejector)));
  out.toon(&m.parts[kHammer], mul(gun, about(m.hammerPivot, Rx(-0.68f * look.hammer))));
  out.toon(&m.parts[kTrigger], mul(gun, about(m.triggerPivot, Rx(0.32f * look.trigger))));
  // Depth-only passes leave out the chamber contents.
  if (depthOnly) return;
  // k0 is the chamber nearest the current angle, in steps of 60 degrees. A cylinder angle of 1.1
  // rad gives 1.1 / 1.047 + 0.5 = 1.55, which floors to 1.
  const int k0 = (int)std::floor(look.cylinder / (PI / 3.0f) + 0.5f);
  for (int i = 0; i < 6; i++) {
    const Matrix c = mul(cylM, revolverChamberLocal(k0 + i));
    // The first look.rounds chambers from k0 get live rounds. The rest get empty cases only when
    // spent is set, and those slide back with the ejector.
    if (i < look.rounds) out.toon(&m.parts[kRound], c);
    else if (look.spent) out.toon(&m.parts[kEmpty], mul(c, T(0, 0, -0.02f * look.ejector)));
  }
}

void revolverRoundPieces(const Matrix& m, bool live, GunPieces& out) {
  const RevolverModel& model = revolverModel();
  if (!model.loaded) return;
  // live selects the round mesh, otherwise the empty case.
  out.toon(&model.parts[live ? kRound : kEmpty], m);
}

}  // namespace gfx
