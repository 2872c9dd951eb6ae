/*
 * Keeps a static table of nine model entries indexed by weapon id, of which only 2..8 are ever
 * filled from kgun files. loadGunModels walks ids 2..8 and resolves each file through the asset
 * folder. loadGunModel reads the bytes and hands them to loadGunModelData, which parses them,
 * builds one mesh per distinct named part, records the anchors and widens the bounds. It keeps the
 * entry only if the parse reports ok and the three parts needed for that id exist, and otherwise
 * resets it. Every lookup goes through loadedModel, so an unloaded entry answers null or false.
 */
#include "gfx/guns/gun_models.h"
#include "gfx/guns/model_loading.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <string>

#include "gfx/guns/kgun.h"
#include "gfx/guns/kgun_mesh.h"
#include "sfx/assets.h"

namespace gfx {
namespace {

// The bounds start inverted so the first widened vertex sets both corners. A model whose only
// vertices are in "round" keeps this inverted box.
struct Model {
  bool loaded = false;
  std::map<std::string, Mesh> parts;
  std::map<std::string, Vector3> anchors;
  Vector3 boundsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
  Vector3 boundsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Indexed directly by weapon id. Entries 0 and 1 are never filled, because every loader rejects
// ids below 2.
Model gModels[9];

// The three parts a model must hold to count as loaded.
const char* const kNeeds[9][3] = {
    {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr},
    {"body", "pump", "round"},   {"body", "bolt", "round"}, {"body", "mag", "bolt"},
    {"body", "lever", "round"},  {"body", "barrels", "round"}, {"body", "mag", "bolt"},
    {"body", "mag", "bolt"},
};

// Each mesh is unloaded before the entry is replaced by a fresh Model, so both the meshes and the
// maps are emptied and loaded is false again.
void reset(Model& m) {
  for (auto& [name, mesh] : m.parts) UnloadMesh(mesh);
  m = Model{};
}

// "round" is skipped so the bounds cover only the gun. Positions are read as xyz triples, and the
// v + 2 test ignores a trailing partial triple.
void widen(Model& m, const kgun::Part& part) {
  if (part.name == "round") return;
  for (size_t v = 0; v + 2 < part.positions.size(); v += 3) {
    Vector3 p = {part.positions[v], part.positions[v + 1], part.positions[v + 2]};
    m.boundsMin = {std::fmin(m.boundsMin.x, p.x), std::fmin(m.boundsMin.y, p.y), std::fmin(m.boundsMin.z, p.z)};
    m.boundsMax = {std::fmax(m.boundsMax.x, p.x), std::fmax(m.boundsMax.y, p.y), std::fmax(m.boundsMax.z, p.z)};
  }
}

// The id is range-checked before it indexes gModels, so any uint8_t value may be passed.
const Model* loadedModel(uint8_t id) {
  if (id < 2 || id > 8 || !gModels[id].loaded) return nullptr;
  return &gModels[id];
}

}  // namespace

const char* const kFiles[9] = {
    nullptr,
    nullptr,
    "models/shotgun.kgun",
    "models/rifle.kgun",
    "models/smg.kgun",
    "models/lever.kgun",
    "models/coach.kgun",
    "models/subgun.kgun",
    "models/carbine.kgun",
};

// An id that is out of range or already loaded returns at once, so repeated calls never reload.
// The range check also keeps the kFiles index used by the warning within 2..8.
void loadGunModel(int id, const char* path) {
  if (id < 2 || id > 8 || gModels[id].loaded) return;
  if (!path) {
    TraceLog(LOG_WARNING, "GUNS: no %s; drawing a box", kFiles[id]);
    return;
  }
  int size = 0;
  unsigned char* data = LoadFileData(path, &size);
  if (!data) {
    TraceLog(LOG_WARNING, "GUNS: couldn't read %s; drawing a box", path);
    return;
  }
  // A negative size from LoadFileData is passed on as 0.
  loadGunModelData(id, path, data, size > 0 ? (size_t)size : 0);
  UnloadFileData(data);
}

// Works on bytes already in memory, so it can be fed without the file system. It rejects the same
// ids as loadGunModel.
void loadGunModelData(int id, const char* path, const unsigned char* data, size_t size) {
  if (id < 2 || id > 8 || gModels[id].loaded) return;
  kgun::File file = kgun::read(data, size);
  Model& m = gModels[id];
  for (const kgun::Part& part : file.parts) {
    widen(m, part);  // a dropped duplicate still widens the bounds
    // The first part of a name wins, and later duplicates and vertex-less parts are dropped. widen
    // runs first, so their positions still count toward the bounds.
    if (part.vertexCount() == 0 || m.parts.count(part.name)) continue;
    m.parts[part.name] = kgun::buildMesh(part);
  }
  // A later anchor replaces an earlier one of the same name.
  for (const kgun::Anchor& a : file.anchors) m.anchors[a.name] = a.point;

  // Completeness needs both a good parse and all three names in kNeeds. For id 4, a file with only
  // "body" and "bolt" fails for lack of "mag".
  bool complete = file.ok();
  for (const char* need : kNeeds[id])
    if (!m.parts.count(need)) complete = false;
  if (complete) {
    m.loaded = true;
    TraceLog(LOG_INFO, "GUNS: loaded %s", path);
    return;
  }
  if (file.fault == kgun::Fault::NonFinite)
    TraceLog(LOG_WARNING, "GUNS: %s has a non-finite number in \"%s\"", path, file.faultPart.c_str());
  TraceLog(LOG_WARNING, "GUNS: %s is incomplete; drawing a box", path);
  // Meshes already built from the incomplete file are released here. loaded stays false, so a
  // later call may try this id again.
  reset(m);
}

// Already loaded entries are skipped, so the function can be called again after a failed load.
void loadGunModels() {
  for (int id = 2; id <= 8; id++)
    if (!gModels[id].loaded) loadGunModel(id, assets::path(kFiles[id]));
}

// All nine entries are reset, including 0 and 1, whose maps are empty.
void unloadGunModels() {
  for (Model& m : gModels) reset(m);
}

bool gunModelLoaded(uint8_t id) { return loadedModel(id) != nullptr; }

// The pointer points into the entry's map and stays valid until that entry is reset.
const Mesh* gunModelPart(uint8_t id, const char* name) {
  const Model* m = loadedModel(id);
  if (!m) return nullptr;
  auto it = m->parts.find(name);
  return it == m->parts.end() ? nullptr : &it->second;
}

// lo and hi are written only when the model is loaded.
bool gunModelBounds(uint8_t id, Vector3* lo, Vector3* hi) {
  const Model* m = loadedModel(id);
  if (!m) return false;
  *lo = m->boundsMin;
  *hi = m->boundsMax;
  return true;
}

bool gunModelAnchor(uint8_t id, const char* name, Vector3* out) {
  const Model* m = loadedModel(id);
  if (!m) return false;
  auto it = m->anchors.find(name);
  if (it == m->anchors.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace gfx
