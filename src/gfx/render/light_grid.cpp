/*
 * Builds and queries a uniform grid of light masks. lightGridCell picks a cell side that fits a
 * cell budget, buildLightGrid marks in each cell the lights whose sphere reaches that cell's box,
 * and lightGridMaskAt finds the cell under a point. Both cellBounds and the candidate-cell ranges
 * use the margin from marginFor. That keeps them in agreement: a point rounded into a neighbouring
 * cell still finds every light that reaches it.
 */
#include "gfx/render/light_grid.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// A point a few rounding errors from a cell's face may be looked up in the neighbouring cell.
float marginFor(const LightGrid& g) {
    // The margin grows with the largest coordinate magnitude at the grid's corners, since float
    // rounding does too. For example, a far corner of 1000 gives 0.001 + 0.01 = 0.011.
    const float far = std::max({std::abs(g.origin.x), std::abs(g.origin.y), std::abs(g.origin.z),
                                std::abs(g.origin.x + g.cell * (float)g.nx), std::abs(g.origin.y + g.cell * (float)g.ny),
                                std::abs(g.origin.z + g.cell * (float)g.nz)});
    return 1e-3f + 1e-5f * far;
}

}  // namespace

Bounds LightGrid::cellBounds(int x, int y, int z) const {
    const float m = marginFor(*this);
    Bounds b;
    b.lo = {origin.x + cell * (float)x - m, origin.y + cell * (float)y - m, origin.z + cell * (float)z - m};
    b.hi = {origin.x + cell * (float)(x + 1) + m, origin.y + cell * (float)(y + 1) + m,
            origin.z + cell * (float)(z + 1) + m};
    return b;
}

float lightGridCell(const Bounds& area, float finest, int maxCells) {
    // An empty area or a non-positive budget returns `finest` unchanged.
    if (area.empty() || maxCells <= 0) return finest;
    const double sx = (double)area.hi.x - area.lo.x, sy = (double)area.hi.y - area.lo.y,
                 sz = (double)area.hi.z - area.lo.z;
    // This counts cells per axis as floor(span / c) + 1, the same formula buildLightGrid uses, in
    // double so large products do not overflow. For a 10-unit cube with finest 1, that gives 11³ =
    // 1331. With maxCells 1000 the side becomes 1.1, which gives 10³ = 1000 cells, so it fits.
    auto cells = [&](double c) { return (std::floor(sx / c) + 1) * (std::floor(sy / c) + 1) * (std::floor(sz / c) + 1); };
    double c = finest;
    while (cells(c) > maxCells) c *= 1.1;
    return (float)c;
}

LightGrid buildLightGrid(const Bounds& area, float cell, const Vector4* lights, int count) {
    LightGrid g;
    // Writing !(cell > 0) also rejects a NaN side.
    if (area.empty() || !(cell > 0.0f)) return g;
    g.cell = cell;
    g.origin = area.lo;
    g.nx = (int)std::floor((area.hi.x - area.lo.x) / cell) + 1;
    g.ny = (int)std::floor((area.hi.y - area.lo.y) / cell) + 1;
    g.nz = (int)std::floor((area.hi.z - area.lo.z) / cell) + 1;
    g.masks.assign((size_t)g.nx * g.ny * g.nz, LightMask{});
    const float m = marginFor(g);
    auto range = [&](float centre, float radius, float lo, int n, int& first, int& last) {
        // The candidate range is widened by the margin and one extra cell on each side, then
        // clamped to the grid. Each candidate cell is then tested exactly with lightReaches.
        first = std::max(0, (int)std::floor((centre - radius - m - lo) / cell) - 1);
        last = std::min(n - 1, (int)std::floor((centre + radius + m - lo) / cell) + 1);
    };
    for (int i = 0; i < count && i < kMaxGridLights; i++) {
        const Vector4 l = lights[i];
        // A zero, negative or NaN radius lights nothing, so the light gets no bit.
        if (!(l.w > 0.0f)) continue;
        int x0, x1, y0, y1, z0, z1;
        range(l.x, l.w, g.origin.x, g.nx, x0, x1);
        range(l.y, l.w, g.origin.y, g.ny, y0, y1);
        range(l.z, l.w, g.origin.z, g.nz, z0, z1);
        for (int z = z0; z <= z1; z++)
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++)
                    if (lightReaches(l, g.cellBounds(x, y, z))) g.masks[((size_t)z * g.ny + y) * g.nx + x].set(i);
    }
    return g;
}

LightMask lightGridMaskAt(const LightGrid& g, Vector3 p) {
    LightMask all;
    // With no grid, or a point outside it, every bit is set, so the caller falls back to running
    // every light.
    all.bits[0] = all.bits[1] = ~uint64_t(0);
    if (g.empty()) return all;
    const float inv = 1.0f / g.cell;
    const int x = (int)std::floor((p.x - g.origin.x) * inv), y = (int)std::floor((p.y - g.origin.y) * inv),
              z = (int)std::floor((p.z - g.origin.z) * inv);
    if (x < 0 || y < 0 || z < 0 || x >= g.nx || y >= g.ny || z >= g.nz) return all;
    return g.at(x, y, z);
}

}  // namespace gfx
