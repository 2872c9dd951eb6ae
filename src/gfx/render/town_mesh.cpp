/*
 * Copies vertex arrays into a library Mesh whose arrays come from MemAlloc, so the mesh owns them.
 * buildTownMesh runs buildTown into a Builder and passes its vectors through the same copy.
 */
#include "gfx/render/town_mesh.h"

#include <cstring>

#include "gfx/town/build_town.h"
#include "gfx/town/builder.h"

namespace gfx {

Mesh townMeshFromArrays(const float* positions, const float* normals, const unsigned char* colors, int vertexCount) {
    Mesh m{};
    // A zero or negative count gives a mesh with null arrays.
    if (vertexCount <= 0) return m;
    m.vertexCount = vertexCount;
    // Three vertices a triangle; a remainder is dropped.
    m.triangleCount = vertexCount / 3;
    m.vertices = (float*)MemAlloc((unsigned)vertexCount * 3 * sizeof(float));
    m.normals = (float*)MemAlloc((unsigned)vertexCount * 3 * sizeof(float));
    m.colors = (unsigned char*)MemAlloc((unsigned)vertexCount * 4);
    std::memcpy(m.vertices, positions, (size_t)vertexCount * 3 * sizeof(float));
    std::memcpy(m.normals, normals, (size_t)vertexCount * 3 * sizeof(float));
    std::memcpy(m.colors, colors, (size_t)vertexCount * 4);
    return m;
}

Mesh buildTownMesh(const sim::Map& map) {
    Builder builder;
    buildTown(builder, map);
    // The count comes from the positions; normals and colours are read for the same count.
    return townMeshFromArrays(builder.positions.data(), builder.normals.data(), builder.colors.data(),
                              (int)(builder.positions.size() / 3));
}

}  // namespace gfx
