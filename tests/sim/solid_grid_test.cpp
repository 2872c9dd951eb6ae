// The map's solid grid only narrows which solids a query looks at: rays and the player step
// must give bit for bit what a scan of every solid gives, on every map. A copy of the map
// whose grid is marked stale scans every solid and serves as the reference.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/player.h"

namespace {

using sim::V3;

// The grid map is built normally and copied byte for byte. Setting builtFor to -1 marks the copy's
// grid stale, so every query on the copy scans every solid.
struct MapPair {
    std::unique_ptr<sim::Map> grid = std::make_unique<sim::Map>();
    std::unique_ptr<sim::Map> plain = std::make_unique<sim::Map>();
    explicit MapPair(int id) {
        sim::buildMap(*grid, id);
        std::memcpy(plain.get(), grid.get(), sizeof(sim::Map));
        plain->grid.builtFor = -1;
    }
};

struct Bounds {
    float lo[3], hi[3];
};

// The box starts inverted at ±1e9 so that the first solid sets both ends; a map without solids
// keeps the inverted box.
Bounds boundsOf(const sim::Map& m) {
    Bounds b{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (int i = 0; i < m.solidCount; ++i) {
        const float lo[3] = {m.solids[i].min.x, m.solids[i].min.y, m.solids[i].min.z};
        const float hi[3] = {m.solids[i].max.x, m.solids[i].max.y, m.solids[i].max.z};
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = sim::fmin2(b.lo[a], lo[a]);
            b.hi[a] = sim::fmax2(b.hi[a], hi[a]);
        }
    }
    return b;
}

struct Draw {
    uint32_t state;
    // Each call advances the xorshift state, so a seed fixes the whole sequence of draws.
    float unit() { return sim::unitFromBits(sim::xorshift(state)); }
    float in(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

// Exact bit comparison also tells -0 from +0 and separates NaN patterns, which == would not do.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

const int kMapIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};

TEST(SolidGrid, RaysMatchAFullScanOnEveryMap) {
    for (const int id : kMapIds) {
        const MapPair maps(id);
        // The grid counts as built only when builtFor equals the solid count.
        ASSERT_EQ(maps.grid->grid.builtFor, maps.grid->solidCount) << "map " << id;
        const Bounds b = boundsOf(*maps.grid);
        Draw draw{0x1234567u + static_cast<uint32_t>(id)};
        int hits = 0;
        for (int q = 0; q < 6000; ++q) {
            // Short and long rays from inside and around the map, some straight down (floor
            // queries), some along an axis, the rest in any direction.
            const V3 o{draw.in(b.lo[0] - 5.0f, b.hi[0] + 5.0f), draw.in(b.lo[1] - 1.0f, b.hi[1] + 3.0f),
                       draw.in(b.lo[2] - 5.0f, b.hi[2] + 5.0f)};
            V3 d{draw.in(-1.0f, 1.0f), draw.in(-1.0f, 1.0f), draw.in(-1.0f, 1.0f)};
            // Kind 0 casts straight down, kind 1 casts along x or z as chosen by bit 3 of q, and
            // kinds 2 and 3 keep the random direction.
            const int kind = q % 4;
            if (kind == 0) d = V3{0.0f, -1.0f, 0.0f};
            if (kind == 1) d = (q & 8) ? V3{d.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f} : V3{0.0f, 0.0f, d.z < 0.0f ? -1.0f : 1.0f};
            const float len = sim::fsqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
            // Near-zero directions are skipped before the division that normalises them.
            if (len < 1e-3f) continue;
            d = V3{d.x / len, d.y / len, d.z / len};
            // Every third ray is short, between 0.5 and 8 units.
            const float maxDist = (q % 3 == 0) ? draw.in(0.5f, 8.0f) : draw.in(10.0f, 400.0f);
            // Both sets of outputs start at the same sentinels, so a query that leaves them
            // unwritten must leave both alike.
            V3 na{7.0f, 7.0f, 7.0f}, nb{7.0f, 7.0f, 7.0f};
            int32_t ia = -7, ib = -7;
            const float ta = sim::rayMap(*maps.grid, o, d, maxDist, &na, &ia);
            const float tb = sim::rayMap(*maps.plain, o, d, maxDist, &nb, &ib);
            ASSERT_EQ(bits(ta), bits(tb)) << "map " << id << " ray " << q;
            ASSERT_EQ(ia, ib) << "map " << id << " ray " << q;
            ASSERT_EQ(bits(na.x), bits(nb.x)) << "map " << id << " ray " << q;
            ASSERT_EQ(bits(na.y), bits(nb.y)) << "map " << id << " ray " << q;
            ASSERT_EQ(bits(na.z), bits(nb.z)) << "map " << id << " ray " << q;
            if (ta < maxDist) ++hits;
        }
        EXPECT_GT(hits, 1000) << "map " << id;  // the rays meet the scenery, not only the sky
    }
}

TEST(SolidGrid, PlayerStepsMatchAFullScanOnEveryMap) {
    for (const int id : kMapIds) {
        const MapPair maps(id);
        const Bounds b = boundsOf(*maps.grid);
        Draw draw{0xBADC0DEu + static_cast<uint32_t>(id)};
        for (int run = 0; run < 40; ++run) {
            sim::PlayerState a;
            // The modulo falls back to 1 when a map has no spawns.
            const sim::Spawn& sp = maps.grid->spawns[run % (maps.grid->spawnCount > 0 ? maps.grid->spawnCount : 1)];
            sim::spawnPlayer(a, sp);
            if (run % 2) {  // anywhere, falling in from above
                a.pos = V3{draw.in(b.lo[0], b.hi[0]), draw.in(b.lo[1], b.hi[1] + 2.0f), draw.in(b.lo[2], b.hi[2])};
            }
            sim::PlayerState p = a;
            float yaw = draw.in(-3.2f, 3.2f);
            for (int t = 0; t < 240; ++t) {
                if (t % 30 == 0) yaw = draw.in(-3.2f, 3.2f);
                sim::Input in{};
                in.seq = static_cast<uint32_t>(t + 1);
                in.yaw = yaw;
                // Random low seven button bits each tick.
                in.buttons = static_cast<uint16_t>(sim::xorshift(draw.state) & 0x7Fu);
                const uint32_t ea = sim::stepPlayer(a, in, *maps.grid);
                const uint32_t eb = sim::stepPlayer(p, in, *maps.plain);
                ASSERT_EQ(ea, eb) << "map " << id << " run " << run << " tick " << t;
                // Comparing the whole state byte for byte catches drift in any field, not only the
                // position.
                ASSERT_EQ(std::memcmp(&a, &p, sizeof a), 0) << "map " << id << " run " << run << " tick " << t;
            }
        }
    }
}

TEST(SolidGrid, NearbySolidsCoverEveryOverlapAndStaleGridsScanAll) {
    const MapPair maps(11);
    const sim::Map& m = *maps.grid;
    Draw draw{99u};
    const Bounds b = boundsOf(m);
    uint64_t words[sim::SolidGrid::kWords];
    for (int q = 0; q < 4000; ++q) {
        const float x = draw.in(b.lo[0] - 2.0f, b.hi[0] + 2.0f), z = draw.in(b.lo[2] - 2.0f, b.hi[2] + 2.0f);
        const float r = draw.in(0.0f, 6.0f);
        // Returns how many 64-bit words it filled; solid k is bit k & 63 of word k >> 6.
        const int n = sim::solidsNear(m, x - r, x + r, z - r, z + r, words);
        for (int k = 0; k < m.solidCount; ++k) {
            const sim::Solid& s = m.solids[k];
            // The grid may list extra solids; only a missed overlap in x and z fails the test.
            const bool touches = s.min.x <= x + r && s.max.x >= x - r && s.min.z <= z + r && s.max.z >= z - r;
            // Only the first n words count.
            const bool listed = (k >> 6) < n && ((words[k >> 6] >> (k & 63)) & 1u);
            if (touches) {
                ASSERT_TRUE(listed) << "solid " << k << " query " << q;
            }
        }
    }
    // A stale grid (a solid added after the build) lists every solid.
    const int n = sim::solidsNear(*maps.plain, 0.0f, 0.0f, 0.0f, 0.0f, words);
    int listed = 0;
    for (int w = 0; w < n; ++w) listed += __builtin_popcountll(words[w]);
    EXPECT_EQ(listed, maps.plain->solidCount);
}

}  // namespace
