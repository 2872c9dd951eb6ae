#include "gfx/render/shadow_rects.h"

#include <algorithm>
#include <cmath>

#include "raymath.h"

namespace gfx {

namespace {

bool near(const TexelRect& a, const TexelRect& b, int gap) {
    return a.x0 <= b.x1 + gap && b.x0 <= a.x1 + gap && a.y0 <= b.y1 + gap && b.y0 <= a.y1 + gap;
}

}  // namespace

TexelRect unite(const TexelRect& a, const TexelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

TexelRect texelRectOf(const Bounds& box, const Matrix& viewProj, int size) {
    if (box.empty()) return {};
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int k = 0; k < 8; k++) {
        const Vector3 c{(k & 1) ? box.hi.x : box.lo.x, (k & 2) ? box.hi.y : box.lo.y, (k & 4) ? box.hi.z : box.lo.z};
        const Vector3 p = Vector3Transform(c, viewProj);
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
    }
    // Normalised device x and y to texels; a texel is drawn when its centre is covered.
    const float half = 0.5f * (float)size;
    auto lower = [&](float v) { return (int)std::max(std::floor((v + 1.0f) * half) - 2.0f, 0.0f); };
    auto upper = [&](float v) { return (int)std::min(std::ceil((v + 1.0f) * half) + 2.0f, (float)size); };
    if (!(hi[0] >= -1.0f && lo[0] <= 1.0f && hi[1] >= -1.0f && lo[1] <= 1.0f)) return {};
    TexelRect r{lower(lo[0]), lower(lo[1]), upper(hi[0]), upper(hi[1])};
    return r.empty() ? TexelRect{} : r;
}

bool castsOnReceivers(const Bounds& box, Vector3 sunDir, float margin, const ShadowReceivers& seen) {
    if (box.empty()) return false;
    // A sun at or below the horizon throws shadows without end.
    if (!(sunDir.y > 0.01f)) return true;
    const Vector3 lo{box.lo.x - margin, box.lo.y - margin, box.lo.z - margin};
    const Vector3 hi{box.hi.x + margin, box.hi.y + margin, box.hi.z + margin};
    const float drop = std::max((hi.y - seen.floorY) / sunDir.y, 0.0f);
    const Vector3 off{-sunDir.x * drop, -sunDir.y * drop, -sunDir.z * drop};
    // The swept box is the hull of the box and of its shadow's end: outside a plane when all 16
    // corners are. The view pyramid's four sides, each as side * (d . axis) - slope * (d . forward)
    // <= 0, hold everything the eye sees.
    const LightView& v = seen.eye;
    bool outside[4] = {true, true, true, true};
    for (int k = 0; k < 16; k++) {
        Vector3 p{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
        if (k & 8) p = Vector3Add(p, off);
        const Vector3 d = Vector3Subtract(p, v.eye);
        const float z = Vector3DotProduct(d, v.f), x = Vector3DotProduct(d, v.r), y = Vector3DotProduct(d, v.u);
        outside[0] = outside[0] && x - v.tx * z > 0.0f;
        outside[1] = outside[1] && -x - v.tx * z > 0.0f;
        outside[2] = outside[2] && y - v.ty * z > 0.0f;
        outside[3] = outside[3] && -y - v.ty * z > 0.0f;
    }
    return !(outside[0] || outside[1] || outside[2] || outside[3]);
}

void TexelRects::add(TexelRect r) {
    if (r.empty()) return;
    // Swallow every rectangle the new one touches, again after each growth.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < count_; i++) {
            if (!near(rects_[i], r, kMergeGap)) continue;
            r = unite(r, rects_[i]);
            rects_[i] = rects_[--count_];
            merged = true;
            break;
        }
    }
    if (count_ < kMax) {
        rects_[count_++] = r;
        return;
    }
    // Full: grow the rectangle whose union with it adds the least area.
    int best = 0;
    long long bestGrowth = -1;
    for (int i = 0; i < count_; i++) {
        const long long growth = unite(rects_[i], r).area() - rects_[i].area();
        if (bestGrowth < 0 || growth < bestGrowth) {
            best = i;
            bestGrowth = growth;
        }
    }
    const TexelRect grown = unite(rects_[best], r);
    rects_[best] = rects_[--count_];
    add(grown);
}

}  // namespace gfx
