// Hat meshes on the GPU: one static mesh per hat and wearer colour (one for every wearer
// when the hat takes no tint), uploaded on first use.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/body/detail.h"
#include "gfx/body/hats.h"
#include "gfx/body/vec_ops.h"
#include "gfx/render/renderer.h"

namespace gfx {
using bodymath::transformPoint;

void drawHat(Renderer& renderer, int id, const Matrix& matrix, Color tint, bool unlit, int level) {
  if (id < 1 || id >= kHatCount) return;
  loadHats();
  HatModel& hat = gHats[id];
  if (!hat.built) return;
  const auto& s = hat.surface;
  // A mesh over 65535 vertices cannot be indexed by the 16-bit indices used below, so it is not
  // drawn; nor is an empty one.
  if (s.vertices.size() > 65535 || s.indices.empty()) return;
  // On its own (a flying hat) it is sized up like a character centred a little below it.
  if (level < 0) level = characterDetail(renderer, transformPoint(matrix, {0.0f, -0.6f, 0.0f}));
  // Level 0 is the full surface; level k uses coarse[k - 1].
  level = std::clamp(level, 0, static_cast<int>(hat.coarse.size()));
  // The level goes in bits 28 and up, clear of the 25-bit tint key, so each tint and level pair
  // caches its own mesh.
  const uint32_t key = hatTintKey(hat, tint) | static_cast<uint32_t>(level) << 28;
  auto it = hat.meshes.find(key);
  if (it == hat.meshes.end()) {
    // A coarse level lists the surface vertices it keeps; the full level copies every vertex in
    // order.
    const std::vector<uint16_t>* ids = level > 0 ? &hat.coarse[level - 1].vertices : nullptr;
    const std::vector<uint16_t>& indices = level > 0 ? hat.coarse[level - 1].indices : s.indices;
    const int n = ids ? static_cast<int>(ids->size()) : static_cast<int>(s.vertices.size());
    Mesh m{};
    m.vertexCount = n;
    m.triangleCount = static_cast<int>(indices.size() / 3);
    m.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
    m.normals = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
    m.texcoords = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 2 * sizeof(float))));
    m.colors = static_cast<unsigned char*>(MemAlloc(static_cast<unsigned>(n * 4)));
    m.indices = static_cast<unsigned short*>(MemAlloc(static_cast<unsigned>(indices.size() * sizeof(uint16_t))));
    // Colours are worked out for the whole surface, then picked by vertex id below.
    std::vector<unsigned char> rgba(s.vertices.size() * 4);
    hatVertexColours(hat, tint, rgba.data());
    for (int i = 0; i < n; ++i) {
      const size_t v = ids ? (*ids)[i] : static_cast<size_t>(i);
      std::memcpy(m.vertices + i * 3, &s.vertices[v], 3 * sizeof(float));
      std::memcpy(m.normals + i * 3, &s.normals[v], 3 * sizeof(float));
      std::memcpy(m.colors + i * 4, &rgba[v * 4], 4);
    }
    std::memcpy(m.indices, indices.data(), indices.size() * sizeof(uint16_t));
    // Uploaded as a static buffer; the mesh stays in the cache until unloadHats.
    UploadMesh(&m, false);
    it = hat.meshes.emplace(key, m).first;
  }
  // White, since the colour already lives in the vertices.
  renderer.draw(it->second, matrix, Color{255, 255, 255, 255}, unlit ? 0.85f : 0.0f);
}

void unloadHats() {
  for (HatModel& hat : gHats) {
    // Only GPU meshes go; built set stays true, so the next drawHat uploads again.
    for (auto& [key, mesh] : hat.meshes) UnloadMesh(mesh);
    hat.meshes.clear();
  }
}

}  // namespace gfx
