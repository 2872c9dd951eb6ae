// Questions asked of a built map: terrain height and slope, ramp tops, rays, floors and
// the bots' navigation graph. Every comparison and the order of every operation is
// fixed, because map building and player movement must agree bit for bit everywhere.
#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/solid_grid.h"

namespace sim {
namespace {

// Forced inlining lets the link builder's straight-down probes fold their constant
// direction into the clipping code.
#define SIM_INLINE inline __attribute__((always_inline))

// A finite float is one whose difference with itself is zero (NaN and infinities give NaN).
inline bool isFinite(float v) { return v - v == 0.0f; }

struct Cell {
    float fa, fb;
    float h00, h10, h01, h11;
};

// Finds the grid cell under (x, z); false where there is no grid.
bool terrainCell(const Terrain& t, float x, float z, Cell& c) {
    const int32_t n = t.n;
    if (n <= 1) return false;
    const float a = (x - t.originX) / t.cell;
    if (!(a >= 0.0f)) return false;
    const float b = (z - t.originZ) / t.cell;
    if (!(b >= 0.0f)) return false;
    const float last = static_cast<float>(n - 1);
    if (a > last || b > last) return false;
    // a and b now lie in [0, n - 1], so the conversions are in range.
    int32_t i = static_cast<int32_t>(a);
    int32_t j = static_cast<int32_t>(b);
    if (i > n - 2) i = n - 2;
    if (j > n - 2) j = n - 2;
    c.fa = a - static_cast<float>(i);
    c.fb = b - static_cast<float>(j);
    c.h00 = t.heights[j * n + i];
    c.h10 = t.heights[j * n + i + 1];
    c.h01 = t.heights[(j + 1) * n + i];
    c.h11 = t.heights[(j + 1) * n + i + 1];
    return true;
}

V3 unitTerrainNormal(float gx, float gz) {
    const float len = fsqrt((gx * gx + 1.0f) + gz * gz);
    if (!(len > 1e-8f)) return V3{0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / len;
    return V3{-gx * inv, inv, -gz * inv};
}

// Start cell of the terrain walk from a grid coordinate: below 0 is column 0, beyond
// the last cell is the last cell. NaN is mapped to 0 so the index stays inside the grid.
int32_t startCell(float p, int32_t n) {
    if (!(p >= 0.0f)) return 0;
    return static_cast<int32_t>(fmin2(static_cast<float>(n - 2), p));
}

// One clipping plane of a solid; false when the ray misses the solid.
SIM_INLINE bool clipPlane(float den, float num, int k, float& tnear, float& tfar, int& face) {
    if (den == 0.0f) return !(num < 0.0f);
    const float t = num / den;
    if (den < 0.0f) {
        if (t > tnear) {
            if (t > tfar) return false;
            tnear = t;
            face = k;
        }
    } else {
        tfar = fmin2(t, tfar);
        if (tnear > tfar) return false;
    }
    return true;
}

// The top plane of a ramp solid as (nx, 1, nz) . p <= e.
struct Slope {
    float nx, nz, e;
};

Slope slopeOf(const Solid& s) {
    const float rise = s.max.y - s.min.y;
    switch (s.ramp) {
        case Ramp::RisePosX: {
            const float nx = -(rise / (s.max.x - s.min.x));
            return Slope{nx, 0.0f, nx * s.min.x + s.min.y};
        }
        case Ramp::RiseNegX: {
            const float nx = rise / (s.max.x - s.min.x);
            return Slope{nx, 0.0f, nx * s.max.x + s.min.y};
        }
        case Ramp::RisePosZ: {
            const float nz = -(rise / (s.max.z - s.min.z));
            return Slope{0.0f, nz, s.min.y + nz * s.min.z};
        }
        default: {
            const float nz = rise / (s.max.z - s.min.z);
            return Slope{0.0f, nz, s.min.y + nz * s.max.z};
        }
    }
}

// Distance to the entry face of solid s within (0, tfar], or -1 with face left at -1.
// On a hit, faceNormal receives the face's plane normal (not yet unit).
SIM_INLINE float clipSolid(const Solid& s, V3 o, V3 d, float tfar, V3& faceNormal) {
    float tnear = 0.0f;
    int face = -1;
    if (!clipPlane(d.x, s.max.x - o.x, 0, tnear, tfar, face)) return -1.0f;
    if (!clipPlane(-d.x, o.x - s.min.x, 1, tnear, tfar, face)) return -1.0f;
    if (!clipPlane(d.y, s.max.y - o.y, 2, tnear, tfar, face)) return -1.0f;
    if (!clipPlane(-d.y, o.y - s.min.y, 3, tnear, tfar, face)) return -1.0f;
    if (!clipPlane(d.z, s.max.z - o.z, 4, tnear, tfar, face)) return -1.0f;
    if (!clipPlane(-d.z, o.z - s.min.z, 5, tnear, tfar, face)) return -1.0f;
    Slope sl{0.0f, 0.0f, 0.0f};
    const bool ramped = s.ramp >= Ramp::RisePosX && s.ramp <= Ramp::RiseNegZ;
    if (ramped) {
        sl = slopeOf(s);
        float den, num;
        if (s.ramp <= Ramp::RiseNegX) {
            den = d.x * sl.nx + d.y;
            num = sl.e - (sl.nx * o.x + o.y);
        } else {
            den = d.y + d.z * sl.nz;
            num = sl.e - (o.y + sl.nz * o.z);
        }
        if (!clipPlane(den, num, 6, tnear, tfar, face)) return -1.0f;
    }
    switch (face) {
        case -1: return -1.0f;
        case 0: faceNormal = V3{1.0f, 0.0f, 0.0f}; break;
        case 1: faceNormal = V3{-1.0f, 0.0f, 0.0f}; break;
        case 2: faceNormal = V3{0.0f, 1.0f, 0.0f}; break;
        case 3: faceNormal = V3{0.0f, -1.0f, 0.0f}; break;
        case 4: faceNormal = V3{0.0f, 0.0f, 1.0f}; break;
        case 5: faceNormal = V3{0.0f, 0.0f, -1.0f}; break;
        default: faceNormal = V3{sl.nx, 1.0f, sl.nz}; break;
    }
    return tnear;
}

V3 unitOf(V3 n) {
    const float len = fsqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
    if (!(len > 1e-8f)) return V3{0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / len;
    return V3{n.x * inv, n.y * inv, n.z * inv};
}

// Solids binned by their x-z extent on a coarse grid over the navigation nodes, for link
// building (the map's own grid is built after the links). A pair of nodes takes the union
// of the bins its rays' padded boxes cover; a solid a box can touch shares at least one bin
// with it (the binning is a monotonic function of x and z), so nothing that could be hit
// is left out.
struct SolidBins {
    static constexpr int kSide = 16;
    static constexpr int kWords = kMaxSolids / 64;
    float x0, z0, invCellX, invCellZ;
    uint64_t bins[kSide * kSide][kWords];
};

// Bin coordinate of a grid position; below the grid (or NaN) is -1, beyond it kSide.
int binLow(float v) {
    if (v >= 0.0f && v < static_cast<float>(SolidBins::kSide)) return static_cast<int>(v);
    return v >= 0.0f ? SolidBins::kSide : -1;
}
// The same, but NaN counts as beyond the grid, so a NaN extent spans every bin.
int binHigh(float v) {
    if (v >= 0.0f && v < static_cast<float>(SolidBins::kSide)) return static_cast<int>(v);
    return v < 0.0f ? -1 : SolidBins::kSide;
}

struct BinRange {
    int u0, u1, v0, v1;
};

BinRange binRange(const SolidBins& g, float loX, float hiX, float loZ, float hiZ) {
    return BinRange{binLow((loX - g.x0) * g.invCellX), binHigh((hiX - g.x0) * g.invCellX),
                    binLow((loZ - g.z0) * g.invCellZ), binHigh((hiZ - g.z0) * g.invCellZ)};
}

inline int clampBin(int b) { return b < 0 ? 0 : (b >= SolidBins::kSide ? SolidBins::kSide - 1 : b); }

// False when the nodes span no usable grid; rays then test every solid.
bool binSolids(const Map& m, SolidBins& g) {
    if (m.navCount <= 0) return false;
    float loX = m.navNodes[0].x, hiX = loX, loZ = m.navNodes[0].z, hiZ = loZ;
    for (int32_t i = 1; i < m.navCount; ++i) {
        loX = fmin2(loX, m.navNodes[i].x);
        hiX = fmax2(hiX, m.navNodes[i].x);
        loZ = fmin2(loZ, m.navNodes[i].z);
        hiZ = fmax2(hiZ, m.navNodes[i].z);
    }
    const float side = static_cast<float>(SolidBins::kSide);
    g.x0 = loX - 1.0f;
    g.z0 = loZ - 1.0f;
    g.invCellX = side / ((hiX + 1.0f) - g.x0);
    g.invCellZ = side / ((hiZ + 1.0f) - g.z0);
    if (!(isFinite(g.x0) && isFinite(g.z0) && isFinite(g.invCellX) && isFinite(g.invCellZ) && g.invCellX > 0.0f &&
          g.invCellZ > 0.0f))
        return false;
    for (auto& bin : g.bins)
        for (uint64_t& w : bin) w = 0;
    const int32_t count = m.solidCount < kMaxSolids ? m.solidCount : kMaxSolids;
    for (int32_t k = 0; k < count; ++k) {
        const Solid& s = m.solids[k];
        if (s.paint == Paint::None) continue;
        const BinRange r = binRange(g, s.min.x, s.max.x, s.min.z, s.max.z);
        if (r.u1 < 0 || r.u0 >= SolidBins::kSide || r.v1 < 0 || r.v0 >= SolidBins::kSide) continue;
        for (int v = clampBin(r.v0); v <= clampBin(r.v1); ++v)
            for (int u = clampBin(r.u0); u <= clampBin(r.u1); ++u)
                g.bins[v * SolidBins::kSide + u][k >> 6] |= uint64_t{1} << (k & 63);
    }
    return true;
}

// The padded bounding box of a ray's first `best` units; a solid outside it is never hit.
struct RayBox {
    float loX, hiX, loY, hiY, loZ, hiZ;
};

SIM_INLINE RayBox rayBox(V3 o, V3 d, float best) {
    const float ex = d.x * best + o.x;
    const float ey = d.y * best + o.y;
    const float ez = d.z * best + o.z;
    return RayBox{fmin2(o.x, ex) - 0.01f, fmax2(o.x, ex) + 0.01f, fmin2(o.y, ey) - 0.01f,
                  fmax2(o.y, ey) + 0.01f, fmin2(o.z, ez) - 0.01f, fmax2(o.z, ez) + 0.01f};
}

SIM_INLINE bool outside(const Solid& s, const RayBox& b) {
    return b.loX > s.max.x || s.min.x > b.hiX || b.loY > s.max.y || s.min.y > b.hiY || b.loZ > s.max.z ||
           s.min.z > b.hiZ;
}

// Solids near the ray's path, in index order; returns the nearest entry distance, best
// when none is nearer.
SIM_INLINE float raySolids(const Map& m, V3 o, V3 d, float best, V3* normal, int32_t* index) {
    const RayBox box = rayBox(o, d, best);
    uint64_t scratch[SolidGrid::kWords];
    int words = 0;
    const uint64_t* candidates = solidsAlong(m, o, d, best, 0.01f, scratch, words);
    for (int w = 0; w < words; ++w) {
        for (uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
            const int32_t k = w * 64 + __builtin_ctzll(bits);
            const Solid& s = m.solids[k];
            if (s.paint == Paint::None || outside(s, box)) continue;
            V3 n{0.0f, 0.0f, 0.0f};
            const float tnear = clipSolid(s, o, d, best, n);
            if (tnear < 0.0f) continue;
            if (normal) *normal = unitOf(n);
            if (best > tnear) {
                best = tnear;
                if (index) *index = k;
            }
        }
    }
    return best;
}

// Grid slab of one axis: narrows [tmin, tmax] to where the ray is inside [lo, hi] on it.
void slab(float o, float d, float lo, float hi, float& tmin, float& tmax) {
    const float ta = (hi - o) / d;
    const float tb = (lo - o) / d;
    const float enter = fmin2(ta, tb);
    const float leave = ta < tb ? tb : ta;
    tmin = fmax2(tmin, enter);
    tmax = fmin2(tmax, leave);
}

// The two triangles of cell (i, j), A then B; returns the hit distance or -1.
float rayCell(const Terrain& t, int32_t i, int32_t j, V3 o, V3 d, float tCur, float tExit, V3& hitNormal) {
    const int32_t n = t.n;
    const float cell = t.cell;
    const float h00 = t.heights[j * n + i];
    const float h10 = t.heights[j * n + i + 1];
    const float h01 = t.heights[(j + 1) * n + i];
    const float h11 = t.heights[(j + 1) * n + i + 1];
    const float cx = t.originX + static_cast<float>(i) * cell;
    const float cz = t.originZ + static_cast<float>(j) * cell;
    const float rx = o.x - cx;
    const float rz = o.z - cz;
    float hitA = 1e30f;
    float result = -1.0f;
    for (int tri = 0; tri < 2; ++tri) {
        const float gx = tri == 0 ? (h10 - h00) / cell : (h11 - h01) / cell;
        const float gz = tri == 0 ? (h11 - h10) / cell : (h01 - h00) / cell;
        const float den = (d.y - d.x * gx) - d.z * gz;
        if (den >= 0.0f) continue;  // hit only from above
        const float th = -(o.y - ((rx * gx + h00) + rz * gz)) / den;
        const float u = ((d.x * th + o.x) - cx) / cell;
        const float v = ((d.z * th + o.z) - cz) / cell;
        const float limit = tri == 0 ? 1e30f : hitA;
        if (th < 0.0f || tCur - 1e-4f > th || th > tExit + 1e-4f || th >= limit) continue;
        if (u < -1e-4f || v < -1e-4f || u > 1.0001f || v > 1.0001f) continue;
        if (tri == 0 ? v - 1e-4f > u : u > v + 1e-4f) continue;
        hitNormal = unitTerrainNormal(gx, gz);
        result = th;
        if (tri == 0) hitA = th;
    }
    return result;
}

// One axis of the grid walk from cell c: the step, the distance to the next cell
// boundary and the distance between boundaries (1e30 when the ray is level on it).
void walkAxis(float o, float d, float origin, float cell, int32_t c, int32_t& step, float& tNext, float& tDelta) {
    step = d > 0.0f ? 1 : -1;
    tNext = 1e30f;
    tDelta = 1e30f;
    if (d > 0.0f) {
        tNext = ((static_cast<float>(c + 1) * cell + origin) - o) / d;
        tDelta = cell / d;
    } else if (d < 0.0f) {
        tNext = ((static_cast<float>(c) * cell + origin) - o) / d;
        tDelta = (-cell) / d;
    }
}

// The terrain grid walk; returns the hit distance when it is below best, else best.
float rayTerrain(const Terrain& t, V3 o, V3 d, float best, V3* normal, int32_t* index) {
    const int32_t n = t.n;
    const float cell = t.cell;
    const float span = static_cast<float>(n - 1) * cell;
    const float x0 = t.originX, x1 = t.originX + span;
    const float z0 = t.originZ, z1 = t.originZ + span;

    float tmin = 0.0f, tmax;
    if (d.x == 0.0f) {
        tmax = (o.x < x0 || o.x > x1) ? -1.0f : best;
    } else {
        const float ta = (x1 - o.x) / d.x;
        const float tb = (x0 - o.x) / d.x;
        const float lo = fmin2(ta, tb);
        const float hi = ta < tb ? tb : ta;
        tmin = lo < 0.0f ? 0.0f : lo;
        tmax = fmin2(best, hi);
    }
    if (d.z == 0.0f) {
        if (o.z < z0 || o.z > z1) tmax = -1.0f;
    } else {
        slab(o.z, d.z, z0, z1, tmin, tmax);
    }
    if (d.y < 0.0f) {
        tmin = fmax2(tmin, (t.maxHeight - o.y) / d.y);
    } else if (o.y > t.maxHeight) {
        return best;
    }
    if (tmin > tmax) return best;

    int32_t i = startCell(((d.x * tmin + o.x) - x0) / cell, n);
    int32_t j = startCell(((d.z * tmin + o.z) - z0) / cell, n);

    int32_t stepX, stepZ;
    float tNextX, tDeltaX, tNextZ, tDeltaZ;
    walkAxis(o.x, d.x, x0, cell, i, stepX, tNextX, tDeltaX);
    walkAxis(o.z, d.z, z0, cell, j, stepZ, tNextZ, tDeltaZ);

    float tCur = tmin;
    for (int step = 0; step < 708; ++step) {
        const float tExit = fmin2(fmin2(tNextX, tNextZ), tmax);
        const float h00 = t.heights[j * n + i];
        const float h10 = t.heights[j * n + i + 1];
        const float h01 = t.heights[(j + 1) * n + i];
        const float h11 = t.heights[(j + 1) * n + i + 1];
        const float yMin = fmin2(d.y * tCur + o.y, d.y * tExit + o.y);
        const float top = fmax2(fmax2(h00, h10), fmax2(h01, h11));
        if (top >= yMin) {
            V3 hn{0.0f, 0.0f, 0.0f};
            const float th = rayCell(t, i, j, o, d, tCur, tExit, hn);
            if (th >= 0.0f) {
                if (th < best) {
                    if (normal) *normal = hn;
                    if (index) *index = -2;
                    return th;
                }
                return best;
            }
        }
        if (tExit >= tmax) break;
        if (tNextZ > tNextX) {
            tCur = tNextX;
            tNextX = tNextX + tDeltaX;
            i += stepX;
        } else {
            tCur = tNextZ;
            tNextZ = tNextZ + tDeltaZ;
            j += stepZ;
        }
        if (i < 0 || i > n - 2 || j < 0 || j > n - 2) break;
    }
    return best;
}

inline bool isFiniteRay(V3 o, V3 d, float maxDist) {
    return isFinite(o.x) && isFinite(o.y) && isFinite(o.z) && isFinite(d.x) && isFinite(d.y) && isFinite(d.z) &&
           isFinite(maxDist);
}

float castRay(const Map& m, V3 origin, V3 dir, float maxDist, V3* normal, int32_t* index) {
    // A non-finite ray is a miss: NaN would otherwise pass the parallel-face tests and
    // reach the grid walk as an index far outside the heights.
    if (!isFiniteRay(origin, dir, maxDist)) return maxDist;
    float best = raySolids(m, origin, dir, maxDist, normal, index);
    if (m.terrain.n > 1) best = rayTerrain(m.terrain, origin, dir, best, normal, index);
    return best;
}

bool isLavaIndex(const Map& m, int32_t index) {
    return index >= 0 && index < m.solidCount && m.solids[index].paint == Paint::Lava;
}

// One direction of a candidate link and the rays that decide it: two sight lines from a
// towards b and floor probes under the path at 0.8 spacing.
struct LinkRays {
    V3 a;
    float dx, dy, dz, dist;
    V3 dir;
    int32_t steps;  // probes k = 1 .. steps - 1
    float drop;
};

constexpr float kSightHeights[2] = {0.5f, 1.4f};
constexpr V3 kDown{0.0f, -1.0f, 0.0f};

// False when a to b can have no link whatever the solids: too far across, too close, or a
// node so broken that its probe count is out of range (a node that is not finite always
// is: its distance comes out NaN or infinite).
bool linkRays(V3 a, V3 b, LinkRays& r) {
    r.a = a;
    r.dx = b.x - a.x;
    r.dy = b.y - a.y;
    r.dz = b.z - a.z;
    if (fsqrt(r.dx * r.dx + r.dz * r.dz) > 24.0f) return false;
    if (!(isFinite(a.x) && isFinite(a.y) && isFinite(a.z) && isFinite(b.x) && isFinite(b.y) && isFinite(b.z)))
        return false;
    r.dist = fsqrt((r.dy * r.dy + r.dx * r.dx) + r.dz * r.dz);
    if (r.dist < 0.01f) return false;
    const float inv = 1.0f / r.dist;
    r.dir = V3{r.dx * inv, r.dy * inv, r.dz * inv};
    // Nodes are finite and within 24 horizontally; a step count this large (or NaN)
    // means a broken node, which gets no link rather than an undefined conversion.
    const float q = r.dist / 0.8f;
    if (!(q < 16384.0f)) return false;
    r.steps = static_cast<int32_t>(q) + 1;
    r.drop = r.dy < -0.6f ? 12.0f : 1.8f;
    return true;
}

SIM_INLINE V3 sightFrom(const LinkRays& r, float h) { return V3{r.a.x + 0.0f, r.a.y + h, r.a.z + 0.0f}; }

SIM_INLINE V3 probeAt(const LinkRays& r, int32_t k) {
    const float f = static_cast<float>(k) / static_cast<float>(r.steps);
    return V3{r.dx * f + r.a.x, (r.dy * f + r.a.y) + 0.6f, r.dz * f + r.a.z};
}

// The union of ray boxes. The boxes of links that linkRays accepts are finite (their
// nodes are finite and their lengths bounded), so the union takes no care of NaN; it is
// checked once whole before use, and anything not finite falls back to every solid.
struct BoxUnion {
    RayBox box;
    bool any;
};

SIM_INLINE void widen(BoxUnion& u, const RayBox& b) {
    if (!u.any) {
        u.box = b;
        u.any = true;
        return;
    }
    u.box = RayBox{fmin2(u.box.loX, b.loX), fmax2(u.box.hiX, b.hiX), fmin2(u.box.loY, b.loY),
                   fmax2(u.box.hiY, b.hiY), fmin2(u.box.loZ, b.loZ), fmax2(u.box.hiZ, b.hiZ)};
}

// Each coordinate of probeAt is a rounded monotonic function of k, and each bound of a
// straight-down ray's box a rounded monotonic function of its origin, so the first and
// the last probe's boxes span those of all the probes between.
void widenByLink(BoxUnion& u, const LinkRays& r) {
    for (const float h : kSightHeights) widen(u, rayBox(sightFrom(r, h), r.dir, r.dist));
    if (r.steps > 1) {
        widen(u, rayBox(probeAt(r, 1), kDown, r.drop));
        widen(u, rayBox(probeAt(r, r.steps - 1), kDown, r.drop));
    }
}

// The solids any ray of a node pair can meet, in index order: every solid that is not a
// clip box and reaches into the union of the rays' boxes. Each ray still tests its own
// box, so working through this list gives what working through every solid gives.
struct PairSolids {
    int32_t count;
    int32_t lavaCount;
    int32_t lastFloor;  // list position of the solid the last probe stood on, or -1
    int16_t index[kMaxSolids];
    int16_t lavaAt[kMaxSolids];  // list positions of the lava solids
};

void gatherPair(const Map& m, const SolidBins* bins, const BoxUnion& u, PairSolids& list) {
    list.count = 0;
    list.lavaCount = 0;
    list.lastFloor = -1;
    const int32_t count = m.solidCount < kMaxSolids ? m.solidCount : kMaxSolids;
    const int words = (count + 63) >> 6;
    uint64_t candidates[SolidBins::kWords];
    for (int w = 0; w < words; ++w) {
        const int left = count - w * 64;
        candidates[w] = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    }
    const bool boxed = u.any && isFinite(u.box.loX) && isFinite(u.box.hiX) && isFinite(u.box.loY) &&
                       isFinite(u.box.hiY) && isFinite(u.box.loZ) && isFinite(u.box.hiZ);
    if (boxed && bins) {
        const BinRange r = binRange(*bins, u.box.loX, u.box.hiX, u.box.loZ, u.box.hiZ);
        if (r.u0 >= 0 && r.u1 < SolidBins::kSide && r.v0 >= 0 && r.v1 < SolidBins::kSide) {
            for (int w = 0; w < words; ++w) {
                uint64_t touched = 0;
                for (int v = r.v0; v <= r.v1; ++v)
                    for (int c = r.u0; c <= r.u1; ++c) touched |= bins->bins[v * SolidBins::kSide + c][w];
                candidates[w] &= touched;
            }
        }
    }
    for (int w = 0; w < words; ++w) {
        for (uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
            const int32_t k = w * 64 + __builtin_ctzll(bits);
            const Solid& s = m.solids[k];
            if (s.paint == Paint::None || (boxed && outside(s, u.box))) continue;
            if (s.paint == Paint::Lava) list.lavaAt[list.lavaCount++] = static_cast<int16_t>(list.count);
            list.index[list.count++] = static_cast<int16_t>(k);
        }
    }
}

// A sight ray through the pair's solids: castRay's distance, except that once it is
// below stopBelow the ray stops there (the caller only asks whether it is).
float sightRay(const Map& m, const PairSolids& list, V3 o, V3 d, float maxDist, float stopBelow) {
    if (!isFiniteRay(o, d, maxDist)) return maxDist;
    float best = maxDist;
    const RayBox box = rayBox(o, d, best);
    for (int32_t i = 0; i < list.count; ++i) {
        const Solid& s = m.solids[list.index[i]];
        if (outside(s, box)) continue;
        V3 n{0.0f, 0.0f, 0.0f};
        const float tnear = clipSolid(s, o, d, best, n);
        if (tnear < 0.0f) continue;
        if (best > tnear) {
            best = tnear;
            if (best < stopBelow) return best;
        }
    }
    if (m.terrain.n > 1) best = rayTerrain(m.terrain, o, d, best, nullptr, nullptr);
    return best;
}

// Whether a straight-down probe from o (with box its rayBox) enters solid s within drop.
// A solid's entry distance does not depend on the other solids; only whether it is
// accepted does, through best, and a solid accepted below best is accepted below drop.
SIM_INLINE bool enteredBelow(const Solid& s, V3 o, float drop, const RayBox& box) {
    if (outside(s, box)) return false;
    V3 n{0.0f, 0.0f, 0.0f};
    const float tnear = clipSolid(s, o, kDown, drop, n);
    return tnear >= 0.0f && drop > tnear;
}

// Whether a straight-down probe from o finds a floor within drop that is not lava, as
// castRay's distance and index decide it.
bool floorUnder(const Map& m, PairSolids& list, V3 o, float drop) {
    if (!isFiniteRay(o, kDown, drop)) return false;
    const RayBox box = rayBox(o, kDown, drop);
    bool lavaEntered = false;
    for (int32_t i = 0; i < list.lavaCount && !lavaEntered; ++i)
        lavaEntered = enteredBelow(m.solids[list.index[list.lavaAt[i]]], o, drop, box);
    if (lavaEntered) {
        // Lava within reach: whether it is the nearest takes castRay's own scan.
        float best = drop;
        int32_t index = -1;
        for (int32_t i = 0; i < list.count; ++i) {
            const Solid& s = m.solids[list.index[i]];
            if (outside(s, box)) continue;
            V3 n{0.0f, 0.0f, 0.0f};
            const float tnear = clipSolid(s, o, kDown, best, n);
            if (tnear < 0.0f) continue;
            if (best > tnear) {
                best = tnear;
                index = list.index[i];
            }
        }
        if (m.terrain.n > 1) best = rayTerrain(m.terrain, o, kDown, best, nullptr, &index);
        return !(best >= drop) && !isLavaIndex(m, index);
    }
    // No lava within reach, so castRay's nearest solid cannot be lava: any solid entered
    // within reach is a floor. Until one is found best stays at drop, so the order of the
    // tries does not matter: the last probe's floor, the likeliest, goes first.
    const int32_t first = list.lastFloor;
    if (first >= 0 && enteredBelow(m.solids[list.index[first]], o, drop, box)) return true;
    for (int32_t i = 0; i < list.count; ++i) {
        if (i != first && enteredBelow(m.solids[list.index[i]], o, drop, box)) {
            list.lastFloor = i;
            return true;
        }
    }
    return m.terrain.n > 1 && rayTerrain(m.terrain, o, kDown, drop, nullptr, nullptr) < drop;
}

// Whether one flat solid is a floor for every probe of a link whose list holds no lava
// (then each probe passes). For a flat solid with min.y <= max.y, enteredBelow is a
// conjunction of comparisons each monotonic in one coordinate of the probe, and each
// coordinate is monotonic in k, so the probes it holds up form a run: holding up the first
// and the last, it holds up all of them.
bool floorSpansProbes(const Map& m, const PairSolids& list, const LinkRays& r) {
    if (list.lavaCount != 0 || r.steps < 3) return false;
    const V3 first = probeAt(r, 1), last = probeAt(r, r.steps - 1);
    if (!isFiniteRay(first, kDown, r.drop) || !isFiniteRay(last, kDown, r.drop)) return false;
    const RayBox firstBox = rayBox(first, kDown, r.drop), lastBox = rayBox(last, kDown, r.drop);
    for (int32_t i = 0; i < list.count; ++i) {
        const Solid& s = m.solids[list.index[i]];
        if ((s.ramp >= Ramp::RisePosX && s.ramp <= Ramp::RiseNegZ) || !(s.min.y <= s.max.y)) continue;
        if (enteredBelow(s, first, r.drop, firstBox) && enteredBelow(s, last, r.drop, lastBox)) return true;
    }
    return false;
}

// Whether a bot can walk the link: clear sight at two heights and floor under the path,
// never lava, within reach of the drop allowance.
bool walkable(const Map& m, PairSolids& list, const LinkRays& r) {
    for (const float h : kSightHeights) {
        if (sightRay(m, list, sightFrom(r, h), r.dir, r.dist, r.dist - 0.05f) < r.dist - 0.05f) return false;
    }
    if (floorSpansProbes(m, list, r)) return true;
    for (int32_t k = 1; k < r.steps; ++k) {
        if (!floorUnder(m, list, probeAt(r, k), r.drop)) return false;
    }
    return true;
}

// Rebuilds every link row from the nodes. Links are directed and each direction is
// tested on its own; the two directions of a pair share one list of solids.
void linkNav(Map& m) {
    SolidBins bins;
    const SolidBins* useBins = binSolids(m, bins) ? &bins : nullptr;
    const int32_t count = m.navCount;
    for (int32_t i = 0; i < count; ++i) m.navLinks[i][0] = m.navLinks[i][1] = m.navLinks[i][2] = m.navLinks[i][3] = 0;
    PairSolids list;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            LinkRays there, back;
            const bool tryThere = linkRays(m.navNodes[i], m.navNodes[j], there);
            const bool tryBack = linkRays(m.navNodes[j], m.navNodes[i], back);
            if (!tryThere && !tryBack) continue;
            BoxUnion u{RayBox{}, false};
            if (tryThere) widenByLink(u, there);
            if (tryBack) widenByLink(u, back);
            gatherPair(m, useBins, u, list);
            if (tryThere && walkable(m, list, there)) m.navLinks[i][j >> 6] |= uint64_t{1} << (j & 63);
            if (tryBack && walkable(m, list, back)) m.navLinks[j][i >> 6] |= uint64_t{1} << (i & 63);
        }
    }
}

}  // namespace

float terrainHeight(const Terrain& t, float x, float z) {
    Cell c;
    if (!terrainCell(t, x, z, c)) return -1e9f;
    if (c.fa >= c.fb) return ((c.h10 - c.h00) * c.fa + c.h00) + (c.h11 - c.h10) * c.fb;
    return ((c.h01 - c.h00) * c.fb + c.h00) + (c.h11 - c.h01) * c.fa;
}

V3 terrainNormal(const Terrain& t, float x, float z) {
    Cell c;
    if (!terrainCell(t, x, z, c)) return V3{0.0f, 1.0f, 0.0f};
    if (c.fa >= c.fb) return unitTerrainNormal((c.h10 - c.h00) / t.cell, (c.h11 - c.h10) / t.cell);
    return unitTerrainNormal((c.h11 - c.h01) / t.cell, (c.h01 - c.h00) / t.cell);
}

float terrainHeightAndNormal(const Terrain& t, float x, float z, V3& normal) {
    Cell c;
    if (!terrainCell(t, x, z, c)) {
        normal = V3{0.0f, 1.0f, 0.0f};
        return -1e9f;
    }
    if (c.fa >= c.fb) {
        normal = unitTerrainNormal((c.h10 - c.h00) / t.cell, (c.h11 - c.h10) / t.cell);
        return ((c.h10 - c.h00) * c.fa + c.h00) + (c.h11 - c.h10) * c.fb;
    }
    normal = unitTerrainNormal((c.h11 - c.h01) / t.cell, (c.h01 - c.h00) / t.cell);
    return ((c.h01 - c.h00) * c.fb + c.h00) + (c.h11 - c.h01) * c.fa;
}

float solidTop(const Solid& s, float x, float z) {
    float t;
    switch (s.ramp) {
        case Ramp::RisePosX: t = (x - s.min.x) / (s.max.x - s.min.x); break;
        case Ramp::RiseNegX: t = (s.max.x - x) / (s.max.x - s.min.x); break;
        case Ramp::RisePosZ: t = (z - s.min.z) / (s.max.z - s.min.z); break;
        case Ramp::RiseNegZ: t = (s.max.z - z) / (s.max.z - s.min.z); break;
        default: return s.max.y;
    }
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return (s.max.y - s.min.y) * t + s.min.y;
}

float rayMap(const Map& m, V3 origin, V3 dir, float maxDist, V3* normal, int32_t* index) {
    return castRay(m, origin, dir, maxDist, normal, index);
}

float mapFloorAt(const Map& m, float x, float z) {
    int32_t index = -1;
    const float dist = rayMap(m, V3{x, 30.0f, z}, V3{0.0f, -1.0f, 0.0f}, 60.0f, nullptr, &index);
    if (dist >= 60.0f || isLavaIndex(m, index)) return -100.0f;
    return 30.0f - dist;
}

void linkMapNav(Map& m) { linkNav(m); }

// Whether node i can be seen from p: the sight ray of nearestNav.
static bool navSeen(const Map& m, V3 p, int32_t i, float l) {
    const float dist = fsqrt(l);
    if (dist <= 0.01f) return true;
    const V3 node = m.navNodes[i];
    const V3 d{node.x - p.x, node.y - p.y, node.z - p.z};
    const float inv = 1.0f / dist;
    const V3 from{p.x + 0.0f, p.y + 0.8f, p.z + 0.0f};
    return !(rayMap(m, from, V3{d.x * inv, d.y * inv, d.z * inv}, dist, nullptr, nullptr) < dist - 0.05f);
}

// The nearest seen node is the first seen one in order of (distance, index), which is
// what a scan in index order keeping the best seen node finds; trying the nodes in that
// order mostly casts one or two sight rays instead of one per closer node met.
int32_t nearestNav(const Map& m, V3 p) {
    const int32_t count = m.navCount;
    if (count <= 0) return 0;
    float l[kMaxNav];
    bool open[kMaxNav];
    float anyBest = 1e18f;
    int32_t anyIdx = 0;
    for (int32_t i = 0; i < count; ++i) {
        const V3 node = m.navNodes[i];
        const V3 d{node.x - p.x, node.y - p.y, node.z - p.z};
        l[i] = (d.x * d.x + d.y * d.y) + d.z * d.z;
        open[i] = l[i] < 1e18f;  // farther (or NaN) is never taken by the scan
        if (l[i] < anyBest) {
            anyIdx = i;
            anyBest = l[i];
        }
    }
    for (;;) {
        int32_t next = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (open[i] && (next < 0 || l[i] < l[next])) next = i;
        }
        if (next < 0) return anyIdx;
        if (navSeen(m, p, next, l[next])) return next;
        open[next] = false;
    }
}

}  // namespace sim
