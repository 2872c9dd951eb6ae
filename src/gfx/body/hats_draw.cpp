// Hat meshes on the GPU: one static mesh per hat and wearer colour (one for every wearer
// when the hat takes no tint), uploaded on first use.
#include <cstring>

#include "gfx/body/hats.h"
#include "gfx/render/renderer.h"

namespace gfx {

void drawHat(Renderer& renderer, int id, const Matrix& matrix, Color tint, bool unlit) {
  if (id < 1 || id >= kHatCount) return;
  loadHats();
  HatModel& hat = gHats[id];
  if (!hat.built) return;
  const auto& s = hat.surface;
  if (s.vertices.size() > 65535 || s.indices.empty()) return;
  const uint32_t key = hatTintKey(hat, tint);
  auto it = hat.meshes.find(key);
  if (it == hat.meshes.end()) {
    const int n = static_cast<int>(s.vertices.size());
    Mesh m{};
    m.vertexCount = n;
    m.triangleCount = static_cast<int>(s.indices.size() / 3);
    m.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
    m.normals = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
    m.texcoords = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 2 * sizeof(float))));
    m.colors = static_cast<unsigned char*>(MemAlloc(static_cast<unsigned>(n * 4)));
    m.indices = static_cast<unsigned short*>(MemAlloc(static_cast<unsigned>(s.indices.size() * sizeof(uint16_t))));
    std::memcpy(m.vertices, s.vertices.data(), n * 3 * sizeof(float));
    std::memcpy(m.normals, s.normals.data(), n * 3 * sizeof(float));
    std::memcpy(m.indices, s.indices.data(), s.indices.size() * sizeof(uint16_t));
    hatVertexColours(hat, tint, m.colors);
    UploadMesh(&m, false);
    it = hat.meshes.emplace(key, m).first;
  }
  renderer.draw(it->second, matrix, Color{255, 255, 255, 255}, unlit ? 0.85f : 0.0f);
}

void unloadHats() {
  for (HatModel& hat : gHats) {
    for (auto& [key, mesh] : hat.meshes) UnloadMesh(mesh);
    hat.meshes.clear();
  }
}

}  // namespace gfx
