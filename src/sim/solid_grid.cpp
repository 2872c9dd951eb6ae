#include "sim/solid_grid.h"

#include "sim/detmath.h"

namespace sim {

namespace {

constexpr int kSide = SolidGrid::kSide;
// The ray path's cells are widened by this much beyond its exact x-z extent: far more than
// the rounding of the coordinates involved, so no cell the true path touches is missed.
constexpr float kSlack = 0.05f;

inline bool finite(float v) { return v - v == 0.0f; }

// Cell coordinate of a grid position: below the grid (or NaN) is -1, beyond it kSide.
int cellLow(float v) {
    if (v >= 0.0f && v < static_cast<float>(kSide)) return static_cast<int>(v);
    return v >= 0.0f ? kSide : -1;
}
// The same, but NaN counts as beyond the grid, so a NaN extent spans every cell.
int cellHigh(float v) {
    if (v >= 0.0f && v < static_cast<float>(kSide)) return static_cast<int>(v);
    return v < 0.0f ? -1 : kSide;
}
inline int clampCell(int c) { return c < 0 ? 0 : (c >= kSide ? kSide - 1 : c); }

inline int wordsFor(const Map& m) {
    const int32_t count = m.solidCount < kMaxSolids ? m.solidCount : kMaxSolids;
    return count > 0 ? (count + 63) >> 6 : 0;
}

// Every solid: what a stale or missing grid, or a NaN query, falls back to.
int everySolid(const Map& m, uint64_t* words) {
    const int32_t count = m.solidCount < kMaxSolids ? m.solidCount : kMaxSolids;
    const int n = wordsFor(m);
    for (int w = 0; w < n; ++w) {
        const int left = count - w * 64;
        words[w] = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    }
    return n;
}

// Clears every word a query may write; a fixed count compiles to a few stores, where a
// count known only at run time became a slow string store.
inline void clearWords(uint64_t* words) {
    for (int w = 0; w < SolidGrid::kWords; ++w) words[w] = 0;
}

inline bool usable(const Map& m) { return m.grid.builtFor >= 0 && m.grid.builtFor == m.solidCount; }

// ORs the cells of columns u0..u1 and rows v0..v1 (grid coordinates, unclamped) into words.
void orCells(const SolidGrid& g, int u0, int u1, int v0, int v1, int n, uint64_t* words) {
    if (u1 < 0 || u0 >= kSide || v1 < 0 || v0 >= kSide) return;
    u0 = clampCell(u0);
    u1 = clampCell(u1);
    v0 = clampCell(v0);
    v1 = clampCell(v1);
    for (int v = v0; v <= v1; ++v) {
        for (int u = u0; u <= u1; ++u) {
            const uint64_t* cell = g.cells[v * kSide + u];
            for (int w = 0; w < n; ++w) words[w] |= cell[w];
        }
    }
}

}  // namespace

void indexSolids(Map& m) {
    SolidGrid& g = m.grid;
    g.builtFor = -1;
    const int32_t count = m.solidCount < kMaxSolids ? m.solidCount : kMaxSolids;
    for (auto& cell : g.cells)
        for (uint64_t& w : cell) w = 0;
    if (count <= 0) {
        g.builtFor = m.solidCount;
        g.x0 = g.z0 = 0.0f;
        g.invCellX = g.invCellZ = 1.0f;
        return;
    }
    float loX = m.solids[0].min.x, hiX = m.solids[0].max.x;
    float loZ = m.solids[0].min.z, hiZ = m.solids[0].max.z;
    for (int32_t k = 1; k < count; ++k) {
        loX = fmin2(loX, m.solids[k].min.x);
        hiX = fmax2(hiX, m.solids[k].max.x);
        loZ = fmin2(loZ, m.solids[k].min.z);
        hiZ = fmax2(hiZ, m.solids[k].max.z);
    }
    const float side = static_cast<float>(kSide);
    g.x0 = loX - 0.5f;
    g.z0 = loZ - 0.5f;
    g.invCellX = side / ((hiX + 0.5f) - g.x0);
    g.invCellZ = side / ((hiZ + 0.5f) - g.z0);
    // Broken extents (NaN, infinite) leave the grid unused: queries scan every solid.
    if (!(finite(g.x0) && finite(g.z0) && finite(g.invCellX) && finite(g.invCellZ) && g.invCellX > 0.0f &&
          g.invCellZ > 0.0f))
        return;
    for (int32_t k = 0; k < count; ++k) {
        const Solid& s = m.solids[k];
        const int u0 = cellLow((s.min.x - g.x0) * g.invCellX), u1 = cellHigh((s.max.x - g.x0) * g.invCellX);
        const int v0 = cellLow((s.min.z - g.z0) * g.invCellZ), v1 = cellHigh((s.max.z - g.z0) * g.invCellZ);
        // Every solid lies inside the grid's extent, NaN ones span all of it: clamping
        // puts each in at least one cell, so the union of all cells is every solid.
        for (int v = clampCell(v0); v <= clampCell(v1); ++v)
            for (int u = clampCell(u0); u <= clampCell(u1); ++u) g.cells[v * kSide + u][k >> 6] |= uint64_t{1} << (k & 63);
    }
    g.builtFor = m.solidCount;
}

int solidsNear(const Map& m, float loX, float hiX, float loZ, float hiZ, uint64_t* words) {
    if (!usable(m)) return everySolid(m, words);
    const SolidGrid& g = m.grid;
    const int n = wordsFor(m);
    clearWords(words);
    orCells(g, cellLow((loX - g.x0) * g.invCellX), cellHigh((hiX - g.x0) * g.invCellX),
            cellLow((loZ - g.z0) * g.invCellZ), cellHigh((hiZ - g.z0) * g.invCellZ), n, words);
    return n;
}

const uint64_t* solidsAlong(const Map& m, V3 o, V3 d, float len, float pad, uint64_t* words, int& n) {
    if (!usable(m)) {
        n = everySolid(m, words);
        return words;
    }
    const SolidGrid& g = m.grid;
    const float ex = d.x * len + o.x, ez = d.z * len + o.z;
    const float loX = fmin2(o.x, ex) - pad, hiX = fmax2(o.x, ex) + pad;
    const float loZ = fmin2(o.z, ez) - pad, hiZ = fmax2(o.z, ez) + pad;
    if (!(finite(loX) && finite(hiX) && finite(loZ) && finite(hiZ))) {
        n = everySolid(m, words);
        return words;
    }
    n = wordsFor(m);
    const int u0 = cellLow((loX - g.x0) * g.invCellX), u1 = cellHigh((hiX - g.x0) * g.invCellX);
    const int v0 = cellLow((loZ - g.z0) * g.invCellZ), v1 = cellHigh((hiZ - g.z0) * g.invCellZ);
    // Most rays (floor probes, short sight lines) stay within one cell: its own bits serve.
    if (u0 == u1 && v0 == v1 && u0 >= 0 && u0 < kSide && v0 >= 0 && v0 < kSide) return g.cells[v0 * kSide + u0];
    clearWords(words);
    // A short path: its bounding box is as good as its exact cells.
    if ((u1 - u0) <= 1 || (v1 - v0) <= 1) {
        orCells(g, u0, u1, v0, v1, n, words);
        return words;
    }
    // A long slanted path: per column (or row) along the steeper axis, only the cells the
    // widened path crosses there.
    const float dx = ex - o.x, dz = ez - o.z;
    const bool alongX = (dx < 0.0f ? -dx : dx) >= (dz < 0.0f ? -dz : dz);
    const float cellA = alongX ? 1.0f / g.invCellX : 1.0f / g.invCellZ;
    const float a0 = alongX ? g.x0 : g.z0;
    const float oa = alongX ? o.x : o.z, ob = alongX ? o.z : o.x;
    const float slope = alongX ? dz / dx : dx / dz;  // |slope| <= 1
    const float loA = alongX ? loX : loZ, hiA = alongX ? hiX : hiZ;
    const float b0 = alongX ? g.z0 : g.x0, invB = alongX ? g.invCellZ : g.invCellX;
    const int c0 = alongX ? u0 : v0, c1 = alongX ? u1 : v1;
    const float widen = pad + kSlack;
    for (int c = clampCell(c0); c <= clampCell(c1); ++c) {
        const float colLo = fmax2(loA, a0 + static_cast<float>(c) * cellA - kSlack);
        const float colHi = fmin2(hiA, a0 + static_cast<float>(c + 1) * cellA + kSlack);
        const float bA = (colLo - oa) * slope + ob, bB = (colHi - oa) * slope + ob;
        const int lo = cellLow((fmin2(bA, bB) - widen - b0) * invB);
        const int hi = cellHigh((fmax2(bA, bB) + widen - b0) * invB);
        if (alongX) {
            orCells(g, c, c, lo, hi, n, words);
        } else {
            orCells(g, lo, hi, c, c, n, words);
        }
    }
    return words;
}

}  // namespace sim
