// Solids drawn as whole props sized to their box: decks, barrels, hay, troughs, wagons, the bar,
// the piano, water tanks, boxcars, fences, privies and crates. None of them reads the ramp.
#include <algorithm>

#include "gfx/render/colors.h"
#include "gfx/town/pieces.h"
#include "gfx/town/solid.h"

namespace gfx {

namespace {

constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};

// Holds the world-space corners of a solid, with helpers for the x and z spans, the height and the
// footprint centre.
struct Box {
    float x0, y0, z0, x1, y1, z1;
    float dx() const { return x1 - x0; }
    float dz() const { return z1 - z0; }
    float h() const { return y1 - y0; }
    float cx() const { return (x0 + x1) * 0.5f; }
    float cz() const { return (z0 + z1) * 0.5f; }
};

Box boxOf(const sim::Solid& s) { return Box{s.min.x, s.min.y, s.min.z, s.max.x, s.max.y, s.max.z}; }

// Scales a colour, then applies the pattern to the scaled result.
Color sc(Color c, float k, int pattern) { return withPattern(scale(c, k), pattern); }

void box1(Builder& b, Vector3 lo, Vector3 hi, Color c) { b.box(lo, hi, c, c, c); }

// Draws the deck box with a brighter top and darker lower sides, then twelve darker beams, one
// along each edge of the box.
void plankDeck(Builder& b, const Box& s, Color c) {
    b.box({s.x0, s.y0, s.z0}, {s.x1, s.y1, s.z1}, sc(c, 1.05f, 2), withPattern(c, 2),
          sc(c, 0.85f, 2));
    const Color beam = sc(c, 0.68f, 12);
    const float lo[3] = {s.x0, s.y0, s.z0}, hi[3] = {s.x1, s.y1, s.z1};
    // A beam along `axis` sits at the faces chosen by ea and eb on the two other axes.
    auto beamAlong = [&](int axis, bool ea, bool eb) {
        float mn[3], mx[3];
        // other holds the two axes other than axis: {1,2} for x, {0,2} for y, {0,1} for z.
        const int other[2] = {axis == 0 ? 1 : 0, axis == 2 ? 1 : 2};
        mn[axis] = lo[axis] - 0.012f;
        mx[axis] = hi[axis] + 0.012f;
        const bool pick[2] = {ea, eb};
        for (int k = 0; k < 2; ++k) {
            const int o = other[k];
            const float e = pick[k] ? hi[o] : lo[o];
            // On each cross axis the beam runs from 0.09 inside the chosen face to 0.012 outside
            // it, clamped to 0.012 beyond the opposite face. On a deck from x = 0 to 4, a beam at
            // x0 spans -0.012 to 0.09.
            mn[o] = std::max(e - 0.09f, lo[o] - 0.012f);
            mx[o] = std::min(e + 0.09f, hi[o] + 0.012f);
        }
        box1(b, {mn[0], mn[1], mn[2]}, {mx[0], mx[1], mx[2]}, beam);
    };
    // Along x at (y, z) = (y0, z0), (y1, z0), (y0, z1), (y1, z1); along y at (x, z); along z at (x, y).
    for (int axis = 0; axis < 3; ++axis) {
        beamAlong(axis, false, false);
        beamAlong(axis, true, false);
        beamAlong(axis, false, true);
        beamAlong(axis, true, true);
    }
}

// The radius is half the smaller footprint side. Two frusta meet at mid height with radius r and
// narrow to 0.86r at the ends, which gives the bulge.
void barrel(Builder& b, const Box& s, Color c) {
    const float r = std::min(s.dx(), s.dz()) * 0.5f, h = s.h();
    const float cx = s.cx(), cz = s.cz();
    b.cylinder({cx, s.y0, cz}, kUp, h * 0.5f, 0.86f * r, r, 14, withPattern(c, 10), sc(c, 0.8f, 12),
               true);
    b.cylinder({cx, s.y0 + h * 0.5f, cz}, kUp, h * 0.5f, r, 0.86f * r, 14, withPattern(c, 10),
               sc(c, 1.1f, 12), true);
    const Color hoop = rgb(62, 56, 52);
    for (float t : {0.12f, 0.36f, 0.64f, 0.88f}) {
        // Hoops follow the bulge linearly: the radius factor is 0.86 at the ends and 1.0 at mid
        // height. t = 0.12 gives about 0.894r, plus 0.012 so the hoop stands proud. Each hoop is
        // 0.06 tall, centred on t·h, and uncapped.
        const float rr = r * (0.86f + 0.28f * std::min(t, 1.0f - t)) + 0.012f;
        b.cylinder({cx, s.y0 + t * h - 0.03f, cz}, kUp, 0.06f, rr, rr, 14, hoop, hoop, false);
    }
}

// Twine bands at 30% and 70% along the longer horizontal side wrap round the bale slightly proud.
// A square footprint takes the z branch.
void hay(Builder& b, const Box& s, Color c) {
    b.box({s.x0, s.y0, s.z0}, {s.x1, s.y1, s.z1}, sc(c, 1.06f, 11), withPattern(c, 11),
          sc(c, 0.82f, 11));
    const Color twine = scale(c, 0.55f);
    for (float f : {0.3f, 0.7f}) {
        if (s.dx() > s.dz()) {
            const float x = s.x0 + f * s.dx();
            box1(b, {x - 0.025f, s.y0 - 0.01f, s.z0 - 0.015f}, {x + 0.025f, s.y1 + 0.015f, s.z1 + 0.015f},
                 twine);
        } else {
            const float z = s.z0 + f * s.dz();
            box1(b, {s.x0 - 0.015f, s.y0 - 0.01f, z - 0.025f}, {s.x1 + 0.015f, s.y1 + 0.015f, z + 0.025f},
                 twine);
        }
    }
}

// The floor slab spans y0 + 0.1 to y0 + 0.2 and the four walls are 0.1 thick. Water sits inside
// the walls, and two skids lift it all 0.1 off y0.
void trough(Builder& b, const Box& s, Color c) {
    const Color wood = withPattern(c, 12);
    box1(b, {s.x0, s.y0 + 0.1f, s.z0}, {s.x1, s.y0 + 0.2f, s.z1}, wood);
    const float y = s.y0 + 0.1f;
    box1(b, {s.x0, y, s.z0}, {s.x0 + 0.1f, s.y1, s.z1}, wood);
    box1(b, {s.x1 - 0.1f, y, s.z0}, {s.x1, s.y1, s.z1}, wood);
    box1(b, {s.x0, y, s.z0}, {s.x1, s.y1, s.z0 + 0.1f}, wood);
    box1(b, {s.x0, y, s.z1 - 0.1f}, {s.x1, s.y1, s.z1}, wood);
    // The water plane lies 0.16 to 0.18 below the rim and is inset by the wall thickness.
    box1(b, {s.x0 + 0.1f, s.y1 - 0.18f, s.z0 + 0.1f}, {s.x1 - 0.1f, s.y1 - 0.16f, s.z1 - 0.1f},
         rgb(70, 104, 100));
    const Color skid = sc(c, 0.7f, 12);
    // The skids always run along x, from 0.2 to 0.3 in from each z end, whatever the trough's
    // shape.
    box1(b, {s.x0 + 0.05f, s.y0, s.z0 + 0.2f}, {s.x1 - 0.05f, s.y0 + 0.1f, s.z0 + 0.3f}, skid);
    box1(b, {s.x0 + 0.05f, s.y0, s.z1 - 0.3f}, {s.x1 - 0.05f, s.y0 + 0.1f, s.z1 - 0.2f}, skid);
}

// The longer horizontal side picks the orientation. The bed sits at y0 + 0.75 to 0.87, inset 0.05,
// with side boards 0.08 thick above it. The bed's pattern index depends on the orientation.
void wagon(Builder& b, const Box& s, Color c) {
    const Color wood = scale(c, 0.6f);
    const Color iron = rgb(54, 50, 48);
    const bool alongX = s.dx() > s.dz();
    box1(b, {s.x0 + 0.05f, s.y0 + 0.75f, s.z0 + 0.05f}, {s.x1 - 0.05f, s.y0 + 0.87f, s.z1 - 0.05f},
         withPattern(c, alongX ? 3 : 2));
    const Color board = withPattern(c, 2);
    const float yb = s.y0 + 0.75f;
    box1(b, {s.x0, yb, s.z0}, {s.x0 + 0.08f, s.y1, s.z1}, board);
    box1(b, {s.x1 - 0.08f, yb, s.z0}, {s.x1, s.y1, s.z1}, board);
    box1(b, {s.x0, yb, s.z0}, {s.x1, s.y1, s.z0 + 0.08f}, board);
    box1(b, {s.x0, yb, s.z1 - 0.08f}, {s.x1, s.y1, s.z1}, board);
    // Wheel centres sit 0.62 up with radius 0.62, so the rims touch y0. Wheels go at 22% and 78%
    // of the long side, 0.06 outside each long face, joined by axles that reach 0.1 past the
    // sides.
    const float wy = s.y0 + 0.62f;
    if (alongX) {
        const float a = s.x0 + 0.22f * s.dx(), bx = s.x0 + 0.78f * s.dx();
        const Vector3 axis{0.0f, 0.0f, 1.0f};
        wheel(b, {a, wy, s.z0 - 0.06f}, axis, 0.62f, wood, iron);
        wheel(b, {bx, wy, s.z0 - 0.06f}, axis, 0.62f, wood, iron);
        wheel(b, {a, wy, s.z1 + 0.06f}, axis, 0.62f, wood, iron);
        wheel(b, {bx, wy, s.z1 + 0.06f}, axis, 0.62f, wood, iron);
        b.stick({a, wy, s.z0 - 0.1f}, {a, wy, s.z1 + 0.1f}, 0.09f, wood);
        b.stick({bx, wy, s.z0 - 0.1f}, {bx, wy, s.z1 + 0.1f}, 0.09f, wood);
        // The tongue leaves the +x end (the +z end in the other branch) and drops 0.35 over 2
        // units.
        b.stick({s.x1, s.y0 + 0.6f, s.cz()}, {s.x1 + 2.0f, s.y0 + 0.25f, s.cz()}, 0.1f, wood);
    } else {
        const float a = s.z0 + 0.22f * s.dz(), bz = s.z0 + 0.78f * s.dz();
        const Vector3 axis{1.0f, 0.0f, 0.0f};
        wheel(b, {s.x0 - 0.06f, wy, a}, axis, 0.62f, wood, iron);
        wheel(b, {s.x0 - 0.06f, wy, bz}, axis, 0.62f, wood, iron);
        wheel(b, {s.x1 + 0.06f, wy, a}, axis, 0.62f, wood, iron);
        wheel(b, {s.x1 + 0.06f, wy, bz}, axis, 0.62f, wood, iron);
        b.stick({s.x0 - 0.1f, wy, a}, {s.x1 + 0.1f, wy, a}, 0.09f, wood);
        b.stick({s.x0 - 0.1f, wy, bz}, {s.x1 + 0.1f, wy, bz}, 0.09f, wood);
        b.stick({s.cx(), s.y0 + 0.6f, s.z1}, {s.cx(), s.y0 + 0.25f, s.z1 + 2.0f}, 0.1f, wood);
    }
}

// The bar body stops 0.08 short of the top, where a slab overhangs by 0.08 in x and 0.1 in z.
// Panels and a foot rail are added on the +z face, with bottles along the top.
void brassRail(Builder& b, const Box& s, Color c) {
    box1(b, {s.x0, s.y0, s.z0}, {s.x1, s.y1 - 0.08f, s.z1}, withPattern(c, 12));
    box1(b, {s.x0 - 0.08f, s.y1 - 0.08f, s.z0 - 0.1f}, {s.x1 + 0.08f, s.y1, s.z1 + 0.1f},
         rgb(70, 40, 26, 12));
    const Color panel = sc(c, 0.8f, 12);
    // Front panels are 0.7 wide, one every 1.0 starting 0.3 in, while a panel's start is under x1
    // - 0.3. A bar 3 long gets panels at 0.3, 1.3 and 2.3.
    for (float px = s.x0 + 0.3f; px < s.x1 - 0.3f; px += 1.0f) {
        box1(b, {px, s.y0 + 0.2f, s.z1}, {px + 0.7f, s.y1 - 0.25f, s.z1 + 0.03f}, panel);
    }
    b.stick({s.x0, s.y0 + 0.18f, s.z1 + 0.25f}, {s.x1, s.y0 + 0.18f, s.z1 + 0.25f}, 0.05f,
            rgb(200, 160, 80));
    // Six bottles stand a unit apart from x0 + 0.4 along the top centre line, in alternating
    // colours. Their spacing does not depend on the bar's length.
    for (int i = 0; i < 6; ++i) {
        const Color side = (i % 2 == 0) ? rgb(60, 90, 50) : rgb(110, 60, 30);
        b.cylinder({s.x0 + 0.4f + static_cast<float>(i), s.y1, s.cz()}, kUp, 0.25f, 0.045f, 0.045f,
                   8, side, rgb(60, 50, 40), true);
    }
}

// Builds the case, then a key shelf 0.35 deep on the -x side at 0.7–0.78 up, a white key strip,
// black keys, and a bench set 0.1 to 0.5 out from the -x face.
void piano(Builder& b, const Box& s, Color c) {
    box1(b, {s.x0, s.y0, s.z0}, {s.x1, s.y1, s.z1}, withPattern(c, 12));
    box1(b, {s.x0 - 0.35f, s.y0 + 0.7f, s.z0 + 0.1f}, {s.x0, s.y0 + 0.78f, s.z1 - 0.1f},
         sc(c, 1.2f, 12));
    box1(b, {s.x0 - 0.33f, s.y0 + 0.78f, s.z0 + 0.15f}, {s.x0 - 0.02f, s.y0 + 0.82f, s.z1 - 0.15f},
         rgb(236, 230, 214));
    const Color black = rgb(30, 26, 24);
    // Black keys are spaced 0.12 apart along z, starting 0.2 in and continuing while z is under z1
    // - 0.2.
    for (float z = s.z0 + 0.2f; z < s.z1 - 0.2f; z += 0.12f) {
        box1(b, {s.x0 - 0.33f, s.y0 + 0.82f, z}, {s.x0 - 0.15f, s.y0 + 0.85f, z + 0.05f}, black);
    }
    box1(b, {s.x0 - 0.5f, s.y0, s.z0 + 0.5f}, {s.x0 - 0.1f, s.y0 + 0.48f, s.z1 - 0.5f},
         sc(c, 0.9f, 12));
}

// The tank's radius is half the smaller footprint side. Three iron bands stand 0.03 proud.
void waterTank(Builder& b, const Box& s, Color c) {
    const float r = std::min(s.dx(), s.dz()) * 0.5f, h = s.h();
    const float cx = s.cx(), cz = s.cz();
    const Color iron = rgb(54, 50, 48);
    b.cylinder({cx, s.y0, cz}, kUp, h, r, r, 20, withPattern(c, 10), sc(c, 0.8f, 12), true);
    for (float t : {0.15f, 0.45f, 0.75f}) {
        b.cylinder({cx, s.y0 + t * h, cz}, kUp, 0.08f, r + 0.03f, r + 0.03f, 20, iron, iron, false);
    }
    const Color roof = withPattern(paintColor(sim::Paint::Shingles), 8);
    // The conical roof is 1.1 tall; its base overhangs the wall by 0.25 and it narrows to a point.
    b.cylinder({cx, s.y1, cz}, kUp, 1.1f, r + 0.25f, 0.0f, 20, roof, roof, true);
    // An iron spout slopes down and out from the -x side.
    b.stick({cx - r, s.y0 + 0.6f, cz}, {cx - r - 0.9f, s.y0 - 0.3f, cz}, 0.16f, iron);
}

// The body spans y0 + 0.95 to y1 - 0.15 under an overhanging roof slab, with a dark underframe
// inset below it. A door 2.4 wide is centred on each z face, 0.04 proud, with a track above it.
// The layout assumes the car runs along x.
void boxcar(Builder& b, const Box& s, Color c) {
    const Color dark = rgb(44, 40, 38);
    b.box({s.x0, s.y0 + 0.95f, s.z0}, {s.x1, s.y1 - 0.15f, s.z1}, scale(c, 1.05f),
          withPattern(c, 10), sc(c, 0.85f, 10));
    box1(b, {s.x0 - 0.1f, s.y1 - 0.15f, s.z0 - 0.1f}, {s.x1 + 0.1f, s.y1, s.z1 + 0.1f},
         rgb(120, 110, 100));
    box1(b, {s.x0 + 0.4f, s.y0 + 0.55f, s.z0 + 0.2f}, {s.x1 - 0.4f, s.y0 + 0.95f, s.z1 - 0.2f}, dark);
    const float cx = s.cx();
    const Color door = sc(c, 0.9f, 10);
    box1(b, {cx - 1.2f, s.y0 + 1.0f, s.z0 - 0.04f}, {cx + 1.2f, s.y1 - 0.35f, s.z0}, door);
    box1(b, {cx - 1.35f, s.y1 - 0.4f, s.z0 - 0.06f}, {cx + 1.35f, s.y1 - 0.3f, s.z0 + 0.02f}, dark);
    box1(b, {cx - 1.2f, s.y0 + 1.0f, s.z1}, {cx + 1.2f, s.y1 - 0.35f, s.z1 + 0.04f}, door);
    box1(b, {cx - 1.35f, s.y1 - 0.4f, s.z1 - 0.02f}, {cx + 1.35f, s.y1 - 0.3f, s.z1 + 0.06f}, dark);
    // Wheel pairs sit 0.9 either side of points 1.6 in from each x end. Each wheel is one cylinder
    // across the car's width, radius 0.45 and centred 0.45 up, so it meets y0.
    const float t1 = s.x0 + 1.6f, t2 = s.x1 - 1.6f;
    const Color hub = scale(dark, 1.3f);
    for (float x : {t1 - 0.9f, t2 - 0.9f, t1 + 0.9f, t2 + 0.9f}) {
        b.cylinder({x, s.y0 + 0.45f, s.z0 + 0.05f}, {0.0f, 0.0f, 1.0f}, s.dz() - 0.1f, 0.45f, 0.45f,
                   14, dark, hub, true);
    }
}

// The longer horizontal side picks the direction. Top and bottom rails 0.14 wide are centred on
// the middle line, with posts between them.
void fence(Builder& b, const Box& s, Color c) {
    const Color wood = withPattern(c, 12);
    const bool alongX = s.dx() > s.dz();
    const float start = alongX ? s.x0 : s.z0, end = alongX ? s.x1 : s.z1;
    const float len = end - start;
    const float m = alongX ? s.cz() : s.cx();
    // A box spanning [a0, a1] along the fence, [c0, c1] across it and [y0, y1] up.
    auto part = [&](float a0, float a1, float c0, float c1, float y0, float y1) {
        if (alongX) {
            box1(b, {a0, y0, c0}, {a1, y1, c1}, wood);
        } else {
            box1(b, {c0, y0, a0}, {c1, y1, a1}, wood);
        }
    };
    part(start, end, m - 0.07f, m + 0.07f, s.y1 - 0.1f, s.y1);
    part(start, end, m - 0.07f, m + 0.07f, s.y0 + 0.08f, s.y0 + 0.15f);
    // Posts are evenly spaced, n + 1 of them. std::max keeps the divisor at least 1 when the fence
    // is shorter than 0.28, which leaves one post at start. A fence 5 long gets n = 17 and spacing
    // about 0.294, with the heavier posts at i = 0, 8 and 16.
    const int n = static_cast<int>(len / 0.28f);
    for (int i = 0; i <= n; ++i) {
        const float p = start + static_cast<float>(i) * len / static_cast<float>(std::max(n, 1));
        const float w = (i % 8 == 0) ? 0.05f : 0.0225f;
        part(p - w, p + w, m - w, m + w, s.y0, s.y1 - 0.05f);
    }
}

// Builds the shed box, a shingle roof slab 0.12 thick overhanging by 0.15, a door 0.9 wide centred
// in z, and a dark vent near the door's top.
void privy(Builder& b, const Box& s, Color c) {
    b.box({s.x0, s.y0, s.z0}, {s.x1, s.y1, s.z1}, c, withPattern(c, 10), sc(c, 0.8f, 10));
    box1(b, {s.x0 - 0.15f, s.y1, s.z0 - 0.15f}, {s.x1 + 0.15f, s.y1 + 0.12f, s.z1 + 0.15f},
         withPattern(paintColor(sim::Paint::Shingles), 8));
    const Color door = sc(c, 0.85f, 10);
    const Color vent = rgb(30, 22, 18);
    const float cz = s.cz();
    // The door goes on the -x face when the privy lies wholly at positive x, and on the +x face
    // otherwise.
    if (s.x0 > 0.0f) {
        box1(b, {s.x0 - 0.03f, s.y0 + 0.05f, cz - 0.45f}, {s.x0, s.y1 - 0.2f, cz + 0.45f}, door);
        box1(b, {s.x0 - 0.035f, s.y1 - 0.6f, cz - 0.08f}, {s.x0 - 0.025f, s.y1 - 0.4f, cz + 0.08f},
             vent);
    } else {
        box1(b, {s.x1, s.y0 + 0.05f, cz - 0.45f}, {s.x1 + 0.03f, s.y1 - 0.2f, cz + 0.45f}, door);
        box1(b, {s.x1 + 0.03f, s.y1 - 0.6f, cz - 0.08f}, {s.x1 + 0.04f, s.y1 - 0.4f, cz + 0.08f},
             vent);
    }
}

// Builds a box chamfered by up to 0.06, then bands, then a thin strip 0.012 proud near the top.
void crate(Builder& b, const Box& s, Color c) {
    bevelBox(b, {s.x0, s.y0, s.z0}, {s.x1, s.y1, s.z1}, 0.06f, sc(c, 1.05f, 20), withPattern(c, 20),
             sc(c, 0.78f, 20), sc(c, 0.7f, 20));
    // Bands are drawn only when the height exceeds 0.8, that is when y1 - 0.42 is above y0 + 0.38.
    // The two crossing boxes form a band round all four sides, inset 0.18.
    if (s.y1 - 0.42f > s.y0 + 0.38f) {
        const Color band = sc(c, 0.62f, 20);
        box1(b, {s.x0 + 0.18f, s.y0 + 0.18f, s.z0 - 0.02f}, {s.x1 - 0.18f, s.y1 - 0.42f, s.z1 + 0.02f},
             band);
        box1(b, {s.x0 - 0.02f, s.y0 + 0.18f, s.z0 + 0.18f}, {s.x1 + 0.02f, s.y1 - 0.42f, s.z1 - 0.18f},
             band);
    }
    box1(b, {s.x0 - 0.012f, s.y1 - 0.3f, s.z0 - 0.012f}, {s.x1 + 0.012f, s.y1 - 0.23f, s.z1 + 0.012f},
         rgb(110, 200, 240, 23));
}

}  // namespace

// Draws the prop for the solid's paint and returns true. Any other paint returns false with
// nothing drawn.
bool propSolid(Builder& b, const sim::Solid& solid) {
    namespace P = sim::Paint;
    const Box s = boxOf(solid);
    const Color c = paintColor(solid.paint);
    switch (solid.paint) {
        case P::PlankDeck: plankDeck(b, s, c); return true;
        case P::Barrel: barrel(b, s, c); return true;
        case P::Hay: hay(b, s, c); return true;
        case P::Trough: trough(b, s, c); return true;
        case P::WagonBed: wagon(b, s, c); return true;
        case P::BrassRail: brassRail(b, s, c); return true;
        case P::Piano: piano(b, s, c); return true;
        case P::WaterTank: waterTank(b, s, c); return true;
        case P::Boxcar: boxcar(b, s, c); return true;
        case P::Fence: fence(b, s, c); return true;
        case P::Privy: privy(b, s, c); return true;
        case P::Crate: crate(b, s, c); return true;
        default: return false;
    }
}

}  // namespace gfx
