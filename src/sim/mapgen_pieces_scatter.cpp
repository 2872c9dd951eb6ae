// Scatter pieces of the generated maps: cover placed wherever the placement search finds room.
#include "sim/mapgen_internal.h"

namespace sim::mapgen {
namespace {

V3 v(float x, float y, float z) { return V3{x, y, z}; }

}  // namespace

bool pillar(Gen& g) {
    const float r = drawRange(g, 0.8f, 1.3f);
    Rect R;
    // The height is drawn only after a successful search, so a failed pillar consumes fewer draws.
    if (!findPlace(g, r, r, 2.0f, 2.2f, R)) return false;
    const float ph = drawRange(g, 6.0f, 11.0f);
    putBox(g, R, 0.0f, ph, Paint::Stone);
    putRect(g, R);
    return true;
}

bool crates(Gen& g) {
    Rect R;
    if (!findPlace(g, 1.8f, 1.8f, 1.5f, 2.0f, R)) return false;
    const float cx = centreX(R);
    const float cz = centreZ(R);
    const float s = drawRange(g, 0.8f, 1.1f);
    const float t = drawRange(g, 1.6f, 2.2f);
    // The crate is centred in the fixed 1.8 footprint, so its half size s never exceeds it.
    putBox(g, v(cx - s, 0.0f, cz - s), v(cx + s, t, cz + s), Ramp::Flat, Paint::Crate);
    if (draw(g) < 0.5f) {
        // The optional top crate is 60% as wide and stands on the first crate.
        const float top = drawRange(g, 1.0f, 1.4f) + t;
        const float s2 = s * 0.6f;
        putBox(g, v(cx - s2, t, cz - s2), v(s2 + cx, top, s2 + cz), Ramp::Flat, Paint::Crate);
    }
    if (draw(g) < 0.7f) {
        // Two draws nobody reads; they keep the sequence of later pieces.
        draw(g);
        draw(g);
    }
    putRect(g, R);
    return true;
}

bool lowWall(Gen& g) {
    const float u = draw(g);
    // The wall's half length is 2.5 to 4.5 and its half thickness is 0.35.
    const float l = (u + u) + 2.5f;
    const bool alongX = draw(g) < 0.5f;
    Rect R;
    if (!findPlace(g, alongX ? l : 0.35f, alongX ? 0.35f : l, 2.5f, 2.5f, R)) return false;
    const uint8_t paint = draw(g) < 0.5f ? Paint::TreadPlate : Paint::Stone;
    const float height = drawRange(g, 1.15f, 1.45f);
    putBox(g, R, 0.0f, height, paint);
    putRect(g, R);
    return true;
}

bool cornerWall(Gen& g) {
    const float e = drawRange(g, 2.5f, 3.5f);
    const float P = drawRange(g, 2.6f, 3.4f);
    Rect R;
    if (!findPlace(g, e, e, 3.0f, 2.5f, R)) return false;
    const float cx = centreX(R);
    const float cz = centreZ(R);
    const float sx = draw(g) < 0.5f ? 1.0f : -1.0f;
    const float sz = draw(g) < 0.5f ? 1.0f : -1.0f;
    // k = e - 0.4 puts each 0.8-thick wall's outer face on the footprint edge. sx and sz choose
    // which corner the L closes.
    const float k = e - 0.4f;
    const float zLine = sz * k + cz;
    const float xLine = k * sx + cx;
    putBox(g, v(cx - e, 0.0f, zLine - 0.4f), v(cx + e, P, zLine + 0.4f), Ramp::Flat, g.trimPaint);
    putBox(g, v(xLine - 0.4f, 0.0f, cz - e), v(xLine + 0.4f, P, cz + e), Ramp::Flat, g.trimPaint);
    putRect(g, R);
    return true;
}

bool platform(Gen& g) {
    const float a = drawRange(g, 2.2f, 3.2f);
    const float Y = drawRange(g, 1.6f, 2.4f);
    // The footprint's half size is run + a, so the ramp fits whichever side step() gives it.
    const float run = Y / 0.62f;
    Rect R;
    if (!findPlace(g, run + a, run + a, 2.5f, 2.0f, R)) return false;
    const float cx = centreX(R);
    const float cz = centreZ(R);
    putBox(g, v(cx - a, 0.0f, cz - a), v(cx + a, Y, a + cz), Ramp::Flat, g.trimPaint);

    const float x0 = cx - a;
    const float x1 = cx + a;
    const float z0 = cz - a;
    const float z1 = a + cz;
    // The low two bits choose the ramp side: 0 for -x, 1 for +x, 2 for -z, 3 for +z.
    switch (step(g) & 3u) {
        case 0:
            putBox(g, v(x0 - run, 0.0f, cz - 1.6f), v(x0, Y, 1.6f + cz), Ramp::RisePosX, Paint::TreadPlate);
            putNav(g, v((x0 - run) - 0.5f, 0.0f, cz));
            putNav(g, v(x0 - run * 0.5f, Y * 0.5f, cz));
            putNav(g, v(0.6f + x0, Y, cz));
            break;
        case 1:
            putBox(g, v(x1, 0.0f, cz - 1.6f), v(run + x1, Y, 1.6f + cz), Ramp::RiseNegX, Paint::TreadPlate);
            putNav(g, v((run + x1) + 0.5f, 0.0f, cz));
            putNav(g, v(run * 0.5f + x1, Y * 0.5f, cz));
            putNav(g, v(x1 - 0.6f, Y, cz));
            break;
        case 2:
            putBox(g, v(cx - 1.6f, 0.0f, z0 - run), v(1.6f + cx, Y, z0), Ramp::RisePosZ, Paint::TreadPlate);
            putNav(g, v(cx, 0.0f, (z0 - run) - 0.5f));
            putNav(g, v(cx, Y * 0.5f, z0 - run * 0.5f));
            putNav(g, v(cx, Y, 0.6f + z0));
            break;
        default:
            putBox(g, v(cx - 1.6f, 0.0f, z1), v(1.6f + cx, Y, run + z1), Ramp::RiseNegZ, Paint::TreadPlate);
            putNav(g, v(cx, 0.0f, (run + z1) + 0.5f));
            putNav(g, v(cx, Y * 0.5f, run * 0.5f + z1));
            putNav(g, v(cx, Y, z1 - 0.6f));
            break;
    }
    putNav(g, v(cx, Y, cz));

    // Every platform leaves a spawn hint. It is also a pad hint half the time.
    const uint8_t pad = draw(g) < 0.5f ? 1 : 0;
    putHint(g, v(cx, Y, cz), pad, 1);
    putRect(g, R);
    return true;
}

bool divider(Gen& g) {
    // The half length lies in [6, 9).
    const float half = 6.0f + draw(g) * 3.0f;  // half length
    const float ht = drawRange(g, 3.0f, 4.2f);
    const bool alongX = draw(g) < 0.5f;
    Rect R;
    if (!findPlace(g, alongX ? half : 0.45f, alongX ? 0.45f : half, 3.5f, 3.0f, R)) return false;
    const float cx = centreX(R);
    const float cz = centreZ(R);
    // o lies in [-half/2, half/2) and places the doorway. The doorway is 3.2 wide, with a lintel
    // from 2.6 up to ht.
    const float o = draw(g) * ((0.5f * half) + (0.5f * half)) - 0.5f * half;
    if (alongX) {
        const float d = o + cx;
        const float z0 = cz - 0.45f;
        const float z1 = 0.45f + cz;
        putBox(g, v(cx - half, 0.0f, z0), v(d - 1.6f, ht, z1), Ramp::Flat, g.trimPaint);
        putBox(g, v(d + 1.6f, 0.0f, z0), v(cx + half, ht, z1), Ramp::Flat, g.trimPaint);
        putBox(g, v(d - 1.6f, 2.6f, z0), v(d + 1.6f, ht, z1), Ramp::Flat, g.trimPaint);
    } else {
        const float d = o + cz;
        const float x0 = cx - 0.45f;
        const float x1 = 0.45f + cx;
        putBox(g, v(x0, 0.0f, cz - half), v(x1, ht, d - 1.6f), Ramp::Flat, g.trimPaint);
        putBox(g, v(x0, 0.0f, d + 1.6f), v(x1, ht, cz + half), Ramp::Flat, g.trimPaint);
        putBox(g, v(x0, 2.6f, d - 1.6f), v(x1, ht, d + 1.6f), Ramp::Flat, g.trimPaint);
    }
    putRect(g, R);
    return true;
}

}  // namespace sim::mapgen
