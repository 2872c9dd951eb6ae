// Appends with point mirroring, the occupancy test and the placement search of the generator's pieces.
#include "sim/mapgen_internal.h"

namespace sim::mapgen {
namespace {

// Sorts each axis of the two corners into min and max, so any pair of opposite corners gives the
// same solid; for example a = (2, 0, 5) and b = (-1, 3, 4) give min (-1, 0, 4) and max (2, 3, 5).
Solid boxFrom(V3 a, V3 b, uint8_t ramp, uint8_t paint) {
    return Solid{{fmin2(a.x, b.x), fmin2(a.y, b.y), fmin2(a.z, b.z)},
                 {fmax2(a.x, b.x), fmax2(a.y, b.y), fmax2(a.z, b.z)},
                 ramp,
                 paint};
}

// When the list is full, the rectangle is dropped without notice and count stays at cap.
void addRect(Rect* list, int32_t& count, int32_t cap, const Rect& r) {
    if (count < cap) list[count++] = r;
}

void addHint(Gen& g, const Hint& h) {
    if (g.hintCount < kMaxHints) g.hints[g.hintCount++] = h;
}

// Rectangles whose gap is exactly m do not overlap.
bool overlap(const Rect& a, const Rect& b, float m) {
    return a.minX - m < b.maxX && b.minX - m < a.maxX && a.minZ - m < b.maxZ && b.minZ - m < a.maxZ;
}

}  // namespace

// The mirrored copy goes through boxFrom again, so its corners are sorted again after mirrorPoint.
// Its ramp direction is passed through mirrorRamp, and its paint stays the same.
void putBox(Gen& g, V3 a, V3 b, uint8_t ramp, uint8_t paint) {
    const Solid s = boxFrom(a, b, ramp, paint);
    addSolid(*g.map, s);
    if (g.mirrorNow) addSolid(*g.map, boxFrom(mirrorPoint(s.min), mirrorPoint(s.max), mirrorRamp(ramp), paint));
}

void putBox(Gen& g, const Rect& r, float y0, float y1, uint8_t paint) {
    putBox(g, V3{r.minX, y0, r.minZ}, V3{r.maxX, y1, r.maxZ}, Ramp::Flat, paint);
}

void putNav(Gen& g, V3 p) {
    addNav(*g.map, p);
    if (g.mirrorNow) addNav(*g.map, mirrorPoint(p));
}

void putJumpPad(Gen& g, V3 centre, float radius, float launchSpeed) {
    addJumpPad(*g.map, JumpPad{centre, radius, launchSpeed});
    if (g.mirrorNow) addJumpPad(*g.map, JumpPad{mirrorPoint(centre), radius, launchSpeed});
}

void putHint(Gen& g, V3 p, uint8_t pad, uint8_t spawn) {
    addHint(g, Hint{p, pad, spawn});
    if (g.mirrorNow) addHint(g, Hint{mirrorPoint(p), pad, spawn});
}

void putRect(Gen& g, const Rect& r) {
    addRect(g.rects, g.rectCount, kMaxRects, r);
    if (g.mirrorNow) addRect(g.rects, g.rectCount, kMaxRects, mirrorRect(r));
}

void putHole(Gen& g, const Rect& r) {
    addRect(g.holes, g.holeCount, kMaxHoles, r);
    if (g.mirrorNow) addRect(g.holes, g.holeCount, kMaxHoles, mirrorRect(r));
}

// The bounds are -(half - inset) to half - inset, widened by 0.001 so that a rectangle lying
// exactly on them passes. With half 50 and inset 5, a rectangle touching -45 passes because -45 >
// -45.001.
bool withinLimits(const Gen& g, const Rect& r, float inset) {
    const float lo = (inset - g.half) - 0.001f;
    const float hi = 0.001f + (g.half - inset);
    return r.minX > lo && r.maxX < hi && r.minZ > lo && r.maxZ < hi;
}

// With mirroring on, the rectangle and its mirror are both tested against every recorded
// rectangle, and then against each other. This keeps a piece from overlapping its own mirrored
// copy near the mirror centre.
bool fits(const Gen& g, const Rect& r, float inset, float margin) {
    if (!withinLimits(g, r, inset)) return false;
    const Rect mr = mirrorRect(r);
    for (int32_t i = 0; i < g.rectCount; ++i) {
        if (overlap(r, g.rects[i], margin)) return false;
        if (g.mirrorNow && overlap(mr, g.rects[i], margin)) return false;
    }
    return !(g.mirrorNow && overlap(r, mr, margin));
}

// Each try draws two values, x from the second and z from the first, so failed tries still advance
// the random stream. Centres are spread so the whole rectangle stays inside ±lim. With lim 45 and
// hx 5, cx ranges over -40..40. After 60 failed tries it returns false and leaves out unchanged.
bool findPlace(Gen& g, float hx, float hz, float inset, float margin, Rect& out) {
    const float lim = g.half - inset;
    if (lim - hx <= 0.0f || lim - hz <= 0.0f) return false;
    for (int tries = 0; tries < 60; ++tries) {
        const float ua = draw(g);
        const float ub = draw(g);
        const float cx = ub * ((lim - hx) - (hx - lim)) + (hx - lim);
        const float cz = ua * ((lim - hz) - (hz - lim)) + (hz - lim);
        const Rect r{cx - hx, cz - hz, cx + hx, cz + hz};
        if (fits(g, r, inset, margin)) {
            out = r;
            return true;
        }
    }
    return false;
}

}  // namespace sim::mapgen
