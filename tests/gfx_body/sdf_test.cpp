/*
 * Tests the SDF mesher and roundCone. Meshing a sphere and a capsule must give closed,
 * consistently wound, outward-facing surfaces whose vertices lie on the zero set. Uniform fields
 * give an empty surface, and a shape cut by the box stays open. roundCone must reduce to a sphere
 * and a capsule, and cellCount must size grids in single precision. closedAndConsistent welds
 * coincident vertices and counts directed edges; expectOutwardFacing checks each face's normal
 * against a centre point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "gfx/body/sdf.h"
#include "gfx/body/vec_ops.h"

using namespace gfx::bodymath;
namespace sdf = gfx::sdf;

namespace {

// Closed and consistently wound: after welding coincident corners (a lattice point that
// lies exactly on the surface gives two cells the same vertex) and dropping the triangles
// that welding collapses, every edge is used once in each direction.
bool closedAndConsistent(const sdf::Surface& s) {
  std::map<std::tuple<float, float, float>, int> weld;
  std::vector<int> id(s.vertices.size());
  for (size_t i = 0; i < s.vertices.size(); ++i) {
    Vector3 v = s.vertices[i];
    // Rounding to a 1e-5 grid welds corners that differ by less than about 1e-5 in each axis.
    auto key = std::make_tuple(std::round(v.x * 1e5f), std::round(v.y * 1e5f), std::round(v.z * 1e5f));
    // The new id is weld.size() taken before insertion, so unique corners are numbered 0, 1, 2 in
    // order of appearance.
    auto it = weld.emplace(key, static_cast<int>(weld.size())).first;
    id[i] = it->second;
  }
  std::map<std::pair<int, int>, int> directed;
  // The t + 2 bound skips any trailing partial triangle.
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    int a = id[s.indices[t]], b = id[s.indices[t + 1]], c = id[s.indices[t + 2]];
    if (a == b || b == c || a == c) continue;
    directed[{a, b}]++;
    directed[{b, c}]++;
    directed[{c, a}]++;
  }
  // Each directed edge appearing once, with its reverse also once, means every edge joins exactly
  // two triangles wound opposite ways.
  for (const auto& [edge, count] : directed) {
    if (count != 1) return false;
    auto back = directed.find({edge.second, edge.first});
    if (back == directed.end() || back->second != 1) return false;
  }
  // An empty surface counts as not closed.
  return !directed.empty();
}

// Counter-clockwise seen from outside: the face normal points away from the centre.
void expectOutwardFacing(const sdf::Surface& s, Vector3 centre) {
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    Vector3 a = s.vertices[s.indices[t]], b = s.vertices[s.indices[t + 1]], c = s.vertices[s.indices[t + 2]];
    // The edge cross product points out of a counter-clockwise face, and it must point away from
    // the centre through the centroid.
    Vector3 n = cross(b - a, c - a);
    ASSERT_GT(dot(n, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << t / 3;
  }
}

}  // namespace

TEST(SdfMesher, SphereIsClosedOnTheSurfaceWithOutwardNormals) {
  auto sphere = [](Vector3 p) { return length(p) - 0.5f; };
  sdf::Surface s;
  // Radius-0.5 sphere in a ±1 box with 0.05 cells; each vertex must lie on it within 1e-4.
  sdf::mesh(sphere, {-1, -1, -1}, {1, 1, 1}, {0.05f, 0.05f, 0.05f}, 0.1f, s);
  ASSERT_GT(s.vertices.size(), 1000u);
  EXPECT_EQ(s.normals.size(), s.vertices.size());
  EXPECT_EQ(s.ao.size(), s.vertices.size());
  for (size_t i = 0; i < s.vertices.size(); ++i) {
    EXPECT_NEAR(length(s.vertices[i]), 0.5f, 1e-4f);
    EXPECT_NEAR(length(s.normals[i]), 1.0f, 1e-4f);
    EXPECT_GT(dot(s.normals[i], normalize(s.vertices[i])), 0.99f);
    // The sphere is convex, so ambient occlusion must come out at 1 everywhere.
    EXPECT_NEAR(s.ao[i], 1.0f, 1e-3f);
  }
  EXPECT_TRUE(closedAndConsistent(s));
  expectOutwardFacing(s, {0, 0, 0});
}

TEST(SdfMesher, CapsuleFromARoundConeIsClosedAndOutward) {
  // Equal radii of 0.2 turn the round cone from (-0.3, 0, 0) to (0.3, 0.1, 0) into a capsule.
  auto capsule = [](Vector3 p) { return sdf::roundCone(p, {-0.3f, 0, 0}, {0.3f, 0.1f, 0}, 0.2f, 0.2f); };
  sdf::Surface s;
  sdf::mesh(capsule, {-0.7f, -0.5f, -0.5f}, {0.7f, 0.6f, 0.5f}, {0.04f, 0.04f, 0.04f}, 0.05f, s);
  ASSERT_FALSE(s.indices.empty());
  EXPECT_TRUE(closedAndConsistent(s));
  for (size_t i = 0; i < s.vertices.size(); ++i) EXPECT_NEAR(capsule(s.vertices[i]), 0.0f, 2e-4f);
  // Every face looks away from the capsule's axis.
  Vector3 a{-0.3f, 0, 0}, b{0.3f, 0.1f, 0};
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    Vector3 p0 = s.vertices[s.indices[t]], p1 = s.vertices[s.indices[t + 1]], p2 = s.vertices[s.indices[t + 2]];
    Vector3 c = (p0 + p1 + p2) / 3.0f;
    // h projects the centroid onto the segment ab, clamped to 0..1, so a + (b − a)h is the nearest
    // axis point.
    float h = clampf(dot(c - a, b - a) / dot(b - a, b - a), 0, 1);
    ASSERT_GT(dot(cross(p1 - p0, p2 - p0), c - (a + (b - a) * h)), 0.0f);
  }
}

TEST(SdfMesher, UniformFieldsGiveAnEmptySurface) {
  sdf::Surface s;
  s.indices.push_back(7);  // replaced, not appended to
  sdf::mesh([](Vector3) { return 1.0f; }, {-1, -1, -1}, {1, 1, 1}, {0.1f, 0.1f, 0.1f}, 0.1f, s);
  EXPECT_TRUE(s.vertices.empty());
  EXPECT_TRUE(s.indices.empty());
  // A field negative everywhere has no zero crossing either, so it also meshes to nothing.
  sdf::mesh([](Vector3) { return -1.0f; }, {-1, -1, -1}, {1, 1, 1}, {0.1f, 0.1f, 0.1f}, 0.1f, s);
  EXPECT_TRUE(s.vertices.empty());
}

TEST(SdfMesher, ShapeCutByTheBoxStaysOpenThere) {
  // A sphere poking through the box's top face: the border lies on the outer cell layer.
  auto sphere = [](Vector3 p) { return length(p - Vector3{0, 0.3f, 0}) - 0.5f; };
  sdf::Surface s;
  sdf::mesh(sphere, {-1, -1, -1}, {1, 0.5f, 1}, {0.05f, 0.05f, 0.05f}, 0.1f, s);
  ASSERT_FALSE(s.indices.empty());
  EXPECT_FALSE(closedAndConsistent(s));
  float top = -1;
  for (auto v : s.vertices) top = std::fmax(top, v.y);
  // No vertex reaches the box top itself: the open border lies a cell below it.
  EXPECT_LT(top, 0.5f);
}

TEST(SdfMesher, RoundConeDegeneratesToSphereAndCapsule) {
  Vector3 pts[] = {{0.3f, 0.1f, -0.2f}, {1, 2, 3}, {-0.05f, 0, 0.01f}, {0, 0, 0}};
  for (Vector3 p : pts) {
    // Coincident endpoints give a sphere of the first radius, 0.25; the second radius, 0.1, has no
    // effect.
    EXPECT_NEAR(sdf::roundCone(p, {0.1f, 0, 0}, {0.1f, 0, 0}, 0.25f, 0.1f), length(p - Vector3{0.1f, 0, 0}) - 0.25f,
                1e-6f);
    Vector3 a{0, -0.2f, 0}, b{0, 0.4f, 0};
    float h = clampf(dot(p - a, b - a) / dot(b - a, b - a), 0, 1);
    // Equal radii give a capsule: distance to the clamped nearest point on ab, minus 0.15.
    EXPECT_NEAR(sdf::roundCone(p, a, b, 0.15f, 0.15f), length(p - (a + (b - a) * h)) - 0.15f, 1e-5f);
  }
}

TEST(SdfMesher, GridSizesAreSinglePrecision) {
  // (0.2 - -0.14) / 0.005 is 68.000002 in float: 68 cells, where a double quotient makes 69.
  EXPECT_EQ(sdf::cellCount(-0.14f, 0.2f, 0.005f), 68);
  // Spans of 0.28 / 0.005 and 0.36 / 0.0072 fix the results at 56 and 51.
  EXPECT_EQ(sdf::cellCount(-0.14f, 0.14f, 0.005f), 56);
  EXPECT_EQ(sdf::cellCount(-0.185f, 0.175f, 0.0072f), 51);
}
