/*
 * Turns a signed distance function into a triangle mesh. surfaceNets samples a point grid, puts
 * one vertex in each cell whose corners differ in sign, and joins the four cells around each
 * crossing grid edge with two triangles. meshField then moves those vertices onto the surface with
 * Newton steps, adds gradient normals and baked occlusion, and winds each triangle by its vertex
 * normals.
 */
#include "gfx/body/sdf.h"

#include <algorithm>
#include <cmath>

#include "gfx/body/vec_ops.h"

namespace gfx::sdf {
using namespace gfx::bodymath;

namespace {

// Corner pairs that differ in one bit of the corner index (bit 0 is x, bit 1 is y, bit 2 is z):
// four edges run along x, then four along y, then four along z.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Each central difference spans 2h = 0.0016, so multiplying by 625 = 1 / 0.0016 gives the slope
// per unit length.
Vector3 gradient(FieldRef f, Vector3 p) {
  const float h = 0.0008f;
  float dx = f({p.x + h, p.y, p.z}) - f({p.x - h, p.y, p.z});
  float dy = f({p.x, p.y + h, p.z}) - f({p.x, p.y - h, p.z});
  float dz = f({p.x, p.y, p.z + h}) - f({p.x, p.y, p.z - h});
  return Vector3{dx, dy, dz} * 625.0f;
}

float signf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

// Rounds up so the cells cover the whole box: lo 0, hi 1, step 0.3 gives 3.33, so 4 cells reaching
// to 1.2.
int cellCount(float lo, float hi, float step) {
  float q = (hi - lo) / step;
  return static_cast<int>(std::ceil(q));
}

void surfaceNets(FieldRef f, Vector3 lo, Vector3 step, int cx, int cy, int cz, std::vector<Vector3>& vertices,
                 std::vector<int32_t>& tris, float lipschitz) {
  vertices.clear();
  tris.clear();
  if (cx < 1 || cy < 1 || cz < 1) return;
  const int nx = cx + 1, ny = cy + 1, nz = cz + 1;
  auto at = [&](int i, int j, int k) { return i + nx * (j + ny * k); };
  auto pointAt = [&](int i, int j, int k) {
    return Vector3{lo.x + static_cast<float>(i) * step.x, lo.y + static_cast<float>(j) * step.y,
                   lo.z + static_cast<float>(k) * step.z};
  };

  std::vector<float> values(static_cast<size_t>(nx) * ny * nz);
  // With a slope bound, blocks of 4 x 4 x 4 points far from the surface take the value at
  // their centre: when that value exceeds the bound times the distance to every point of the
  // block grown by one step, none of those points can differ in sign, so no cell that
  // crosses the surface touches the block and the mesh is the same as from every sample.
  std::vector<uint8_t> filled(lipschitz > 0.0f ? values.size() : 0, 0);
  if (lipschitz > 0.0f) {
    constexpr int B = 4;
    for (int k0 = 0; k0 < nz; k0 += B)
      for (int j0 = 0; j0 < ny; j0 += B)
        for (int i0 = 0; i0 < nx; i0 += B) {
          const int i1 = std::min(i0 + B, nx), j1 = std::min(j0 + B, ny), k1 = std::min(k0 + B, nz);
          // Half the block's span plus one step on each axis: a full block of 4 points spans 3
          // steps, so this is 2.5 steps. With step 0.1 and lipschitz 1 the reach is about 0.433,
          // so a centre value of 0.5 fills the block.
          const Vector3 half{(static_cast<float>(i1 - i0 - 1) * 0.5f + 1.0f) * step.x,
                             (static_cast<float>(j1 - j0 - 1) * 0.5f + 1.0f) * step.y,
                             (static_cast<float>(k1 - k0 - 1) * 0.5f + 1.0f) * step.z};
          const Vector3 centre{lo.x + (static_cast<float>(i0) + static_cast<float>(i1 - i0 - 1) * 0.5f) * step.x,
                               lo.y + (static_cast<float>(j0) + static_cast<float>(j1 - j0 - 1) * 0.5f) * step.y,
                               lo.z + (static_cast<float>(k0) + static_cast<float>(k1 - k0 - 1) * 0.5f) * step.z};
          const float value = f(centre);
          const float reach = lipschitz * std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z) + 1e-4f;
          if (std::fabs(value) <= reach) continue;
          for (int k = k0; k < k1; ++k)
            for (int j = j0; j < j1; ++j)
              for (int i = i0; i < i1; ++i) {
                values[at(i, j, k)] = value;
                filled[at(i, j, k)] = 1;
              }
        }
  }
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (filled.empty() || !filled[at(i, j, k)]) values[at(i, j, k)] = f(pointAt(i, j, k));

  // Each cell is stored at the index of its lowest corner, so the point-sized array has room for
  // every cell.
  std::vector<int32_t> cellVertex(values.size(), -1);
  for (int k = 0; k < cz; ++k)
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i) {
        float v[8];
        Vector3 p[8];
        int inside = 0;
        for (int c = 0; c < 8; ++c) {
          int ci = i + (c & 1), cj = j + ((c >> 1) & 1), ck = k + ((c >> 2) & 1);
          v[c] = values[at(ci, cj, ck)];
          p[c] = pointAt(ci, cj, ck);
          // A value of exactly zero counts as outside, here and in every later sign test.
          if (v[c] < 0.0f) ++inside;
        }
        if (inside == 0 || inside == 8) continue;
        Vector3 sum{0, 0, 0};
        int n = 0;
        for (const auto& e : kEdges) {
          float va = v[e[0]], vb = v[e[1]];
          if ((va < 0.0f) == (vb < 0.0f)) continue;
          // With va = -0.2 and vb = 0.6 the crossing is t = 0.25 from the first corner. A cell
          // with mixed corners always has at least one crossing edge, so n is never zero at the
          // division.
          sum += p[e[0]] + (p[e[1]] - p[e[0]]) * (va / (va - vb));
          ++n;
        }
        cellVertex[at(i, j, k)] = static_cast<int32_t>(vertices.size());
        vertices.push_back(sum / static_cast<float>(n));
      }

  // An edge from (x, y, z) along x is shared by the cells at y-1..y and z-1..z, so only points
  // whose four surrounding cells all lie inside the grid are visited.
  for (int z = 1; z <= nz - 2; ++z)
    for (int y = 1; y <= ny - 2; ++y)
      for (int x = 1; x <= nx - 2; ++x) {
        bool in0 = values[at(x, y, z)] < 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
          int x1 = x + (axis == 0), y1 = y + (axis == 1), z1 = z + (axis == 2);
          if ((values[at(x1, y1, z1)] < 0.0f) == in0) continue;
          int a = cellVertex[at(x, y, z)], b, c, d;
          if (axis == 0) {
            b = cellVertex[at(x, y - 1, z)];
            c = cellVertex[at(x, y - 1, z - 1)];
            d = cellVertex[at(x, y, z - 1)];
          } else if (axis == 1) {
            b = cellVertex[at(x, y, z - 1)];
            c = cellVertex[at(x - 1, y, z - 1)];
            d = cellVertex[at(x - 1, y, z)];
          } else {
            b = cellVertex[at(x - 1, y, z)];
            c = cellVertex[at(x - 1, y - 1, z)];
            d = cellVertex[at(x, y - 1, z)];
          }
          // An edge next to a cell without a vertex gives no quad; the winding is left to
          // meshField.
          if (a < 0 || b < 0 || c < 0 || d < 0) continue;
          tris.insert(tris.end(), {a, b, c, a, c, d});
        }
      }
}

void meshField(FieldRef f, Vector3 lo, Vector3 hi, Vector3 step, float reach, Surface& out) {
  out.vertices.clear();
  out.normals.clear();
  out.ao.clear();
  out.indices.clear();

  const int cx = cellCount(lo.x, hi.x, step.x);
  const int cy = cellCount(lo.y, hi.y, step.y);
  const int cz = cellCount(lo.z, hi.z, step.z);
  if (cx < 1 || cy < 1 || cz < 1) return;
  std::vector<int32_t> tris;
  surfaceNets(f, lo, step, cx, cy, cz, out.vertices, tris);

  const float hmin = std::fmin(step.x, std::fmin(step.y, step.z));
  // Projection may move a vertex at most 0.6 of the smallest step from where surface nets put it:
  // a step of 0.01 allows 0.006.
  const float limit = 0.6f * hmin;
  out.normals.resize(out.vertices.size());
  out.ao.resize(out.vertices.size());
  for (size_t vi = 0; vi < out.vertices.size(); ++vi) {
    Vector3 p0 = out.vertices[vi], p = p0;
    for (int it = 0; it < 4; ++it) {
      float d = f(p);
      Vector3 g = gradient(f, p);
      float gg = dot(g, g);
      if (gg < 1e-10f) break;
      // A Newton step towards d = 0; a near-zero gradient ends the loop instead of being divided
      // by.
      p = p - g * (d / gg);
      Vector3 off = p - p0;
      float l = length(off);
      if (l > limit) p = p0 + off * (limit / l);
    }
    out.vertices[vi] = p;
    Vector3 n = normalize(gradient(f, p));
    out.normals[vi] = n;
    const float dist[3] = {0.25f * reach, 0.55f * reach, 1.0f * reach};
    const float weight[3] = {1.0f, 0.7f, 0.49f};
    float occlusion = 0.0f;
    // Each term is the fraction by which the field falls short of its sample distance. If all
    // three samples read half their distance, occlusion is 0.5 x 2.19 = 1.095 and ao is about
    // 0.179.
    for (int s = 0; s < 3; ++s)
      occlusion += weight[s] * std::fmax(dist[s] - f(p + n * dist[s]), 0.0f) / dist[s];
    out.ao[vi] = std::fmax(1.0f - 0.75f * occlusion, 0.0f);
  }

  // Sixteen-bit indices address only 65 536 vertices, so a larger mesh keeps its vertices, normals
  // and ao but gets no indices.
  if (out.vertices.size() > 65536) return;
  out.indices.reserve(tris.size());
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    int i0 = tris[t], i1 = tris[t + 1], i2 = tris[t + 2];
    Vector3 p0 = out.vertices[i0], p1 = out.vertices[i1], p2 = out.vertices[i2];
    Vector3 n = cross(p1 - p0, p2 - p0);
    // Triangles with near-zero area give no reliable winding and are dropped.
    if (dot(n, n) < 1e-16f) continue;
    Vector3 s = out.normals[i0] + out.normals[i1] + out.normals[i2];
    // Flips the winding when the face normal opposes the summed outward vertex normals, so every
    // kept triangle faces outward.
    if (dot(n, s) < 0.0f) std::swap(i1, i2);
    out.indices.push_back(static_cast<uint16_t>(i0));
    out.indices.push_back(static_cast<uint16_t>(i1));
    out.indices.push_back(static_cast<uint16_t>(i2));
  }
}

float roundCone(Vector3 p, Vector3 a, Vector3 b, float r1, float r2) {
  Vector3 ba = b - a, pa = p - a;
  float l2 = dot(ba, ba);
  // When the two centres coincide, the result is the sphere of radius r1 at a.
  if (l2 < 1e-10f) return length(pa) - r1;
  float rr = r1 - r2;
  float a2 = l2 - rr * rr;
  float il2 = 1.0f / l2;
  float y = dot(pa, ba);
  float z = y - l2;
  Vector3 xv = pa * l2 - ba * y;
  float x2 = dot(xv, xv);
  float y2 = y * y * l2;
  float z2 = z * z * l2;
  float k = signf(rr) * rr * rr * x2;
  // Terms are kept scaled by l2 to avoid divisions. This test and the next choose whether the
  // nearest point lies on the sphere at b, on the sphere at a, or on the side between them.
  if (signf(z) * a2 * z2 > k) return std::sqrt(x2 + z2) * il2 - r2;
  if (signf(y) * a2 * y2 < k) return std::sqrt(x2 + y2) * il2 - r1;
  return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - r1;
}

float noise(Vector3 p, float phase) {
  using std::sin;
  float n = sin(9.1f * p.x + phase) * sin(7.3f * p.y + 1.7f * phase) * sin(8.7f * p.z + 2.3f * phase) +
            0.55f * sin(17.9f * p.x + 3.1f * phase) * sin(15.1f * p.y + 0.7f * phase) *
                sin(19.3f * p.z + 1.3f * phase) +
            0.3f * sin(29.0f * (p.x + p.y) + 2.9f * phase) * sin(31.0f * (p.y - p.z) + 0.3f * phase);
  // The weights 1, 0.55 and 0.3 sum to 1.85, and each sine product lies in -1..1, so the result
  // stays in -1..1.
  return n / 1.85f;
}

}  // namespace gfx::sdf
