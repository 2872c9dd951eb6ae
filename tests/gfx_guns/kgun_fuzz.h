#pragma once
// One fuzz input through every model reader: the raw reader, each long-gun entry and the
// revolver, then everything released again. Shared by the sanitized test and the libFuzzer target.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/kgun.h"
#include "gfx/guns/model_loading.h"
#include "gfx/guns/revolver.h"
#include "raylib.h"
#include "raymath.h"

namespace kgunfuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void fuzzOne(const uint8_t* data, size_t size) {
  const gfx::kgun::File file = gfx::kgun::read(data, size);
  size_t bytes = 0;
  for (const gfx::kgun::Part& p : file.parts) {
    check(p.positions.size() == p.normals.size());
    check(p.colors.size() / 4 == p.positions.size() / 3);
    check(p.name.size() <= 24);
    bytes += p.positions.size() / 3 * 28;
    for (float f : p.positions) check(std::isfinite(f));
  }
  check(bytes <= size);  // nothing is made from a count alone

  for (int id = 2; id <= 8; id++) {
    gfx::loadGunModelData(id, "fuzz", data, size);
    const Vector3 mid = gfx::gunMiddle((uint8_t)id);
    check(std::isfinite(mid.x) && std::isfinite(mid.y) && std::isfinite(mid.z));
    const Vector3 muzzle = gfx::gunAnchor((uint8_t)id, "muzzle", {0, 0, 0});
    check(std::isfinite(muzzle.z));
  }
  gfx::loadRevolverModelData("fuzz", data, size);
  const Vector3 m = gfx::revolverMuzzle(MatrixIdentity());
  check(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z));
  if (!gfx::revolverModelLoaded()) check(m.z == 0.2535f);
  gfx::unloadGunModels();
  gfx::unloadRevolverModel();
}

// Valid files that the mutations start from: every long gun and the revolver, with anchors.
inline std::vector<std::vector<unsigned char>> seeds() {
  static const char* const kParts[][8] = {
      {"body", "pump", "round"},        {"body", "bolt", "round"},   {"body", "mag", "bolt"},
      {"body", "lever", "round", "bolt"}, {"body", "barrels", "round"}, {"body", "mag", "bolt"},
      {"frame", "cylinder", "crane", "ejector", "hammer", "trigger", "round", "empty"}};
  std::vector<std::vector<unsigned char>> out;
  for (const auto& names : kParts) {
    gfx::kgun::Writer w;
    for (const char* n : names) {
      if (!n) break;
      w.part(n);
      for (int v = 0; v < 6; v++)
        w.vertex({{0.01f * (float)v, 0.02f, -0.1f + 0.05f * (float)v}, {0, 1, 0}, 90, 80, 70, 16});
    }
    w.anchor("muzzle", {0, 0.05f, 0.6f});
    w.anchor("twirl", {0, 0, 0.1f});
    w.anchor("mag", {0, -0.05f, 0.05f});
    out.push_back(w.bytes());
  }
  return out;
}

}  // namespace kgunfuzz
