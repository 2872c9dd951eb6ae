// Side pieces of the generated maps: a ledge or a balcony standing against one boundary wall.
#include "sim/mapgen_internal.h"

namespace sim::mapgen {
namespace {

// One boundary wall: side 0 +x, 1 -x, 2 +z, 3 -z. "Across" runs away from the wall, "along" beside it.
struct Wall {
    int side;
    float half;

    bool acrossX() const { return side < 2; }
    bool positive() const { return side == 0 || side == 2; }
    float line() const { return positive() ? half : 0.0f - half; }
    // The across coordinate at distance t from the wall.
    float at(float t) const { return positive() ? half - t : t - half; }
    int mirrorSide() const { return side ^ 1; }
    V3 point(float across, float y, float along) const {
        return acrossX() ? V3{across, y, along} : V3{along, y, across};
    }
    Rect rect(float acrossA, float acrossB, float alongA, float alongB) const {
        const float a0 = fmin2(acrossA, acrossB);
        const float a1 = fmax2(acrossA, acrossB);
        const float b0 = fmin2(alongA, alongB);
        const float b1 = fmax2(alongA, alongB);
        return acrossX() ? Rect{a0, b0, a1, b1} : Rect{b0, a0, b1, a1};
    }
    void box(Gen& g, float acrossA, float acrossB, float alongA, float alongB, float y0, float y1,
             uint8_t ramp, uint8_t paint) const {
        putBox(g, point(acrossA, y0, alongA), point(acrossB, y1, alongB), ramp, paint);
    }
};

void raiseWallTop(Gen& g, const Wall& w, float top) {
    g.wallTop[w.side] = fmax2(g.wallTop[w.side], top);
    if (g.mirror) g.wallTop[w.mirrorSide()] = fmax2(g.wallTop[w.mirrorSide()], top);
}

// The stretch of wall a side piece covers: a length of (u * scale + base) * W, then a start
// drawn from -W/2..W/2 - L, with W the wall's length less 5 at each end.
struct Span {
    float L;
    float a0;  // start
    float a1;  // end, L + a0
};

Span drawSpan(Gen& g, float scale, float base) {
    const float W = (g.half + g.half) - 10.0f;
    Span s;
    s.L = (draw(g) * scale + base) * W;
    s.a0 = draw(g) * ((W * 0.5f - s.L) + W * 0.5f) - W * 0.5f;
    s.a1 = s.L + s.a0;
    return s;
}

}  // namespace

bool sideLedge(Gen& g) {
    const Wall w{static_cast<int>(step(g) & 3u), g.half};
    const float h = drawRange(g, 3.5f, 5.0f);
    const float dep = drawRange(g, 5.0f, 6.5f);
    const Span span = drawSpan(g, 0.3f, 0.5f);
    const float L = span.L;
    const float a0 = span.a0;
    const float a1 = span.a1;
    const float run = h / 0.62f;

    const Rect foot = w.rect(w.line(), w.at((run + dep) + 2.5f), a0 - 1.0f, a1 + 1.0f);
    if (!fits(g, foot, 0.0f, 1.5f)) return false;

    const float e = w.at(dep);  // the ledge's front edge
    w.box(g, w.line(), e, a0, a1, 0.0f, h - 0.3f, Ramp::Flat, Paint::Stone);
    w.box(g, w.line(), e, a0, a1, h - 0.3f, h, Ramp::Flat, Paint::TreadPlate);

    float c;
    float j;
    if (draw(g) < 0.5f) {
        c = 3.5f + a0;
        j = a1 - 3.0f;
    } else {
        c = a1 - 3.5f;
        j = a0 + 3.0f;
    }
    const uint8_t rise = static_cast<uint8_t>(w.side + 1);  // rises toward the wall
    if (w.positive()) {
        w.box(g, e - run, e, c - 2.0f, 2.0f + c, 0.0f, h, rise, Paint::TreadPlate);
        putNav(g, w.point((e - run) - 0.5f, 0.0f, c));
        putNav(g, w.point(e - run * 0.5f, h * 0.5f, c));
        putNav(g, w.point(0.6f + e, h, c));
    } else {
        w.box(g, e, run + e, c - 2.0f, 2.0f + c, 0.0f, h, rise, Paint::TreadPlate);
        putNav(g, w.point((run + e) + 0.5f, 0.0f, c));
        putNav(g, w.point(run * 0.5f + e, h * 0.5f, c));
        putNav(g, w.point(e - 0.6f, h, c));
    }
    putJumpPad(g, w.point(w.at(1.8f + dep), 0.0f, j), 1.15f, fsqrt((1.6f + h) * 50.0f));

    for (float t = a0 + 3.0f; t <= a1 - 2.9f; t = t + 7.0f) putNav(g, w.point(w.at(0.5f * dep), h, t));

    putHint(g, w.point(w.at(dep * 0.55f), h, (a1 + a0) * 0.5f), 1, 0);
    putHint(g, w.point(w.at(0.5f * dep), h, 0.25f * L + a0), 0, 1);
    putHint(g, w.point(w.at(0.5f * dep), h, 0.75f * L + a0), 0, 1);

    putRect(g, foot);
    raiseWallTop(g, w, h);
    return true;
}

bool balcony(Gen& g) {
    const Wall w{static_cast<int>(step(g) & 3u), g.half};
    const float h = drawRange(g, 7.0f, 8.5f);
    const float dep = drawRange(g, 4.5f, 6.0f);
    const Span span = drawSpan(g, 0.24999997f, 0.4f);
    const float L = span.L;
    const float a0 = span.a0;
    const float a1 = span.a1;

    const Rect foot = w.rect(w.line(), w.at(4.0f + dep), a0 - 1.0f, a1 + 1.0f);
    if (!fits(g, foot, 0.0f, 1.5f)) return false;

    w.box(g, w.line(), w.at(dep), a0, a1, h - 0.6f, h, Ramp::Flat, Paint::TreadPlate);

    // L is at most 0.65 of W, far inside int range.
    int n = static_cast<int>(L / 9.0f) + 1;
    if (n < 2) n = 2;
    for (int i = 0; i < n; ++i) {
        const float ci = ((static_cast<float>(i) * (L - 1.2f)) / static_cast<float>(n - 1)) + (a0 + 0.6f);
        w.box(g, w.at(dep - 1.4f), w.at(dep - 0.2f), ci - 0.6f, ci + 0.6f, 0.0f, h - 0.6f, Ramp::Flat,
              Paint::Stone);
    }
    w.box(g, w.at(dep - 0.3f), w.at(dep), a0, a1, h, h + 1.0f, Ramp::Flat, Paint::TreadPlate);

    const float mid = (a1 + a0) * 0.5f;
    putJumpPad(g, w.point(w.at(dep + 2.3f), 0.0f, mid), 1.15f, fsqrt(((0.4f + h) + 1.6f) * 50.0f));
    putHint(g, w.point(w.at(dep * 0.45f), h, mid), 1, 0);

    putRect(g, foot);
    raiseWallTop(g, w, h + 1.0f);
    return true;
}

}  // namespace sim::mapgen
