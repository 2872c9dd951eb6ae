/*
 * Holds the one global revolver model and the anchor queries that use it. Loading fills eight part
 * slots by name and replaces the default anchors with any the file gives. Once loaded, further
 * load calls return true at once. A failed load unloads any meshes built so far and resets the
 * model, so every anchor falls back to the built-in values. The muzzle, cylinder and chamber
 * queries compose these anchors with the caller's gun matrix through the gunmath helpers.
 */
#include <cmath>
#include <cstring>

#include "gfx/guns/gun_math.h"
#include "gfx/guns/kgun.h"
#include "gfx/guns/kgun_mesh.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "gfx/guns/revolver_model.h"

namespace gfx {
namespace {

using namespace gunmath;

// Listed in RevolverSlot order; slotOf returns the index into this array, which is also the index
// into RevolverModel::parts.
const char* const kSlotNames[kRevolverSlots] = {"frame", "cylinder", "crane", "ejector",
                                                "hammer", "trigger", "round", "empty"};

RevolverModel defaultModel() { return RevolverModel{}; }

// Starts with the default anchors, so the placement queries answer sensibly even when no model
// file is ever read.
RevolverModel gModel = defaultModel();

// Unknown part names give -1, and the loader skips them.
int slotOf(const std::string& name) {
  for (int s = 0; s < kRevolverSlots; s++)
    if (name == kSlotNames[s]) return s;
  return -1;
}

// Unknown anchor names give null and are ignored, so a file can carry extra anchors.
Vector3* anchorOf(RevolverModel& m, const std::string& name) {
  if (name == "muzzle") return &m.muzzle;
  if (name == "cyl_axis") return &m.cylAxis;
  if (name == "chamber") return &m.chamber;
  if (name == "crane_hinge") return &m.craneHinge;
  if (name == "hammer_pivot") return &m.hammerPivot;
  if (name == "trigger_pivot") return &m.triggerPivot;
  if (name == "twirl") return &m.twirl;
  return nullptr;
}

}  // namespace

// A slot outside 0..7 gives an empty name instead of indexing past the array.
const char* revolverSlotName(int slot) { return slot >= 0 && slot < kRevolverSlots ? kSlotNames[slot] : ""; }

const RevolverModel& revolverModel() { return gModel; }

bool loadRevolverModel(const char* path) {
  if (gModel.loaded) return true;
  if (!path) {
    TraceLog(LOG_WARNING, "REVOLVER: no assets directory; using the box gun");
    return false;
  }
  int size = 0;
  unsigned char* data = LoadFileData(path, &size);
  if (!data) {
    TraceLog(LOG_WARNING, "REVOLVER: couldn't read %s; using the box gun", path);
    return false;
  }
  // A negative size reported by the reader is passed on as 0. The file data is freed whether or
  // not parsing succeeds.
  const bool loaded = loadRevolverModelData(path, data, size > 0 ? (size_t)size : 0);
  UnloadFileData(data);
  return loaded;
}

bool loadRevolverModelData(const char* path, const unsigned char* data, size_t size) {
  if (gModel.loaded) return true;
  kgun::File file = kgun::read(data, size);
  int filled = 0;
  int withVertices = 0;
  for (const kgun::Part& part : file.parts) {
    const int s = slotOf(part.name);
    if (s < 0) continue;
    Mesh& slot = gModel.parts[s];
    // A later part of the same name counts only while the slot has no vertices. An empty part
    // followed by a full one therefore still fills the slot.
    if (slot.vertexCount > 0) continue;  // the first part of a name with vertices wins
    // filled counts distinct slot names seen, empty or not; withVertices counts the meshes
    // actually built.
    if (!gModel.filled[s]) {
      gModel.filled[s] = true;
      filled++;
    }
    if (part.vertexCount() > 0) {
      slot = kgun::buildMesh(part);
      withVertices++;
    }
  }
  // Anchors are taken only from a file without a fault. If the load then fails,
  // unloadRevolverModel resets them anyway.
  if (file.ok())
    for (const kgun::Anchor& a : file.anchors)
      if (Vector3* at = anchorOf(gModel, a.name)) *at = a.point;

  // Success needs all eight names present and at least one part with vertices.
  if (file.ok() && filled == kRevolverSlots && withVertices > 0) {
    gModel.loaded = true;
    TraceLog(LOG_INFO, "REVOLVER: loaded %s", path);
    return true;
  }
  // At most one specific reason is logged here; the incomplete-parts warning below is always
  // logged on failure.
  if (file.fault == kgun::Fault::NonFinite)
    TraceLog(LOG_WARNING, "REVOLVER: %s has a non-finite number in \"%s\"", path, file.faultPart.c_str());
  else if (file.ok() && filled == kRevolverSlots)
    TraceLog(LOG_WARNING, "REVOLVER: %s has eight parts but every one is empty", path);
  else if (!file.ok() && filled == kRevolverSlots)
    TraceLog(LOG_WARNING, "REVOLVER: %s: %s", path, kgun::faultText(file.fault));
  TraceLog(LOG_WARNING, "REVOLVER: %s is incomplete (%d of %d parts); using the box gun", path, filled,
           kRevolverSlots);
  // This frees the meshes built during this attempt and restores the default anchors.
  unloadRevolverModel();
  return false;
}

void unloadRevolverModel() {
  // Only slots with vertices ever got a built mesh, so only those are released.
  for (Mesh& mesh : gModel.parts)
    if (mesh.vertexCount > 0) UnloadMesh(mesh);
  gModel = defaultModel();
}

bool revolverModelLoaded() { return gModel.loaded; }

Vector3 revolverMuzzle(const Matrix& gun) { return apply(gun, gModel.muzzle); }

Vector3 revolverTwirlPivot() { return gModel.twirl; }

Vector3 revolverCylinderBack(const Matrix& gun) {
  // The back of the cylinder lies on its axis, at the depth of the chamber anchor.
  const Vector3 back = {gModel.cylAxis.x, gModel.cylAxis.y, gModel.chamber.z};
  // The crane is always taken as fully swung out (1.6 rad), whatever the current look, because
  // cases leave from the open cylinder.
  return apply(mul(gun, about(gModel.craneHinge, Rz(-1.6f))), back);
}

Matrix revolverChamberLocal(int i) {
  // Chamber i sits i sixth-turns round the cylinder axis from the chamber anchor.
  return mul(about(gModel.cylAxis, Rz(-(float)i * PI / 3.0f)), T(gModel.chamber));
}

Matrix revolverChamber(const Matrix& gun, const RevolverLook& look, int chamber) {
  // Order matters: the crane swings about its hinge, the cylinder turns about its axis inside that
  // swing, then the chamber's own offset applies.
  return mul(gun, about(gModel.craneHinge, Rz(-1.6f * look.crane)), about(gModel.cylAxis, Rz(look.cylinder)),
             revolverChamberLocal(chamber));
}

int revolverLoadingChamber(const RevolverLook& look) {
  // This rounds the cylinder angle to the nearest sixth-turn and steps back one. Example: cylinder
  // 0 gives -1; pi/3 gives 0; -pi/3 gives floor(-0.5) - 1 = -2. The result can be negative and is
  // used as an angle step, not an array index.
  return (int)std::floor(look.cylinder / (PI / 3.0f) + 0.5f) - 1;
}

}  // namespace gfx
