// The generated maps (ids 1..10): seeded attempts that assemble weighted pieces on a walled
// floor, then add spawns, gun pads, wall lanterns and a navigation grid. An attempt that leaves
// the map badly connected is rebuilt from the next seed.
#include "sim/mapgen_internal.h"

namespace sim::mapgen {
namespace {

// The values are the group numbers that pick() sums over. generate indexes the Centre rows
// directly by map id, so those four rows must stay first in kFeatures.
enum Group : uint8_t { Centre = 0, Side = 1, Lava = 2, Scatter = 3 };

// One row of the piece table. weight is the row's share of its own group only. build returns true
// when the piece was placed.
struct Feature {
    const char* name;
    uint8_t group;
    uint8_t weight;
    bool (*build)(Gen&);
};

// The group totals are Centre 12, Side 5, Lava 5 and Scatter 16. generate takes the centre piece
// as row (id - 1) & 3, so ids 1, 5 and 9 get "block" and ids 4 and 8 get "pit".
constexpr Feature kFeatures[14] = {
    {"block", Centre, 4, centreBlock},  {"tower", Centre, 3, centreTower},
    {"court", Centre, 3, centreCourt},  {"pit", Centre, 2, centreLava},
    {"ledge", Side, 3, sideLedge},      {"balcony", Side, 2, balcony},
    {"trench", Lava, 3, lavaTrench},    {"pools", Lava, 2, lavaPool},
    {"pillar", Scatter, 3, pillar},     {"crates", Scatter, 4, crates},
    {"low wall", Scatter, 3, lowWall},  {"corner", Scatter, 2, cornerWall},
    {"platform", Scatter, 2, platform}, {"divider", Scatter, 2, divider},
};

// These are the floor half-widths, and generate picks one with step % 5. The floor therefore spans
// 48 to 66 units.
constexpr float kSizes[5] = {24.0f, 26.0f, 28.0f, 30.0f, 33.0f};

constexpr int kMaxCandidates = 1200;
constexpr int kMaxFloorRects = 64;

// Static: building is single-threaded, and nothing here may allocate.
Gen gGen;
Report gReport;
// gSpawnCand and gSpawnUsed are parallel arrays. Entry i is marked used once it has been placed
// itself or placed as the mirror image of another candidate.
V3 gSpawnCand[kMaxCandidates];
bool gSpawnUsed[kMaxCandidates];
V3 gPadCand[kMaxCandidates];
// buildFloor swaps between these two buffers, one per hole. Any rect beyond kMaxFloorRects is
// dropped, which leaves that patch of floor missing.
Rect gFloorA[kMaxFloorRects];
Rect gFloorB[kMaxFloorRects];

// Weighted pick of one row of a group: r mod (the group's total weight).
const Feature& pick(Gen& g, uint8_t group) {
    // The group's weights are summed first, and then its rows are walked until k falls below the
    // running sum. With Scatter (total 16), k 0..2 gives pillar, 3..6 crates, 7..9 low wall,
    // 10..11 corner, 12..13 platform and 14..15 divider.
    uint32_t total = 0;
    for (const Feature& f : kFeatures)
        if (f.group == group) total += f.weight;
    // Each pick consumes exactly one step, whichever row wins. That keeps the draw sequence the
    // same length for every group.
    const uint32_t k = step(g) % total;
    uint32_t sum = 0;
    const Feature* chosen = nullptr;
    for (const Feature& f : kFeatures) {
        if (f.group != group) continue;
        chosen = &f;
        sum += f.weight;
        if (k < sum) break;
    }
    return *chosen;
}

bool run(Gen& g, const Feature& f) {
    // Failed builds are counted as well, so pieceCalls can exceed the number of placed pieces.
    ++gReport.pieceCalls;
    return f.build(g);
}

float absf(float a) { return a < 0.0f ? -a : a; }

float dist3(V3 a, V3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return fsqrt((dx * dx + dy * dy) + dz * dz);
}

float distXZ(float ax, float az, float bx, float bz) {
    const float dx = ax - bx;
    const float dz = az - bz;
    return fsqrt(dx * dx + dz * dz);
}

// Any solid reaching into the column around (x, z) between heights y0 and y1.
// Whether any solid reaches into the box; the solids near it (all of them while the grid
// is stale) are the only ones that can.
bool blocked(const Map& m, float x, float z, float r, float y0, float y1) {
    // near is a bitset of solid indices, 64 per word. solidsNear returns how many of its words are
    // valid.
    uint64_t near[SolidGrid::kWords];
    const int words = solidsNear(m, x - r, x + r, z - r, z + r, near);
    for (int w = 0; w < words; ++w) {
        // bits &= bits - 1 clears the lowest set bit, and ctz gives that bit's index. Each nearby
        // solid is therefore tested once, in ascending index order.
        for (uint64_t bits = near[w]; bits != 0; bits &= bits - 1) {
            const Solid& s = m.solids[w * 64 + __builtin_ctzll(bits)];
            // The comparisons are strict, so a solid that only touches the box does not block. For
            // example, a floor slab whose top is 0 does not block a test starting at y0 = 0.05.
            if (s.max.x > x - r && s.min.x < x + r && s.max.z > z - r && s.min.z < z + r && s.max.y > y0 &&
                s.min.y < y1)
                return true;
        }
    }
    return false;
}

bool onGroundFloor(const Map& m, float x, float z) {
    const float f = mapFloorAt(m, x, z);
    // A spot counts only when the floor height is within 0.05 of zero. Tops of pieces and sunken
    // surfaces are rejected.
    return f >= -0.05f && f <= 0.05f;
}

// Open ground-floor spots on a 2-unit grid, at least margin inside the walls.
int32_t floorSpots(Gen& g, V3* out, int32_t max, float margin) {
    const Map& m = *g.map;
    // The grid starts margin inside the wall and steps by 2. The +0.001 keeps the last row despite
    // float accumulation. With half 24 and margin 2, x and z each run from -22 to 22, which gives
    // at most 23 × 23 spots.
    const float lim = g.half - margin;
    int32_t n = 0;
    for (float x = margin - g.half; x <= lim + 0.001f; x = x + 2.0f) {
        for (float z = margin - g.half; z <= lim + 0.001f; z = z + 2.0f) {
            // A spot needs 0.7 units of radius clear from just above the floor up to height 2.
            if (blocked(m, x, z, 0.7f, 0.05f, 2.0f)) continue;
            bool clear = true;
            for (int32_t i = 0; i < m.jumpPadCount && clear; ++i) {
                const JumpPad& p = m.jumpPads[i];
                // Only jump pads near ground level exclude spots, and only within 2.4 units
                // horizontally.
                if (absf(p.centre.y) < 0.5f && distXZ(p.centre.x, p.centre.z, x, z) < 2.4f) clear = false;
            }
            for (int32_t i = 0; i < g.holeCount && clear; ++i) {
                const Rect& H = g.holes[i];
                // Each hole is widened by 1.5 on every side before testing.
                if (x > H.minX - 1.5f && x < H.maxX + 1.5f && z > H.minZ - 1.5f && z < H.maxZ + 1.5f) clear = false;
            }
            if (!clear || !onGroundFloor(m, x, z)) continue;
            // Spots found after out is full are still scanned but dropped, so the result never
            // exceeds max.
            if (n < max) out[n++] = V3{x, 0.0f, z};
        }
    }
    return n;
}

void addSpawnAt(Gen& g, V3 p, int32_t candCount) {
    Map& m = *g.map;
    // The yaw points toward the origin plus up to ±0.3 of jitter. The jitter draw is taken for
    // every spawn, whether or not the map is mirrored.
    const float yaw = polyAtan(-p.x, -p.z) + drawRange(g, -0.3f, 0.3f);  // faces the centre, roughly
    addSpawn(m, Spawn{p, yaw});
    if (!g.mirror) return;
    // The mirrored spawn faces the opposite way. The candidate sitting at the mirror position
    // (within 0.01) is then marked used so it is not picked again.
    addSpawn(m, Spawn{mirrorPoint(p), wrapAngle(yaw + 3.1415927f)});
    for (int32_t i = 0; i < candCount; ++i) {
        const V3 c = gSpawnCand[i];
        if (!gSpawnUsed[i] && distXZ(c.x, c.z, -p.x, -p.z) < 0.01f && absf(c.y - p.y) < 0.01f) gSpawnUsed[i] = true;
    }
}

void placeSpawns(Gen& g) {
    const Map& m = *g.map;
    // Floor spots are capped at 1100, which leaves room for up to 100 hint spawns within
    // kMaxCandidates. Hints are only added while n is below 1200.
    int32_t n = floorSpots(g, gSpawnCand, 1100, 2.0f);
    for (int32_t i = 0; i < g.hintCount; ++i) {
        if (n > kMaxCandidates - 1) break;
        const Hint& h = g.hints[i];
        if (!h.spawn) continue;
        const V3 p = h.pos;
        // A hint spawn is tested for clearance above its own height rather than above the floor.
        if (!blocked(m, p.x, p.z, 0.6f, p.y + 0.05f, p.y + 2.0f)) gSpawnCand[n++] = p;
    }
    // With no candidates the map gets no spawns, and connected() then rejects it.
    if (n == 0) return;
    for (int32_t i = 0; i < n; ++i) gSpawnUsed[i] = false;
    // The first spawn is chosen at random. Each later round takes the unused candidate whose
    // nearest existing spawn is farthest away in 3D. On a tie the lower index is kept.
    const int32_t first = static_cast<int32_t>(step(g) % static_cast<uint32_t>(n));
    gSpawnUsed[first] = true;
    addSpawnAt(g, gSpawnCand[first], n);
    // Spawns are added until at least 12 exist or every candidate is used. On mirrored maps they
    // come in pairs: 2, 4, and so on up to 12.
    while (m.spawnCount <= 11) {
        int32_t best = -1;
        float bestDist = -1.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (gSpawnUsed[i]) continue;
            float nearest = 1e18f;
            // Mirrored spawns count as existing spawns here, so the spread covers both halves of
            // the map.
            for (int32_t s = 0; s < m.spawnCount; ++s) nearest = fmin2(nearest, dist3(gSpawnCand[i], m.spawns[s].pos));
            if (nearest > bestDist) {
                bestDist = nearest;
                best = i;
            }
        }
        if (best < 0) return;
        gSpawnUsed[best] = true;
        addSpawnAt(g, gSpawnCand[best], n);
    }
}

void placeHintPads(Gen& g) {
    Map& m = *g.map;
    // Hint pads are taken in hint order while the count is at most 5, so they add at most 6 pads.
    // They are never mirrored here.
    for (int32_t i = 0; i < g.hintCount && m.gunPadCount <= 5; ++i)
        if (g.hints[i].pad) addGunPad(m, GunPad{g.hints[i].pos, 1, PadKind::Bag});
}

void placeGunPads(Gen& g) {
    Map& m = *g.map;
    const int32_t n = floorSpots(g, gPadCand, kMaxCandidates, 2.5f);
    // The loop adds pads until the count exceeds 7.
    if (m.gunPadCount > 7 || n == 0) return;
    // Mirrored pads come in pairs, so a mirrored map with an odd number of hint pads ends on 9.
    do {
        int32_t best = -1;
        float bestScore = -1.0f;
        for (int32_t i = 0; i < n; ++i) {
            const V3 c = gPadCand[i];
            // Candidates within 4 units of any spawn, measured horizontally, are skipped.
            bool nearSpawn = false;
            for (int32_t s = 0; s < m.spawnCount && !nearSpawn; ++s)
                nearSpawn = distXZ(c.x, c.z, m.spawns[s].pos.x, m.spawns[s].pos.z) < 4.0f;
            if (nearSpawn) continue;
            // The score is the distance to the nearest existing pad. With no pads yet, every
            // eligible candidate scores 1e9 and the first one wins.
            float score = 1e9f;
            for (int32_t p = 0; p < m.gunPadCount; ++p) score = fmin2(score, dist3(c, m.gunPads[p].pos));
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        // best stays -1 when every candidate lies near a spawn, and the loop ends short.
        if (best < 0) return;
        addGunPad(m, GunPad{gPadCand[best], 1, PadKind::Bag});
        if (g.mirror) addGunPad(m, GunPad{mirrorPoint(gPadCand[best]), 1, PadKind::Bag});
    } while (m.gunPadCount <= 7);
}

void addBoundaryWalls(Gen& g) {
    Map& m = *g.map;
    const float h = g.half;
    const float top = g.height;
    // Each wall is 2 thick and sits outside ±h, running from -2 up to height. The x walls span the
    // full z range including the corners, while the z walls cover only -h..h in x, so no corner is
    // doubled.
    addSolid(m, Solid{{h, -2.0f, -h - 2.0f}, {h + 2.0f, top, h + 2.0f}, Ramp::Flat, Paint::MetalPanels});
    addSolid(m, Solid{{-h - 2.0f, -2.0f, -h - 2.0f}, {-h, top, h + 2.0f}, Ramp::Flat, Paint::MetalPanels});
    addSolid(m, Solid{{-h, -2.0f, h}, {h, top, h + 2.0f}, Ramp::Flat, Paint::MetalPanels});
    addSolid(m, Solid{{-h, -2.0f, -h - 2.0f}, {h, top, -h}, Ramp::Flat, Paint::MetalPanels});
}

void addLanterns(Gen& g) {
    Map& m = *g.map;
    const float h = g.half;
    // (h + h) / 12 is at most 5.5: the conversion is in range.
    int32_t count = static_cast<int32_t>((h + h) / 12.0f);
    if (count < 3) count = 3;
    for (int w = 0; w < 4; ++w) {
        // The height is 3.5 above that wall's top, at least 6.5 and at most height - 4. With
        // wallTop 0 and height 15 it comes to 6.5.
        const float y = fmin2(fmax2(6.5f, 3.5f + g.wallTop[w]), g.height - 4.0f);
        for (int32_t c = 0; c < count && m.decorCount < kMaxDecor; ++c) {
            // Lanterns are spaced evenly at segment centres. With h = 24 and count = 4, s takes
            // the values -18, -6, 6 and 18.
            const float s = ((h + h) * (static_cast<float>(c) + 0.5f)) / static_cast<float>(count) - h;
            // The defaults describe the +x wall. Walls 1 to 3 override the facing and position,
            // following the wallTop order.
            Decor d{DecorKind::Lantern, Facing::NegX, 0, 0, {h, y, s}, {0.4f, 0.8f, 0.4f}};
            if (w == 1) {
                d.facing = Facing::PosX;
                d.pos = V3{-h, y, s};
            } else if (w == 2) {
                d.facing = Facing::NegZ;
                d.pos = V3{s, y, h};
            } else if (w == 3) {
                d.facing = Facing::PosZ;
                d.pos = V3{s, y, -h};
            }
            addDecor(m, d);
        }
    }
}

void addNavGrid(Gen& g) {
    Map& m = *g.map;
    const float h = g.half;
    // The grid is 9 × 9 at cell centres. With h = 24 the step is 5.33 and the first row is at
    // -21.33.
    const float stepLen = (h + h) / 9.0f;
    const int32_t before = m.navCount;
    for (float x = stepLen * 0.5f - h; x < h; x = x + stepLen) {
        for (float z = stepLen * 0.5f - h; z < h; z = z + stepLen) {
            // Once the nav list is full, the loop keeps running but adds nothing more.
            if (m.navCount >= kMaxNav) continue;
            if (!onGroundFloor(m, x, z) || blocked(m, x, z, 0.6f, 0.05f, 2.0f)) continue;
            addNav(m, V3{x, 0.0f, z});
        }
    }
    // This counts grid nodes only, since the pieces' own nodes were added before `before` was
    // read.
    gReport.gridNodes = m.navCount - before;
    // Links are computed once all nodes exist, over the pieces' nodes and the grid nodes together.
    linkMapNav(m);
}

int popcount64(uint64_t v) { return __builtin_popcountll(v); }

// Marks every node reachable from `from` along links, forwards or (reverse) backwards.
void reach(const Map& m, int32_t from, bool reverse, bool* seen) {
    // Each node is marked seen before it is pushed, so it is pushed at most once and kMaxNav
    // entries are enough.
    int32_t stack[kMaxNav];
    int32_t top = 0;
    const int32_t n = m.navCount;
    for (int32_t i = 0; i < n; ++i) seen[i] = false;
    seen[from] = true;
    stack[top++] = from;
    while (top > 0) {
        const int32_t a = stack[--top];
        for (int32_t b = 0; b < n; ++b) {
            if (seen[b]) continue;
            // A reverse pass tests the link from b to a. It therefore marks the nodes that can
            // reach `from`, not the ones `from` can reach.
            if (reverse ? navLinked(m, b, a) : navLinked(m, a, b)) {
                seen[b] = true;
                stack[top++] = b;
            }
        }
    }
}

}  // namespace

void buildFloor(Gen& g) {
    const float h = g.half;
    // Each hole is subtracted from every rect in turn. An overlapping rect splits into at most
    // four pieces: full-width strips below and above the hole in z, then strips left and right of
    // it limited to the overlap band. A 48 × 48 floor minus a centred 10 × 10 hole leaves four
    // rects.
    Rect* cur = gFloorA;
    Rect* next = gFloorB;
    int32_t count = 1;
    cur[0] = Rect{-h, -h, h, h};
    for (int32_t k = 0; k < g.holeCount; ++k) {
        const Rect& H = g.holes[k];
        int32_t n = 0;
        auto keep = [&](const Rect& r) {
            if (n < kMaxFloorRects) next[n++] = r;
        };
        for (int32_t i = 0; i < count; ++i) {
            const Rect& R = cur[i];
            // A rect that does not overlap the hole, or only touches it, is kept whole.
            if (!(H.maxX > R.minX && R.maxX > H.minX && H.maxZ > R.minZ && R.maxZ > H.minZ)) {
                keep(R);
                continue;
            }
            if (R.minZ < H.minZ) keep(Rect{R.minX, R.minZ, R.maxX, H.minZ});
            if (R.maxZ > H.maxZ) keep(Rect{R.minX, H.maxZ, R.maxX, R.maxZ});
            const float z0 = fmax2(R.minZ, H.minZ);
            const float z1 = fmin2(R.maxZ, H.maxZ);
            if (R.minX < H.minX) keep(Rect{R.minX, z0, H.minX, z1});
            if (R.maxX > H.maxX) keep(Rect{H.maxX, z0, R.maxX, z1});
        }
        // Returning here adds no floor boxes at all.
        if (n == 0) return;  // the holes swallowed the whole floor
        Rect* t = cur;
        cur = next;
        next = t;
        count = n;
    }
    // generate clears mirrorNow before calling this function, so each rect becomes exactly one
    // box.
    for (int32_t i = 0; i < count; ++i)
        putBox(g, V3{cur[i].minX, -2.0f, cur[i].minZ}, V3{cur[i].maxX, 0.0f, cur[i].maxZ}, Ramp::Flat,
               g.floorPaint);
}

uint32_t attemptSeed(int32_t id, int32_t attempt) {
    // The arithmetic wraps modulo 2^32. Successive attempts for one id differ by the second
    // constant.
    return static_cast<uint32_t>(id) * 0x9E3779B1u + 7u + static_cast<uint32_t>(attempt) * 0x85EBCA6Bu;
}

const Report& lastReport() { return gReport; }

void generate(Map& m, int32_t id, uint32_t seed) {
    // The draws are taken in a fixed order: size, height, mirror, floor paint, trim paint, then
    // the pieces. Reordering any of them changes every generated map.
    clearMap(m);
    m.range = false;
    m.killY = -1.0f;

    Gen& g = gGen;
    // Zeroing the static Gen resets the rect, hole and hint counts. It also leaves mirrorNow false
    // for the centre piece.
    g = Gen{};
    g.map = &m;
    Rng seeded;
    seeded.seed(seed);
    g.rng = seeded.state;

    gReport = Report{};
    gReport.seed = seed;

    g.half = kSizes[step(g) % 5u];
    g.height = drawRange(g, 14.0f, 18.0f);
    // About 55% of attempts are mirrored.
    g.mirror = draw(g) < 0.55f;
    g.floorPaint = draw(g) < 0.7f ? Paint::FloorSlabs : Paint::TreadPlate;
    g.trimPaint = draw(g) < 0.6f ? Paint::Stone : Paint::TreadPlate;
    gReport.half = g.half;
    gReport.height = g.height;
    gReport.mirror = g.mirror;
    gReport.floorPaint = g.floorPaint;
    gReport.trimPaint = g.trimPaint;

    // mirrorNow is still false here, so the centre piece is built once. Mirroring then applies to
    // every later piece whenever the map is mirrored.
    run(g, kFeatures[(id - 1) & 3]);  // the centre piece is never mirrored
    g.mirrorNow = g.mirror;

    // The lava branch is taken on 60% of attempts. The pools draw is taken before the pick even
    // when a trench is chosen.
    if (draw(g) < 0.6f) {
        const int pools = draw(g) >= 0.5f ? 2 : 1;
        const Feature& f = pick(g, Lava);
        const int times = f.build == lavaPool ? pools : 1;
        for (int i = 0; i < times; ++i) run(g, f);
    }

    // sideRoll is drawn on every attempt. A mirrored map wants one side piece, which becomes two
    // through mirroring. An unmirrored map wants two side pieces 60% of the time.
    const float sideRoll = draw(g);
    const int wantSides = (!g.mirror && sideRoll < 0.6f) ? 2 : 1;
    // At most six side picks are made, even if none of them is placed.
    for (int picks = 0, placed = 0; picks < 6 && placed < wantSides; ++picks)
        if (run(g, pick(g, Side))) ++placed;

    // u * 8 + 13 lies in [13, 21): the conversion is in range.
    int32_t wantScatter = static_cast<int32_t>(draw(g) * 8.0f + 13.0f);
    // For example, 13 wanted becomes 7 and 20 becomes 10.
    if (g.mirror) wantScatter = (wantScatter + 1) / 2;  // each piece places two copies
    // failed counts all failures, not consecutive ones, so the twelfth failure ends scattering.
    for (int32_t placed = 0, failed = 0; placed < wantScatter && failed < 12;) {
        if (run(g, pick(g, Scatter))) {
            ++placed;
        } else {
            ++failed;
        }
    }

    g.mirrorNow = false;
    buildFloor(g);
    addBoundaryWalls(g);
    // The solids are final: index them so that the floor and space queries below test only
    // the solids near them (buildMap indexes the finished map again).
    indexSolids(m);
    // Spawns must come before gun pads, because grid pads avoid spawns and spread away from the
    // hint pads placed just before them.
    placeSpawns(g);
    placeHintPads(g);
    placeGunPads(g);
    addLanterns(g);
    addNavGrid(g);
}

bool connected(const Map& m) {
    const int32_t n = m.navCount;
    // Maps with fewer than four nav nodes are rejected.
    if (n <= 3) return false;
    int32_t hub = 0;
    int bestDegree = -1;
    // The hub is the node with the most outgoing links. On a tie the first such node is kept.
    for (int32_t i = 0; i < n; ++i) {
        int degree = 0;
        for (int w = 0; w < 4; ++w) {
            const int lo = w * 64;
            if (lo >= n) break;
            uint64_t bits = m.navLinks[i][w];
            // Bits at or past n in the last partial word are masked out. For example, with n =
            // 100, word 1 keeps 36 bits.
            if (n - lo < 64) bits &= (uint64_t{1} << (n - lo)) - 1u;
            degree += popcount64(bits);
        }
        if (degree > bestDegree) {
            bestDegree = degree;
            hub = i;
        }
    }
    // These arrays are static, so connected is not reentrant.
    static bool forward[kMaxNav];
    static bool backward[kMaxNav];
    reach(m, hub, false, forward);
    reach(m, hub, true, backward);
    int32_t both = 0;
    for (int32_t i = 0; i < n; ++i)
        if (forward[i] && backward[i]) ++both;
    // At least 80% of the nodes must be reachable both to and from the hub. With n = 60 that means
    // 48 nodes.
    if (both * 10 < n * 8) return false;
    if (m.spawnCount <= 0) return false;
    for (int32_t s = 0; s < m.spawnCount; ++s) {
        // Each spawn's nearest node must lie in that two-way set.
        const int32_t k = nearestNav(m, m.spawns[s].pos);
        if (!forward[k] || !backward[k]) return false;
    }
    return m.spawnCount >= 8 && m.gunPadCount >= 5;
}

}  // namespace sim::mapgen

namespace sim {

void buildGenerated(Map& m, int32_t id) {
    // When no attempt passes, the twelfth stays as built.
    for (int32_t k = 0; k < 12; ++k) {
        mapgen::generate(m, id, mapgen::attemptSeed(id, k));
        // generate resets gReport, so the attempt index has to be written after it returns.
        mapgen::gReport.attempt = k;
        if (mapgen::connected(m)) return;
    }
}

}  // namespace sim
