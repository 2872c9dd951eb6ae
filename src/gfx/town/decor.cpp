/*
 * Turns each map decoration into builder geometry. decorPiece dispatches on the kind. Pines and
 * boulders are built in world coordinates from the position and size, and their shapes come from
 * unitHash seeded by the variant. The plinth also uses world axes. Every other kind up to Wheel is
 * laid out in the frame that decorFrame derives from the facing: u runs across the wall, v runs
 * up, and w runs out of it. Most of these pieces are stacks of fbox calls whose corners are
 * offsets from the decoration's centre, with hw and hh as the half width and half height.
 */
#include "gfx/town/decor.h"

#include <cmath>
#include <cstdint>

#include "gfx/render/colors.h"
#include "gfx/render/vec3.h"
#include "gfx/town/pieces.h"

namespace gfx {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};

using namespace vec3;
Vector3 v3(sim::V3 p) { return Vector3{p.x, p.y, p.z}; }

// Draws the glazing first. Variant 2 then gets a tinted overlay; the others get two side curtains,
// each 0.22 of the full width W. A four-sided trim 0.09 wide follows, with a deeper sill below and
// a wider header above. Variants 0 and 3 add a cross of glazing bars and variant 1 adds iron bars.
// Only variant 2 gets the dark red trim; the rest use kTrim.
void window(Builder& b, const Frame& f, uint8_t variant, float hw, float hh, float W) {
    fbox(b, f, -hw, hw, -hh, hh, -0.02f, 0.025f, kGlass);
    if (variant == 2) {
        fbox(b, f, -hw, hw, -hh, hh, -0.02f, 0.035f, rgb(117, 42, 31, 10));
    } else {
        const Color curtain = variant == 1 ? rgb(150, 140, 120) : rgb(176, 60, 50);
        fbox(b, f, -hw, -hw + 0.22f * W, -hh, hh, -0.01f, 0.03f, curtain);
        fbox(b, f, hw - 0.22f * W, hw, -hh, hh, -0.01f, 0.03f, curtain);
    }
    const Color t = variant == 2 ? rgb(124, 44, 33) : kTrim;
    fbox(b, f, -hw - 0.09f, hw + 0.09f, hh, hh + 0.09f, 0.0f, 0.06f, t);
    fbox(b, f, -hw - 0.09f, hw + 0.09f, -hh - 0.09f, -hh, 0.0f, 0.06f, t);
    fbox(b, f, -hw - 0.09f, -hw, -hh, hh, 0.0f, 0.06f, t);
    fbox(b, f, hw, hw + 0.09f, -hh, hh, 0.0f, 0.06f, t);
    fbox(b, f, -hw - 0.15f, hw + 0.15f, -hh - 0.15f, -hh - 0.09f, 0.0f, 0.14f, t);
    fbox(b, f, -hw - 0.18f, hw + 0.18f, hh + 0.09f, hh + 0.21f, 0.0f, 0.1f, t);
    if (variant == 0 || variant == 3) {
        fbox(b, f, -0.025f, 0.025f, -hh, hh, 0.0f, 0.045f, kTrim);
        fbox(b, f, -hw, hw, -0.025f, 0.025f, 0.0f, 0.045f, kTrim);
    } else if (variant == 1) {
        // Bars start 0.15 in from the left edge and repeat every 0.2 while left of the right edge.
        // For hw = 0.5 that gives bars at -0.35, -0.15, 0.05, 0.25 and 0.45.
        for (float x = 0.15f - hw; x < hw; x += 0.2f) {
            fbox(b, f, x - 0.02f, x + 0.02f, -hh, hh, 0.03f, 0.07f, kIron);
        }
    }
}

// An empty opening with trim on the top and both sides, and no leaf or glass. The step below is
// drawn only when hh is under 1.1: hh = 1.0 gets one, hh = 1.2 does not.
void doorway(Builder& b, const Frame& f, float hw, float hh) {
    fbox(b, f, -hw - 0.1f, hw + 0.1f, hh, hh + 0.1f, -0.02f, 0.05f, kTrim);
    fbox(b, f, -hw - 0.1f, -hw, -hh, hh, -0.02f, 0.05f, kTrim);
    fbox(b, f, hw, hw + 0.1f, -hh, hh, -0.02f, 0.05f, kTrim);
    if (hh < 1.1f) fbox(b, f, -hw - 0.12f, hw + 0.12f, -hh - 0.06f, -hh, -0.02f, 0.12f, kTrim);
}

// A wood leaf framed by trim. Variant 1 is plain with a darker vertical strip at the centre. Every
// other variant gets a glass pane over the upper part, a raised lower panel, and a brass knob near
// the right edge at mid height.
void door(Builder& b, const Frame& f, uint8_t variant, float hw, float hh) {
    const Color wood = rgb(104, 70, 46);
    fbox(b, f, -hw, hw, -hh, hh, -0.02f, 0.04f, withPattern(wood, 10));
    fbox(b, f, -hw - 0.1f, hw + 0.1f, hh, hh + 0.12f, 0.0f, 0.07f, kTrim);
    fbox(b, f, -hw - 0.1f, -hw, -hh, hh, 0.0f, 0.07f, kTrim);
    fbox(b, f, hw, hw + 0.1f, -hh, hh, 0.0f, 0.07f, kTrim);
    if (variant == 1) {
        fbox(b, f, -0.02f, 0.02f, -hh, hh, 0.04f, 0.06f, scale(wood, 0.6f));
    } else {
        fbox(b, f, 0.15f - hw, hw - 0.15f, 0.15f * hh, hh - 0.15f, 0.04f, 0.05f, kGlass);
        fbox(b, f, 0.15f - hw, hw - 0.15f, 0.15f - hh, -0.2f * hh, 0.04f, 0.06f, scale(wood, 0.85f));
        fbox(b, f, hw - 0.22f, hw - 0.14f, -0.05f, 0.05f, 0.04f, 0.1f, rgb(200, 160, 80));
    }
}

// Two leaves with a 0.1 gap at the centre. The right leaf is set 0.1 further back than the left,
// and each gets a rail near the top.
void leaves(Builder& b, const Frame& f, float hw, float hh) {
    const Color leaf = rgb(128, 86, 54, 12);
    fbox(b, f, 0.04f - hw, -0.05f, -hh, hh, -0.05f, 0.0f, leaf);
    fbox(b, f, 0.05f, hw - 0.04f, -hh, hh, -0.15f, -0.1f, leaf);
    const Color rail = withPattern(scale(leaf, 0.75f), 12);
    for (float c : {-hw * 0.5f, hw * 0.5f}) {
        // w0 and w1 put each rail just in front of its own leaf. The left rail spans 0 to 0.02, in
        // front of a leaf at -0.05..0. The right rail spans -0.1 to -0.08, in front of a leaf at
        // -0.15..-0.1.
        const float w0 = c < 0.0f ? 0.0f : -0.1f, w1 = c < 0.0f ? 0.02f : -0.08f;
        fbox(b, f, c - 0.35f, c + 0.35f, hh - 0.25f, hh - 0.05f, w0, w1, rail);
    }
}

void postBeam(Builder& b, const Frame& f, float hw, float H) {
    const Color wood = rgb(112, 80, 54, 12);
    // Posts stand from world height 0 whatever the frame's height.
    for (float u : {-hw, hw}) {
        const Vector3 p = f.at(u, 0.0f, 0.0f);
        b.box({p.x - 0.07f, 0.0f, p.z - 0.07f}, {p.x + 0.07f, H, p.z + 0.07f}, wood, wood, wood);
    }
    // The beam's corners both have w = 0, so the 0.05 padding on x and z is what gives it depth.
    // vmin/vmax sort the corners into a valid box whichever way the facing turns u. The beam
    // overhangs each post by 0.1.
    const Vector3 a = f.at(-hw - 0.1f, H - 0.1f, 0.0f), c = f.at(hw + 0.1f, H, 0.0f);
    const Vector3 lo = vmin(a, c), hi = vmax(a, c);
    b.box({lo.x - 0.05f, lo.y, lo.z - 0.05f}, {hi.x + 0.05f, hi.y, hi.z + 0.05f}, wood, wood, wood);
}

// Builds a back plate, an arm reaching 0.5 out from the wall, a hanging rod, the housing and two
// glowing boxes. All sizes are fixed and the decoration's size is not read.
void lantern(Builder& b, const Frame& f) {
    fbox(b, f, -0.22f, 0.22f, -0.45f, 0.25f, 0.0f, 0.05f, kIron);
    fbox(b, f, -0.05f, 0.05f, -0.3f, -0.2f, 0.0f, 0.5f, kIron);
    fbox(b, f, -0.05f, 0.05f, -0.3f, 0.1f, 0.42f, 0.52f, kIron);
    fbox(b, f, -0.2f, 0.2f, 0.1f, 0.22f, 0.36f, 0.74f, kIron);
    fbox(b, f, -0.13f, 0.13f, 0.22f, 0.42f, 0.42f, 0.68f, rgb(255, 150, 50, 23));
    fbox(b, f, -0.07f, 0.07f, 0.42f, 0.6f, 0.49f, 0.61f, rgb(255, 220, 140, 23));
}

// The hand rail climbs from 0.95 above the origin at one end to H + 0.95 at the other. Variant 0
// rises toward +u and any other variant toward -u. Balusters hang 0.95 down from evenly spaced
// points on the rail.
void banister(Builder& b, const Frame& f, uint8_t variant, float W, float H) {
    const Color wood = rgb(116, 80, 52, 12);
    const float s = variant == 0 ? 1.0f : -1.0f;
    const Vector3 a = f.at(-0.5f * W * s, 0.95f, 0.05f);
    const Vector3 c = f.at(0.5f * W * s, H + 0.95f, 0.05f);
    b.stick(a, c, 0.08f, wood);
    // Narrower than one baluster spacing: the hand rail alone.
    const int n = static_cast<int>(W / 0.4f);
    if (n <= 0) return;
    // Draws n + 1 balusters, counting both ends, and the end ones are thicker. For example, W = 2
    // gives n = 5 and balusters at t = 0, 0.2, ..., 1.
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const Vector3 p = add(a, mul(sub(c, a), t));
        const float thick = (i == 0 || i == n) ? 0.1f : 0.04f;
        b.stick({p.x, p.y - 0.95f, p.z}, p, thick, wood);
    }
}

// Two legs of height H stand at w = -1.2 and +1.2, so the trestle runs along the forward axis. A
// cap beam 0.1 above the leg tops overhangs each leg by 0.4. Two braces run from three quarters up
// each leg to a quarter of the way along the cap toward the other leg.
void trestle(Builder& b, const Frame& f, float H) {
    const Color wood = rgb(90, 64, 44, 12);
    const Vector3 A = f.at(0.0f, 0.0f, -1.2f), B = f.at(0.0f, 0.0f, 1.2f);
    const Vector3 A2 = add(A, {0.0f, H, 0.0f}), B2 = add(B, {0.0f, H, 0.0f});
    b.stick(A, A2, 0.22f, wood);
    b.stick(B, B2, 0.22f, wood);
    const Vector3 d = normalise(sub(B2, A2));
    const Vector3 lift{0.0f, 0.1f, 0.0f};
    b.stick(add(sub(A2, mul(d, 0.4f)), lift), add(add(B2, mul(d, 0.4f)), lift), 0.22f, wood);
    b.stick(add(A, mul(sub(A2, A), 0.75f)), add(A2, mul(sub(B2, A2), 0.25f)), 0.12f, wood);
    b.stick(add(B, mul(sub(B2, B), 0.75f)), add(B2, mul(sub(A2, B2), 0.25f)), 0.12f, wood);
}

void brassUrn(Builder& b, const Frame& f, float hw, float hh) {
    const Color brass = rgb(196, 150, 70);
    fbox(b, f, -hw, hw, -hh, hh, -0.6f, 0.02f, rgb(60, 40, 30));
    const Vector3 c = f.at(0.0f, 0.6f, -0.3f);
    b.cylinder({c.x, c.y - 0.75f, c.z}, kUp, 0.75f, 0.45f, 0.22f, 14, brass, brass, true);
    b.sphere(c, {0.22f, 0.15f, 0.22f}, 5, 10, brass);
    fbox(b, f, -hw, hw, 0.75f, 0.85f, -0.6f, 0.0f, rgb(100, 70, 46, 12));
}

// Works in world axes, unlike the framed pieces, so the facing has no effect. A stone block of the
// full size stands on pos and is topped by a slab 0.15 thick that spans 1.2 times the footprint.
void plinth(Builder& b, const sim::Decor& d) {
    const Color stone = withPattern(paintColor(sim::Paint::Stone), 9);
    const float W = d.size.x, H = d.size.y, D = d.size.z, hw = W * 0.5f;
    const sim::V3 p = d.pos;
    b.box({p.x - hw, p.y, p.z - D * 0.5f}, {p.x + hw, p.y + H, p.z + D * 0.5f}, stone, stone, stone);
    b.box({p.x - 0.6f * W, p.y + H, p.z - 0.6f * D}, {p.x + 0.6f * W, p.y + H + 0.15f, p.z + 0.6f * D},
          stone, stone, stone);
}

// The lower part of the board is full width up to 0.3H and the top narrows to 0.76W. A light cross
// stands 0.02 proud of the front face at w = D.
void crossBoard(Builder& b, const Frame& f, float W, float H, float D) {
    const Color board = rgb(70, 48, 34, 12), cross = rgb(200, 180, 140);
    const float hw = W * 0.5f, hh = H * 0.5f;
    fbox(b, f, -hw, hw, -hh, 0.3f * H, 0.0f, D, board);
    fbox(b, f, -0.38f * W, 0.38f * W, 0.3f * H, hh, 0.0f, D, board);
    fbox(b, f, -0.07f * W, 0.07f * W, -0.1f * H, 0.35f * H, D, D + 0.02f, cross);
    fbox(b, f, -0.22f * W, 0.22f * W, 0.18f * H, 0.26f * H, D, D + 0.02f, cross);
}

// Builds a seven-sided tapered trunk and four or five stacked cone tiers. The shape and tint
// depend only on variant and size.
void pine(Builder& b, const sim::Decor& d) {
    const uint32_t seed = static_cast<uint32_t>(d.variant) * 7919u + 13u;
    const float W = d.size.x, H = d.size.y;
    const Vector3 pos = v3(d.pos);
    const Color bark = rgb(88, 62, 44, 26);
    auto ringDir = [](int k) {
        const float a = kTwoPi * static_cast<float>(k) / 7.0f;
        return Vector3{std::cos(a), 0.0f, -std::sin(a)};
    };
    // The trunk starts 0.8 below pos and tapers from radius 0.32 to 0.14 at 0.55H.
    const Vector3 foot{pos.x, pos.y - 0.8f, pos.z}, head{pos.x, pos.y + 0.55f * H, pos.z};
    for (int k = 1; k <= 7; ++k) {
        const Vector3 d0 = ringDir(k - 1), d1 = ringDir(k);
        const Vector3 b0 = add(foot, mul(d0, 0.32f)), b1 = add(foot, mul(d1, 0.32f));
        const Vector3 t0 = add(head, mul(d0, 0.14f)), t1 = add(head, mul(d1, 0.14f));
        // The sum of the two ring directions points out of the middle of this side face, and
        // serves as its hint.
        const Vector3 hint = add(d0, d1);
        b.tri(b0, b1, t1, bark, bark, bark, hint);
        b.tri(b0, t1, t0, bark, bark, bark, hint);
    }
    // unitHash stays below 1, so m is 0 or 1 and the tree gets 4 or 5 tiers.
    const int m = static_cast<int>(2.0f * unitHash(seed));
    const int tiers = m + 4;
    for (int i = 0; i < tiers; ++i) {
        const uint32_t ui = static_cast<uint32_t>(i);
        // t runs from 0 at the lowest tier to 1 at the top one (i = m + 3). It shrinks the radius
        // toward 0.28W, before the ±10% jitter, and moves the green toward the lighter colour.
        // Tier bases rise in steps of 0.62H/(m+4); with m = 0 they sit at 0.2, 0.355, 0.51 and
        // 0.665 of H.
        const float t = static_cast<float>(i) / static_cast<float>(m + 3);
        const float y0 = H * (0.2f + 0.62f * static_cast<float>(i) / static_cast<float>(m + 4));
        const float R = W * (1.0f - 0.72f * t) * (0.9f + 0.2f * unitHash(seed + 31u * ui));
        // The top tier's cone is taller: 0.34H against 0.27H.
        const float hc = (i == m + 3 ? 0.34f : 0.27f) * H;
        // Each tier's axis leans off vertical by up to 0.06 in x and in z, so the tiers are not
        // exactly stacked.
        const float tx = (unitHash(seed + 7u * ui) - 0.5f) * 0.12f;
        const float tz = (unitHash(seed + 11u * ui) - 0.5f) * 0.12f;
        const Vector3 axis = normalise({tx, 1.0f, tz});
        const Color green = mix(rgb(34, 78, 44), rgb(70, 120, 60),
                                0.25f + 0.5f * t + 0.25f * unitHash(seed + 3u * ui));
        const Color side = withPattern(green, 27);
        const Color under = withPattern(scale(side, 0.55f), 27);
        const Vector3 c{pos.x, pos.y + y0, pos.z};
        const Vector3 apex = add(c, mul(axis, hc));
        // e2 is perpendicular to the tilted axis, so the ring tilts with it in the y–z plane. e1
        // stays along world x.
        const Vector3 e1{1.0f, 0.0f, 0.0f}, e2{0.0f, axis.z, -axis.y};
        auto dirAt = [&](int k) {
            const float a = kTwoPi * static_cast<float>(k) / 9.0f;
            return add(mul(e1, std::cos(a)), mul(e2, std::sin(a)));
        };
        const Vector3 down = mul(axis, -1.0f);
        Vector3 dPrev = dirAt(0);
        for (int k = 1; k <= 9; ++k) {
            const Vector3 dk = dirAt(k);
            const Vector3 r0 = add(c, mul(dPrev, R)), r1 = add(c, mul(dk, R));
            b.tri(r0, r1, apex, side, side, side, add(dPrev, dk));
            // Each of the nine segments gets a side triangle up to the apex and a darker underside
            // triangle back to the centre, hinted down the axis.
            b.tri(c, r0, r1, under, under, under, down);
            dPrev = dk;
        }
    }
}

// Builds a lumpy ellipsoid from six rings of nine points running from the top pole to the bottom
// pole. unitHash scales each point's distance by 0.82 to 1.14. The centre sits 0.25 of the height
// above pos while the vertical radius is half the height, so roughly a quarter of the height lies
// below pos.
void boulder(Builder& b, const sim::Decor& d) {
    const uint32_t seed = static_cast<uint32_t>(d.variant) * 104729u;
    const Vector3 centre{d.pos.x, d.pos.y + 0.25f * d.size.y, d.pos.z};
    const float rx = 0.5f * d.size.x, ry = 0.5f * d.size.y, rz = 0.5f * d.size.z;
    Vector3 P[6][9];
    for (int r = 0; r <= 5; ++r) {
        const float phi = kPi * static_cast<float>(r) / 5.0f;
        for (int k = 0; k < 9; ++k) {
            // Odd rings are turned by half a step (π/9), so their points stagger between those of
            // the neighbouring rings.
            const float theta = kTwoPi * static_cast<float>(k) / 9.0f + ((r & 1) ? kPi / 9.0f : 0.0f);
            uint32_t x = seed + 9u * static_cast<uint32_t>(r + 1) + static_cast<uint32_t>(k);
            // At rings 0 and 5, sin(phi) is 0, so all nine points share x and z. Each pole uses
            // one seed so the nine copies also share a distance, and the pole stays a single
            // point.
            if (r == 0) x = seed + 7u;
            if (r == 5) x = seed + 8u;
            const float s = 0.82f + 0.32f * unitHash(x);
            P[r][k] = Vector3{centre.x + s * rx * std::sin(phi) * std::cos(theta),
                              centre.y + s * ry * std::cos(phi),
                              centre.z + s * rz * std::sin(phi) * std::sin(theta)};
        }
    }
    const Color base = withPattern(mix(rgb(118, 114, 106), rgb(150, 144, 132), unitHash(seed + 106u)), 28);
    auto hint = [&](int r, int k) {
        const int k1 = (k + 1) % 9;
        const Vector3 sum = add(add(P[r][k], P[r][k1]), add(P[r + 1][k], P[r + 1][k1]));
        // The hint is the direction from the centre to the middle of the quad between rings r and
        // r + 1.
        return sub(mul(sum, 0.25f), centre);
    };
    // The top cap is one triangle per segment, from the pole to ring 1.
    for (int k = 0; k < 9; ++k) {
        b.tri(P[0][k], P[1][(k + 1) % 9], P[1][k], base, base, base, hint(0, k));
    }
    for (int r = 1; r <= 4; ++r) {
        // Shading darkens downward, from 0.97 of base at ring 1 to 0.88 at ring 4.
        const Color shade = scale(base, 0.85f + 0.15f * (1.0f - static_cast<float>(r) / 5.0f));
        for (int k = 0; k < 9; ++k) {
            const int k1 = (k + 1) % 9;
            b.tri(P[r][k], P[r][k1], P[r + 1][k1], base, base, shade, hint(r, k));
            // Band 4 meets the bottom pole, where the second triangle would have two equal
            // corners, so only the first is drawn there.
            if (r <= 3) b.tri(P[r][k], P[r + 1][k1], P[r + 1][k], base, shade, shade, hint(r, k));
        }
    }
}

}  // namespace

// Forward is +x, -x or +z for those facings, and -z for any other facing. The second axis is up
// crossed with forward, (f.z, 0, -f.x). Forward -z gives -x, and forward +x gives -z.
Frame decorFrame(const sim::Decor& d) {
    Vector3 forward{0.0f, 0.0f, -1.0f};
    if (d.facing == sim::Facing::PosX) forward = {1.0f, 0.0f, 0.0f};
    if (d.facing == sim::Facing::NegX) forward = {-1.0f, 0.0f, 0.0f};
    if (d.facing == sim::Facing::PosZ) forward = {0.0f, 0.0f, 1.0f};
    return Frame{v3(d.pos), Vector3{forward.z, 0.0f, -forward.x}, kUp, forward};
}

// Pines and boulders return before a frame is built because they use world coordinates. Any kind
// ordered after Wheel draws nothing here.
void decorPiece(Builder& b, const sim::Decor& d) {
    namespace K = sim::DecorKind;
    if (d.kind == K::Pine) {
        pine(b, d);
        return;
    }
    if (d.kind == K::Boulder) {
        boulder(b, d);
        return;
    }
    if (d.kind > K::Wheel) return;
    const Frame f = decorFrame(d);
    const float W = d.size.x, H = d.size.y, D = d.size.z;
    const float hw = W * 0.5f, hh = H * 0.5f;
    switch (d.kind) {
        case K::Window: window(b, f, d.variant, hw, hh, W); break;
        case K::Doorway: doorway(b, f, hw, hh); break;
        case K::Door: door(b, f, d.variant, hw, hh); break;
        case K::Leaves: leaves(b, f, hw, hh); break;
        case K::Sign:
            // A sign is only its board, 0.08 larger than the size on each side and D deep.
            fbox(b, f, -hw - 0.08f, hw + 0.08f, -hh - 0.08f, hh + 0.08f, 0.0f, D, rgb(70, 50, 36, 12));
            break;
        case K::PostBeam: postBeam(b, f, hw, H); break;
        case K::Lantern: lantern(b, f); break;
        case K::Banister: banister(b, f, d.variant, W, H); break;
        case K::Trestle: trestle(b, f, H); break;
        case K::BrassUrn: brassUrn(b, f, hw, hh); break;
        case K::Plinth: plinth(b, d); break;
        case K::CrossBoard: crossBoard(b, f, W, H, D); break;
        // The wheel sits 0.1 out from the wall with its axis along forward and a radius of half
        // the width.
        case K::Wheel: wheel(b, f.at(0.0f, 0.0f, 0.1f), f.forward, 0.5f * W, rgb(110, 76, 50), kIron); break;
        default: break;
    }
}

}  // namespace gfx
