/*
 * Decides which point lights can reach a draw. boundsOf boxes a mesh's transformed positions, and
 * lightReaches and lightsReaching test light spheres against such boxes. packLights then compacts
 * the chosen slots, in order, into arrays for the shader. boxInFrustum culls boxes against the
 * view volume. Every slot loop stops at 128, the capacity of LightMask.
 */
#include "gfx/render/light_lists.h"

#include <algorithm>
#include <cmath>

#include "raymath.h"

namespace gfx {

void Bounds::add(Vector3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

Bounds boundsOf(const float* positions, int count, const Matrix& transform) {
    Bounds local;
    // No positions leaves the box empty, and it is returned as is.
    for (int i = 0; i < count; i++) local.add({positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]});
    if (local.empty()) return local;
    Bounds world;
    // Bit k of the loop counter selects hi or lo per axis, so the eight corners are visited. Their
    // transformed box encloses every transformed position under an affine transform.
    for (int k = 0; k < 8; k++) {
        Vector3 c{(k & 1) ? local.hi.x : local.lo.x, (k & 2) ? local.hi.y : local.lo.y,
                  (k & 4) ? local.hi.z : local.lo.z};
        world.add(Vector3Transform(c, transform));
    }
    // Rounding in the shader's own transform must not leave a pixel outside the box.
    const float pad = 1e-3f + 1e-5f * std::max({std::abs(world.lo.x), std::abs(world.lo.y), std::abs(world.lo.z),
                                               std::abs(world.hi.x), std::abs(world.hi.y), std::abs(world.hi.z)});
    world.lo = {world.lo.x - pad, world.lo.y - pad, world.lo.z - pad};
    world.hi = {world.hi.x + pad, world.hi.y + pad, world.hi.z + pad};
    return world;
}

float distanceSq(const Bounds& box, Vector3 p) {
    auto axis = [](float v, float lo, float hi) {
        // Per-axis gap to the box, zero when inside its range.
        float d = v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
        return d * d;
    };
    return axis(p.x, box.lo.x, box.hi.x) + axis(p.y, box.lo.y, box.hi.y) + axis(p.z, box.lo.z, box.hi.z);
}

bool lightReaches(Vector4 light, const Bounds& box) {
    if (box.empty()) return false;
    // The strict < excludes a box exactly at the radius, where the term is zero.
    return distanceSq(box, {light.x, light.y, light.z}) < light.w * light.w;
}

bool boxInFrustum(const Matrix& m, const Bounds& box) {
    if (box.empty()) return false;
    // Rows of the clip transform: clip = (row0·p, row1·p, row2·p, row3·p).
    const float rows[4][4] = {{m.m0, m.m4, m.m8, m.m12},
                              {m.m1, m.m5, m.m9, m.m13},
                              {m.m2, m.m6, m.m10, m.m14},
                              {m.m3, m.m7, m.m11, m.m15}};
    for (int axis = 0; axis < 3; axis++) {
        for (float sign : {1.0f, -1.0f}) {
            // Inside: w + sign * clip[axis] >= 0. Test the box corner furthest along the plane.
            float a = rows[3][0] + sign * rows[axis][0], b = rows[3][1] + sign * rows[axis][1],
                  c = rows[3][2] + sign * rows[axis][2], d = rows[3][3] + sign * rows[axis][3];
            // This picks the box corner that scores highest against the plane. If even that corner
            // is outside, the whole box is outside. The test can keep a box that is outside near a
            // frustum corner, but it never drops a box that is visible.
            float x = a >= 0.0f ? box.hi.x : box.lo.x, y = b >= 0.0f ? box.hi.y : box.lo.y,
                  z = c >= 0.0f ? box.hi.z : box.lo.z;
            if (a * x + b * y + c * z + d < 0.0f) return false;
        }
    }
    return true;
}

LightMask allLights(int count) {
    LightMask m;
    for (int i = 0; i < count && i < 128; i++) m.set(i);
    return m;
}

LightMask lightsReaching(const Vector4* positions, int count, const Bounds& box) {
    LightMask m;
    for (int i = 0; i < count && i < 128; i++)
        if (lightReaches(positions[i], box)) m.set(i);
    return m;
}

int packLights(const LightMask& mask, const Vector4* positions, const Vector4* colors, int count, Vector4* outPositions,
               Vector4* outColors) {
    int n = 0;
    // The out arrays need room for every set slot below count and below 128.
    for (int i = 0; i < count && i < 128; i++) {
        if (!mask.has(i)) continue;
        outPositions[n] = positions[i];
        outColors[n] = colors[i];
        n++;
    }
    return n;
}

}  // namespace gfx
