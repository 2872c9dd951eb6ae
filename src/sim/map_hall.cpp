// The two hand-made maps: the hall, every room's default map, and the firing range.
// Both write fixed lists and set the counts themselves.
#include <cstring>

#include "sim/detmath.h"
#include "sim/map.h"

namespace sim {
namespace {

// Solid index order matters to the ray scans: a later solid replaces the nearest hit only when
// strictly nearer. The floor is four slabs that leave the strip x -20..20, z -26..-18 open, so a
// downward probe there falls to the lava top at -1.2, except on the 2.8-wide bridge, whose top is
// level with the floor at 0.
constexpr Solid kHallSolids[] = {
    {{-32.0f, -2.0f, -18.0f}, {32.0f, 0.0f, 32.0f}, Ramp::Flat, Paint::FloorSlabs},
    {{-32.0f, -2.0f, -32.0f}, {32.0f, 0.0f, -26.0f}, Ramp::Flat, Paint::FloorSlabs},
    {{-32.0f, -2.0f, -26.0f}, {-20.0f, 0.0f, -18.0f}, Ramp::Flat, Paint::FloorSlabs},
    {{20.0f, -2.0f, -26.0f}, {32.0f, 0.0f, -18.0f}, Ramp::Flat, Paint::FloorSlabs},
    // The lava pit across the -z side, its walls and the bridge over it.
    {{-20.0f, -8.0f, -26.0f}, {20.0f, -1.2f, -18.0f}, Ramp::Flat, Paint::Lava},
    {{-20.0f, -8.0f, -26.6f}, {20.0f, 0.0f, -26.0f}, Ramp::Flat, Paint::Stone},
    {{-20.0f, -8.0f, -18.0f}, {20.0f, 0.0f, -17.4f}, Ramp::Flat, Paint::Stone},
    {{-1.4f, -0.4f, -26.0f}, {1.4f, 0.0f, -18.0f}, Ramp::Flat, Paint::TreadPlate},
    // Outer walls.
    {{32.0f, -2.0f, -34.0f}, {34.0f, 18.0f, 34.0f}, Ramp::Flat, Paint::MetalPanels},
    {{-34.0f, -2.0f, -34.0f}, {-32.0f, 18.0f, 34.0f}, Ramp::Flat, Paint::MetalPanels},
    {{-32.0f, -2.0f, 32.0f}, {32.0f, 18.0f, 34.0f}, Ramp::Flat, Paint::MetalPanels},
    {{-32.0f, -2.0f, -34.0f}, {32.0f, 18.0f, -32.0f}, Ramp::Flat, Paint::MetalPanels},
    // Side galleries at 4.5 with their ramps.
    {{26.0f, 0.0f, -24.0f}, {32.0f, 4.5f, 24.0f}, Ramp::Flat, Paint::Stone},
    {{26.0f, 4.2f, -24.0f}, {32.0f, 4.5f, 24.0f}, Ramp::Flat, Paint::TreadPlate},
    {{19.0f, 0.0f, 13.0f}, {26.0f, 4.5f, 17.0f}, Ramp::RisePosX, Paint::TreadPlate},
    {{-32.0f, 0.0f, -24.0f}, {-26.0f, 4.5f, 24.0f}, Ramp::Flat, Paint::Stone},
    {{-32.0f, 4.2f, -24.0f}, {-26.0f, 4.5f, 24.0f}, Ramp::Flat, Paint::TreadPlate},
    {{-26.0f, 0.0f, -17.0f}, {-19.0f, 4.5f, -13.0f}, Ramp::RiseNegX, Paint::TreadPlate},
    // Central block and its two ramps.
    {{-5.0f, 0.0f, -4.0f}, {5.0f, 4.0f, 6.0f}, Ramp::Flat, Paint::Stone},
    {{-11.0f, 0.0f, -1.0f}, {-5.0f, 4.0f, 3.0f}, Ramp::RisePosX, Paint::TreadPlate},
    {{5.0f, 0.0f, -1.0f}, {11.0f, 4.0f, 3.0f}, Ramp::RiseNegX, Paint::TreadPlate},
    // Pillars.
    {{-12.1f, 0.0f, -10.1f}, {-9.9f, 11.0f, -7.9f}, Ramp::Flat, Paint::Stone},
    {{-12.1f, 0.0f, 9.9f}, {-9.9f, 11.0f, 12.1f}, Ramp::Flat, Paint::Stone},
    {{9.9f, 0.0f, -10.1f}, {12.1f, 11.0f, -7.9f}, Ramp::Flat, Paint::Stone},
    {{9.9f, 0.0f, 9.9f}, {12.1f, 11.0f, 12.1f}, Ramp::Flat, Paint::Stone},
    // Balcony along the +z wall: deck, posts, rail.
    {{-20.0f, 7.4f, 25.0f}, {20.0f, 8.0f, 32.0f}, Ramp::Flat, Paint::TreadPlate},
    {{-19.6f, 0.0f, 25.2f}, {-18.4f, 7.4f, 26.4f}, Ramp::Flat, Paint::Stone},
    {{-10.1f, 0.0f, 25.2f}, {-8.9f, 7.4f, 26.4f}, Ramp::Flat, Paint::Stone},
    {{-0.6f, 0.0f, 25.2f}, {0.6f, 7.4f, 26.4f}, Ramp::Flat, Paint::Stone},
    {{8.9f, 0.0f, 25.2f}, {10.1f, 7.4f, 26.4f}, Ramp::Flat, Paint::Stone},
    {{18.4f, 0.0f, 25.2f}, {19.6f, 7.4f, 26.4f}, Ramp::Flat, Paint::Stone},
    {{-20.0f, 8.0f, 25.0f}, {20.0f, 9.0f, 25.3f}, Ramp::Flat, Paint::TreadPlate},
    // Blocks beyond the pit, then crates.
    {{-20.0f, 0.0f, -32.0f}, {-12.0f, 3.0f, -29.0f}, Ramp::Flat, Paint::Stone},
    {{12.0f, 0.0f, -32.0f}, {20.0f, 3.0f, -29.0f}, Ramp::Flat, Paint::Stone},
    {{-18.0f, 0.0f, 8.0f}, {-16.0f, 2.0f, 10.0f}, Ramp::Flat, Paint::Crate},
    {{-15.75f, 0.0f, 8.75f}, {-14.25f, 1.5f, 10.25f}, Ramp::Flat, Paint::Crate},
    {{16.0f, 0.0f, -9.0f}, {18.0f, 2.0f, -7.0f}, Ramp::Flat, Paint::Crate},
    {{15.85f, 0.0f, -10.75f}, {17.35f, 1.5f, -9.25f}, Ramp::Flat, Paint::Crate},
    {{-18.1f, 0.0f, -12.1f}, {-15.9f, 2.2f, -9.9f}, Ramp::Flat, Paint::Crate},
    {{-17.7f, 0.0f, -11.7f}, {-16.3f, 3.6f, -10.3f}, Ramp::Flat, Paint::Crate},
    {{12.9f, 0.0f, 13.9f}, {15.1f, 2.2f, 16.1f}, Ramp::Flat, Paint::Crate},
    {{-0.9f, 0.0f, 15.1f}, {0.9f, 1.8f, 16.9f}, Ramp::Flat, Paint::Crate},
    {{-6.8f, 0.0f, -12.8f}, {-5.2f, 1.6f, -11.2f}, Ramp::Flat, Paint::Crate},
    {{6.2f, 0.0f, -13.8f}, {7.8f, 1.6f, -12.2f}, Ramp::Flat, Paint::Crate},
    {{21.0f, 0.0f, -30.0f}, {23.0f, 2.0f, -28.0f}, Ramp::Flat, Paint::Crate},
    {{-24.0f, 0.0f, -30.5f}, {-22.0f, 2.0f, -28.5f}, Ramp::Flat, Paint::Crate},
    {{-22.9f, 0.0f, 20.1f}, {-21.1f, 1.8f, 21.9f}, Ramp::Flat, Paint::Crate},
};

// Copied in this order by buildTulmo; countOf supplies the count, so adding an entry needs no
// other edit.
constexpr JumpPad kHallJumpPads[] = {
    {{0.0f, 0.0f, 20.5f}, 1.15f, 22.0f},
    {{-22.5f, 0.0f, -6.0f}, 1.15f, 15.0f},
    {{22.5f, 0.0f, 9.0f}, 1.15f, 15.0f},
};

// Spawn positions with the direction each one faces.
struct SpawnAim {
    // Height 4.5 puts a spawn on a side gallery's tread top; 0 is the floor.
    V3 pos;
    // An aim vector that need not be unit length: only its direction reaches polyAtan. For
    // example, (2, -1) and (-2, 1) give opposite facings for the mirrored first pair.
    float dx, dz;
};

constexpr SpawnAim kHallSpawns[] = {
    {{-24.0f, 0.0f, 12.0f}, 2.0f, -1.0f},  {{24.0f, 0.0f, -12.0f}, -2.0f, 1.0f},
    {{-23.0f, 0.0f, -21.0f}, 5.0f, 4.0f},  {{23.0f, 0.0f, 20.0f}, -5.0f, -4.0f},
    {{-12.0f, 0.0f, 22.0f}, 1.0f, -2.0f},  {{12.0f, 0.0f, 22.0f}, -1.0f, -2.0f},
    {{-26.0f, 0.0f, -29.0f}, 10.0f, 3.0f}, {{26.0f, 0.0f, -29.0f}, -10.0f, 3.0f},
    {{29.0f, 4.5f, -16.0f}, -5.0f, 2.0f},  {{-29.0f, 4.5f, 16.0f}, 5.0f, -2.0f},
    {{-8.0f, 0.0f, -14.0f}, 2.0f, 5.0f},   {{9.0f, 0.0f, 12.0f}, -2.0f, -5.0f},
};

constexpr V3 kHallPadSpots[] = {
    {0.0f, 4.0f, 1.0f},  {0.0f, 8.0f, 28.5f},  {0.0f, 0.0f, -29.5f}, {29.0f, 4.5f, 0.0f},
    {-29.0f, 4.5f, 0.0f}, {-20.0f, 0.0f, 15.0f}, {20.0f, 0.0f, -14.0f}, {-10.0f, 0.0f, 28.5f},
};

// Nodes the floor grid cannot find: galleries, ramps and the two ends of the bridge.
constexpr V3 kHallFixedNodes[] = {
    {29.0f, 4.5f, -20.0f}, {-29.0f, 4.5f, -20.0f}, {29.0f, 4.5f, -10.0f}, {-29.0f, 4.5f, -10.0f},
    {29.0f, 4.5f, 0.0f},   {-29.0f, 4.5f, 0.0f},   {29.0f, 4.5f, 10.0f},  {-29.0f, 4.5f, 10.0f},
    {29.0f, 4.5f, 20.0f},  {-29.0f, 4.5f, 20.0f},  {18.6f, 0.0f, 15.0f},  {22.5f, 2.25f, 15.0f},
    {26.6f, 4.5f, 15.0f},  {-18.6f, 0.0f, -15.0f}, {-22.5f, 2.25f, -15.0f}, {-26.6f, 4.5f, -15.0f},
    {-11.3f, 0.0f, 1.0f},  {-8.0f, 2.0f, 1.0f},    {-4.5f, 4.0f, 1.0f},   {11.3f, 0.0f, 1.0f},
    {8.0f, 2.0f, 1.0f},    {4.5f, 4.0f, 1.0f},     {0.0f, 0.0f, -16.5f},  {0.0f, 0.0f, -27.5f},
};

// Each value places four lanterns, one per wall, so these five give 20. With the four of
// kUnderBalconyX, the decor list holds 24.
constexpr float kLanternAlong[] = {-24.0f, -12.0f, 0.0f, 12.0f, 24.0f};
constexpr float kUnderBalconyX[] = {-14.0f, -4.75f, 4.75f, 14.0f};

// Paint::None solids are skipped by raySolids and by the link builder's gatherPair, so rays pass
// through them while they still bound the lane.
constexpr Solid kRangeSolids[] = {
    {{-30.0f, -2.0f, -12.0f}, {30.0f, 0.0f, 110.0f}, Ramp::Flat, Paint::Checker},
    // Clip walls: players stay in the lane, shots pass out of it.
    {{30.0f, -2.0f, -14.0f}, {32.0f, 40.0f, 112.0f}, Ramp::Flat, Paint::None},
    {{-32.0f, -2.0f, -14.0f}, {-30.0f, 40.0f, 112.0f}, Ramp::Flat, Paint::None},
    {{-30.0f, -2.0f, 110.0f}, {30.0f, 40.0f, 112.0f}, Ramp::Flat, Paint::None},
    {{-30.0f, -2.0f, -14.0f}, {30.0f, 40.0f, -12.0f}, Ramp::Flat, Paint::None},
    // Cover at the target spots.
    {{-8.8f, 0.0f, 15.2f}, {-7.2f, 1.5f, 16.8f}, Ramp::Flat, Paint::Stone},
    {{8.4f, 0.0f, 18.4f}, {10.0f, 3.5f, 19.2f}, Ramp::Flat, Paint::Stone},
    {{5.2f, 0.0f, 27.2f}, {6.8f, 3.0f, 28.8f}, Ramp::Flat, Paint::Stone},
    {{-13.6f, 0.0f, 30.6f}, {-10.4f, 1.1f, 31.2f}, Ramp::Flat, Paint::TreadPlate},
    {{-3.8f, 0.0f, 44.2f}, {-2.2f, 5.0f, 45.8f}, Ramp::Flat, Paint::Stone},
    {{1.2f, 0.0f, 79.2f}, {2.8f, 2.0f, 80.8f}, Ramp::Flat, Paint::Stone},
    // 54.6 - 0.7 in single precision: the piece's centre minus its half depth.
    {{-7.7f, 0.0f, 54.6f - 0.7f}, {-6.3f, 4.0f, 55.3f}, Ramp::Flat, Paint::Stone},
    {{6.3f, 0.0f, 54.6f - 0.7f}, {7.7f, 4.0f, 55.3f}, Ramp::Flat, Paint::Stone},
};

// The shooter's place first, then the targets, which face it.
constexpr V3 kRangeSpawns[] = {
    {0.0f, 0.0f, -4.0f},  {4.0f, 0.0f, 10.0f}, {-8.0f, 1.5f, 16.0f}, {10.0f, 0.0f, 20.0f}, {6.0f, 3.0f, 28.0f},
    {-12.0f, 0.0f, 32.0f}, {-3.0f, 5.0f, 45.0f}, {2.0f, 2.0f, 80.0f},  {0.0f, 0.0f, 56.0f},
};

// One gun pad on the line z = 2, given by its x and the weapon number stored in its GunPad.
struct PadGun {
    float x;
    uint8_t weapon;
};

// Eight pads 3 apart, from -10.5 to 10.5, centred on the shooter's x of 0.
constexpr PadGun kRangePads[] = {{-10.5f, 1}, {-7.5f, 2}, {-4.5f, 6}, {-1.5f, 4},
                                 {1.5f, 7},   {4.5f, 8},  {7.5f, 5},  {10.5f, 3}};

// Returns count so a caller can store the copy and its count in one statement; dst must hold at
// least count items.
template <typename T>
int32_t copyList(T* dst, const T* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = src[i];
    return count;
}

// The array length as int32_t, fixed at compile time, so the tables and the counts written from
// them cannot drift apart.
template <typename T, size_t N>
constexpr int32_t countOf(const T (&)[N]) {
    return static_cast<int32_t>(N);
}

// The same 0.4 by 0.8 by 0.4 lantern the citadel builds inline; only the facing and the position
// vary.
Decor lantern(uint8_t facing, V3 pos) {
    return Decor{DecorKind::Lantern, facing, 0, 0, pos, V3{0.4f, 0.8f, 0.4f}};
}

// The terrain queries all need n > 1, so an n of 0 makes castRay and the height lookups see no
// terrain at all.
void clearTerrain(Map& m) {
    m.terrain.n = 0;
    m.terrain.maxHeight = -1e9f;
}

}  // namespace

void buildTulmo(Map& m) {
    // The record may hold another map's solid index: with the same solid count it would
    // pass for this map's and answer the node probes below from the wrong solids.
    m.grid.builtFor = -1;
    // addNav appends after navCount, so this must come before any node is added.
    m.navCount = 0;
    // Cleared before the mapFloorAt probes below, so a previous map's heights cannot answer them.
    clearTerrain(m);
    m.killY = -1.0f;
    m.range = false;
    m.sky = Sky::Night;

    // The solids must be in place before the floor probes and linkMapNav, which both read them.
    m.solidCount = copyList(m.solids, kHallSolids, countOf(kHallSolids));
    m.jumpPadCount = copyList(m.jumpPads, kHallJumpPads, countOf(kHallJumpPads));
    for (int32_t i = 0; i < countOf(kHallSpawns); ++i) {
        const SpawnAim& s = kHallSpawns[i];
        // polyAtan turns the aim vector into the stored spawn angle.
        m.spawns[i] = Spawn{s.pos, polyAtan(s.dx, s.dz)};
    }
    m.spawnCount = countOf(kHallSpawns);
    for (int32_t i = 0; i < countOf(kHallPadSpots); ++i) m.gunPads[i] = GunPad{kHallPadSpots[i], 1, PadKind::Bag};
    m.gunPadCount = countOf(kHallPadSpots);

    // Running decor index, filled four per value of kLanternAlong, then four more below.
    int32_t d = 0;
    for (float a : kLanternAlong) {
        // Each wall's lanterns face inward: the one on the +x wall faces -x, and so on.
        m.decor[d++] = lantern(Facing::NegX, V3{32.0f, 7.5f, a});
        m.decor[d++] = lantern(Facing::PosX, V3{-32.0f, 7.5f, a});
        m.decor[d++] = lantern(Facing::NegZ, V3{a, 11.5f, 32.0f});  // above the balcony
        m.decor[d++] = lantern(Facing::PosZ, V3{a, 6.0f, -32.0f});
    }
    // At 4.5 these hang below the balcony deck at 7.4, between its posts.
    for (float x : kUnderBalconyX) m.decor[d++] = lantern(Facing::NegZ, V3{x, 4.5f, 32.0f});
    m.decorCount = d;

    // Floor-level grid points, x-major; anything raised, sunk or lava is left out.
    float x = -28.0f;
    // A 9 by 11 grid, x from -28 to 28 in steps of 7 and z from -30 to 30 in steps of 6, gives 99
    // candidates. Both steps are whole numbers, so the float sums are exact.
    for (int ix = 0; ix < 9; ++ix, x += 7.0f) {
        float z = -30.0f;
        for (int iz = 0; iz < 11; ++iz, z += 6.0f) {
            const float h = mapFloorAt(m, x, z);
            // Only points whose probe lands at height 0 qualify. For example, (7, -24) over the
            // pit hits lava, so mapFloorAt gives -100 and it is skipped, while (0, -24) lands on
            // the bridge top at 0 and is kept. (0, 0) hits the central block at 4 and is skipped.
            if (h > -0.05f && h < 0.05f) addNav(m, V3{x, 0.0f, z});
        }
    }
    // The fixed nodes take the indices after the grid's, so their numbers depend on how many grid
    // points passed.
    for (const V3& n : kHallFixedNodes) addNav(m, n);
    // Run only once every node is in place, since it rebuilds every link row from the nodes.
    linkMapNav(m);
}

void buildRange(Map& m) {
    m.grid.builtFor = -1;  // no index left from another map
    m.solidCount = copyList(m.solids, kRangeSolids, countOf(kRangeSolids));
    m.jumpPadCount = 0;
    // The shooter's spawn is fixed at angle 0; only the targets are aimed.
    m.spawns[0] = Spawn{kRangeSpawns[0], 0.0f};
    for (int32_t i = 1; i < countOf(kRangeSpawns); ++i) {
        const V3 p = kRangeSpawns[i];
        // Each target's aim vector points from it to the shooter at (0, -4). For example, (4, 0,
        // 10) gives polyAtan(-4, -14).
        m.spawns[i] = Spawn{p, polyAtan(0.0f - p.x, -4.0f - p.z)};
    }
    m.spawnCount = countOf(kRangeSpawns);
    // The single node is the shooter's place, so any nearest-node search can only return index 0.
    m.navNodes[0] = V3{0.0f, 0.0f, -4.0f};
    // No links are built; clear the one row in use so no earlier map's bits survive.
    for (uint64_t& w : m.navLinks[0]) w = 0;
    m.navCount = 1;
    m.decorCount = 0;
    for (int32_t i = 0; i < countOf(kRangePads); ++i)
        m.gunPads[i] = GunPad{V3{kRangePads[i].x, 0.0f, 2.0f}, kRangePads[i].weapon, PadKind::Bag};
    m.gunPadCount = countOf(kRangePads);
    m.killY = -10.0f;
    m.range = true;
    m.sky = Sky::Night;
    clearTerrain(m);
    const char name[] = "FIRING RANGE";
    // Fails the build if the name with its terminator outgrows m.name; the memcpy below copies
    // that terminator too.
    static_assert(sizeof(name) <= kMapNameSize);
    std::memcpy(m.name, name, sizeof(name));
}

}  // namespace sim
