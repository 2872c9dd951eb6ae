#pragma once
// Where the moving shadow casters of a pass left depth in the shadow map, as a few texel
// rectangles: the next pass puts the town's kept depth back there only; and which casters can
// darken anything the eye sees at all. No graphics calls.

#include "gfx/render/light_lists.h"
#include "gfx/render/lights.h"
#include "raylib.h"

namespace gfx {

// Texels [x0, x1) x [y0, y1) of the shadow map; empty when x0 >= x1 or y0 >= y1.
struct TexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    long long area() const { return empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
    bool operator==(const TexelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

TexelRect unite(const TexelRect& a, const TexelRect& b);

// The texels of a size x size map drawn through viewProj (an orthographic projection, as the
// sun's) that a draw inside the world box can reach, two texels wider on every side for rounding;
// empty when the box misses the map.
TexelRect texelRectOf(const Bounds& box, const Matrix& viewProj, int size);

// What a shadow can fall on in this frame: what the eye sees, nothing below `floorY`.
struct ShadowReceivers {
    LightView eye;
    float floorY = 0.0f;
};

// False when nothing inside the box can shadow a receiver: the box, widened by `margin` (what the
// shadow filter and its offset along the normal reach), swept away from the sun (`sunDir` points
// to it) down to the floor, lies wholly outside one side of the eye's view pyramid. Conservative:
// true whenever unsure.
bool castsOnReceivers(const Bounds& box, Vector3 sunDir, float margin, const ShadowReceivers& seen);

// A few rectangles covering everything added. Rectangles that touch or lie close are merged, so
// one caster made of many draws gives one rectangle; past kMax the closest pair is merged.
class TexelRects {
public:
    static constexpr int kMax = 32;
    static constexpr int kMergeGap = 8;  // texels between rectangles still merged

    void clear() { count_ = 0; }
    void add(TexelRect r);
    int count() const { return count_; }
    const TexelRect& operator[](int i) const { return rects_[i]; }
    const TexelRect* begin() const { return rects_; }
    const TexelRect* end() const { return rects_ + count_; }

private:
    TexelRect rects_[kMax];
    int count_ = 0;
};

}  // namespace gfx
