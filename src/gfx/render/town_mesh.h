#pragma once
// The static mesh of a map's scenery, copied out of the town builder (not uploaded).

#include "raylib.h"
#include "sim/map.h"

namespace gfx {

// A mesh owning copies of the arrays (no indices, no texture coordinates); empty for 0 vertices.
Mesh townMeshFromArrays(const float* positions, const float* normals, const unsigned char* colors, int vertexCount);

// Builds the map's scenery with buildTown and copies it into a mesh.
Mesh buildTownMesh(const sim::Map& map);

}  // namespace gfx
