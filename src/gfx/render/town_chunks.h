#pragma once
// A map's static mesh cut into square columns of the ground plane, each split again by surface
// pattern, so a draw can be culled by the view, given only the lights that reach it, and shaded
// with a program for its distance. No graphics calls.

#include <vector>

#include "gfx/render/light_lists.h"

namespace gfx {

// Side of a chunk's column: at least 16 m, and about eight columns across the mesh, so a big
// map is not cut into more draws than culling repays.
float townChunkSize(const float* positions, int vertexCount);

// The triangles of one pattern inside one chunk (pattern -1: corners of different patterns).
struct TownPiece {
    int pattern = -1;
    std::vector<float> positions;  // three floats a vertex
    std::vector<float> normals;
    std::vector<unsigned char> colors;  // four bytes a vertex
};

// One column: the box around its triangles (which may reach past the column) and its pieces,
// ordered by pattern.
struct TownChunkGeometry {
    Bounds bounds;
    std::vector<TownPiece> pieces;
};

// Cuts non-indexed triangles (vertexCount a multiple of 3) into chunks by their centroid. Every
// triangle lands in exactly one piece, unchanged and in its original order within the piece.
std::vector<TownChunkGeometry> splitIntoChunks(const float* positions, const float* normals,
                                               const unsigned char* colors, int vertexCount,
                                               float chunkSize);

}  // namespace gfx
