/*
 * Appends a map's static scenery to a Builder, and separately computes an upper bound on the
 * vertices that append can add. buildTown reserves that bound first, then writes the terrain, each
 * solid, each decoration dispatched by kind, and on night skies the extra wall strips and slab
 * lamps. townVertexBound follows the same sequence with per-paint and per-kind triangle counts. A
 * change in what a piece emits therefore needs a matching change in solidTris or decorTris, or the
 * reserve falls short and the vectors regrow. Both functions clamp the solid and decor counts to
 * the same array limits, so they walk the same items.
 */
#include "gfx/town/build_town.h"

#include <algorithm>
#include <cmath>

#include "gfx/render/colors.h"
#include "gfx/town/decor.h"
#include "gfx/town/pieces.h"
#include "gfx/town/solid.h"
#include "gfx/town/terrain.h"
#include "gfx/town/town_bound.h"

namespace gfx {

namespace {

// One strip of a dressed wall: a box along the wall's length, standing off its face.
struct Wall {
    // True when the wall is longer in x than in z; ties count as running along z.
    bool alongX;
    float start, end;  // the length range
    float face;        // the plane of the dressed face
    float out;         // +1 or -1: which way the face looks
};

// Clips a0..a1 to the wall's length and spans offsets o0..o1 outward from the face, where a
// negative offset sinks slightly into the wall. Example: face 10, out -1, o0 -0.01, o1 0.12 gives
// a box from 9.88 to 10.01 across the wall.
void strip(Builder& b, const Wall& w, float a0, float a1, float y0, float y1, float o0, float o1,
           Color c) {
    const float lo = std::max(a0, w.start), hi = std::min(a1, w.end);
    if (lo > hi) return;
    const float p = w.face + w.out * o0, q = w.face + w.out * o1;
    const float c0 = std::min(p, q), c1 = std::max(p, q);
    if (w.alongX) {
        b.box({lo, y0, c0}, {hi, y1, c1}, c, c, c);
    } else {
        b.box({c0, y0, lo}, {c1, y1, hi}, c, c, c);
    }
}

void wallStrips(Builder& b, const sim::Solid& s) {
    Wall w{};
    w.alongX = (s.max.x - s.min.x) > (s.max.z - s.min.z);
    const float lo = w.alongX ? s.min.z : s.min.x, hi = w.alongX ? s.max.z : s.max.x;
    w.start = w.alongX ? s.min.x : s.min.z;
    w.end = w.alongX ? s.max.x : s.max.z;
    // If the wall lies wholly on the positive side of its thin axis (lo > 0), it is dressed on its
    // lo plane facing toward the origin. Otherwise it is dressed on its hi plane facing +.
    w.face = lo > 0.0f ? lo : hi;
    w.out = lo > 0.0f ? -1.0f : 1.0f;
    // The skirting sits at the foot of the wall; near the top, a lit band from T-2.4 to T-2.1 is
    // framed by two thicker base strips.
    const float T = s.max.y;
    const Color base = rgb(60, 60, 64, 20);
    const Color band = rgb(130, 190, 230, 23);
    strip(b, w, w.start, w.end, 0.0f, 0.7f, -0.01f, 0.12f, base);
    strip(b, w, w.start, w.end, T - 2.4f, T - 2.1f, -0.01f, 0.1f, band);
    strip(b, w, w.start, w.end, T - 2.6f, T - 2.4f, -0.01f, 0.16f, base);
    strip(b, w, w.start, w.end, T - 2.1f, T - 1.9f, -0.01f, 0.16f, base);
    const Color pilaster = withPattern(paintColor(sim::Paint::TreadPlate), 20);
    const Color pilasterFace = withPattern(scale(pilaster, 0.85f), 20);
    // Pilaster centres are fixed along the world axis; any that fall outside the wall's length are
    // clipped away by strip.
    for (float a : {-30.0f, -18.0f, -6.0f, 6.0f, 18.0f, 30.0f}) {
        strip(b, w, a - 0.7f, a + 0.7f, 0.0f, T - 2.6f, -0.01f, 0.14f, pilaster);
        // Each pilaster gets a narrower, darker face standing 0.13 to 0.2 out, which overlaps the
        // shaft.
        strip(b, w, a - 0.45f, a + 0.45f, 0.7f, T - 2.6f, 0.13f, 0.2f, pilasterFace);
    }
}

// Hangs a thin lamp strip 0.04 to 0.12 below the slab along one long edge, inset 0.3 at each end.
// The edge is the min side when the slab lies wholly at positive coordinates, otherwise the max
// side.
void slabLight(Builder& b, const sim::Solid& s) {
    const Color lamp = rgb(255, 170, 70, 23);
    const float y0 = s.min.y - 0.12f, y1 = s.min.y - 0.04f;
    if ((s.max.x - s.min.x) > (s.max.z - s.min.z)) {
        const float edge = s.min.z <= 0.0f ? s.max.z : s.min.z;
        b.box({s.min.x + 0.3f, y0, edge - 0.03f}, {s.max.x - 0.3f, y1, edge + 0.03f}, lamp, lamp, lamp);
    } else {
        const float edge = s.min.x <= 0.0f ? s.max.x : s.min.x;
        b.box({edge - 0.03f, y0, s.min.z + 0.3f}, {edge + 0.03f, y1, s.max.z - 0.3f}, lamp, lamp, lamp);
    }
}

// Metal-panel solids at least 10 tall.
bool dressedWall(const sim::Solid& s) {
    return s.paint == sim::Paint::MetalPanels && s.max.y - s.min.y >= 10.0f;
}

// Flat tread-plate slabs at most 0.7 thick whose top is at least 3 up.
bool litSlab(const sim::Solid& s) {
    return s.paint == sim::Paint::TreadPlate && s.ramp == sim::Ramp::Flat &&
           s.max.y - s.min.y <= 0.7f && s.max.y >= 3.0f;
}

}  // namespace

void buildTown(Builder& builder, const sim::Map& map) {
    // The bound is added to the current count because the builder is appended to, not cleared.
    builder.reserve(static_cast<std::size_t>(builder.vertexCount()) + townVertexBound(map));
    if (map.terrain.n != 0) terrainMesh(builder, map.terrain);
    const int solids = std::clamp(map.solidCount, 0, sim::kMaxSolids);
    const int decors = std::clamp(map.decorCount, 0, sim::kMaxDecor);
    for (int i = 0; i < solids; ++i) solid(builder, map.solids[i]);
    for (int i = 0; i < decors; ++i) {
        const sim::Decor& d = map.decor[i];
        if (d.kind == sim::DecorKind::Railing) {
            railingPiece(builder, map, d);
        } else if (d.kind == sim::DecorKind::Crown) {
            crownPiece(builder, d);
        } else {
            decorPiece(builder, d);
        }
    }
    // The wall strips and slab lamps are emitted only on night maps.
    if (map.sky != sim::Sky::Night) return;
    for (int i = 0; i < solids; ++i) {
        if (dressedWall(map.solids[i])) wallStrips(builder, map.solids[i]);
    }
    for (int i = 0; i < solids; ++i) {
        if (litSlab(map.solids[i])) slabLight(builder, map.solids[i]);
    }
}

namespace {

// A loop count from a float extent, kept finite and non-negative.
std::size_t countOf(float x) {
    // NaN and non-positive values give 0, and very large ones are capped at a million. The +1
    // covers the fencepost case, so 2.3 gives 3.
    if (!(x > 0.0f)) return 0;
    if (x > 1e6f) return 1000000;
    return static_cast<std::size_t>(x) + 1;
}

std::size_t checkerFaceTris(float eu, float ev) {
    // Faces larger than 200 square units are counted with 2-unit cells. A 10 by 10 face has area
    // 100, uses s = 1 and gives 2 * 12 * 12 = 288.
    const float s = eu * ev > 200.0f ? 2.0f : 1.0f;
    return 2 * (countOf(eu / s) + 1) * (countOf(ev / s) + 1);
}

std::size_t solidTris(const sim::Solid& s) {
    namespace P = sim::Paint;
    const float dx = s.max.x - s.min.x, dy = s.max.y - s.min.y, dz = s.max.z - s.min.z;
    const bool ramped = isRamped(s.ramp);
    // Counts 10 triangles per 0.22 of height, with at least 2 steps. dy = 1.1 gives countOf(5.5) =
    // 6 steps and 60 triangles.
    const std::size_t steps = 10 * std::max<std::size_t>(2, countOf(dy / 0.22f + 0.5f));
    switch (s.paint) {
        // These paints are counted as adding no triangles here.
        case P::None: case P::HiddenDirt: case P::HiddenSand: case P::PineBlock: case P::BoulderBlock:
            return 0;
        case P::Floorboards: case P::FloorboardsWarm: case P::DarkWood: case P::Stone:
            return ramped ? steps : 44;
        case P::PlankDeck: return 156;
        case P::Barrel: return 224;
        case P::Hay: return 36;
        case P::Trough: return 96;
        case P::WagonBed: return 1312;
        case P::Canvas: return 640;
        case P::Table: return 292;
        case P::BrassRail: return 24 + 12 * (countOf(dx) + 2) + 12 + 192;
        case P::Piano: return 48 + 12 * (countOf(dz / 0.12f) + 2);
        case P::WaterTank: return 252;
        case P::Boxcar: return 308;
        case P::Well: return 228;
        case P::Fence: return 24 + 12 * (countOf(std::max(dx, dz) / 0.28f) + 2);
        case P::Privy: return 48;
        case P::Crate: return 80;
        case P::Checker:
            if (ramped) return 12;
            // Counts one face on top and two of each other orientation, five in all, with no
            // bottom face.
            return checkerFaceTris(dx, dz) + 2 * checkerFaceTris(dz, dy) + 2 * checkerFaceTris(dx, dy);
        default: return 44;
    }
}

std::size_t decorTris(const sim::Decor& d) {
    namespace K = sim::DecorKind;
    const float W = d.size.x, D = d.size.z;
    switch (d.kind) {
        // Most counts are multiples of 12, one box each. A window counts 12 boxes plus one per 0.2
        // of width plus 2 more.
        case K::Window: return 12 * (12 + countOf(W / 0.2f) + 2);
        case K::Doorway: return 48;
        case K::Door: return 84;
        case K::Leaves: return 48;
        case K::Sign: return 12;
        case K::PostBeam: return 36;
        case K::Lantern: return 72;
        case K::Banister: return 12 * (countOf(W / 0.4f) + 3);
        case K::Trestle: return 60;
        case K::BrassUrn: return 160;
        case K::Plinth: return 24;
        case K::CrossBoard: return 48;
        case K::Wheel: return 304;
        case K::Railing: {
            // fabs keeps negative sizes from zeroing the count; cells are counted along both axes
            // and on both sides.
            const std::size_t cells =
                2 * (countOf(2.0f * std::fabs(W)) + 1) + 2 * (countOf(2.0f * std::fabs(D)) + 1);
            return 132 * cells + 8 * 44;
        }
        case K::Crown: return 1476;
        case K::Pine: return 104;
        case K::Boulder: return 72;
        default: return 0;
    }
}

}  // namespace

std::size_t townVertexBound(const sim::Map& map) {
    std::size_t tris = 0;
    const int n = map.terrain.n;
    // An n by n grid has (n-1)^2 cells of 2 triangles each; n = 65 gives 8192.
    if (n >= 2 && n <= sim::kTerrainMax) tris += 2 * static_cast<std::size_t>(n - 1) * (n - 1);
    const int solids = std::clamp(map.solidCount, 0, sim::kMaxSolids);
    const int decors = std::clamp(map.decorCount, 0, sim::kMaxDecor);
    for (int i = 0; i < solids; ++i) {
        const sim::Solid& s = map.solids[i];
        tris += solidTris(s);
        if (map.sky == sim::Sky::Night) {
            // 16 boxes of 12 triangles: the four strips plus two per pilaster for six pilasters.
            if (dressedWall(s)) tris += 16 * 12;
            if (litSlab(s)) tris += 12;
        }
    }
    for (int i = 0; i < decors; ++i) tris += decorTris(map.decor[i]);
    // The list is non-indexed, so each triangle costs three vertices.
    return 3 * tris;
}

}  // namespace gfx
