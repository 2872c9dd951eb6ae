/*
 * Copies a decoded part into raylib mesh arrays and uploads it, and gives each Fault a short
 * phrase for log lines.
 */
#include "gfx/guns/kgun_mesh.h"

#include <cstring>

namespace gfx::kgun {

Mesh buildMesh(const Part& part) {
  Mesh mesh = {};
  // The three arrays are fresh MemAlloc copies, so the mesh does not depend on the Part
  // afterwards.
  const int n = part.vertexCount();
  mesh.vertexCount = n;
  // Integer division drops a leftover vertex or two: 7 vertices give 2 triangles.
  mesh.triangleCount = n / 3;
  mesh.vertices = (float*)MemAlloc((unsigned int)(n * 3 * sizeof(float)));
  mesh.normals = (float*)MemAlloc((unsigned int)(n * 3 * sizeof(float)));
  mesh.colors = (unsigned char*)MemAlloc((unsigned int)(n * 4));
  std::memcpy(mesh.vertices, part.positions.data(), (size_t)n * 3 * sizeof(float));
  std::memcpy(mesh.normals, part.normals.data(), (size_t)n * 3 * sizeof(float));
  std::memcpy(mesh.colors, part.colors.data(), (size_t)n * 4);
  // false asks for a static upload, not a dynamic one.
  UploadMesh(&mesh, false);
  return mesh;
}

const char* faultText(Fault fault) {
  switch (fault) {
    case Fault::None: return "complete";
    case Fault::TooShort: return "shorter than its header";
    case Fault::BadMagic: return "not a kgun file";
    case Fault::PartCut: return "a part record ends early";
    case Fault::AnchorCut: return "an anchor record ends early";
    case Fault::NonFinite: return "a non-finite number";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an integer.
  return "unknown";
}

}  // namespace gfx::kgun
