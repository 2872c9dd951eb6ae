#pragma once
// Signed-distance meshing for the hats: a surface-nets mesher over a regular grid with
// Newton projection, gradient normals and baked ambient occlusion, plus two shape helpers.
// Stateless; several threads may mesh different fields at once.

#include <cmath>
#include <cstdint>
#include <vector>

#include "raylib.h"

namespace gfx::sdf {

struct Surface {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;   // unit, outward (the field's gradient direction)
  std::vector<float> ao;          // 0 fully occluded .. 1 open
  std::vector<uint16_t> indices;  // counter-clockwise seen from outside
};

// A borrowed distance function: negative inside, positive outside.
struct FieldRef {
  const void* object;
  float (*call)(const void*, Vector3);
  float operator()(Vector3 p) const { return call(object, p); }
};

template <class F>
FieldRef refTo(const F& f) {
  return FieldRef{&f, [](const void* o, Vector3 p) -> float { return (*static_cast<const F*>(o))(p); }};
}

// Cells per axis for a box and step, computed in single precision as the hats are.
int cellCount(float lo, float hi, float step);

// The surface-nets core over cx * cy * cz cells of the given step from lo: replaces vertices
// with one per cell the surface crosses (the mean of its edge crossings) and tris with two
// triangles per crossing grid edge, not yet wound by the normals. A `lipschitz` above 0
// promises that f changes by at most that much per unit of distance: the grid is then not
// sampled where it cannot meet the surface, with the same result.
void surfaceNets(FieldRef f, Vector3 lo, Vector3 step, int cx, int cy, int cz, std::vector<Vector3>& vertices,
                 std::vector<int32_t>& tris, float lipschitz = 0.0f);

// Meshes the field inside [lo, hi] with the given grid step and ambient-occlusion reach
// (> 0). Replaces whatever `out` held. A surface that would need more than 65 536
// vertices keeps its vertices but gets no triangles (16-bit indices cannot address it).
void meshField(FieldRef f, Vector3 lo, Vector3 hi, Vector3 step, float reach, Surface& out);

template <class F>
void mesh(const F& f, Vector3 lo, Vector3 hi, Vector3 step, float reach, Surface& out) {
  meshField(refTo(f), lo, hi, step, reach, out);
}

// Smooth minimum and maximum of two distances, rounding the seam over k (> 0).
inline float smin(float a, float b, float k) {
  float h = std::fmax(k - std::fabs(a - b), 0.0f) / k;
  return std::fmin(a, b) - h * h * k * 0.25f;
}
inline float smax(float a, float b, float k) {
  float h = std::fmax(k - std::fabs(a - b), 0.0f) / k;
  return std::fmax(a, b) + h * h * k * 0.25f;
}

// Exact signed distance to the smooth hull of a sphere r1 at a and a sphere r2 at b.
float roundCone(Vector3 p, Vector3 a, Vector3 b, float r1, float r2);

// Smooth pseudo-noise in about -1..1; the phase picks a different pattern.
float noise(Vector3 p, float phase);

}  // namespace gfx::sdf
