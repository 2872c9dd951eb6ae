// The map generator's working record and the placement tools its pieces share.
// Internal to the generator (and its tests): nothing else builds pieces.
#pragma once
#include <cstdint>

#include "sim/detmath.h"
#include "sim/map.h"

namespace sim::mapgen {

struct Rect {
    float minX, minZ, maxX, maxZ;
};

struct Hint {
    V3 pos;
    uint8_t pad;
    uint8_t spawn;
};

constexpr int kMaxRects = 128;
constexpr int kMaxHoles = 8;
constexpr int kMaxHints = 48;

// One attempt's state; a single static instance, zeroed before every attempt.
struct Gen {
    Map* map;
    uint32_t rng;
    float half;
    float height;
    bool mirror;
    bool mirrorNow;  // appends are followed by their point mirror image
    uint8_t floorPaint;
    uint8_t trimPaint;
    Rect rects[kMaxRects];
    int32_t rectCount;
    Rect holes[kMaxHoles];
    int32_t holeCount;
    Hint hints[kMaxHints];
    int32_t hintCount;
    float wallTop[4];  // +x, -x, +z, -z
};

// --- Draws: each one steps g.rng in place ---

inline uint32_t step(Gen& g) { return xorshift(g.rng); }
inline float draw(Gen& g) { return unitFromBits(xorshift(g.rng)); }
// u * (hi - lo) + lo, the span rounded first.
inline float drawRange(Gen& g, float lo, float hi) {
    const float span = hi - lo;
    return draw(g) * span + lo;
}

// --- Mirror images: (x, y, z) -> (-x, y, -z) by sign flips, so 0 becomes -0 ---

inline V3 mirrorPoint(V3 p) { return V3{-p.x, p.y, -p.z}; }
inline Rect mirrorRect(const Rect& r) { return Rect{-r.maxX, -r.maxZ, -r.minX, -r.minZ}; }
inline uint8_t mirrorRamp(uint8_t ramp) {
    switch (ramp) {
        case Ramp::RisePosX: return Ramp::RiseNegX;
        case Ramp::RiseNegX: return Ramp::RisePosX;
        case Ramp::RisePosZ: return Ramp::RiseNegZ;
        case Ramp::RiseNegZ: return Ramp::RisePosZ;
        default: return ramp;
    }
}

// --- Appends: each is followed by its mirror image while g.mirrorNow; every add checks its own limit ---

void putBox(Gen& g, V3 a, V3 b, uint8_t ramp, uint8_t paint);  // corners in any order
void putBox(Gen& g, const Rect& r, float y0, float y1, uint8_t paint);  // a flat box over r
void putNav(Gen& g, V3 p);
void putJumpPad(Gen& g, V3 centre, float radius, float launchSpeed);
void putHint(Gen& g, V3 p, uint8_t pad, uint8_t spawn);
void putRect(Gen& g, const Rect& r);
void putHole(Gen& g, const Rect& r);

// --- Placement ---

bool withinLimits(const Gen& g, const Rect& r, float inset);
bool fits(const Gen& g, const Rect& r, float inset, float margin);
// Up to 60 tries of two draws each (z first, then x); writes the footprint on success.
bool findPlace(Gen& g, float hx, float hz, float inset, float margin, Rect& out);

inline float centreX(const Rect& r) { return (r.minX + r.maxX) * 0.5f; }
inline float centreZ(const Rect& r) { return (r.minZ + r.maxZ) * 0.5f; }

// --- Pieces: true when placed ---

bool centreBlock(Gen& g);
bool centreTower(Gen& g);
bool centreCourt(Gen& g);
bool centreLava(Gen& g);
bool lavaTrench(Gen& g);
bool lavaPool(Gen& g);
bool sideLedge(Gen& g);
bool balcony(Gen& g);
bool pillar(Gen& g);
bool crates(Gen& g);
bool lowWall(Gen& g);
bool cornerWall(Gen& g);
bool platform(Gen& g);
bool divider(Gen& g);

// --- The generator ---

// Facts about the last attempt, for tests and tools.
struct Report {
    uint32_t seed;
    int32_t attempt;     // 0-based index of the attempt that built the map
    int32_t pieceCalls;  // every call of a piece builder
    int32_t gridNodes;   // nav nodes added by the grid (after the pieces' own)
    float half;
    float height;
    bool mirror;
    uint8_t floorPaint;
    uint8_t trimPaint;
};

void generate(Map& m, int32_t id, uint32_t seed);  // one attempt; not reentrant
void buildFloor(Gen& g);                            // the floor minus the holes
bool connected(const Map& m);                       // acceptance test of an attempt
uint32_t attemptSeed(int32_t id, int32_t attempt);
const Report& lastReport();

}  // namespace sim::mapgen
