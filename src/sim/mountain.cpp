// Castle peak (map 13): the builder's entry point and its structures — the border, the
// castle on its plateau, the central platform, two outposts, stone ruins, boulders and
// pines. The grid comes first (mountain_terrain.cpp), the walking graph last
// (mountain_nav.cpp).
#include "sim/mountain_detail.h"

namespace sim {
namespace mountain {
namespace {

// A box given by any two opposite corners.
void addBox(Map& m, V3 a, V3 b, uint8_t ramp, uint8_t paint) {
    addSolid(m, Solid{{fmin2(a.x, b.x), fmin2(a.y, b.y), fmin2(a.z, b.z)},
                      {fmax2(a.x, b.x), fmax2(a.y, b.y), fmax2(a.z, b.z)},
                      ramp,
                      paint});
}

float ground(const Map& m, float x, float z) { return terrainHeight(m.terrain, x, z); }
// The upward part of the terrain normal, used below as a steepness test: higher values mean
// flatter ground.
float groundUp(const Map& m, float x, float z) { return terrainNormal(m.terrain, x, z).y; }

// Lowest and highest ground over a footprint, sampled at its corners, edge midpoints
// and centre.
struct Span {
    float lo;
    float hi;
};
// Takes nine samples on a 3 by 3 grid, not the true extremes, so a bump between samples can stand
// above hi. It starts from ±1e9, so any finite height replaces both bounds.
Span groundSpan(const Map& m, float x0, float x1, float z0, float z1) {
    const float xs[3] = {x0, (x0 + x1) * 0.5f, x1};
    const float zs[3] = {z0, (z0 + z1) * 0.5f, z1};
    Span s{1e9f, -1e9f};
    for (const float x : xs) {
        for (const float z : zs) {
            const float h = ground(m, x, z);
            s.lo = fmin2(s.lo, h);
            s.hi = fmax2(s.hi, h);
        }
    }
    return s;
}

// --- The castle ---

struct BoxDef {
    V3 a;
    V3 b;
    uint8_t ramp;
    uint8_t paint;
};

// Side 0, the +x wall; the other sides are this turned by quarter turns.
constexpr BoxDef kSide[24] = {
    {{21.0f, 5.0f, -26.0f}, {26.0f, 13.0f, -3.0f}, Ramp::Flat, Paint::Stone},
    {{21.0f, 5.0f, 3.0f}, {26.0f, 13.0f, 26.0f}, Ramp::Flat, Paint::Stone},
    {{21.0f, 12.0f, -3.0f}, {26.0f, 13.0f, 3.0f}, Ramp::Flat, Paint::Stone},
    // 14 merlons, filled in by castleSide
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {{18.0f, 8.0f, -12.8f}, {21.0f, 13.0f, -4.0f}, Ramp::RiseNegZ, Paint::Stone},
    {{21.0f, 13.0f, 3.5f}, {23.5f, 19.0f, 22.0f}, Ramp::RisePosZ, Paint::TreadPlate},
    {{13.0f, 8.0f, 13.0f}, {21.0f, 19.0f, 21.0f}, Ramp::Flat, Paint::Stone},
    {{13.0f, 19.0f, 13.0f}, {13.4f, 20.1f, 21.0f}, Ramp::Flat, Paint::Stone},
    {{13.0f, 19.0f, 13.0f}, {21.0f, 20.1f, 13.4f}, Ramp::Flat, Paint::Stone},
    {{13.0f, 19.0f, 20.6f}, {21.0f, 20.1f, 21.0f}, Ramp::Flat, Paint::Stone},
    {{20.6f, 19.0f, 13.0f}, {21.0f, 20.1f, 17.5f}, Ramp::Flat, Paint::Stone},
};
// The merlon slots are kSide entries 3 to 16. castleSide replaces their empty definitions.
constexpr int kFirstMerlon = 3;
constexpr int kMerlons = 14;

// Side 0's nodes; the first two stand on the ground outside, their y is measured.
constexpr V3 kSideNodes[10] = {
    {31.0f, 0.0f, 0.0f},     {30.0f, 0.0f, -20.0f},  {15.0f, 8.05f, 0.0f},  {19.5f, 8.05f, -2.5f},
    {19.5f, 12.7f, -12.3f},  {24.6f, 13.0f, -1.0f},  {24.6f, 13.0f, -11.0f}, {22.3f, 13.0f, 2.5f},
    {22.3f, 19.0f, 21.5f},   {17.0f, 19.0f, 17.0f},
};
// Only nodes 0 and 1 get their y from the terrain at their turned position. The rest keep the
// heights in the table.
constexpr int kGroundNodes = 2;

// One quarter turn: (x, z) -> (-z, x), a plain negation (0 turns into -0).
V3 turn(V3 p, int quarters) {
    // For example, one turn takes (21, 5, -26) to (26, 5, 21). Height is never changed.
    for (int q = 0; q < quarters; ++q) p = V3{-p.z, p.y, p.x};
    return p;
}
// Follows the same turn as turn(): the +x direction turns into +z, so RisePosX becomes RisePosZ
// and so on round. Flat and any other value stay unchanged.
uint8_t turnRamp(uint8_t ramp, int quarters) {
    for (int q = 0; q < quarters; ++q) {
        switch (ramp) {
            case Ramp::RisePosX: ramp = Ramp::RisePosZ; break;
            case Ramp::RisePosZ: ramp = Ramp::RiseNegX; break;
            case Ramp::RiseNegX: ramp = Ramp::RiseNegZ; break;
            case Ramp::RiseNegZ: ramp = Ramp::RisePosX; break;
            default: break;
        }
    }
    return ramp;
}

void castleSide(Map& m, int side) {
    for (int k = 0; k < 24; ++k) {
        BoxDef d = kSide[k];
        if (k >= kFirstMerlon && k < kFirstMerlon + kMerlons) {
            const float step = 3.5f * static_cast<float>(k - kFirstMerlon);
            d = BoxDef{{25.4f, 13.0f, -24.5f + step}, {26.0f, 14.3f, -22.5f + step}, Ramp::Flat, Paint::Stone};
        }
        addBox(m, turn(d.a, side), turn(d.b, side), turnRamp(d.ramp, side), d.paint);
    }
    for (int k = 0; k < 10; ++k) {
        V3 p = turn(kSideNodes[k], side);
        if (k < kGroundNodes) p.y = ground(m, p.x, p.z);
        addNav(m, p);
    }
}

// The four outer walls use Paint::None, which walkLink skips when finding a standing height. The
// floor slab is 55 by 55 with its top at 8.05, the height many castle nodes stand at.
void borderAndFloor(Map& m) {
    addBox(m, {100.0f, -60.0f, -80.0f}, {102.0f, 260.0f, 80.0f}, Ramp::Flat, Paint::None);
    addBox(m, {-102.0f, -60.0f, -80.0f}, {-100.0f, 260.0f, 80.0f}, Ramp::Flat, Paint::None);
    addBox(m, {-100.0f, -60.0f, 78.0f}, {100.0f, 260.0f, 80.0f}, Ramp::Flat, Paint::None);
    addBox(m, {-100.0f, -60.0f, -80.0f}, {100.0f, 260.0f, -78.0f}, Ramp::Flat, Paint::None);
    addBox(m, {-27.5f, 7.0f, -27.5f}, {27.5f, 8.05f, 27.5f}, Ramp::Flat, Paint::FloorSlabs);
}

// The 12 by 12 block is reached by two ramps on the x sides, each rising toward the centre.
// Parapets run only along the z edges, so the ramp ends stay open.
void centralPlatform(Map& m) {
    const float parapetTop = 11.05f + 1.1f;
    addBox(m, {-6.0f, 8.0f, -6.0f}, {6.0f, 11.05f, 6.0f}, Ramp::Flat, Paint::Stone);
    addBox(m, {-12.0f, 8.0f, -2.0f}, {-6.0f, 11.05f, 2.0f}, Ramp::RisePosX, Paint::Stone);
    addBox(m, {6.0f, 8.0f, -2.0f}, {12.0f, 11.05f, 2.0f}, Ramp::RiseNegX, Paint::Stone);
    addBox(m, {-6.0f, 11.05f, -6.0f}, {6.0f, parapetTop, -5.6f}, Ramp::Flat, Paint::Stone);
    addBox(m, {-6.0f, 11.05f, 5.6f}, {6.0f, parapetTop, 6.0f}, Ramp::Flat, Paint::Stone);
    addNav(m, {-13.5f, 8.05f, 0.0f});
    addNav(m, {13.5f, 8.05f, 0.0f});
    addNav(m, {0.0f, 8.05f, -10.0f});
    addNav(m, {0.0f, 8.05f, 10.0f});
    addNav(m, {-3.0f, 11.05f, 0.0f});
    addNav(m, {3.0f, 11.05f, 0.0f});
    addBox(m, {-9.8f, 8.0f, -10.8f}, {-8.2f, 9.35f, -9.2f}, Ramp::Flat, Paint::PlankDeck);
    addBox(m, {8.2f, 8.0f, 9.2f}, {9.8f, 9.35f, 10.8f}, Ramp::Flat, Paint::PlankDeck);
    addBox(m, {-10.8f, 8.0f, 8.2f}, {-9.2f, 9.35f, 9.8f}, Ramp::Flat, Paint::PlankDeck);
    addBox(m, {9.2f, 8.0f, -9.8f}, {10.8f, 9.35f, -8.2f}, Ramp::Flat, Paint::PlankDeck);
}

// --- Outposts ---

// An outpost's placement: local (u, y, v) lies at world (dir * u + x, y, dir * v).
struct OutFrame {
    float x;
    float dir;
};

// With dir -1 both u and v flip, which gives a half turn about (x, 0). For example, frame {74, -1}
// sends local (4.4, y, -8) to (69.6, y, 8), so the east outpost is the west one turned round.
V3 place(const OutFrame& f, V3 local) { return V3{f.dir * local.x + f.x, local.y, f.dir * local.z}; }

// The stair's ramp rises toward -u and so turns with the frame; the others are flat.
constexpr uint8_t kStairLocal = 0xFF;
constexpr BoxDef kOutpost[18] = {
    {{4.4f, 0.5f, -8.0f}, {5.0f, 5.3f, -1.6f}, Ramp::Flat, Paint::Stone},
    {{4.4f, 0.5f, 1.6f}, {5.0f, 5.3f, 8.0f}, Ramp::Flat, Paint::Stone},
    {{4.4f, 4.3f, -1.6f}, {5.0f, 5.3f, 1.6f}, Ramp::Flat, Paint::Stone},
    {{-5.0f, 0.5f, -8.0f}, {-4.4f, 5.3f, 8.0f}, Ramp::Flat, Paint::Stone},
    {{-4.4f, 0.5f, 7.4f}, {-1.2f, 5.3f, 8.0f}, Ramp::Flat, Paint::Stone},
    {{1.2f, 0.5f, 7.4f}, {4.4f, 5.3f, 8.0f}, Ramp::Flat, Paint::Stone},
    {{-1.2f, 4.3f, 7.4f}, {1.2f, 5.3f, 8.0f}, Ramp::Flat, Paint::Stone},
    {{-4.4f, 0.5f, -8.0f}, {4.4f, 5.3f, -7.4f}, Ramp::Flat, Paint::Stone},
    {{-5.3f, 5.3f, -8.3f}, {5.3f, 5.8f, 8.3f}, Ramp::Flat, Paint::TreadPlate},
    {{4.9f, 5.8f, -8.3f}, {5.3f, 6.8f, 8.3f}, Ramp::Flat, Paint::Stone},
    {{-5.3f, 5.8f, -8.3f}, {-4.9f, 6.8f, 8.3f}, Ramp::Flat, Paint::Stone},
    {{-4.9f, 5.8f, 7.9f}, {4.9f, 6.8f, 8.3f}, Ramp::Flat, Paint::Stone},
    {{-1.0f, 5.8f, -8.3f}, {4.9f, 6.8f, -7.9f}, Ramp::Flat, Paint::Stone},
    {{-4.0f, 1.48f, -10.8f}, {5.0f, 5.8f, -8.0f}, kStairLocal, Paint::Stone},
    {{-3.6f, 0.5f, 3.0f}, {-2.0f, 2.8f, 4.6f}, Ramp::Flat, Paint::PlankDeck},
    {{-3.4f, 2.8f, 3.2f}, {-2.2f, 3.9f, 4.4f}, Ramp::Flat, Paint::PlankDeck},
    {{12.0f, 0.5f, -7.0f}, {12.7f, 2.6f, -3.0f}, Ramp::Flat, Paint::Stone},
    {{12.0f, 0.5f, 3.0f}, {12.7f, 2.6f, 7.0f}, Ramp::Flat, Paint::Stone},
};

constexpr V3 kOutpostSpawns[4] = {
    {2.0f, 1.5f, -4.0f}, {1.5f, 1.5f, 4.0f}, {3.0f, 1.5f, 11.5f}, {8.0f, 1.5f, -13.5f}};

constexpr V3 kOutpostNodes[9] = {
    {0.0f, 1.5f, 0.0f},   {8.0f, 1.5f, 0.0f},   {0.2f, 1.5f, 10.8f}, {6.8f, 1.5f, -9.4f}, {0.5f, 3.65f, -9.4f},
    {-3.7f, 5.65f, -9.4f}, {-3.0f, 5.8f, -5.0f}, {2.0f, 5.8f, 2.0f},  {16.0f, 1.5f, 0.0f},
};

void outpost(Map& m, const OutFrame& f) {
    for (const BoxDef& d : kOutpost) {
        uint8_t ramp = d.ramp;
        // In the west frame (dir 1) the stair rises toward -x. In the east frame, u points toward
        // -x, so RisePosX keeps it rising toward local -u.
        if (ramp == kStairLocal) ramp = f.dir > 0.0f ? Ramp::RiseNegX : Ramp::RisePosX;
        addBox(m, place(f, d.a), place(f, d.b), ramp, d.paint);
    }
    for (const V3& s : kOutpostSpawns) spawnFacingCentre(m, place(f, s));
    addGunPad(m, GunPad{place(f, {-2.0f, 1.5f, -2.0f}), 1, PadKind::Bag});
    // The roof pad's x is a difference, not a placed local point.
    addGunPad(m, GunPad{{f.x - f.dir, 5.8f, 2.0f * f.dir}, 1, PadKind::Bag});
    for (const V3& n : kOutpostNodes) addNav(m, place(f, n));
}

// --- Ruins ---

// A broken stone corner around (x, z); draws 11 values from r.
void ruin(Map& m, Rng& r, float x, float z) {
    // The draw order below is fixed, and both copies of a site rely on it. With probability one
    // half, len flips sign and sx follows, which mirrors the layout in x. e lies 0.4 to 0.65 of
    // the way from x toward x + len and splits the tall wall (2.4 to 3.2 high) from its low
    // continuation (0.9 to 1.3).
    float len = r.uniform() * 3.0f + 5.0f;
    const float wid = r.uniform() * 2.5f + 4.0f;
    float sx = 1.0f;
    if (r.uniform() < 0.5f) {
        len = -len;
        sx = -1.0f;
    }
    const float sz = r.uniform() < 0.5f ? -1.0f : 1.0f;
    const float k1 = r.uniform() * 0.79999995f + 2.4f;
    const float k2 = r.uniform() * 0.39999998f + 0.9f;
    const float e = (r.uniform() * 0.24999997f + 0.4f) * len + x;

    // Tall wall.
    {
        const float x0 = fmin2(x, e);
        const float x1 = fmax2(x, e);
        const Span s = groundSpan(m, x0, x1, z - 0.4f, z + 0.4f);
        // Every ruin box starts 0.8 below the lowest sampled ground, so sloped ground leaves no
        // gap under it. Its top is measured from the highest sample.
        addBox(m, {x0, s.lo - 0.8f, z - 0.4f}, {x1, k1 + s.hi, z + 0.4f}, Ramp::Flat, Paint::Stone);
    }
    // Its broken continuation.
    {
        const float end = len + x;
        const float x0 = fmin2(e, end);
        const float x1 = fmax2(e, end);
        const Span s = groundSpan(m, x0, x1, z - 0.4f, z + 0.4f);
        addBox(m, {x0, s.lo - 0.8f, z - 0.4f}, {x1, s.hi + k2, z + 0.4f}, Ramp::Flat, Paint::Stone);
    }
    // The wall along z.
    {
        const float h3 = r.uniform() < 0.5f ? k1 * 0.8f : k2;
        const float za = sz * 0.4f + z;
        const float zb = wid * sz + z;
        const float z0 = fmin2(za, zb);
        const float z1 = fmax2(za, zb);
        const Span s = groundSpan(m, x - 0.4f, x + 0.4f, z0, z1);
        addBox(m, {x - 0.4f, s.lo - 0.8f, z0}, {x + 0.4f, s.hi + h3, z1}, Ramp::Flat, Paint::Stone);
    }
    // A fallen block.
    {
        // sx and sz put the fallen block on the same side of the corner as the two walls.
        const float cx = (r.uniform() * 2.0f + 2.0f) * sx + x;
        const float cz = (r.uniform() * 2.0f + 3.0f) * sz + z;
        const float h4 = r.uniform() * 1.9999999f + 1.6f;
        const Span s = groundSpan(m, cx - 0.55f, cx + 0.55f, cz - 0.55f, cz + 0.55f);
        addBox(m, {cx - 0.55f, s.lo - 0.8f, cz - 0.55f}, {cx + 0.55f, h4 + s.hi, cz + 0.55f}, Ramp::Flat,
               Paint::Stone);
    }
}

void ruins(Map& m) {
    constexpr float kSites[6][2] = {{-61.0f, 52.0f}, {-22.0f, 60.0f}, {24.0f, 62.0f},
                                    {64.0f, 40.0f},  {-53.0f, -24.0f}, {46.0f, 24.0f}};
    // Each site advances state once with xorshift before seeding, so every site gets a different
    // but fixed stream.
    uint32_t state = 0x2A11ED5u;
    for (const auto& site : kSites) {
        xorshift(state);
        // Both copies start from the same state: the mirror has the same shape.
        Rng first{state};
        Rng second{state};
        ruin(m, first, site[0], site[1]);
        ruin(m, second, -site[0], -site[1]);
    }
}

// --- Boulders and pines ---

bool nearOutpost(float x, float z, float radiusSq) {
    // The sign of x picks the outpost centre at (-74, 0) or (74, 0). The radius is the square root
    // of radiusSq, so 400 gives 20.
    const float dx = x >= 0.0f ? x - 74.0f : x + 74.0f;
    return dx * dx + z * z < radiusSq;
}

// Whether any solid overlaps the square of half-size r around (x, z), edges included.
bool footprintTaken(const Map& m, float x, float z, float r) {
    for (int i = 0; i < m.solidCount; ++i) {
        const Solid& s = m.solids[i];
        if (s.min.x <= x + r && x - r <= s.max.x && s.min.z <= z + r && !(s.max.z < z - r)) return true;
    }
    return false;
}

// The seed is fixed, so every build draws the same candidates. At most 12 boulders are placed,
// within 800 tries. Each rejected try still uses its two position draws. The !(a >= b) forms also
// reject NaN results. pathDistance's 1e9 where no path runs passes the path test.
void boulders(Map& m) {
    Rng r{0xB01D3A5u};
    int placed = 0;
    for (int tries = 0; tries < 800 && placed < 12; ++tries) {
        const float x = r.uniform() * 188.0f - 94.0f;
        const float z = r.uniform() * 142.0f - 71.0f;
        if (absf(x) < 35.0f && absf(z) < 35.0f) continue;
        if (absf(x) >= 35.0f && nearOutpost(x, z, 400.0f)) continue;
        if (!(pathDistance(x, z) >= 4.0f)) continue;
        if (!(mountainFactor(x, z) <= 0.98f)) continue;
        if (!(groundUp(m, x, z) >= 0.6f)) continue;
        // This sees every solid added so far, including the castle, the outposts, the ruins and
        // earlier boulders, so boulders keep 5 clear of all of them.
        if (footprintTaken(m, x, z, 5.0f)) continue;

        const float s = r.uniform() * 1.9999999f + 1.6f;
        const float d = (r.uniform() * 0.40000004f + 0.7f) * s;
        const float h = (r.uniform() * 0.25f + 0.55f) * s;
        const float hx = s * 0.4f;
        const float hz = d * 0.4f;
        const Span span = groundSpan(m, x - hx, x + hx, z - hz, z + hz);
        const float g = ground(m, x, z);
        // The top must clear the highest sample by 0.6. For example, with h = 1.2 and g = 10 the
        // top is 10.864; if span.hi is 10.5, it is raised to 11.1.
        float top = h * 0.72f + g;
        if (!(top > span.hi + 0.6f)) top = span.hi + 0.6f;
        // The collision box covers 0.4 of the drawn width and depth, while the decor stores the
        // full s, h, d.
        addBox(m, {x - hx, span.lo - 1.0f, z - hz}, {x + hx, top, z + hz}, Ramp::Flat, Paint::BoulderBlock);
        const uint8_t variant = static_cast<uint8_t>(r.next() & 0xFFu);
        addDecor(m, Decor{DecorKind::Boulder, Facing::PosX, variant, Paint::None, {x, g, z}, {s, h, d}});
        ++placed;
    }
}

struct Spot {
    float x;
    float z;
};

// Takes a Euclidean distance to every spot placed so far. A spot exactly gap away does not count
// as crowded.
bool crowded(const Spot* spots, int count, float x, float z, float gap) {
    for (int i = 0; i < count; ++i) {
        const float dx = spots[i].x - x;
        const float dz = spots[i].z - z;
        if (fsqrt(dx * dx + dz * dz) < gap) return true;
    }
    return false;
}

// Draws the variant and the crown radius of a pine of height h and adds its decor.
void addPine(Map& m, Rng& r, float x, float g, float z, float h) {
    // Uses two draws: the variant from the low byte of next(), then a crown radius of 0.3 to 0.38
    // of h. The decor's third size is 0.
    const uint8_t variant = static_cast<uint8_t>(r.next() & 0xFFu);
    const float radius = (r.uniform() * 0.07999998f + 0.3f) * h;
    addDecor(m, Decor{DecorKind::Pine, Facing::PosX, variant, Paint::None, {x, g, z}, {radius, h, 0.0f}});
}

// The threshold draw comes before the other tests, so a try uses three draws even when it is
// rejected. The loop stops outright once the map holds 448 solids or 216 decors, counting
// everything added before it.
void playAreaPines(Map& m) {
    constexpr int kMaxPines = 40;
    Spot spots[kMaxPines];
    int placed = 0;
    Rng r{0x7E2EE5u};
    for (int tries = 0; tries < 3000 && placed < kMaxPines; ++tries) {
        if (m.solidCount >= 448 || m.decorCount >= 216) break;
        const float x = r.uniform() * 192.0f - 96.0f;
        const float z = r.uniform() * 150.0f - 75.0f;
        const float density = octaves(x, z, 0.011f, 31);
        const float threshold = r.uniform() * 0.14f + 0.5f;
        if (threshold > density) continue;
        if (absf(x) < 37.0f && absf(z) < 37.0f) continue;
        if (absf(x) >= 37.0f && nearOutpost(x, z, 576.0f)) continue;
        if (!(pathDistance(x, z) >= 5.5f)) continue;
        if (!(mountainFactor(x, z) <= 0.96f)) continue;
        if (!(groundUp(m, x, z) >= 0.82f)) continue;
        if (crowded(spots, placed, x, z, 5.0f)) continue;

        const float g = ground(m, x, z);
        const float h = r.uniform() * 6.0f + 7.5f;
        // The trunk box is 0.56 wide, starts 1.5 below the ground and rises to 0.45 of the pine's
        // height.
        addBox(m, {x - 0.28f, g - 1.5f, z - 0.28f}, {x + 0.28f, h * 0.45f + g, z + 0.28f}, Ramp::Flat,
               Paint::PineBlock);
        addPine(m, r, x, g, z, h);
        spots[placed++] = Spot{x, z};
    }
}

// Scenery beyond the border: decor only, no collision.
void farSlopePines(Map& m) {
    // Only decor is added, so the cap checks decorCount alone, at 250.
    constexpr int kMaxPines = 110;
    Spot spots[kMaxPines];
    int placed = 0;
    Rng r{0x5107E5u};
    for (int tries = 0; tries < 4000 && placed < kMaxPines; ++tries) {
        if (m.decorCount >= 250) break;
        const float x = r.uniform() * 280.0f - 140.0f;
        const float z = r.uniform() * 234.0f - 117.0f;
        const float b = mountainDistance(x, z);
        // A candidate must lie 1 to 30 outside the mountain rectangle and beyond |x| 106 or |z|
        // 84, which keeps it outside the border walls at 100 and 78.
        if (!(b >= 1.0f && b <= 30.0f)) continue;
        if (!(absf(x) >= 106.0f || absf(z) >= 84.0f)) continue;
        const float density = octaves(x, z, 0.02f, 41);
        const float threshold = r.uniform() * 0.1f + 0.42f;
        if (threshold > density) continue;
        if (!(groundUp(m, x, z) >= 0.7f)) continue;
        if (crowded(spots, placed, x, z, 6.0f)) continue;

        const float g = ground(m, x, z);
        const float h = r.uniform() * 6.0f + 8.0f;
        addPine(m, r, x, g, z, h);
        spots[placed++] = Spot{x, z};
    }
}

}  // namespace

void spawnFacingCentre(Map& m, V3 p) {
    if (m.spawnCount >= kMaxSpawns) return;
    // polyAtan keeps the sign of a zero magnitude: a spawn at x = +0 south of the
    // centre faces yaw -0.
    addSpawn(m, Spawn{p, polyAtan(-p.x, 0.01f - p.z)});
}

// The order matters: the terrain must already exist for ground(). Boulders test against every
// solid placed before them, and the pine cap counts all earlier solids and decors. Each random
// phase has its own fixed seed, so phases do not shift one another's draws.
void buildStructures(Map& m) {
    borderAndFloor(m);
    for (int side = 0; side < 4; ++side) castleSide(m, side);
    centralPlatform(m);
    outpost(m, OutFrame{-74.0f, 1.0f});
    outpost(m, OutFrame{74.0f, -1.0f});
    ruins(m);
    boulders(m);
    playAreaPines(m);
    farSlopePines(m);
}

}  // namespace mountain

// Terrain comes first because structures sample it, and navigation comes last because it walks
// over the finished solids.
void buildMountain(Map& m) {
    mountain::buildTerrain(m);
    mountain::buildStructures(m);
    mountain::buildNavigation(m);
    constexpr char kName[] = "CASTLE PEAK";
    int pos = 0;
    // The name is truncated to kMapNameSize - 1 characters and always ends with a terminator.
    for (; kName[pos] != 0 && pos < kMapNameSize - 1; ++pos) m.name[pos] = kName[pos];
    m.name[pos] = 0;
}

}  // namespace sim
