/*
 * Builds the terrain as a grid mesh. A first pass computes each grid point's position, slope
 * normal and colour. A second pass emits two unindexed triangles per cell through b.vertex.
 * Heights are stored row-major, with rows stepping along z and columns along x.
 */
#include "gfx/town/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/render/colors.h"
#include "gfx/town/pieces.h"

namespace gfx {

void terrainMesh(Builder& b, const sim::Terrain& t) {
    const int n = t.n;
    // Grids with fewer than 2 points per side, or more than kTerrainMax, produce no mesh.
    if (n < 2 || n > sim::kTerrainMax) return;
    const Color lowGrass = rgb(78, 132, 50), highGrass = rgb(120, 150, 66), dirt = rgb(150, 116, 80);
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<Vector3> pos(count), nrm(count);
    std::vector<Color> col(count);
    auto height = [&](int r, int c) { return t.heights[r * n + c]; };
    const float twoCells = 2.0f * t.cell;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int k = r * n + c;
            const float h = t.heights[k];
            pos[k] = Vector3{t.originX + static_cast<float>(c) * t.cell, h,
                             t.originZ + static_cast<float>(r) * t.cell};
            // These are central differences. At the border the clamp leaves a one-cell difference
            // that is still divided by two cells, which halves the edge slopes.
            const float dx = (height(r, std::min(c + 1, n - 1)) - height(r, std::max(c - 1, 0))) / twoCells;
            const float dz = (height(std::min(r + 1, n - 1), c) - height(std::max(r - 1, 0), c)) / twoCells;
            const float len = std::sqrt(dx * dx + 1.0f + dz * dz);
            nrm[k] = Vector3{-dx / len, 1.0f / len, -dz / len};
            const float u = unitHash(static_cast<uint32_t>(k) * 0x9E3779B1u);
            // The blend toward highGrass starts at height 4 and is capped at 0.75 from height
            // 56.5, with the hash adding 0.25u; h = 39 gives 0.5 + 0.25u. A mask value of 255
            // gives pure dirt.
            const float tt = std::clamp((h - 4.0f) / 70.0f, 0.0f, 0.75f) + 0.25f * u;
            const Color ground = mix(mix(lowGrass, highGrass, tt), dirt,
                                     static_cast<float>(t.mask[k]) / 255.0f);
            col[k] = withPattern(ground, 25);
        }
    }
    auto put = [&](int r, int c) {
        const int k = r * n + c;
        b.vertex(pos[k], nrm[k], col[k]);
    };
    // Each cell is split along its diagonal from (r, c) to (r+1, c+1), which takes six vertices
    // per cell.
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) {
            put(r, c);
            put(r + 1, c + 1);
            put(r, c + 1);
            put(r, c);
            put(r + 1, c);
            put(r + 1, c + 1);
        }
    }
}

}  // namespace gfx
