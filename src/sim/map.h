// The world of one map in a single fixed-size, pointer-free record, and the queries on it.
// Maps never travel on the wire: every party builds them from the id with buildMap.
#pragma once
#include <cstdint>

namespace sim {

struct V3 {
    float x, y, z;
};

// Shape of a solid's top; any other code reads as Flat.
namespace Ramp {
enum : uint8_t { Flat = 0, RisePosX = 1, RiseNegX = 2, RisePosZ = 3, RiseNegZ = 4 };
}

// Paint codes. 0 and 37 carry simulation rules; the others only change drawing.
namespace Paint {
enum : uint8_t {
    None = 0,  // invisible clip box: blocks movement, every ray passes through
    HiddenDirt = 1,
    HiddenSand = 2,
    Floorboards = 3,
    FloorboardsWarm = 4,
    ClapboardRed = 5,
    ClapboardWhite = 6,
    ClapboardTeal = 7,
    ClapboardOchre = 8,
    ClapboardBrown = 9,
    ClapboardCream = 10,
    ClapboardGreen = 11,
    Adobe = 12,
    Brick = 13,
    Stone = 14,
    Shingles = 15,
    PaintedWhite = 16,
    DarkWood = 17,
    PlankDeck = 18,
    Barrel = 19,
    Hay = 20,
    Trough = 21,
    WagonBed = 22,
    Canvas = 23,
    Table = 24,
    BrassRail = 25,
    Piano = 26,
    WaterTank = 27,
    Boxcar = 28,
    Well = 29,
    Fence = 30,
    Privy = 31,
    Timber = 32,
    FloorSlabs = 33,
    MetalPanels = 34,
    TreadPlate = 35,
    Crate = 36,
    Lava = 37,  // rays hit it, but it is never a floor
    Checker = 38,
    PineBlock = 39,
    BoulderBlock = 40,
};
}  // namespace Paint

struct Solid {
    V3 min;
    V3 max;
    uint8_t ramp;   // Ramp code
    uint8_t paint;  // Paint code
};

struct JumpPad {
    V3 centre;
    float radius;
    float launchSpeed;
};

// Yaw 0 faces +z; the facing direction is (sin yaw, 0, cos yaw).
struct Spawn {
    V3 pos;
    float yaw;
};

namespace DecorKind {
enum : uint8_t {
    Window = 0,
    Doorway = 1,
    Door = 2,
    Leaves = 3,
    Sign = 4,
    PostBeam = 5,
    Lantern = 6,
    Banister = 7,
    Trestle = 8,
    BrassUrn = 9,
    Plinth = 10,
    CrossBoard = 11,
    Wheel = 12,
    Railing = 13,
    Crown = 14,
    Pine = 15,
    Boulder = 16,
};
}  // namespace DecorKind

// The outward normal of the wall a decor piece hangs on; values above 3 read as NegZ.
namespace Facing {
enum : uint8_t { PosX = 0, NegX = 1, PosZ = 2, NegZ = 3 };
}

struct Decor {
    uint8_t kind;
    uint8_t facing;
    uint8_t variant;
    uint8_t paint;
    V3 pos;
    V3 size;
};

// Which gun the room rolls for a pad; values above 3 read as Bag.
namespace PadKind {
enum : uint8_t { Bag = 0, Small = 1, Big = 2, Sniper = 3 };
}

struct GunPad {
    V3 pos;
    uint8_t weapon;
    uint8_t kind;
};

namespace Sky {
enum : uint8_t { Night = 0, Day = 1, Void = 2 };
}

constexpr int kTerrainMax = 177;

struct Terrain {
    int32_t n;          // samples per side; 0 or 1 means no terrain
    float originX;
    float originZ;
    float cell;
    float maxHeight;    // -1e9 when cleared
    float heights[kTerrainMax * kTerrainMax];  // sample (i, j) at j * n + i
    uint8_t mask[kTerrainMax * kTerrainMax];   // dirt blend weight, drawing only
};

namespace MapId {
enum : int32_t { Tulmo = 0, Training = 11, Citadel = 12, Mountain = 13, Tower = 14, Range = 200 };
}

constexpr int kMaxSolids = 512;
constexpr int kMaxJumpPads = 16;
constexpr int kMaxSpawns = 16;
constexpr int kMaxNav = 256;
constexpr int kMaxDecor = 256;
constexpr int kMaxGunPads = 16;
constexpr int kMapNameSize = 24;

// A coarse x-z grid over a built map's solids, so a query tests only the solids near it.
// Each cell holds a bit per solid whose footprint touches it; queries walk the union of
// the cells they cover in ascending solid index, so they meet candidates in the order of a
// full scan and give exactly its results. Built by buildMap (indexSolids); a map whose
// solid count differs from the one it was built for is scanned in full.
struct SolidGrid {
    static constexpr int kSide = 32;
    static constexpr int kWords = kMaxSolids / 64;
    int32_t builtFor;  // solidCount at indexSolids, -1 when none
    float x0, z0, invCellX, invCellZ;
    uint64_t cells[kSide * kSide][kWords];
};

struct Map {
    Solid solids[kMaxSolids];
    int32_t solidCount;
    JumpPad jumpPads[kMaxJumpPads];
    int32_t jumpPadCount;
    Spawn spawns[kMaxSpawns];
    int32_t spawnCount;
    V3 navNodes[kMaxNav];
    uint64_t navLinks[kMaxNav][4];  // bit j of row i: a directed link i -> j
    int32_t navCount;
    Decor decor[kMaxDecor];
    int32_t decorCount;
    GunPad gunPads[kMaxGunPads];
    int32_t gunPadCount;
    float killY;
    char name[kMapNameSize];
    bool range;
    uint8_t sky;
    Terrain terrain;
    SolidGrid grid;
};

inline bool navLinked(const Map& m, int from, int to) {
    return (m.navLinks[from][to >> 6] >> (to & 63)) & 1u;
}

// Empties a map before a builder fills it. Leaves killY, the name, array contents
// and link bits as they were: builders write those themselves.
void clearMap(Map& m);

// Builds the solid grid from the map's solids. Call again after changing solids in place.
void indexSolids(Map& m);

// Candidate solids of a query, into words[SolidGrid::kWords]: bit k of words[k / 64] is set
// for every solid k that can touch the x-z box [loX, hiX] x [loZ, hiZ] (every solid when the
// grid is stale or a bound is NaN). Returns the number of words written (enough for solidCount).
int solidsNear(const Map& m, float loX, float hiX, float loZ, float hiZ, uint64_t* words);

// Appends with the builders' rule: a full array drops the record silently.
inline void addSolid(Map& m, const Solid& s) {
    if (m.solidCount < kMaxSolids) m.solids[m.solidCount++] = s;
}
inline void addJumpPad(Map& m, const JumpPad& p) {
    if (m.jumpPadCount < kMaxJumpPads) m.jumpPads[m.jumpPadCount++] = p;
}
inline void addSpawn(Map& m, const Spawn& s) {
    if (m.spawnCount < kMaxSpawns) m.spawns[m.spawnCount++] = s;
}
inline void addNav(Map& m, V3 p) {
    if (m.navCount < kMaxNav) m.navNodes[m.navCount++] = p;
}
inline void addDecor(Map& m, const Decor& d) {
    if (m.decorCount < kMaxDecor) m.decor[m.decorCount++] = d;
}
inline void addGunPad(Map& m, const GunPad& g) {
    if (m.gunPadCount < kMaxGunPads) m.gunPads[m.gunPadCount++] = g;
}

// --- Queries (map_query.cpp) ---

float terrainHeight(const Terrain& t, float x, float z);  // -1e9 where there is no grid
V3 terrainNormal(const Terrain& t, float x, float z);     // (0, 1, 0) where there is no grid
// Both of the above at one point from one cell lookup: the height, and the normal in `normal`.
float terrainHeightAndNormal(const Terrain& t, float x, float z, V3& normal);
float solidTop(const Solid& s, float x, float z);

// Distance along dir to the first solid or terrain hit, maxDist on a miss.
// Writes normal and index only on a hit (index -2 for terrain): callers set them first.
float rayMap(const Map& m, V3 origin, V3 dir, float maxDist, V3* normal, int32_t* index);

float mapFloorAt(const Map& m, float x, float z);  // -100 when there is no usable floor
void linkMapNav(Map& m);                            // rebuilds every navigation link row
int32_t nearestNav(const Map& m, V3 p);             // 0 when the map has no nodes

// --- Builders ---

void buildMap(Map& m, int32_t id);  // any id builds some map
int32_t foldMapId(int32_t id);      // 200 stays; anything else folds into 0..14
void buildTulmo(Map& m);
void buildRange(Map& m);
void buildGenerated(Map& m, int32_t id);  // ids 1..10
void buildTraining(Map& m);
void buildCitadel(Map& m);
void buildMountain(Map& m);
void buildTower(Map& m);

}  // namespace sim
