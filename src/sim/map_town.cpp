// The town-block kit and the training ground built from it.
// Every draw below is made whether or not its solid fits: the sequence of draws is
// what keeps the two town maps identical on every machine.
#include <cstring>

#include "sim/town.h"

namespace sim {

uint8_t gPaint = Paint::Checker;

namespace town {

void box(Map& m, V3 a, V3 b, uint8_t ramp, uint8_t paint) {
    addSolid(m, Solid{{fmin2(a.x, b.x), fmin2(a.y, b.y), fmin2(a.z, b.z)},
                      {fmax2(a.x, b.x), fmax2(a.y, b.y), fmax2(a.z, b.z)},
                      ramp,
                      paint});
}

namespace {

// A raised solid low enough to stand in the way of a player within one unit of (x, z).
// Only the solids near (x, z) (all of them while the grid is stale) can be in the way.
bool crowded(const Map& m, float x, float z) {
    uint64_t near[SolidGrid::kWords];
    const int words = solidsNear(m, x - 1.0f, x + 1.0f, z - 1.0f, z + 1.0f, near);
    for (int w = 0; w < words; ++w) {
        for (uint64_t bits = near[w]; bits != 0; bits &= bits - 1) {
            const Solid& s = m.solids[w * 64 + __builtin_ctzll(bits)];
            if (s.paint == Paint::None || !(s.max.y > 0.05f) || !(s.min.y <= 2.2f)) continue;
            if (s.min.x < x + 1.0f && s.max.x > x - 1.0f && s.min.z < z + 1.0f && s.max.z > z - 1.0f) return true;
        }
    }
    return false;
}

// Whether node i links to any node below count.
bool hasOutLink(const Map& m, int i, int count) {
    for (int w = 0; w < 4 && w * 64 < count; ++w) {
        uint64_t bits = m.navLinks[i][w];
        const int left = count - w * 64;
        if (left < 64) bits &= (uint64_t{1} << left) - 1;
        if (bits != 0) return true;
    }
    return false;
}

}  // namespace

void probeGround(Map& m, int count, int step, bool skipKeep) {
    // The solids are final: index them so that the floor and space queries test only the
    // solids near them (buildMap indexes the finished map again).
    indexSolids(m);
    static constexpr float kOffsets[5][2] = {{0.0f, 0.0f}, {3.0f, 0.0f}, {-3.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, -3.0f}};
    for (int i = 0; i < count; ++i) {
        if (m.navCount > kMaxNav - 1) break;
        for (int j = 0; j < count; ++j) {
            const float x = static_cast<float>(i * step - 80);
            const float z = static_cast<float>(j * step - 80);
            if (skipKeep && x > -48.0f && x < 48.0f && z > -48.0f && z < 48.0f) continue;
            for (const auto& o : kOffsets) {
                const float px = o[0] + x;
                const float pz = o[1] + z;
                // Raised floor (a roof, the platform) is no ground; no floor at all passes.
                if (mapFloorAt(m, px, pz) > 0.05f) continue;
                if (crowded(m, px, pz)) continue;
                addNav(m, V3{px, 0.0f, pz});
                break;
            }
        }
    }
}

void linkAndPrune(Map& m) {
    linkMapNav(m);
    const int count = m.navCount;
    int keep[kMaxNav];
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (hasOutLink(m, i, count)) keep[kept++] = i;
    }
    if (kept == count) return;
    // A link depends only on its two nodes and the solids, so relinking the kept nodes
    // gives back their old rows with the dropped columns taken out: pack instead of
    // casting every ray again. keep[] ascends, so row keep[r] is read before row r is written.
    for (int r = 0; r < kept; ++r) {
        const int from = keep[r];
        uint64_t row[4] = {0, 0, 0, 0};
        for (int c = 0; c < kept; ++c) {
            if (navLinked(m, from, keep[c])) row[c >> 6] |= uint64_t{1} << (c & 63);
        }
        m.navNodes[r] = m.navNodes[from];
        for (int w = 0; w < 4; ++w) m.navLinks[r][w] = row[w];
    }
    m.navCount = kept;
}

void plots(Map& m, Rng& rng, int skipFrom, float houseChance, float coverChance) {
    for (int row = 0; row < 6; ++row) {
        const float x = (static_cast<float>(row) + 0.5f) * 30.0f - 90.0f;
        for (int col = 0; col < 6; ++col) {
            const float z = (static_cast<float>(col) + 0.5f) * 30.0f - 90.0f;
            const bool inner = row >= skipFrom && row <= 5 - skipFrom && col >= skipFrom && col <= 5 - skipFrom;
            if (inner) continue;
            if (rng.uniform() < houseChance) {
                building(m, rng, x, z);
                continue;
            }
            for (int dx = -10; dx <= 10; dx += 10) {
                for (int dz = -10; dz <= 10; dz += 10) {
                    if (rng.uniform() < coverChance)
                        cover(m, rng, x + static_cast<float>(dx), z + static_cast<float>(dz));
                }
            }
        }
    }
}

}  // namespace town

void side(Map& m, bool alongX, float from, float to, float at, bool door, float doorCentre) {
    const float lo = at - 0.25f;
    const float hi = at + 0.25f;
    auto piece = [&](float r0, float r1, float y0, float y1) {
        if (alongX) {
            town::box(m, V3{r0, y0, lo}, V3{r1, y1, hi}, Ramp::Flat, gPaint);
        } else {
            town::box(m, V3{lo, y0, r0}, V3{hi, y1, r1}, Ramp::Flat, gPaint);
        }
    };
    if (!door) {
        piece(from, to, 0.0f, 3.6f);
        return;
    }
    const float d0 = doorCentre - 1.0f;
    const float d1 = doorCentre + 1.0f;
    piece(from, d0, 0.0f, 3.6f);
    piece(d1, to, 0.0f, 3.6f);
    piece(d0, d1, 2.6f, 3.6f);
}

void building(Map& m, Rng& rng, float cx, float cz) {
    const float w = rng.range(10.0f, 16.0f);
    const float d = rng.range(9.0f, 14.0f);
    const float x0 = rng.range(-2.0f, 2.0f) + (cx - w * 0.5f);
    const float z0 = rng.range(-2.0f, 2.0f) + (cz - d * 0.5f);
    const float x1 = w + x0;
    const float z1 = d + z0;
    const bool roofAccess = rng.uniform() < 0.5f;
    bool door[4];
    for (bool& dr : door) dr = rng.uniform() < 0.6f;
    if (roofAccess) door[0] = false;  // the ramp stands against wall 0
    for (;;) {
        const int doors = int{door[0]} + int{door[1]} + int{door[2]} + int{door[3]};
        if (doors >= 2) break;
        for (int k = 1; k < 4; ++k) {
            if (!door[k]) {
                door[k] = true;
                break;
            }
        }
    }

    // Each door centre is drawn, door or not, right before its wall goes in.
    float centre = rng.range(x0 + 2.0f, x1 - 2.0f);
    side(m, true, x0, x1, z0, door[0], centre);
    centre = rng.range(x0 + 2.0f, x1 - 2.0f);
    side(m, true, x0, x1, z1, door[1], centre);
    centre = rng.range(z0 + 2.0f, z1 - 2.0f);
    side(m, false, z0 + 0.25f, z1 - 0.25f, x0, door[2], centre);
    centre = rng.range(z0 + 2.0f, z1 - 2.0f);
    side(m, false, z0 + 0.25f, z1 - 0.25f, x1, door[3], centre);

    town::box(m, V3{x0 - 0.25f, 3.6f, z0 - 0.25f}, V3{x1 + 0.25f, 4.0f, z1 + 0.25f}, Ramp::Flat, gPaint);

    const float ix = rng.range(-2.0f, 2.0f) + (x0 + x1) * 0.5f;
    const float iz = (z0 + z1) * 0.5f + rng.range(-1.5f, 1.5f);
    if (rng.uniform() < 0.5f) {
        town::box(m, V3{ix - 0.7f, 0.0f, iz - 0.7f}, V3{ix + 0.7f, 1.2f, iz + 0.7f}, Ramp::Flat, gPaint);
    } else {
        town::box(m, V3{ix - 2.0f, 0.0f, iz - 0.25f}, V3{ix + 2.0f, 1.1f, iz + 0.25f}, Ramp::Flat, gPaint);
    }

    if (!roofAccess) return;
    const float e = z0 - 0.25f;
    town::box(m, V3{x0, 0.0f, e - 2.6f}, V3{x0 + 9.0f, 4.0f, e}, Ramp::RisePosX, Paint::TreadPlate);
    // On a narrow house the first parapet's ends come out reversed; the box still spans them.
    const float zf = z0 - 0.1f;
    town::box(m, V3{(x0 + 9.0f) + 1.5f, 4.0f, zf - 0.15f}, V3{x1 + 0.25f, 5.0f, zf + 0.15f}, Ramp::Flat, gPaint);
    const float zb = z1 + 0.1f;
    town::box(m, V3{x0 - 0.25f, 4.0f, zb - 0.15f}, V3{x1 + 0.25f, 5.0f, zb + 0.15f}, Ramp::Flat, gPaint);
    const float xl = x0 - 0.1f;
    town::box(m, V3{xl - 0.15f, 4.0f, z0 - 0.25f}, V3{xl + 0.15f, 5.0f, z1 + 0.25f}, Ramp::Flat, gPaint);
    const float xr = x1 + 0.1f;
    town::box(m, V3{xr - 0.15f, 4.0f, z0 - 0.25f}, V3{xr + 0.15f, 5.0f, z1 + 0.25f}, Ramp::Flat, gPaint);
}

void cover(Map& m, Rng& rng, float cx, float cz) {
    const float x = cx + rng.range(-1.0f, 1.0f);
    const float z = rng.range(-1.0f, 1.0f) + cz;
    const bool alongX = rng.uniform() < 0.5f;
    const float kind = rng.uniform();
    auto wall = [&](float half, float thick, float top) {
        if (alongX) {
            town::box(m, V3{x - half, 0.0f, z - thick}, V3{x + half, top, z + thick}, Ramp::Flat, gPaint);
        } else {
            town::box(m, V3{x - thick, 0.0f, z - half}, V3{x + thick, top, z + half}, Ramp::Flat, gPaint);
        }
    };
    if (kind < 0.3f) {
        wall(rng.range(4.5f, 7.0f) * 0.5f, 0.3f, 3.2f);
    } else if (kind < 0.55f) {
        wall(rng.range(3.0f, 5.5f) * 0.5f, 0.25f, 1.1f);
    } else if (kind < 0.7f) {
        const float s = rng.range(1.2f, 1.8f);
        const float half = 0.5f * s;
        town::box(m, V3{x - half, 0.0f, z - half}, V3{x + half, s * 0.85f, z + half}, Ramp::Flat, gPaint);
    } else if (kind < 0.82f) {
        town::box(m, V3{x - 0.6f, 0.0f, z - 0.6f}, V3{x + 0.6f, 3.6f, z + 0.6f}, Ramp::Flat, gPaint);
    } else {
        const float half = rng.range(4.0f, 6.0f) * 0.5f;
        const float off = rng.uniform() < 0.5f ? -3.0f : 3.0f;
        wall(half, 0.3f, 3.2f);
        // A low arm at the wall's positive end.
        if (alongX) {
            const float e = (x + half) - 0.25f;
            town::box(m, V3{e - 0.25f, 0.0f, z}, V3{e + 0.25f, 1.1f, z + off}, Ramp::Flat, gPaint);
        } else {
            const float e = (z + half) - 0.25f;
            town::box(m, V3{x, 0.0f, e - 0.25f}, V3{x + off, 1.1f, e + 0.25f}, Ramp::Flat, gPaint);
        }
    }
}

namespace {

float distance(V3 a, V3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return fsqrt((dx * dx + dy * dy) + dz * dz);
}

// The unused node with the highest score, the lower index on ties; -1 when none is left.
int farthestNode(const Map& m, const bool* used, V3 start) {
    const bool empty = m.spawnCount == 0 && m.gunPadCount == 0;
    int choice = -1;
    float best = -1.0f;
    for (int i = 0; i < m.navCount; ++i) {
        if (used[i]) continue;
        const V3 p = m.navNodes[i];
        float score;
        if (empty) {
            score = 1000000.0f - distance(p, start);
        } else {
            score = 1e9f;
            for (int s = 0; s < m.spawnCount; ++s) score = fmin2(distance(p, m.spawns[s].pos), score);
            for (int g = 0; g < m.gunPadCount; ++g) score = fmin2(distance(p, m.gunPads[g].pos), score);
        }
        if (score > best) {
            best = score;
            choice = i;
        }
    }
    return choice;
}

}  // namespace

void spreadSpawnsAndPads(Map& m, V3 start) {
    if (m.navCount <= 0) return;
    bool used[kMaxNav] = {};
    for (int round = 0; round < 16; ++round) {
        const int c = farthestNode(m, used, start);
        if (c < 0) break;
        used[c] = true;
        const V3 p = m.navNodes[c];
        // Every spawn faces the middle of the map.
        addSpawn(m, Spawn{p, polyAtan(-p.x, 0.01f - p.z)});
    }
    for (int round = 0; round < 12; ++round) {
        const int c = farthestNode(m, used, start);
        if (c < 0) break;
        used[c] = true;
        // The room rolls the actual gun when it loads the map.
        addGunPad(m, GunPad{m.navNodes[c], 1, PadKind::Bag});
    }
}

void buildTraining(Map& m) {
    clearMap(m);
    m.killY = -5.0f;
    gPaint = Paint::Checker;

    constexpr float kRail = 4.8f - 0.2f;  // the rails' inner faces, one step above 4.6
    static constexpr Solid kFixed[10] = {
        {{-90.0f, -2.0f, -90.0f}, {90.0f, 0.0f, 90.0f}, Ramp::Flat, Paint::Checker},
        {{90.0f, -2.0f, -92.0f}, {92.0f, 10.0f, 92.0f}, Ramp::Flat, Paint::Checker},
        {{-92.0f, -2.0f, -92.0f}, {-90.0f, 10.0f, 92.0f}, Ramp::Flat, Paint::Checker},
        {{-90.0f, -2.0f, 90.0f}, {90.0f, 10.0f, 92.0f}, Ramp::Flat, Paint::Checker},
        {{-90.0f, -2.0f, -92.0f}, {90.0f, 10.0f, -90.0f}, Ramp::Flat, Paint::Checker},
        {{-5.0f, 0.0f, -5.0f}, {5.0f, 2.5f, 5.0f}, Ramp::Flat, Paint::Checker},
        {{-11.0f, 0.0f, -1.5f}, {-5.0f, 2.5f, 1.5f}, Ramp::RisePosX, Paint::TreadPlate},
        {{5.0f, 0.0f, -1.5f}, {11.0f, 2.5f, 1.5f}, Ramp::RiseNegX, Paint::TreadPlate},
        {{-5.0f, 2.5f, -5.0f}, {5.0f, 3.5f, -kRail}, Ramp::Flat, Paint::Checker},
        {{-5.0f, 2.5f, kRail}, {5.0f, 3.5f, 5.0f}, Ramp::Flat, Paint::Checker},
    };
    for (int i = 0; i < 10; ++i) m.solids[i] = kFixed[i];
    m.solidCount = 10;

    Rng rng;
    rng.state = 0x7124A1u;  // a state, not a seed: no hashing, no warm-up
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 0.7853982f + 0.39f;
        cover(m, rng, polyCos(a) * 19.0f, polySin(a) * 19.0f);
    }
    town::plots(m, rng, 2, 0.42f, 0.72f);

    town::probeGround(m, 11, 16, false);
    town::linkAndPrune(m);
    spreadSpawnsAndPads(m, V3{-90.0f, 0.0f, -90.0f});
    std::strcpy(m.name, "TRAINING GROUND");
}

}  // namespace sim
