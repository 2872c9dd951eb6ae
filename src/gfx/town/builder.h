// The static scenery of one map as one flat, non-indexed triangle list, and the primitives it is
// made of. Every triangle is given with a hint direction and stored so that it faces the hint:
// callers never work out winding themselves.
#pragma once
#include <cstddef>
#include <vector>

#include "raylib.h"

namespace gfx {

struct Builder {
    // Vertices 3k, 3k + 1 and 3k + 2 form triangle k; the three arrays always hold the same count.
    std::vector<float> positions;       // x, y, z
    std::vector<float> normals;         // unit normal
    std::vector<unsigned char> colors;  // r, g, b, and 255 minus the surface pattern id

    int vertexCount() const { return static_cast<int>(positions.size() / 3); }
    int triangleCount() const { return vertexCount() / 3; }
    void reserve(std::size_t vertices);      // room for this many vertices in all
    std::size_t capacity() const;            // vertices that fit without regrowth

    // One vertex as is (the terrain writes its smooth normals directly).
    void vertex(Vector3 p, Vector3 n, Color c);

    // One triangle facing the hint, or nothing when its corners have no area.
    void tri(Vector3 a, Vector3 b, Vector3 c, Color ca, Color cb, Color cc, Vector3 hint);
    // tri(a, b, c) then tri(a, c, d).
    void quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb, Color cc, Color cd,
              Vector3 hint);
    // Axis-aligned box, 12 triangles, sides shaded from sideTop at hi.y to sideBottom at lo.y.
    void box(Vector3 lo, Vector3 hi, Color top, Color sideTop, Color sideBottom);
    // The unit cube around the origin, moved by the affine part of xf; 12 triangles.
    void boxXf(const Matrix& xf, Color colour);
    // Square beam width x width from a to b; nothing when a and b (almost) meet.
    void stick(Vector3 a, Vector3 b, float width, Color colour);
    // Ellipsoid from bands x segments; poles at centre +- (0, radii.y, 0).
    void sphere(Vector3 centre, Vector3 radii, int bands, int segments, Color colour);
    // Tapered cylinder along the unit axis, a cone when r1 is tiny.
    void cylinder(Vector3 base, Vector3 axis, float length, float r0, float r1, int segments,
                  Color side, Color cap, bool caps);
};

// A local frame for pieces laid out relative to a decoration.
struct Frame {
    Vector3 origin;
    Vector3 right;
    Vector3 up;
    Vector3 forward;
    Vector3 at(float u, float v, float w) const;
};

Vector3 vmin(Vector3 a, Vector3 b);
Vector3 vmax(Vector3 a, Vector3 b);

}  // namespace gfx
