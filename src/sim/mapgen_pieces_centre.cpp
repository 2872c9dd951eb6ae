// The generated maps' centre pieces (one per map, never mirrored) and lava pieces.
// Every draw below is taken in this order on every path: later pieces depend on it.
#include "sim/mapgen_internal.h"

namespace sim::mapgen {
namespace {

// This is the rise per unit of ramp run, so a ramp's run is its height / 0.62. For example, a
// height of 3.1 gives a run of 5.
constexpr float kRampSlope = 0.62f;

V3 v(float x, float y, float z) { return V3{x, y, z}; }

}  // namespace

bool centreBlock(Gen& g) {
    // The draws come in this order: d1, d2, c, alongX. d1 = 2u + 3.5 lies in [3.5, 5.5).
    const float u1 = draw(g);
    const float d1 = (u1 + u1) + 3.5f;
    const float d2 = drawRange(g, 3.0f, 4.5f);
    const float c = drawRange(g, 2.6f, 4.2f);
    const bool alongX = draw(g) < 0.5f;
    const float A = alongX ? d1 : d2;  // half size along x
    const float B = alongX ? d2 : d1;  // half size along z

    putBox(g, v(0.0f - A, 0.0f, 0.0f - B), v(A + 0.0f, c, B + 0.0f), Ramp::Flat, g.trimPaint);
    putNav(g, v(0.0f, c, 0.0f));
    putHint(g, v(0.0f, c, 0.0f), 1, 0);

    // U shifts the ramps across the block by up to 40% of the other half size. The second ramp
    // sits at -U, so the pair is point-symmetric about the origin.
    const float U = (draw(g) * 0.8f - 0.4f) * (alongX ? B : A);
    // at is each ramp's run. The nav nodes go 0.5 beyond each ramp's foot, at its middle (V, h),
    // and 0.6 onto the top.
    const float at = c / kRampSlope;
    const float V = at * 0.5f;
    const float h = c * 0.5f;
    if (alongX) {
        putBox(g, v((-A) - at, 0.0f, U - 2.0f), v(-A, c, U + 2.0f), Ramp::RisePosX, Paint::TreadPlate);
        putNav(g, v(((-A) - at) - 0.5f, 0.0f, U));
        putNav(g, v((-A) - V, h, U));
        putNav(g, v(0.6f - A, c, U));
        putBox(g, v(A, 0.0f, (-U) - 2.0f), v(at + A, c, 2.0f - U), Ramp::RiseNegX, Paint::TreadPlate);
        putNav(g, v((at + A) + 0.5f, 0.0f, -U));
        putNav(g, v(V + A, h, -U));
        putNav(g, v(A - 0.6f, c, -U));
        // This footprint covers the block and both ramps along the ramp axis.
        putRect(g, Rect{(-A) - at, 0.0f - B, at + A, B + 0.0f});
    } else {
        putBox(g, v(U - 2.0f, 0.0f, (-B) - at), v(U + 2.0f, c, -B), Ramp::RisePosZ, Paint::TreadPlate);
        putNav(g, v(U, 0.0f, ((-B) - at) - 0.5f));
        putNav(g, v(U, h, (-B) - V));
        putNav(g, v(U, c, 0.6f - B));
        putBox(g, v((-U) - 2.0f, 0.0f, B), v(2.0f - U, c, at + B), Ramp::RiseNegZ, Paint::TreadPlate);
        putNav(g, v(-U, 0.0f, (at + B) + 0.5f));
        putNav(g, v(-U, h, V + B));
        putNav(g, v(-U, c, B - 0.6f));
        putRect(g, Rect{0.0f - A, (-B) - at, A + 0.0f, at + B});
    }

    // Pillars are added 60% of the time. All four pillar draws are taken before the loop, so a
    // pillar skipped by withinLimits does not shift later draws.
    if (draw(g) >= 0.6f) return true;
    // Along the ramp axis the offset clears the ramps, and each axis gets a further 2.5 to 4.5 of
    // gap.
    const float aH = drawRange(g, 2.5f, 4.5f) + (alongX ? at + A : A);
    const float aI = (alongX ? B : at + B) + drawRange(g, 2.5f, 4.5f);
    const float ph = drawRange(g, 7.0f, 11.0f);
    const float pr = drawRange(g, 0.9f, 1.2f);
    const float sxs[2] = {-1.0f, 1.0f};
    const float pzs[2] = {-aI, aI};
    for (float sx : sxs) {
        for (float pz : pzs) {
            const float px = sx * aH;
            const Rect sq{px - pr, pz - pr, px + pr, pz + pr};
            if (!withinLimits(g, sq, 3.0f)) continue;
            putBox(g, v(sq.minX, 0.0f, sq.minZ), v(sq.maxX, ph, sq.maxZ), Ramp::Flat, Paint::Stone);
            putRect(g, sq);
        }
    }
    return true;
}

bool centreTower(Gen& g) {
    const float K = drawRange(g, 4.5f, 6.0f);
    const float I = drawRange(g, 2.6f, 3.2f);
    const float T = drawRange(g, 1.8f, 2.6f);
    const float J = drawRange(g, 2.6f, 3.4f) + I;
    const float M = I / kRampSlope;
    const float N = 0.45f * (-K);
    const float P = (T + K) * 0.5f;
    // This equals sqrt(2 × 25 × rise). For example, J - I = 3 gives sqrt(230), about 15.2.
    const float Q = fsqrt(((J - I) + 1.6f) * 50.0f);  // rises J - I + 1.6 under gravity 25

    putBox(g, v(0.0f - K, 0.0f, 0.0f - K), v(K + 0.0f, I, K + 0.0f), Ramp::Flat, g.trimPaint);
    putBox(g, v(0.0f - T, I, 0.0f - T), v(T + 0.0f, J, T + 0.0f), Ramp::Flat, Paint::TreadPlate);
    // The ramps are offset to z = N and z = -N, with N = -0.45K, so they are point-symmetric.
    putBox(g, v((-K) - M, 0.0f, N - 2.0f), v(-K, I, 2.0f + N), Ramp::RisePosX, Paint::TreadPlate);
    putNav(g, v(((-K) - M) - 0.5f, 0.0f, N));
    putNav(g, v((-K) - M * 0.5f, I * 0.5f, N));
    putNav(g, v(0.6f - K, I, N));
    putBox(g, v(K, 0.0f, (-N) - 2.0f), v(M + K, I, 2.0f - N), Ramp::RiseNegX, Paint::TreadPlate);
    putNav(g, v(0.5f + (M + K), 0.0f, -N));
    putNav(g, v(M * 0.5f + K, I * 0.5f, -N));
    putNav(g, v(K - 0.6f, I, -N));
    // The pads sit on the base top at z = ±P, midway between the top block's edge T and the base
    // edge K.
    putJumpPad(g, v(0.0f, I, P), 1.15f, Q);
    putJumpPad(g, v(0.0f, I, -P), 1.15f, Q);
    putNav(g, v(P, I, P));
    putNav(g, v(-P, I, P));
    putHint(g, v(0.0f, J, 0.0f), 1, 0);
    putHint(g, v(P, I, -P), 0, 0);
    putRect(g, Rect{(-K) - M, 0.0f - K, M + K, K + 0.0f});
    return true;
}

bool centreCourt(Gen& g) {
    // The court is a ring of eight 1-thick walls at ±s. Each side is split by a gap of 2 × gap at
    // its middle.
    const float s = drawRange(g, 6.0f, 8.0f);
    const float H = drawRange(g, 2.8f, 3.6f);
    const float gap = drawRange(g, 1.6f, 2.2f);
    const uint8_t paint = draw(g) < 0.5f ? Paint::Stone : Paint::TreadPlate;
    const float in = s - 0.5f;
    const float out = s + 0.5f;
    putBox(g, v(-s, 0.0f, in), v(-gap, H, out), Ramp::Flat, paint);
    putBox(g, v(gap, 0.0f, in), v(s, H, out), Ramp::Flat, paint);
    putBox(g, v(in, 0.0f, -s), v(out, H, -gap), Ramp::Flat, paint);
    putBox(g, v(in, 0.0f, gap), v(out, H, s), Ramp::Flat, paint);
    putBox(g, v(-s, 0.0f, (-s) - 0.5f), v(-gap, H, 0.5f - s), Ramp::Flat, paint);
    putBox(g, v(gap, 0.0f, (-s) - 0.5f), v(s, H, 0.5f - s), Ramp::Flat, paint);
    putBox(g, v((-s) - 0.5f, 0.0f, -s), v(0.5f - s, H, -gap), Ramp::Flat, paint);
    putBox(g, v((-s) - 0.5f, 0.0f, gap), v(0.5f - s, H, s), Ramp::Flat, paint);
    putHint(g, v(0.0f, 0.0f, 0.0f), 1, 0);
    putNav(g, v(0.0f, 0.0f, 0.0f));
    putRect(g, Rect{0.0f - out, 0.0f - out, out + 0.0f, out + 0.0f});
    return true;
}

bool centreLava(Gen& g) {
    const float ux = draw(g);
    // hx and hz each lie in [4, 6).
    const float hx = (ux + ux) + 4.0f;
    const float uz = draw(g);
    const float hz = (uz + uz) + 4.0f;
    // The hole removes this area from buildFloor. The lava box sits from -8 to -1.2, and the
    // bridge is 2.6 wide with its top at 0.
    putHole(g, Rect{0.0f - hx, 0.0f - hz, hx + 0.0f, hz + 0.0f});
    putBox(g, v(-hx, -8.0f, -hz), v(hx, -1.2f, hz), Ramp::Flat, Paint::Lava);
    const bool alongX = draw(g) < 0.5f;
    if (alongX) {
        putBox(g, v(-hx, -0.4f, -1.3f), v(hx, 0.0f, 1.3f), Ramp::Flat, Paint::TreadPlate);
    } else {
        putBox(g, v(-1.3f, -0.4f, -hz), v(1.3f, 0.0f, hz), Ramp::Flat, Paint::TreadPlate);
    }
    putHint(g, v(0.0f, 0.0f, 0.0f), 1, 0);
    if (alongX) {
        // The nav nodes sit 1.2 beyond each end of the bridge and at its middle.
        putNav(g, v((-hx) - 1.2f, 0.0f, 0.0f));
        putNav(g, v(0.0f, 0.0f, 0.0f));
        putNav(g, v(1.2f + hx, 0.0f, 0.0f));
    } else {
        putNav(g, v(0.0f, 0.0f, (-hz) - 1.2f));
        putNav(g, v(0.0f, 0.0f, 0.0f));
        putNav(g, v(0.0f, 0.0f, 1.2f + hz));
    }
    putRect(g, Rect{0.0f - (hx + 0.5f), 0.0f - (hz + 0.5f), (hx + 0.5f) + 0.0f, (hz + 0.5f) + 0.0f});
    return true;
}

bool lavaTrench(Gen& g) {
    const bool alongX = draw(g) < 0.5f;
    // The length is 50% to 72% of the floor width. With half 24 it runs from 24 to about 34.6.
    const float m = (draw(g) * 0.22000003f + 0.5f) * (g.half + g.half);  // length
    const float ul = draw(g);
    const float l = (ul + ul) + 5.0f;  // width
    // The offset magnitude runs from 10 up to half - width - 6. With half 24 and width 6 that
    // gives 10 to 12.
    float f = draw(g) * (((g.half - l) - 6.0f) - 10.0f) + 10.0f;         // offset from the centre line
    if (draw(g) >= 0.5f) f = -f;
    // On mirrored maps the && skips this draw, so the trench is never centred there. Unmirrored
    // maps are centred 30% of the time.
    if (!g.mirror && draw(g) < 0.3f) f = 0.0f;

    const Rect R = alongX ? Rect{0.0f - m * 0.5f, f - l * 0.5f, m * 0.5f + 0.0f, l * 0.5f + f}
                          : Rect{f - l * 0.5f, 0.0f - m * 0.5f, l * 0.5f + f, m * 0.5f + 0.0f};
    // On failure nothing is added, but the draws already taken stay consumed.
    if (!fits(g, R, 3.0f, 2.0f)) return false;

    putHole(g, R);
    putBox(g, R, -8.0f, -1.2f, Paint::Lava);
    const int bridges = draw(g) < 0.5f ? 2 : 1;
    for (int i = 0; i < bridges; ++i) {
        const float u = draw(g);
        // With two bridges they sit on opposite sides at 0.18m to 0.32m from the middle. A single
        // bridge lies within ±0.3m. For example, m = 30 and u = 0.5 puts the first of two bridges
        // at -7.5.
        const float J = bridges == 2 ? (u * 0.13999999f + 0.18f) * (i == 0 ? -m : m) : (u * 0.6f - 0.3f) * m;
        if (alongX) {
            putBox(g, v(J - 1.3f, -0.4f, R.minZ), v(1.3f + J, 0.0f, R.maxZ), Ramp::Flat, Paint::TreadPlate);
            putNav(g, v(J, 0.0f, R.minZ - 1.2f));
            putNav(g, v(J, 0.0f, 1.2f + R.maxZ));
        } else {
            putBox(g, v(R.minX, -0.4f, J - 1.3f), v(R.maxX, 0.0f, 1.3f + J), Ramp::Flat, Paint::TreadPlate);
            putNav(g, v(R.minX - 1.2f, 0.0f, J));
            putNav(g, v(1.2f + R.maxX, 0.0f, J));
        }
    }
    putRect(g, R);
    return true;
}

bool lavaPool(Gen& g) {
    const float hx = drawRange(g, 2.5f, 4.0f);
    const float hz = drawRange(g, 2.5f, 4.0f);
    Rect R;
    // Both half sizes are drawn before the search, whether or not it succeeds.
    if (!findPlace(g, hx, hz, 4.0f, 2.5f, R)) return false;
    putHole(g, R);
    putBox(g, R, -8.0f, -1.2f, Paint::Lava);
    putRect(g, R);
    return true;
}

}  // namespace sim::mapgen
