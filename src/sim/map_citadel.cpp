// The citadel: a stone keep on a plateau in a walled yard, ringed by town blocks.
// The keep's four sides are one list of pieces laid out in four frames.
#include <cstring>
#include <initializer_list>

#include "sim/town.h"

namespace sim {
namespace {

// Ramp codes rising toward +u and +v in each frame.
constexpr uint8_t kU[4] = {Ramp::RisePosZ, Ramp::RiseNegX, Ramp::RiseNegZ, Ramp::RisePosX};
constexpr uint8_t kV[4] = {Ramp::RisePosX, Ramp::RisePosZ, Ramp::RiseNegX, Ramp::RiseNegZ};
constexpr uint8_t kLanternFacing[4] = {Facing::PosX, Facing::PosZ, Facing::NegX, Facing::NegZ};

// One side of the keep: u runs along the side, v outward from the centre.
struct SideFrame {
    int k;

    // Plain sign changes: a negated local 0 stays -0 in the stored value.
    V3 world(float u, float y, float v) const {
        switch (k) {
            case 0: return V3{v, y, u};
            case 1: return V3{-u, y, v};
            case 2: return V3{-v, y, -u};
            default: return V3{u, y, -v};
        }
    }

    uint8_t up(bool alongU, bool positive) const {
        const uint8_t code = alongU ? kU[k] : kV[k];
        if (positive) return code;
        switch (code) {
            case Ramp::RisePosX: return Ramp::RiseNegX;
            case Ramp::RiseNegX: return Ramp::RisePosX;
            case Ramp::RisePosZ: return Ramp::RiseNegZ;
            default: return Ramp::RisePosZ;
        }
    }
};

enum Rise : uint8_t { Level, PlusU, MinusU, MinusV };

struct Piece {
    float u0, u1, y0, y1, v0, v1;
    Rise rise;
    uint8_t paint;
};

// The pieces of one side after its 14 merlons.
constexpr Piece kWalls[3] = {
    {-26.0f, -3.0f, 4.0f, 9.0f, 21.0f, 26.0f, Level, Paint::Stone},
    {3.0f, 26.0f, 4.0f, 9.0f, 21.0f, 26.0f, Level, Paint::Stone},
    {-3.0f, 3.0f, 8.0f, 9.0f, 21.0f, 26.0f, Level, Paint::Stone},  // gate lintel
};
constexpr Piece kRest[10] = {
    {-3.0f, 3.0f, 0.0f, 4.0f, 34.0f, 44.0f, MinusV, Paint::Stone},  // ramps up to the plateau
    {-22.0f, -16.0f, 0.0f, 4.0f, 34.0f, 44.0f, MinusV, Paint::Stone},
    {16.0f, 22.0f, 0.0f, 4.0f, 34.0f, 44.0f, MinusV, Paint::Stone},
    {-12.8f, -4.0f, 4.0f, 9.0f, 18.0f, 21.0f, MinusU, Paint::Stone},  // stair to the wall walk
    {3.5f, 22.0f, 9.0f, 15.0f, 21.0f, 23.5f, PlusU, Paint::TreadPlate},  // ramp up the tower
    {13.0f, 21.0f, 4.0f, 15.0f, 13.0f, 21.0f, Level, Paint::Stone},    // corner tower
    {13.0f, 21.0f, 15.0f, 16.1f, 13.0f, 13.4f, Level, Paint::Stone},   // its parapets
    {13.0f, 13.4f, 15.0f, 16.1f, 13.0f, 21.0f, Level, Paint::Stone},
    {20.6f, 21.0f, 15.0f, 16.1f, 13.0f, 21.0f, Level, Paint::Stone},
    {13.0f, 17.5f, 15.0f, 16.1f, 20.6f, 21.0f, Level, Paint::Stone},  // leaves the ramp's gap
};

// Local (u, y, v): the plateau ramps' feet and heads, inside the gate, the stair,
// the wall walk, the tower ramp and the tower top.
constexpr float kSideNodes[14][3] = {
    {0.0f, 0.0f, 44.3f},   {0.0f, 4.0f, 33.5f},    {-19.0f, 0.0f, 44.3f}, {-19.0f, 4.0f, 33.5f},
    {19.0f, 0.0f, 44.3f},  {19.0f, 4.0f, 33.5f},   {0.0f, 4.0f, 15.0f},   {-2.5f, 4.0f, 19.5f},
    {-12.3f, 8.7f, 19.5f}, {-1.0f, 9.0f, 24.6f},   {-11.0f, 9.0f, 24.6f}, {2.5f, 9.0f, 22.3f},
    {21.5f, 15.0f, 22.3f}, {17.0f, 15.0f, 17.0f},
};

void localBox(Map& m, const SideFrame& f, const Piece& p) {
    uint8_t ramp = Ramp::Flat;
    if (p.rise == PlusU) ramp = f.up(true, true);
    if (p.rise == MinusU) ramp = f.up(true, false);
    if (p.rise == MinusV) ramp = f.up(false, false);
    town::box(m, f.world(p.u0, p.y0, p.v0), f.world(p.u1, p.y1, p.v1), ramp, p.paint);
}

void keepSide(Map& m, const SideFrame& f) {
    for (const Piece& p : kWalls) localBox(m, f, p);
    for (int j = 0; j < 14; ++j) {
        const float step = 3.5f * static_cast<float>(j);
        localBox(m, f, Piece{-24.5f + step, -22.5f + step, 9.0f, 10.3f, 25.4f, 26.0f, Level, Paint::Stone});
    }
    for (const Piece& p : kRest) localBox(m, f, p);

    // Lanterns on the outer face of the gate.
    for (float u : {-4.2f, 4.2f}) {
        addDecor(m, Decor{DecorKind::Lantern, kLanternFacing[f.k], 0, 0, f.world(u, 7.2f, 26.0f), V3{0.4f, 0.8f, 0.4f}});
    }
    for (const auto& n : kSideNodes) addNav(m, f.world(n[0], n[1], n[2]));
}

void keepCentre(Map& m) {
    constexpr float kRail = 5.8f - 0.2f;  // the rails' inner faces, one step above 5.6
    town::box(m, V3{-6.0f, 4.0f, -6.0f}, V3{6.0f, 7.0f, 6.0f}, Ramp::Flat, Paint::Stone);
    town::box(m, V3{-12.0f, 4.0f, -2.0f}, V3{-6.0f, 7.0f, 2.0f}, Ramp::RisePosX, Paint::Stone);
    town::box(m, V3{6.0f, 4.0f, -2.0f}, V3{12.0f, 7.0f, 2.0f}, Ramp::RiseNegX, Paint::Stone);
    town::box(m, V3{-6.0f, 7.0f, -6.0f}, V3{6.0f, 8.1f, -kRail}, Ramp::Flat, Paint::Stone);
    town::box(m, V3{-6.0f, 7.0f, kRail}, V3{6.0f, 8.1f, 6.0f}, Ramp::Flat, Paint::Stone);
    addNav(m, V3{-13.5f, 4.0f, 0.0f});
    addNav(m, V3{13.5f, 4.0f, 0.0f});
    addNav(m, V3{0.0f, 4.0f, -10.0f});
    addNav(m, V3{0.0f, 4.0f, 10.0f});
    constexpr float kCrates[4][2] = {{-9.0f, -10.0f}, {9.0f, 10.0f}, {-10.0f, 9.0f}, {10.0f, -9.0f}};
    for (const auto& c : kCrates) {
        town::box(m, V3{c[0] - 0.8f, 4.0f, c[1] - 0.8f}, V3{c[0] + 0.8f, 5.3f, c[1] + 0.8f}, Ramp::Flat, Paint::Crate);
    }
}

}  // namespace

void buildCitadel(Map& m) {
    clearMap(m);
    m.killY = -5.0f;
    gPaint = Paint::Stone;  // every house and cover piece is stone

    static constexpr Solid kFixed[6] = {
        {{-90.0f, -2.0f, -90.0f}, {90.0f, 0.0f, 90.0f}, Ramp::Flat, Paint::FloorSlabs},
        {{90.0f, -2.0f, -92.0f}, {92.0f, 14.0f, 92.0f}, Ramp::Flat, Paint::MetalPanels},
        {{-92.0f, -2.0f, -92.0f}, {-90.0f, 14.0f, 92.0f}, Ramp::Flat, Paint::MetalPanels},
        {{-90.0f, -2.0f, 90.0f}, {90.0f, 14.0f, 92.0f}, Ramp::Flat, Paint::MetalPanels},
        {{-90.0f, -2.0f, -92.0f}, {90.0f, 14.0f, -90.0f}, Ramp::Flat, Paint::MetalPanels},
        {{-34.0f, 0.0f, -34.0f}, {34.0f, 4.0f, 34.0f}, Ramp::Flat, Paint::Stone},
    };
    for (int i = 0; i < 6; ++i) m.solids[i] = kFixed[i];
    m.solidCount = 6;

    for (int k = 0; k < 4; ++k) keepSide(m, SideFrame{k});
    keepCentre(m);

    Rng rng;
    rng.state = 0x5C17AD3u;  // a state, not a seed: no hashing, no warm-up
    for (int k = 0; k < 4; ++k) {
        for (float u : {-31.0f, -9.5f, 9.5f, 31.0f}) {
            const V3 p = SideFrame{k}.world(u, 0.0f, 54.0f);
            cover(m, rng, p.x, p.z);
        }
    }
    town::plots(m, rng, 1, 0.4f, 0.7f);

    town::probeGround(m, 9, 20, true);
    town::linkAndPrune(m);
    spreadSpawnsAndPads(m, V3{0.0f, 15.0f, 0.0f});
    std::strcpy(m.name, "THE CITADEL");
}

}  // namespace sim
