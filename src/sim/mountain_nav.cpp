// Castle peak's remaining spawns and gun pads, its navigation nodes, and the links
// between them, found by walking over the ground and the solids rather than by sight.
#include <cstring>
#include <initializer_list>

#include "sim/mountain_detail.h"

namespace sim::mountain {
namespace {

// Static so that a build needs no large stack; building maps is single-threaded.
Near gNear;
Near gOnPath;

constexpr float kOpenOffsets[9][2] = {{0.0f, 0.0f}, {3.0f, 0.0f},  {-3.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, -3.0f},
                                      {5.0f, 5.0f}, {-5.0f, 5.0f}, {5.0f, -5.0f}, {-5.0f, -5.0f}};

bool isRamp(const Solid& s) { return s.ramp >= Ramp::RisePosX && s.ramp <= Ramp::RiseNegZ; }

void collectNear(const Map& m, Near& near, V3 a, V3 b) {
    const float x0 = fmin2(a.x, b.x) - 1.5f;
    const float x1 = fmax2(a.x, b.x) + 1.5f;
    const float z0 = fmin2(a.z, b.z) - 1.5f;
    const float z1 = fmax2(a.z, b.z) + 1.5f;
    const float y0 = fmin2(a.y, b.y) - 4.0f;
    const float y1 = fmax2(a.y, b.y) + 4.0f;
    near.count = 0;
    // Only the solids the grid puts near the box can reach into it; they come in index
    // order, so the list is the one a scan of every solid makes.
    uint64_t candidates[SolidGrid::kWords];
    const int words = solidsNear(m, x0, x1, z0, z1, candidates);
    for (int w = 0; w < words; ++w) {
        for (uint64_t bits = candidates[w]; bits != 0 && near.count < kNearCapacity; bits &= bits - 1) {
            const int i = w * 64 + __builtin_ctzll(bits);
            const Solid& s = m.solids[i];
            if (s.min.x <= x1 && x0 <= s.max.x && s.min.z <= z1 && z0 <= s.max.z && s.min.y <= y1 && y0 <= s.max.y) {
                near.index[near.count++] = i;
            }
        }
    }
}

// Whether the segment from a to b passes within r of the solid's footprint (slab test
// in x and z).
bool segmentPasses(const Solid& s, V3 a, V3 b, float r) {
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float from[2] = {a.x, a.z};
    const float to[2] = {b.x, b.z};
    const float lo[2] = {s.min.x - r, s.min.z - r};
    const float hi[2] = {s.max.x + r, s.max.z + r};
    for (int k = 0; k < 2; ++k) {
        const float d = to[k] - from[k];
        if (d == 0.0f) {
            if (from[k] < lo[k] || from[k] > hi[k]) return false;
            continue;
        }
        float ta = (lo[k] - from[k]) / d;
        float tb = (hi[k] - from[k]) / d;
        if (ta > tb) {
            const float swap = ta;
            ta = tb;
            tb = swap;
        }
        t0 = fmax2(t0, ta);
        t1 = fmin2(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// Keeps, in order, the near solids that a walk between a and b can touch at all: the
// walker's samples lie on the segment and reach 0.45 to each side, so a solid farther
// than that (with a wide allowance for rounding) never takes part. Walking then gives
// the same answer as with the whole list, only faster.
void keepOnPath(const Map& m, const Near& near, Near& out, V3 a, V3 b) {
    out.count = 0;
    for (int i = 0; i < near.count; ++i) {
        if (segmentPasses(m.solids[near.index[i]], a, b, 0.5f)) out.index[out.count++] = near.index[i];
    }
}

void setLink(Map& m, int from, int to) { m.navLinks[from][to >> 6] |= uint64_t{1} << (to & 63); }

}  // namespace

void linkAll(Map& m) {
    for (int i = 0; i < m.navCount; ++i) std::memset(m.navLinks[i], 0, sizeof(m.navLinks[i]));
    for (int i = 0; i < m.navCount; ++i) {
        const V3 a = m.navNodes[i];
        for (int j = i + 1; j < m.navCount; ++j) {
            const V3 b = m.navNodes[j];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            if (fsqrt(dx * dx + dz * dz) > 35.0f) continue;
            collectNear(m, gNear, a, b);
            keepOnPath(m, gNear, gOnPath, a, b);
            if (walkLink(m, gOnPath, a, b)) setLink(m, i, j);
            if (walkLink(m, gOnPath, b, a)) setLink(m, j, i);
        }
    }
}

namespace {

// Drops the nodes with no way out or no way in, keeping the others' order, and gives
// the survivors the links they had. A link depends only on its two nodes and the
// solids, so this equals linking the survivors afresh, at a fraction of the cost.
void pruneAndRelink(Map& m) {
    const int count = m.navCount;
    uint64_t incoming[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        for (int w = 0; w < 4; ++w) incoming[w] |= m.navLinks[i][w];
    }
    int oldIndex[kMaxNav];
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        bool out = false;
        for (int j = 0; j < count && !out; ++j) out = navLinked(m, i, j);
        const bool in = (incoming[i >> 6] >> (i & 63)) & 1u;
        if (out && in) {
            oldIndex[kept] = i;
            m.navNodes[kept++] = m.navNodes[i];
        }
    }
    m.navCount = kept;
    if (kept == count) return;
    // Old row k is read only for new indices up to k, so rewriting in order is safe.
    for (int k = 0; k < kept; ++k) {
        uint64_t row[4] = {0, 0, 0, 0};
        for (int j = 0; j < kept; ++j) {
            if (navLinked(m, oldIndex[k], oldIndex[j])) row[j >> 6] |= uint64_t{1} << (j & 63);
        }
        std::memcpy(m.navLinks[k], row, sizeof(row));
    }
}

void addPad(Map& m, V3 p) { addGunPad(m, GunPad{p, 1, PadKind::Bag}); }

void spawnsAndPads(Map& m) {
    constexpr float kSpawnSites[3][2] = {{-42.0f, 56.0f}, {4.0f, 58.0f}, {45.0f, 54.0f}};
    for (const auto& site : kSpawnSites) {
        for (const float s : {-1.0f, 1.0f}) {
            V3 p;
            if (openNear(m, s * site[0], s * site[1], &p)) spawnFacingCentre(m, p);
        }
    }
    spawnFacingCentre(m, {0.0f, 8.05f, 15.5f});
    spawnFacingCentre(m, {0.0f, 8.05f, -15.5f});

    addPad(m, {0.0f, 11.05f, 0.0f});
    addPad(m, {17.0f, 19.0f, 17.0f});
    addPad(m, {-17.0f, 19.0f, -17.0f});
    addPad(m, {15.0f, 8.05f, 4.0f});
    addPad(m, {-15.0f, 8.05f, -4.0f});
    addPad(m, {6.0f, terrainHeight(m.terrain, 6.0f, 30.0f), 30.0f});
    addPad(m, {-6.0f, terrainHeight(m.terrain, -6.0f, -30.0f), -30.0f});
    constexpr float kPadSites[2][2] = {{-20.0f, 58.0f}, {58.0f, 48.0f}};
    for (const auto& site : kPadSites) {
        for (const float s : {-1.0f, 1.0f}) {
            V3 p;
            if (openNear(m, s * site[0], s * site[1], &p)) addPad(m, p);
        }
    }
}

void addNodeNear(Map& m, float x, float z) {
    V3 p;
    if (openNear(m, x, z, &p)) addNav(m, p);
}

void pathAndGridNodes(Map& m) {
    for (const float s : {-1.0f, 1.0f}) {
        for (const float d : {36.0f, 46.0f, 56.0f}) {
            addNodeNear(m, s * d, 0.0f);
            addNodeNear(m, 0.0f, s * d);
        }
    }
    for (int col = 0; col < 13; ++col) {
        const float x = static_cast<float>(-96 + 16 * col);
        for (int row = 0; row < 10; ++row) {
            const float z = static_cast<float>(-72 + 16 * row);
            if (absf(x) < 31.0f && absf(z) < 31.0f) continue;  // the castle
            const float xw = x + 74.0f;
            const float xe = x - 74.0f;
            if (x <= -31.0f && xw * xw + z * z < 400.0f) continue;  // the outposts
            if (x >= 31.0f && xe * xe + z * z < 400.0f) continue;
            if (!(mountainFactor(x, z) <= 0.92f)) continue;
            addNodeNear(m, x, z);
        }
    }
}

}  // namespace

bool openNear(const Map& m, float x, float z, V3* out) {
    for (const auto& off : kOpenOffsets) {
        const float cx = x + off[0];
        const float cz = z + off[1];
        if (terrainNormal(m.terrain, cx, cz).y < 0.8f) continue;
        const float g = terrainHeight(m.terrain, cx, cz);
        bool blocked = false;
        for (int i = 0; i < m.solidCount && !blocked; ++i) {
            const Solid& s = m.solids[i];
            blocked = s.min.x <= cx + 1.0f && cx - 1.0f <= s.max.x && s.min.z <= cz + 1.0f && cz - 1.0f <= s.max.z &&
                      s.max.y > g + 0.1f && s.min.y < g + 2.0f;
        }
        if (blocked) continue;
        *out = V3{cx, terrainHeight(m.terrain, cx, cz), cz};
        return true;
    }
    return false;
}

bool walkLink(const Map& m, const Near& near, V3 a, V3 b) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float len = fsqrt(dx * dx + dz * dz);
    if (!(len >= 0.5f)) return false;
    // Pairs come from within 35 units; the clamp only keeps the conversion defined.
    const int32_t n = static_cast<int32_t>(fmin2(len, 4096.0f));
    const float samples = static_cast<float>(n + 1);
    float prev = a.y;
    for (int32_t k = 1; k <= n + 1; ++k) {
        const float t = static_cast<float>(k) / samples;
        const float px = dx * t + a.x;
        const float pz = t * dz + a.z;

        V3 ground;
        float h = terrainHeightAndNormal(m.terrain, px, pz, ground);
        bool onGround = true;
        for (int i = 0; i < near.count; ++i) {
            const Solid& s = m.solids[near.index[i]];
            if (s.paint == Paint::None) continue;
            if (!(s.min.x <= px && px <= s.max.x && s.min.z <= pz && pz <= s.max.z)) continue;
            const float top = solidTop(s, px, pz);
            const float step = isRamp(s) ? 1.0f : 0.55f;
            if (top > h && top <= prev + step) {
                h = top;
                onGround = false;
            }
        }

        if (h > prev + 1.0f || h < prev - 2.5f) return false;
        prev = h;

        if (onGround && ground.y < 0.75f) return false;

        for (int i = 0; i < near.count; ++i) {
            const Solid& s = m.solids[near.index[i]];
            if (!(s.min.x < px + 0.45f && px - 0.45f < s.max.x && s.min.z < pz + 0.45f && pz - 0.45f < s.max.z)) {
                continue;
            }
            float top = s.max.y;
            if (s.ramp != Ramp::Flat) {
                top = solidTop(s, fclamp(px, s.min.x, s.max.x), fclamp(pz, s.min.z, s.max.z));
            }
            if (top > (h + 0.5f) + 0.05f && h + 1.75f > s.min.y) return false;
        }
    }
    return absf(prev - b.y) < 1.2f;
}

void buildNavigation(Map& m) {
    // The solids are final: index them so that the link walks' solid lists come from the
    // grid (buildMap indexes the finished map again).
    indexSolids(m);
    spawnsAndPads(m);
    pathAndGridNodes(m);
    linkAll(m);
    pruneAndRelink(m);
}

}  // namespace sim::mountain
