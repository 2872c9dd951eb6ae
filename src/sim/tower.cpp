// The tower: a courtyard over the void with a spiral of floating steps around a core
// column up to a sniper's platform. No random draws: everything follows from constants.
#include <cstring>

#include "sim/detmath.h"
#include "sim/map.h"

namespace sim {
namespace {

constexpr float RISES[8] = {1.4f, 2.0f, 1.2f, 1.8f, 2.1f, 1.4f, 1.7f, 2.0f};

constexpr Solid kCourtyard[13] = {
    {{-18.0f, -3.0f, -18.0f}, {18.0f, 0.0f, 18.0f}, Ramp::Flat, Paint::FloorSlabs},
    {{-18.0f, 0.0f, 17.5f}, {18.0f, 0.9f, 18.0f}, Ramp::Flat, Paint::Stone},  // the rim
    {{-18.0f, 0.0f, -18.0f}, {18.0f, 0.9f, -17.5f}, Ramp::Flat, Paint::Stone},
    {{17.5f, 0.0f, -17.5f}, {18.0f, 0.9f, 17.5f}, Ramp::Flat, Paint::Stone},
    {{-18.0f, 0.0f, -17.5f}, {-17.5f, 0.9f, 17.5f}, Ramp::Flat, Paint::Stone},
    {{13.0f, 0.0f, -1.0f}, {15.0f, 1.3f, 1.0f}, Ramp::Flat, Paint::Crate},  // low crates
    {{-15.0f, 0.0f, -1.0f}, {-13.0f, 1.3f, 1.0f}, Ramp::Flat, Paint::Crate},
    {{-1.0f, 0.0f, 13.0f}, {1.0f, 1.3f, 15.0f}, Ramp::Flat, Paint::Crate},
    {{-1.0f, 0.0f, -15.0f}, {1.0f, 1.3f, -13.0f}, Ramp::Flat, Paint::Crate},
    {{9.5f, 0.0f, 9.5f}, {11.5f, 2.4f, 11.5f}, Ramp::Flat, Paint::Crate},  // tall crates
    {{-11.5f, 0.0f, 9.5f}, {-9.5f, 2.4f, 11.5f}, Ramp::Flat, Paint::Crate},
    {{9.5f, 0.0f, -11.5f}, {11.5f, 2.4f, -9.5f}, Ramp::Flat, Paint::Crate},
    {{-11.5f, 0.0f, -11.5f}, {-9.5f, 2.4f, -9.5f}, Ramp::Flat, Paint::Crate},
};

}  // namespace

void buildTower(Map& m) {
    clearMap(m);
    m.sky = Sky::Void;
    m.killY = -30.0f;
    for (const Solid& s : kCourtyard) addSolid(m, s);

    // Forty steps 0.56 rad apart on a circle of 10; every tenth is a landing with a pad.
    float h = 0.0f;
    for (int i = 1; i <= 40; ++i) {
        if (i <= 2 || i % 10 == 0 || i % 10 == 1) {
            h = h + 1.3f;
        } else {
            h = h + RISES[(i - 1) % 8];
        }
        const float a = static_cast<float>(i) * 0.56f;
        const float cx = polyCos(a) * 10.0f;
        const float cz = polySin(a) * 10.0f;
        const bool landing = i % 10 == 0;
        const float half = landing ? 2.6f : 1.6f;
        float b = h - 0.5f;
        if (!(b >= 2.2f)) b = 0.0f;  // the first steps stand on the ground
        const bool added = m.solidCount < kMaxSolids;
        addSolid(m, Solid{{cx - half, b, cz - half},
                          {cx + half, h, cz + half},
                          Ramp::Flat,
                          landing ? Paint::Stone : Paint::TreadPlate});
        if (landing && added) {
            addGunPad(m, GunPad{{cx, h, cz}, 1, i == 10 ? PadKind::Small : PadKind::Big});
        }
    }

    const float top = 1.6f + h;
    addSolid(m, Solid{{-4.0f, 0.0f, -4.0f}, {4.0f, top - 1.0f, 4.0f}, Ramp::Flat, Paint::MetalPanels});
    addSolid(m, Solid{{-7.0f, top - 1.0f, -7.0f}, {7.0f, top, 7.0f}, Ramp::Flat, Paint::Stone});
    constexpr float kCrates[4][2] = {{4.2f, 4.2f}, {-4.2f, 4.2f}, {4.2f, -4.2f}, {-4.2f, -4.2f}};
    for (const auto& c : kCrates) {
        addSolid(m, Solid{{c[0] - 0.7f, top, c[1] - 0.7f}, {c[0] + 0.7f, 1.2f + top, c[1] + 0.7f}, Ramp::Flat,
                          Paint::Crate});
    }

    addGunPad(m, GunPad{{0.0f, top, 0.0f}, 3, PadKind::Sniper});
    addGunPad(m, GunPad{{15.5f, 0.0f, 6.0f}, 1, PadKind::Small});
    addGunPad(m, GunPad{{-15.5f, 0.0f, -6.0f}, 1, PadKind::Small});

    // Spawns on a ring, each facing the column.
    for (int s = 0; s < 16 && m.spawnCount < kMaxSpawns; ++s) {
        const float a = static_cast<float>(s) * 0.3926991f + 0.2f;
        const float x = polyCos(a) * 15.0f;
        const float z = polySin(a) * 15.0f;
        addSpawn(m, Spawn{{x, 0.0f, z}, polyAtan(-x, 0.01f - z)});
    }

    // Bots keep to the ground: an outer and an inner ring of nodes.
    for (int n = 0; n < 12 && m.navCount < kMaxNav; ++n) {
        const float a = static_cast<float>(n) * 0.5235988f + 0.13f;
        addNav(m, V3{polyCos(a) * 15.5f, 0.0f, polySin(a) * 15.5f});
    }
    for (int n = 0; n < 8 && m.navCount < kMaxNav; ++n) {
        const float a = static_cast<float>(n) * 0.7853982f + 0.39f;
        addNav(m, V3{polyCos(a) * 6.3f, 0.0f, polySin(a) * 6.3f});
    }
    linkMapNav(m);
    std::strcpy(m.name, "THE TOWER");
}

}  // namespace sim
