// Railings round a rectangle, broken where a solid stands in the way, and the crowns on top of
// false-front facades. Both take their colours from the decoration's paint.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/render/colors.h"
#include "gfx/town/decor.h"
#include "gfx/town/pieces.h"

namespace gfx {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Brick gets 7 and Adobe 6, the side patterns solid() gives those paints; every other paint gets
// 1, the clapboard side pattern.
int bodyPattern(uint8_t paint) {
    if (paint == sim::Paint::Brick) return 7;
    if (paint == sim::Paint::Adobe) return 6;
    return 1;
}

// Red clapboard gets pale trim; white, ochre and cream clapboard get dark brown; brick gets light
// tan; any other paint gets near-white.
Color trimColour(uint8_t paint) {
    switch (paint) {
        case sim::Paint::ClapboardRed: return rgb(238, 226, 200);
        case sim::Paint::ClapboardWhite:
        case sim::Paint::ClapboardOchre:
        case sim::Paint::ClapboardCream: return rgb(104, 70, 48);
        case sim::Paint::Brick: return rgb(206, 186, 154);
        default: return rgb(236, 224, 198);
    }
}

// A bevelled box in one colour, spanning the corner-wise extremes of p and q.
void bevelled(Builder& b, Vector3 p, Vector3 q, float bevel, Color c) {
    // The corners may come in either order. Top and sides share c, and only the bottom face is
    // darkened, to 75%.
    bevelBox(b, vmin(p, q), vmax(p, q), bevel, c, c, c, scale(c, 0.75f));
}

// Solids with paint 2 or lower are skipped. The strict comparisons make a point lying exactly on a
// solid's face count as clear.
bool blocked(const sim::Map& map, float x, float h, float z) {
    for (int i = 0; i < map.solidCount; ++i) {
        const sim::Solid& s = map.solids[i];
        if (s.paint <= 2) continue;
        if (s.min.x < x && x < s.max.x && s.min.y < h && h < s.max.y && s.min.z < z && z < s.max.z) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Encloses the axis-aligned rectangle centred on d.pos, size.x by size.z and size.y tall. Each
// edge gets an upper rail with a cap and a low board, broken around solids, and then each corner
// gets posts.
void railingPiece(Builder& b, const sim::Map& map, const sim::Decor& d) {
    const float x0 = d.pos.x - d.size.x * 0.5f, x1 = d.pos.x + d.size.x * 0.5f;
    const float z0 = d.pos.z - d.size.z * 0.5f, z1 = d.pos.z + d.size.z * 0.5f;
    const float H = d.size.y;
    const Color trim = trimColour(d.paint);
    const Color capColour = scale(trim, 1.04f);
    const Color body = withPattern(scale(paintColor(d.paint), 0.62f), bodyPattern(d.paint));

    // Edges run round the rectangle from (fx, fz) to (gx, gz), and n is each edge's outward
    // normal.
    struct Edge {
        float fx, fz, gx, gz;
        Vector3 n;
    };
    const Edge edges[4] = {{x0, z0, x1, z0, {0.0f, 0.0f, -1.0f}},
                           {x1, z0, x1, z1, {1.0f, 0.0f, 0.0f}},
                           {x1, z1, x0, z1, {0.0f, 0.0f, 1.0f}},
                           {x0, z1, x0, z0, {-1.0f, 0.0f, 0.0f}}};
    std::vector<char> open;
    for (const Edge& e : edges) {
        const float ex = e.gx - e.fx, ez = e.gz - e.fz;
        const float len = std::sqrt(ex * ex + ez * ez);
        if (!(len >= 0.05f)) continue;
        const float dx = ex / len, dz = ez / len;
        // Cells are at most half a unit long: an edge of length 3.1 gives ceil(6.2) = 7 cells of
        // about 0.443 each, and a short edge still gets one.
        const int count = std::max(1, static_cast<int>(std::ceil(2.0f * len)));
        const float cell = len / static_cast<float>(count);
        auto along = [&](float t, float out, float y) {
            return Vector3{e.fx + dx * t + e.n.x * out, y, e.fz + dz * t + e.n.z * out};
        };
        // Runs of consecutive cells whose samples are clear at height h.
        auto forRuns = [&](float h, auto&& emit) {
            open.assign(static_cast<std::size_t>(count), 0);
            for (int i = 0; i < count; ++i) {
                // Cell centres are tested 0.12 outside the edge, so a solid pressed against the
                // outside of the railing blocks that cell.
                const Vector3 p = along((static_cast<float>(i) + 0.5f) * cell, 0.12f, h);
                open[i] = blocked(map, p.x, h, p.z) ? 0 : 1;
            }
            int i = 0;
            while (i < count) {
                if (!open[i]) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < count && open[j]) ++j;
                // A run of open cells i..j-1 becomes distances along the edge: with count 4,
                // length 2 and flags 1,1,0,1, the runs are [0, 1) and [1.5, 2).
                emit(static_cast<float>(i) * len / static_cast<float>(count),
                     static_cast<float>(j) * len / static_cast<float>(count));
                i = j;
            }
        };
        // The rail and the low board are sampled independently, at H - 0.3 and at 0.25, so a solid
        // at one height breaks only that piece. The cap runs 0.06 past each run end and reaches
        // 0.11 out, against the rail's 0.05.
        forRuns(H - 0.3f, [&](float t0, float t1) {
            bevelled(b, along(t0, 0.0f, H - 0.5f), along(t1, 0.05f, H - 0.14f), 0.02f, trim);
            bevelled(b, along(t0 - 0.06f, 0.0f, H - 0.14f), along(t1 + 0.06f, 0.11f, H - 0.03f), 0.03f,
                     capColour);
        });
        forRuns(0.25f, [&](float t0, float t1) {
            bevelled(b, along(t0, 0.0f, 0.0f), along(t1, 0.05f, 0.42f), 0.02f, body);
        });
    }

    const float hm = H * 0.5f, top = H - 0.03f;
    const float corners[4][2] = {{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}};
    for (int k = 0; k < 4; ++k) {
        const float cx = corners[k][0], cz = corners[k][1];
        // sx and sz are the outward signs at this corner: k = 0 is (x0, z0) with both signs -1;
        // bit 0 of k selects x1 and bit 1 selects z1.
        const float sx = (k & 1) ? 1.0f : -1.0f, sz = (k & 2) ? 1.0f : -1.0f;
        // At mid-height, A probes just outside the x-facing edge beside the corner, B just outside
        // the z-facing edge, and C diagonally beyond the corner.
        const bool A = blocked(map, cx + 0.15f * sx, hm, cz - 0.15f * sz);
        const bool B = blocked(map, cx - 0.15f * sx, hm, cz + 0.15f * sz);
        const bool C = blocked(map, cx + 0.15f * sx, hm, cz + 0.15f * sz);
        // A slab 0.3 long and 0.075 thick runs along the x-facing edge and is dropped when A is
        // blocked. It wraps 0.075 past the corner only when B and C are both clear. The z-facing
        // slab below mirrors this with A and B swapped.
        if (!A) {
            const float zEnd = (B || C) ? cz : cz + 0.075f * sz;
            bevelled(b, {cx, 0.0f, cz - 0.3f * sz}, {cx + 0.075f * sx, top, zEnd}, 0.025f, trim);
        }
        if (!B) {
            const float xEnd = (A || C) ? cx : cx + 0.075f * sx;
            bevelled(b, {cx - 0.3f * sx, 0.0f, cz}, {xEnd, top, cz + 0.075f * sz}, 0.025f, trim);
        }
    }
}

// A profile in frame coordinates is picked by variant, with u across from -hw to hw and v up from
// 0 to H. It is extruded into body, coping and underside faces, and then finials and brackets are
// added.
void crownPiece(Builder& b, const sim::Decor& d) {
    const Frame f = decorFrame(d);
    const float hw = d.size.x * 0.5f, H = d.size.y, D = d.size.z;
    const Color trim = trimColour(d.paint);
    const Color body = withPattern(paintColor(d.paint), bodyPattern(d.paint));

    struct Pt {
        float u, v;
    };
    std::vector<Pt> profile;
    // Variant 0 is a symmetric stepped outline with shoulders at 0.24H and 0.56H; the other
    // variants sample 49 points evenly across the width.
    if (d.variant == 0) {
        const float s[14][2] = {{-1.0f, 0.0f},  {-0.8f, 0.0f},   {-0.8f, 0.24f}, {-0.56f, 0.24f},
                                {-0.56f, 0.56f}, {-0.3f, 0.56f}, {-0.3f, 1.0f},  {0.3f, 1.0f},
                                {0.3f, 0.56f},  {0.56f, 0.56f},  {0.56f, 0.24f}, {0.8f, 0.24f},
                                {0.8f, 0.0f},   {1.0f, 0.0f}};
        for (const auto& p : s) profile.push_back({p[0] * hw, p[1] * H});
    } else {
        for (int i = 0; i <= 48; ++i) {
            const float u = static_cast<float>(i) * 2.0f * hw / 48.0f - hw;
            const float a = hw > 0.0f ? std::fabs(u) / hw : 0.0f;
            float v = 0.0f;
            if (d.variant == 1) {
                // A half-ellipse that reaches 0 at a = 0.78; for example, a = 0.39 gives
                // sqrt(0.75)H, about 0.87H.
                if (a <= 0.78f) v = H * std::sqrt(std::max(1.0f - (a / 0.78f) * (a / 0.78f), 0.0f));
            } else if (d.variant == 2) {
                v = H * std::max(1.0f - a / 0.82f, 0.0f);
            } else if (d.variant == 3) {
                // Flat out to a = 0.2, a quarter-sine drop to 0.38H at a = 0.48, then a curve down
                // to 0 at a = 0.84. Beyond that, and for any variant above 3, v stays 0.
                if (a < 0.2f) {
                    v = H;
                } else if (a < 0.48f) {
                    v = H * (0.38f + 0.62f * (1.0f - std::sin(((a - 0.2f) / 0.28f) * kPi * 0.5f)));
                } else if (a < 0.84f) {
                    const float t = kPi * (a - 0.48f) / 0.36f;
                    v = H * (0.38f * std::cos(t * 0.5f) + 0.1f * std::sin(t));
                }
            }
            profile.push_back({u, v});
        }
    }

    const Color copingTop = scale(trim, 1.08f), underside = scale(trim, 0.7f);
    const Vector3 fwd = f.forward, back{-fwd.x, -fwd.y, -fwd.z};
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const Pt P = profile[i], Q = profile[i + 1];
        // Segments lying on the baseline draw nothing, which leaves the flat ends of the curved
        // outlines open.
        if (P.v < 0.002f && Q.v < 0.002f) continue;
        const float du = Q.u - P.u, dv = Q.v - P.v;
        // E is the segment direction turned a quarter toward up within the right-up plane and
        // serves as the coping top's normal. Its up component is positive when du > 0.
        const Vector3 E{f.up.x * du - f.right.x * dv, f.up.y * du - f.right.y * dv,
                        f.up.z * du - f.right.z * dv};
        const Vector3 negE{-E.x, -E.y, -E.z};
        const bool step = std::fabs(du) < 0.0001f;
        for (float w : {0.15f, -0.15f}) {
            b.quad(f.at(P.u, 0.0f, w), f.at(Q.u, 0.0f, w), f.at(Q.u, Q.v, w), f.at(P.u, P.v, w), body,
                   body, body, body, w > 0.0f ? fwd : back);
        }
        // On a vertical step the coping top would lie in the plane of the step's side face.
        if (!step) {
            b.quad(f.at(P.u, P.v + 0.13f, -0.24f), f.at(Q.u, Q.v + 0.13f, -0.24f),
                   f.at(Q.u, Q.v + 0.13f, 0.24f), f.at(P.u, P.v + 0.13f, 0.24f), copingTop, copingTop,
                   copingTop, copingTop, E);
        }
        for (float w : {0.24f, -0.24f}) {
            b.quad(f.at(P.u, P.v, w), f.at(Q.u, Q.v, w), f.at(Q.u, Q.v + 0.13f, w),
                   f.at(P.u, P.v + 0.13f, w), trim, trim, trim, trim, w > 0.0f ? fwd : back);
        }
        b.quad(f.at(P.u, P.v, -0.24f), f.at(Q.u, Q.v, -0.24f), f.at(Q.u, Q.v, 0.24f),
               f.at(P.u, P.v, 0.24f), underside, underside, underside, underside, negE);
        if (step) {
            const float lo = std::min(P.v, Q.v), hi = std::max(P.v, Q.v) + 0.13f;
            // A vertical step gets an end face reaching from the lower outline height to the
            // coping top above the higher one. It faces -right when the outline rises toward +u.
            const Vector3 side = Q.v > P.v ? Vector3{-f.right.x, -f.right.y, -f.right.z} : f.right;
            b.quad(f.at(P.u, lo, -0.24f), f.at(P.u, hi, -0.24f), f.at(P.u, hi, 0.24f),
                   f.at(P.u, lo, 0.24f), trim, trim, trim, trim, side);
        }
    }

    auto finial = [&](float u, float v, float s) {
        fbevel(b, f, u - 0.1f * s, u + 0.1f * s, v, v + 0.14f * s, -0.1f * s, 0.1f * s, 0.025f, trim);
        b.sphere(f.at(u, v + 0.27f * s, 0.0f), {0.15f * s, 0.15f * s, 0.15f * s}, 5, 10,
                 scale(trim, 1.06f));
    };
    // v is the outline height plus 0.13, which is the coping top. Variant 0 crowns the ends of the
    // top step and the low shoulders, the other variants crown the peak, and variant 3 also crowns
    // the ends of its baseline.
    if (d.variant == 0) {
        finial(-0.3f * hw, H + 0.13f, 0.8f);
        finial(0.3f * hw, H + 0.13f, 0.8f);
        finial(-0.8f * hw, 0.24f * H + 0.13f, 0.6f);
        finial(0.8f * hw, 0.24f * H + 0.13f, 0.6f);
    } else {
        finial(0.0f, H + 0.13f, 1.0f);
        if (d.variant == 3) {
            finial(-0.84f * hw, 0.13f, 0.7f);
            finial(0.84f * hw, 0.13f, 0.7f);
        }
    }

    // Below the baseline on the forward side, a post near each end runs from -0.15 down to -D,
    // with a head block and a foot block. The band drawn after the loop joins the two heads.
    for (float s : {-1.0f, 1.0f}) {
        const float uc = s * (hw - 0.2f);
        fbevel(b, f, uc - 0.16f, uc + 0.16f, -D, -0.15f, 0.14f, 0.225f, 0.025f, trim);
        fbevel(b, f, uc - 0.23f, uc + 0.23f, -0.36f, -0.15f, 0.14f, 0.27f, 0.03f, scale(trim, 1.05f));
        fbevel(b, f, uc - 0.21f, uc + 0.21f, -D, 0.24f - D, 0.14f, 0.26f, 0.03f, scale(trim, 0.95f));
    }
    fbevel(b, f, 0.36f - hw, hw - 0.36f, -0.33f, -0.15f, 0.14f, 0.2f, 0.015f, scale(trim, 0.92f));
}

}  // namespace gfx
