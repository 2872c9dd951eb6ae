/*
 * Finds where named points lie on each weapon model, keyed by id. gunAnchor asks the revolver code
 * for id 1 and gunModelAnchor for ids 2 to 8, falling back to the fixed boxes here. The helpers
 * below use those points and the per-id scale table to build matrices for moving parts and for
 * centring a gun.
 */
#include "gfx/guns/gun_anchors.h"

#include <cstring>

#include "gfx/guns/gun_math.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "gfx/render/colors.h"

namespace gfx {

using namespace gunmath;

// Fallback bounds per id: used when gunModelBounds has none, and their front z stands in for a
// missing muzzle. Ids 0 and 1 are zero boxes.
const Vector3 kBoxLo[9] = {
    {0, 0, 0},
    {0, 0, 0},
    {-0.03f, -0.14f, -0.32f},
    {-0.03f, -0.08f, -0.36f},
    {-0.025f, -0.09f, -0.19f},
    {-0.025f, -0.09f, -0.24f},
    {-0.04f, -0.10f, -0.26f},
    {-0.025f, -0.12f, -0.33f},
    {-0.025f, -0.12f, -0.29f},
};
const Vector3 kBoxHi[9] = {
    {0, 0, 0},
    {0, 0, 0},
    {0.03f, 0.07f, 0.58f},
    {0.03f, 0.16f, 0.77f},
    {0.025f, 0.09f, 0.21f},
    {0.025f, 0.06f, 0.73f},
    {0.04f, 0.06f, 0.56f},
    {0.025f, 0.08f, 0.34f},
    {0.025f, 0.10f, 0.49f},
};

namespace {

struct GunInfo {
  const char* name;
  float scale;
  float held;
};

const GunInfo kInfo[9] = {
    {"", 1.0f, 1.7f},           {"PISTOL", 1.0f, 1.7f},      {"SHOTGUN", 0.56f, 1.35f},
    {"SNIPER", 0.54f, 1.2f},    {"SMG", 0.77f, 1.55f},       {"LEVER RIFLE", 0.55f, 1.28f},
    {"COACH GUN", 0.6f, 1.35f}, {"SUBGUN", 0.66f, 1.45f},    {"CARBINE", 0.6f, 1.35f},
};

}  // namespace

Vector3 gunAnchor(uint8_t id, const char* name, Vector3 fallback) {
  if (id == 1) {
    if (std::strcmp(name, "muzzle") == 0) return revolverMuzzle(MatrixIdentity());
    if (std::strcmp(name, "twirl") == 0) return revolverTwirlPivot();
    return fallback;
  }
  if (id >= 2 && id <= 8) {
    Vector3 p;
    if (gunModelAnchor(id, name, &p)) return p;
    // Without a model muzzle, ids 2 to 8 use the front of their box on the centre line.
    if (std::strcmp(name, "muzzle") == 0) return {0, 0, kBoxHi[id].z};
  }
  return fallback;
}

Vector3 gunMuzzle(uint8_t id, const Matrix& gun) { return apply(gun, gunAnchor(id, "muzzle", {0, 0, 0})); }

Vector3 gunMiddle(uint8_t id) {
  if (id >= 2 && id <= 8) {
    Vector3 lo, hi;
    if (!gunModelBounds(id, &lo, &hi)) {
      lo = kBoxLo[id];
      hi = kBoxHi[id];
    }
    return Vector3Scale(Vector3Add(lo, hi), 0.5f);
  }
  // Ids outside 2..8 estimate the middle from the revolver muzzle: half its x and y, lowered by
  // 0.02, and 0.45 of its z.
  const Vector3 m = revolverMuzzle(MatrixIdentity());
  return {0.5f * m.x, 0.5f * m.y - 0.02f, 0.45f * m.z};
}

float gunScale(uint8_t id) { return id <= 8 ? kInfo[id].scale : 1.0f; }
float heldScale(uint8_t id) { return id <= 8 ? kInfo[id].held : 1.7f; }
const char* gunName(uint8_t id) { return id <= 8 ? kInfo[id].name : ""; }

Matrix shotgunPort(const Matrix& gun) {
  const Vector3 p = gunAnchor(2, "port", {0, -0.006f, 0.102f});
  return mul(gun, T(p.x, p.y, p.z - 0.034f));
}

Matrix coachChamber(const Matrix& gun, float open, int barrel) {
  Vector3 c = gunAnchor(6, "chamber", {0.0205f, 0, 0});
  // Any non-zero barrel mirrors the chamber across x = 0. An open value of 0.5 passes 0.26 to Rx.
  if (barrel != 0) c.x = -c.x;
  const Vector3 h = gunAnchor(6, "hinge", {0, -0.034f, 0.012f});
  return mul(gun, about(h, Rx(0.52f * open)), T(c));
}

Matrix leverGate(const Matrix& gun) {
  const Vector3 g = gunAnchor(5, "gate", {0.0245f, -0.029f, -0.008f});
  return mul(gun, T(g), Ry(-0.5f));
}

Matrix centred(uint8_t weapon, Vector3 x, Vector3 y, Vector3 z, Vector3 origin, float scale) {
  // The two scales multiply: the shotgun's 0.56 with a scale of 2 gives 1.12.
  return mul(basis(x, y, z, origin), Sc(gunScale(weapon) * scale), T(Vector3Negate(gunMiddle(weapon))));
}

}  // namespace gfx
