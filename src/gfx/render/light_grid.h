#pragma once
// A 3-D grid of cells over the map, each holding the set of fixed lights whose sphere reaches the
// cell's box. A pixel then runs only the lights of its own cell (a light's term is exactly zero
// from its radius on, so the others add nothing), rather than every light of its draw: on a
// software rasteriser the light loop runs as often as the largest count in a block of pixels.
// No graphics calls.

#include <cstddef>
#include <vector>

#include "gfx/render/light_lists.h"

namespace gfx {

// Slots a grid's masks can name.
constexpr int kMaxGridLights = 128;

struct LightGrid {
    Vector3 origin{0.0f, 0.0f, 0.0f};  // the low corner of cell (0, 0, 0)
    float cell = 1.0f;                 // side of a cell in metres
    int nx = 0, ny = 0, nz = 0;        // cells along each axis; 0: no grid
    std::vector<LightMask> masks;      // x fastest, then y, then z

    bool empty() const { return nx <= 0 || ny <= 0 || nz <= 0; }
    const LightMask& at(int x, int y, int z) const { return masks[((std::size_t)z * ny + y) * nx + x]; }
    // The box a cell's mask was made for (the cell itself, grown by the margin that covers the
    // rounding of the shader's cell lookup).
    Bounds cellBounds(int x, int y, int z) const;
};

// The cell side for an area: `finest` unless that would make more than `maxCells` cells, then
// the smallest side that keeps within them.
float lightGridCell(const Bounds& area, float finest, int maxCells);

// Cells of side `cell` covering `area`; each cell's mask holds light i (of the first 128) when its
// sphere (xyz centre, w radius) reaches the cell's box. An empty area gives no grid.
LightGrid buildLightGrid(const Bounds& area, float cell, const Vector4* lights, int count);

// The mask of the cell holding p, as the shader finds it; every slot when p lies outside.
LightMask lightGridMaskAt(const LightGrid& grid, Vector3 p);

}  // namespace gfx
