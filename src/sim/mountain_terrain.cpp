// Castle peak's height grid and dirt mask, and the noise and path shapes the rest of
// the builder places things with.
#include <climits>
#include <initializer_list>

#include "sim/mountain_detail.h"

namespace sim::mountain {
namespace {

constexpr int kN = 177;
constexpr float kOrigin = -220.0f;
constexpr float kCell = 2.5f;

// Floor as an integer. The clamp only keeps the conversion defined for absurd inputs
// (the builder never gets near it), so native and WebAssembly agree there too.
int32_t floorToInt(float v) {
    const float c = fclamp(v, -1e9f, 1e9f);
    const int32_t t = static_cast<int32_t>(c);
    return static_cast<float>(t) > c ? t - 1 : t;
}

float corner(int32_t i, int32_t j, uint32_t seed) {
    uint32_t h = (static_cast<uint32_t>(i) * 0x8DA6B343u) ^ ((seed + 1u) * 0xCB1AB31Fu) ^
                 (static_cast<uint32_t>(j) * 0xD8163841u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    h *= 0x27D4EB2Du;
    h ^= h >> 16;
    return unitFromBits(h);
}

float blend(float c00, float c10, float c01, float c11, float sx, float sz) {
    return ((c11 + ((c00 - c10) - c01)) * sx) * sz + (((c10 - c00) * sx + c00) + (c01 - c00) * sz);
}

float sumOctaves(const float o[4]) {
    const float sum = (((0.5f * o[0] + 0.0f) + 0.25f * o[1]) + 0.125f * o[2]) + 0.0625f * o[3];
    return sum / 0.9375f;
}

// One noise layer of the height evaluated over the grid. A layer's lattice coordinate
// along x depends only on the sample's column and along z only on its row, so their
// floors and weights are worked out once per column and once per row. A tabled layer
// keeps, for the lattice row under the current grid row, each lattice cell's corner terms
// of the blend (worked out once per lattice row instead of once per sample); an untabled
// one keeps the corner hashes of the lattice cell last used, since neighbouring samples
// mostly share a cell. Every value is bit for bit what vnoise gives at that sample.
constexpr int kTableCells = 256;

struct GridLayer {
    float freq;
    uint32_t seed;
    int32_t octave;  // how many octave steps the coordinate has been through
    int32_t colCell[kN];
    float colWeight[kN];
    int32_t rowCell;
    float rowWeight;
    int32_t cachedX;
    int32_t cachedZ;
    float c00, c10, c01, c11;
    bool tabled;
    int32_t firstCell, cells;  // the lattice cells the columns fall in: firstCell + [0, cells)
    int32_t tableRow;          // the lattice row the tables hold; INT32_MIN before the first
    float lower[kTableCells + 1], upper[kTableCells + 1];  // corners on rows tableRow and tableRow + 1
    float k[kTableCells], d[kTableCells], c[kTableCells], e[kTableCells];  // blend terms per cell
};

float blendTerms(float k, float d, float c, float e, float sx, float sz) { return (k * sx) * sz + ((d * sx + c) + e * sz); }

// A layer's lattice coordinate for a sample coordinate v, formed as the octave sum does.
float layerCoord(const GridLayer& l, float v, float offset) {
    float p = l.freq * v;
    for (int32_t k = 0; k < l.octave; ++k) p = p * 2.03f + offset;
    return p;
}

void startLayer(GridLayer& l, float freq, uint32_t seed, int32_t octave, bool tabled) {
    l.freq = freq;
    l.seed = seed;
    l.octave = octave;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int i = 0; i < kN; ++i) {
        const float p = layerCoord(l, static_cast<float>(i) * kCell + kOrigin, 17.1f);
        l.colCell[i] = floorToInt(p);
        l.colWeight[i] = smooth(p - static_cast<float>(l.colCell[i]));
        lo = l.colCell[i] < lo ? l.colCell[i] : lo;
        hi = l.colCell[i] > hi ? l.colCell[i] : hi;
    }
    l.cachedX = INT32_MIN;  // floorToInt never yields this
    l.cachedZ = 0;
    l.firstCell = lo;
    l.cells = hi - lo + 1;  // the clamp in floorToInt keeps this from overflowing
    l.tabled = tabled && l.cells <= kTableCells;
    l.tableRow = INT32_MIN;
}

void startRow(GridLayer& l, float z) {
    const float p = layerCoord(l, z, -9.3f);
    l.rowCell = floorToInt(p);
    l.rowWeight = smooth(p - static_cast<float>(l.rowCell));
}

// Fills a tabled layer's tables for lattice row rowCell; the row above the old one reuses
// its upper corners.
void fillTables(GridLayer& l) {
    const int32_t z0 = l.rowCell;
    const int n = l.cells;
    if (l.tableRow != INT32_MIN && z0 == l.tableRow + 1) {
        for (int i = 0; i <= n; ++i) l.lower[i] = l.upper[i];
    } else {
        for (int i = 0; i <= n; ++i) l.lower[i] = corner(l.firstCell + i, z0, l.seed);
    }
    for (int i = 0; i <= n; ++i) l.upper[i] = corner(l.firstCell + i, z0 + 1, l.seed);
    for (int i = 0; i < n; ++i) {
        const float c00 = l.lower[i], c10 = l.lower[i + 1], c01 = l.upper[i], c11 = l.upper[i + 1];
        l.k[i] = c11 + ((c00 - c10) - c01);
        l.d[i] = c10 - c00;
        l.c[i] = c00;
        l.e[i] = c01 - c00;
    }
    l.tableRow = z0;
}

[[gnu::always_inline]] inline float layerNoise(GridLayer& l, int col) {
    if (l.tabled) {
        if (l.tableRow != l.rowCell) fillTables(l);
        const int i = l.colCell[col] - l.firstCell;
        return blendTerms(l.k[i], l.d[i], l.c[i], l.e[i], l.colWeight[col], l.rowWeight);
    }
    const int32_t x0 = l.colCell[col];
    const int32_t z0 = l.rowCell;
    if (x0 != l.cachedX || z0 != l.cachedZ) {
        if (z0 == l.cachedZ && x0 == l.cachedX + 1) {
            l.c00 = l.c10;
            l.c01 = l.c11;
        } else {
            l.c00 = corner(x0, z0, l.seed);
            l.c01 = corner(x0, z0 + 1, l.seed);
        }
        l.c10 = corner(x0 + 1, z0, l.seed);
        l.c11 = corner(x0 + 1, z0 + 1, l.seed);
        l.cachedX = x0;
        l.cachedZ = z0;
    }
    return blend(l.c00, l.c10, l.c01, l.c11, l.colWeight[col], l.rowWeight);
}

float layerOctaves(GridLayer* l, int col) {
    const float o[4] = {layerNoise(l[0], col), layerNoise(l[1], col), layerNoise(l[2], col), layerNoise(l[3], col)};
    return sumOctaves(o);
}

// Every noise layer of the height. Static because it is too big for a small stack;
// maps are built one at a time.
struct HeightNoise {
    GridLayer basin, relief, fine;
    GridLayer f1[4], rim[4], m1[4], m2[4], detail[4];
};
HeightNoise gNoise;

// The rim ripple is evaluated on a thin ring only: its layers are not tabled.
void startLayers(HeightNoise& n) {
    startLayer(n.basin, 0.02f, 11, 0, true);
    startLayer(n.relief, 0.008f, 13, 0, true);
    startLayer(n.fine, 0.07f, 5, 0, true);
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t step = 101u * static_cast<uint32_t>(k);
        startLayer(n.f1[k], 0.016f, 3 + step, k, true);
        startLayer(n.rim[k], 0.045f, 9 + step, k, false);
        startLayer(n.m1[k], 0.03f, 17 + step, k, true);
        startLayer(n.m2[k], 0.022f, 7 + step, k, true);
        startLayer(n.detail[k], 0.06f, 27 + step, k, true);
    }
}

void startRows(HeightNoise& n, float z) {
    startRow(n.basin, z);
    startRow(n.relief, z);
    startRow(n.fine, z);
    for (int k = 0; k < 4; ++k) {
        startRow(n.f1[k], z);
        startRow(n.rim[k], z);
        startRow(n.m1[k], z);
        startRow(n.m2[k], z);
        startRow(n.detail[k], z);
    }
}

// Blend weight of a distance past an edge: 1 inside, easing to 0 over one unit of v.
float fadeOut(float v) { return 1.0f - smooth(capOne(v)); }

// Distances to the centres of the two outpost yards, (-74, 0) first, then (74, 0).
struct YardDistances {
    float west;
    float east;
};
YardDistances yardDistances(float x, float z) {
    const float xw = x + 74.0f;
    const float xe = x - 74.0f;
    return {fsqrt(xw * xw + z * z), fsqrt(xe * xe + z * z)};
}

float sampleHeight(float x, float z, int col, const YardDistances& yard, HeightNoise& nz) {
    const float ax = absf(x);
    const float az = absf(z);
    // The castle plateau overrides every term, and no term draws from a generator.
    if (ax < 25.1f && az < 25.1f) return 7.6f;

    // Central basin: a, bX and bW blend from the plateau at 8 out to the open relief.
    float a;
    float bX;
    float bW;
    {
        const float qx = ax - 24.0f;
        const float qz = az - 24.0f;
        const float m = fmax2(qx, qz);
        const float px = fmax2(qx, 0.0f);
        const float pz = fmax2(qz, 0.0f);
        const float s = (fsqrt(px * px + pz * pz) + (m < 0.0f ? m : 0.0f)) - 7.0f;
        if (s <= 0.0f) {
            a = 1.0f;
            bX = 0.0f;
            bW = 8.0f;
        } else {
            const float r2 = z * z + x * x;
            const float c2 = (x * x - z * z) / r2;
            float q = ((x + x) * z) / r2;
            q = q * q;
            q = q * q;
            const float reach = (1.0f - q) * (c2 * 5.0f + 24.0f) + q * 14.0f;
            const float t = s / ((layerNoise(nz.basin, col) * 0.2f + 0.9f) * reach);
            if (t < 1.0f) {
                a = 1.0f - smooth(t);
                bW = 8.0f * a;
                bX = 1.0f - a;
            } else {
                a = 0.0f;
                bX = 1.0f;
                bW = 0.0f;
            }
        }
    }

    // Base relief. Terms whose weight is exactly zero are skipped where adding them
    // could not change a bit: a zero product added to a nonzero height leaves it as is.
    // (bX is 0 only where bW is 8.)
    float h = bW;
    if (bX != 0.0f) {
        const float relief = (layerNoise(nz.relief, col) - 0.5f) * 5.0f;
        const float f1 = (layerOctaves(nz.f1, col) - 0.5f) * 5.0f;
        const float fine = (layerNoise(nz.fine, col) - 0.5f) * 1.2f;
        h = ((relief + f1) + fine) * bX + bW;
    }

    // Ripple on the basin's rim.
    if ((a != 0.0f && bX != 0.0f) || h == 0.0f) {
        h = ((((layerOctaves(nz.rim, col) - 0.5f) * 1.5f) * a) * bX) * 4.0f + h;
    }

    // Flat yards of the two outposts.
    for (const float d : {yard.west, yard.east}) {
        const float e = (d - 19.0f) / 11.0f;
        if (e < 0.0f) {
            h = h * 0.0f + 1.5f;
        } else {
            const float g = fadeOut(e);
            h = h * (1.0f - g) + g * 1.5f;
        }
    }

    // Mountains beyond the play area.
    const float b = mountainDistance(x, z);
    if (b > -22.0f) {
        // A weight of exactly 0 makes its layer +0 (the detail layer +-0, which the
        // nonnegative sum of the other two absorbs), so its noise is not evaluated.
        float v = (20.0f + b) / 28.0f;
        const float w1 = v < 0.0f ? 0.0f : smooth(capOne(v));
        const float m1 = w1 == 0.0f ? 0.0f : (layerOctaves(nz.m1, col) * 10.0f + 14.0f) * w1;
        v = (b - 2.0f) / 34.0f;
        const float w2 = v < 0.0f ? 0.0f : smooth(capOne(v));
        const float m2 = w2 == 0.0f ? 0.0f : (layerOctaves(nz.m2, col) * 34.0f + 40.0f) * w2;
        v = (b - 14.0f) / 20.0f;
        const float r3 = v < 0.0f ? 0.0f : smooth(capOne(v)) * 16.0f;
        const float detail = r3 == 0.0f ? 0.0f : (layerOctaves(nz.detail, col) - 0.35f) * r3;
        h = h + ((detail + (m1 + m2)) - fmax2(b - 38.0f, 0.0f) * 0.35f);
    }
    return h;
}

uint8_t sampleMask(float x, float z, float pathD, const YardDistances& yard) {
    const float v = (pathD - 1.4f) / 1.8000001f;
    float m = v < 0.0f ? 1.0f : fadeOut(v);
    for (const float d : {yard.west, yard.east}) {
        const float c = (d - 9.0f) / 11.0f;
        const float w = c < 0.0f ? 0.6f : fadeOut(c) * 0.6f;
        m = fmax2(m, w);
    }
    const float ax = absf(x);
    const float az = absf(z);
    float weight;
    if (ax < 31.0f && az < 31.0f && fmin2(ax, az) < 4.0f) {
        weight = 0.7f < m ? m : 0.7f;  // the cross through the castle gates
    } else if (m < 0.0f) {
        return 0;
    } else {
        weight = m;
    }
    // weight lies in [0, 1]: the conversion stays in range.
    return static_cast<uint8_t>(static_cast<int32_t>(weight * 255.0f + 0.5f));
}

// The two paths' sideways sway: the one along x at column x, the one along z at row z.
// Each depends on one coordinate only, so the grid works them out once per column and row.
float pathSwayAlongX(float x) {
    const float ax = absf(x);
    return 24.0f < ax && ax < 66.0f ? (vnoise(x * 0.035f, 1.5f, 21) - 0.5f) * 6.0f : 0.0f;
}
float pathSwayAlongZ(float z) {
    const float az = absf(z);
    return 24.0f < az && az < 61.0f ? (vnoise(z * 0.035f, 4.5f, 23) - 0.5f) * 6.0f : 0.0f;
}

float pathDistanceWith(float x, float z, float swayX, float swayZ) {
    float d = 1e9f;
    const float ax = absf(x);
    if (24.0f < ax && ax < 66.0f) {
        const float w = absf(z - swayX);
        d = 1e9f < w ? 1e9f : w;
    }
    const float az = absf(z);
    if (24.0f < az && az < 61.0f) {
        const float w = absf(x - swayZ);
        const float e = fmax2(az - 49.0f, 0.0f) * 0.4f + w;
        d = fmin2(d, e);
    }
    return d;
}

}  // namespace

float vnoise(float x, float z, uint32_t seed) {
    const int32_t x0 = floorToInt(x);
    const int32_t z0 = floorToInt(z);
    const float sx = smooth(x - static_cast<float>(x0));
    const float sz = smooth(z - static_cast<float>(z0));
    return blend(corner(x0, z0, seed), corner(x0 + 1, z0, seed), corner(x0, z0 + 1, seed),
                 corner(x0 + 1, z0 + 1, seed), sx, sz);
}

float octaves(float x, float z, float f, uint32_t s) {
    float px = f * x;
    float pz = f * z;
    float o[4];
    for (uint32_t k = 0; k < 4; ++k) {
        o[k] = vnoise(px, pz, s + 101u * k);
        px = px * 2.03f + 17.1f;
        pz = pz * 2.03f - 9.3f;
    }
    return sumOctaves(o);
}

float pathDistance(float x, float z) { return pathDistanceWith(x, z, pathSwayAlongX(x), pathSwayAlongZ(z)); }

float mountainDistance(float x, float z) {
    const float mx = absf(x) - 64.0f;
    const float mz = absf(z) - 41.0f;
    const float mm = fmax2(mx, mz);
    const float px = fmax2(mx, 0.0f);
    const float pz = fmax2(mz, 0.0f);
    return (fsqrt(px * px + pz * pz) + (mm < 0.0f ? mm : 0.0f)) - 40.0f;
}

void buildTerrain(Map& m) {
    clearMap(m);
    m.sky = Sky::Day;
    m.killY = -40.0f;
    Terrain& t = m.terrain;
    t.n = kN;
    t.originX = kOrigin;
    t.originZ = kOrigin;
    t.cell = kCell;
    float highest = -1e9f;
    startLayers(gNoise);
    static float swayX[kN];
    for (int i = 0; i < kN; ++i) swayX[i] = pathSwayAlongX(static_cast<float>(i) * kCell + kOrigin);
    for (int j = 0; j < kN; ++j) {
        const float z = static_cast<float>(j) * kCell + kOrigin;
        const float swayZ = pathSwayAlongZ(z);
        startRows(gNoise, z);
        for (int i = 0; i < kN; ++i) {
            const float x = static_cast<float>(i) * kCell + kOrigin;
            const YardDistances yard = yardDistances(x, z);
            const float h = sampleHeight(x, z, i, yard, gNoise);
            t.heights[j * kN + i] = h;
            t.mask[j * kN + i] = sampleMask(x, z, pathDistanceWith(x, z, swayX[i], swayZ), yard);
            highest = fmax2(highest, h);
        }
    }
    t.maxHeight = highest;
}

}  // namespace sim::mountain
