/*
 * Sizes and cuts a triangle soup into square columns of the ground plane. townChunkSize takes a
 * column side from the x and z extent of the positions. splitIntoChunks places each triangle in a
 * column by its centroid and, inside that column, in a piece keyed by its vertices' pattern, while
 * growing the column's box. The ordered maps are then flattened into the returned vector. Both
 * read positions as three floats a vertex.
 */
#include "gfx/render/town_chunks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "gfx/render/pattern.h"

namespace gfx {

float townChunkSize(const float* positions, int vertexCount) {
    float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
    for (int i = 0; i < vertexCount; i++) {
        for (int a = 0; a < 2; a++) {
            // An offset of a * 2 picks x (0) or z (2) and skips y.
            const float v = positions[(size_t)i * 3 + (size_t)a * 2];
            lo[a] = i == 0 ? v : std::min(lo[a], v);
            hi[a] = i == 0 ? v : std::max(hi[a], v);
        }
    }
    // A mesh 400 m across gives 50 m columns, one 60 m across gives 8, raised to 16. No vertices
    // leaves both extents at 0, so 16.
    return std::max(16.0f, std::ceil(std::max(hi[0] - lo[0], hi[1] - lo[1]) / 8.0f));
}

std::vector<TownChunkGeometry> splitIntoChunks(const float* positions, const float* normals,
                                               const unsigned char* colors, int vertexCount, float chunkSize) {
    // Keyed by (column x, column z), then by pattern: a stable order whatever the map.
    std::map<std::pair<int, int>, std::map<int, TownPiece>> columns;
    std::map<std::pair<int, int>, Bounds> boxes;
    // A trailing partial triangle is ignored.
    for (int t = 0; t + 2 < vertexCount; t += 3) {
        const float* p = positions + (size_t)t * 3;
        const unsigned char* c = colors + (size_t)t * 4;
        const float cx = (p[0] + p[3] + p[6]) / 3.0f, cz = (p[2] + p[5] + p[8]) / 3.0f;
        // floor rather than a cast, so a centroid at x -3 with a side of 16 lands in column -1,
        // not 0.
        const std::pair<int, int> key{(int)std::floor(cx / chunkSize), (int)std::floor(cz / chunkSize)};
        int pattern = patternOf(c[3]);
        // Pattern comes from each vertex's fourth colour byte; any disagreement marks the triangle
        // -1.
        if (patternOf(c[7]) != pattern || patternOf(c[11]) != pattern) pattern = -1;
        TownPiece& piece = columns[key][pattern];
        piece.pattern = pattern;
        piece.positions.insert(piece.positions.end(), p, p + 9);
        piece.normals.insert(piece.normals.end(), normals + (size_t)t * 3, normals + (size_t)t * 3 + 9);
        piece.colors.insert(piece.colors.end(), c, c + 12);
        Bounds& box = boxes[key];
        for (int k = 0; k < 3; k++) box.add({p[k * 3], p[k * 3 + 1], p[k * 3 + 2]});
    }
    std::vector<TownChunkGeometry> out;
    out.reserve(columns.size());
    for (auto& [key, pieces] : columns) {
        TownChunkGeometry chunk;
        // The box holds whole triangles, so it can reach past the column's edge.
        chunk.bounds = boxes[key];
        // The inner map yields pieces in ascending pattern, -1 first.
        for (auto& [pattern, piece] : pieces) chunk.pieces.push_back(std::move(piece));
        out.push_back(std::move(chunk));
    }
    return out;
}

}  // namespace gfx
