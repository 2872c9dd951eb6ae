// The characters' coarser levels: each keeps its triangle budget, stays a closed surface
// within a small distance of the full mesh both ways, carries its vertices' data over
// unchanged, and is built the same every time; the level follows the size on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/body/blob_body.h"
#include "gfx/body/detail.h"
#include "gfx/body/hats.h"
#include "gfx/body/sdf.h"
#include "gfx/body/simplify.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

using namespace gfx::bodymath;

namespace {

// Finds the closest point by testing which region of the triangle p falls in: the three corner
// regions, then the three edge regions, then the interior, returning as soon as one matches.
Vector3 closestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  // Both edge projections from a are non-positive, so p lies beyond corner a.
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // p projects onto edge ab; d1 / (d1 − d3) is how far along it, between 0 and 1.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  // The region of edge bc, the last edge tried; the fraction runs from b toward c.
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  // Inside the triangle: vb and vc divided by their sum with va give the weights of the ab and ac
  // directions.
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// A triangle soup in a uniform grid, for distances up to a search radius.
class TriangleGrid {
 public:
  // Each triangle is listed in every cell its bounding box touches, so a query only needs the
  // cells near the point; triangle t uses corners 3t, 3t + 1 and 3t + 2.
  TriangleGrid(std::vector<Vector3> corners, float cell) : corners_(std::move(corners)), cell_(cell) {
    for (size_t t = 0; t * 3 < corners_.size(); ++t) {
      Vector3 lo = corners_[t * 3], hi = lo;
      for (int c = 1; c < 3; ++c) {
        lo = Vector3Min(lo, corners_[t * 3 + c]);
        hi = Vector3Max(hi, corners_[t * 3 + c]);
      }
      forCells(lo, hi, [&](int64_t key) { cells_[key].push_back(static_cast<int>(t)); });
    }
  }
  // Distance from p to the nearest triangle, or `reach` when none is that near.
  float distance(Vector3 p, float reach) const {
    // Starting from reach caps the result: any triangle closer than reach has a bounding box that
    // meets the searched cube, so it is always found, and anything farther simply leaves reach.
    float best = reach;
    const Vector3 r{reach, reach, reach};
    forCells(p - r, p + r, [&](int64_t key) {
      auto it = cells_.find(key);
      if (it == cells_.end()) return;
      for (int t : it->second) {
        const Vector3 q = closestOnTriangle(p, corners_[t * 3], corners_[t * 3 + 1], corners_[t * 3 + 2]);
        best = std::min(best, length(p - q));
      }
    });
    return best;
  }

 private:
  template <class F>
  void forCells(Vector3 lo, Vector3 hi, F f) const {
    // floor rather than truncation keeps small negative coordinates in their own cell: −0.01 with
    // 0.02 cells is cell −1, where a cast alone would give 0.
    const int x0 = static_cast<int>(std::floor(lo.x / cell_)), x1 = static_cast<int>(std::floor(hi.x / cell_));
    const int y0 = static_cast<int>(std::floor(lo.y / cell_)), y1 = static_cast<int>(std::floor(hi.y / cell_));
    const int z0 = static_cast<int>(std::floor(lo.z / cell_)), z1 = static_cast<int>(std::floor(hi.z / cell_));
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) f((int64_t(x) + 4096) | (int64_t(y) + 4096) << 16 | (int64_t(z) + 4096) << 32);
  }
  std::vector<Vector3> corners_;
  float cell_;
  std::map<int64_t, std::vector<int>> cells_;
};

std::vector<Vector3> soup(const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices,
                          const std::vector<uint16_t>* ids = nullptr) {
  std::vector<Vector3> out;
  out.reserve(indices.size());
  // With ids, indices point into a level's own vertex list, and each entry is mapped through to
  // the full mesh's position.
  for (uint16_t i : indices) out.push_back(positions[ids ? (*ids)[i] : i]);
  return out;
}

// Edges that are not shared by exactly two triangles (holes, or pinches).
int unpairedEdges(const std::vector<uint16_t>& indices) {
  std::map<uint32_t, int> uses;
  for (size_t t = 0; t + 2 < indices.size(); t += 3)
    for (int c = 0; c < 3; ++c) {
      uint32_t a = indices[t + c], b = indices[t + (c + 1) % 3];
      // Keys an edge by its two ends with the smaller in the high bits, so both directions of a
      // shared edge count toward the same key.
      ++uses[std::min(a, b) << 16 | std::max(a, b)];
    }
  int bad = 0;
  // Counts distinct edges, not uses: an edge used once is a hole, and three or more uses is a
  // pinch.
  for (const auto& [edge, count] : uses) bad += count != 2;
  return bad;
}

struct Distances {
  float coarseToFull = 0.0f;  // largest, over points spread on the coarse level
  float fullToCoarse = 0.0f;  // largest, over the full mesh's vertices
};

// Both one-sided distances between a level and the full mesh, as far as `reach`.
Distances measure(const std::vector<Vector3>& positions, const std::vector<uint16_t>& full,
                  const gfx::simplify::Level& level, float reach) {
  Distances d;
  const TriangleGrid fullGrid(soup(positions, full), 0.02f);
  const std::vector<Vector3> coarse = soup(positions, level.indices, &level.vertices);
  for (size_t t = 0; t < coarse.size(); t += 3) {
    const Vector3 a = coarse[t], b = coarse[t + 1], c = coarse[t + 2];
    // Samples the centroid and the edge midpoints, not the corners: a level only picks full-mesh
    // vertices, so its corners would always measure zero.
    for (Vector3 p : {(a + b + c) / 3.0f, (a + b) * 0.5f, (b + c) * 0.5f, (c + a) * 0.5f})
      d.coarseToFull = std::max(d.coarseToFull, fullGrid.distance(p, reach));
  }
  const TriangleGrid coarseGrid(coarse, 0.02f);
  // The other direction samples every full-mesh vertex, including those the level dropped, which
  // catches detail the level cut away.
  for (const Vector3& p : positions) d.fullToCoarse = std::max(d.fullToCoarse, coarseGrid.distance(p, reach));
  return d;
}

uint64_t hashLevels(const std::vector<gfx::simplify::Level>& levels) {
  // 64-bit FNV-1a offset basis and prime; indices are mixed with 0x10000 added so they fall
  // outside the range of any vertex number.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (const auto& l : levels) {
    for (uint16_t v : l.vertices) mix(v);
    for (uint16_t i : l.indices) mix(i + 0x10000u);
  }
  return h;
}

// Largest distance allowed between a level and the full mesh, in metres.
constexpr float kTolerance[gfx::kDetailLevels - 1] = {0.009f, 0.024f};

}  // namespace

class BodyLevels : public ::testing::TestWithParam<int> {};

TEST_P(BodyLevels, KeepTheBudgetStayClosedAndNearTheFullMesh) {
  gfx::Body body;
  gfx::buildBody(gfx::blobParamsFor(GetParam()), body);
  ASSERT_EQ(body.coarse.size(), static_cast<size_t>(gfx::kDetailLevels - 1));
  // The full mesh's own open edges set the allowance, so a level may keep its source's openings
  // but must not add any.
  const int fullOpen = unpairedEdges(body.indices);
  for (int l = 0; l < gfx::kDetailLevels - 1; ++l) {
    const gfx::simplify::Level& level = body.coarse[l];
    const int triangles = static_cast<int>(level.indices.size() / 3);
    EXPECT_LE(triangles, gfx::kBodyBudgets[l]) << "level " << l + 1;
    // A level must use its budget well, not merely stay under it: more than three quarters of it
    // and no more than all of it.
    EXPECT_GT(triangles, gfx::kBodyBudgets[l] * 3 / 4) << "level " << l + 1;
    EXPECT_LE(unpairedEdges(level.indices), fullOpen) << "level " << l + 1;
    // Vertex lists hold full-mesh vertex numbers in ascending order, and the level's indices point
    // into that list.
    EXPECT_TRUE(std::is_sorted(level.vertices.begin(), level.vertices.end()));
    for (uint16_t i : level.indices) ASSERT_LT(i, level.vertices.size());
    // A reach of 5 cm is above both tolerances, so a distance that hits the cap still fails the
    // checks below.
    const Distances d = measure(body.positions, body.indices, level, 0.05f);
    std::printf("body %d level %d: %d triangles, %zu vertices, error %.4f, coarse->full %.4f, full->coarse %.4f\n",
                GetParam(), l + 1, triangles, level.vertices.size(), level.error, d.coarseToFull, d.fullToCoarse);
    EXPECT_LT(d.coarseToFull, kTolerance[l]) << "level " << l + 1;
    EXPECT_LT(d.fullToCoarse, kTolerance[l]) << "level " << l + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyLevels, ::testing::Values(0, 5, 11),
                         [](const ::testing::TestParamInfo<int>& info) { return "body" + std::to_string(info.param); });

class HatLevels : public ::testing::TestWithParam<int> {};

TEST_P(HatLevels, KeepTheBudgetStayClosedAndNearTheFullMesh) {
  gfx::HatModel hat;
  gfx::buildHat(GetParam(), hat);
  ASSERT_EQ(hat.coarse.size(), static_cast<size_t>(gfx::kDetailLevels - 1));
  const auto& s = hat.surface;
  const int fullOpen = unpairedEdges(s.indices);
  for (int l = 0; l < gfx::kDetailLevels - 1; ++l) {
    const gfx::simplify::Level& level = hat.coarse[l];
    const int triangles = static_cast<int>(level.indices.size() / 3);
    EXPECT_LE(triangles, gfx::kHatBudgets[l]) << "level " << l + 1;
    EXPECT_GT(triangles, gfx::kHatBudgets[l] * 3 / 4) << "level " << l + 1;
    EXPECT_LE(unpairedEdges(level.indices), fullOpen) << "level " << l + 1;
    const Distances d = measure(s.vertices, s.indices, level, 0.05f);
    std::printf("hat %d level %d: %d triangles (full %zu), error %.4f, coarse->full %.4f, full->coarse %.4f\n",
                GetParam(), l + 1, triangles, s.indices.size() / 3, level.error, d.coarseToFull, d.fullToCoarse);
    EXPECT_LT(d.coarseToFull, kTolerance[l]) << "level " << l + 1;
    EXPECT_LT(d.fullToCoarse, kTolerance[l]) << "level " << l + 1;
  }
}

// Runs hats 1 to kHatCount − 1, leaving out hat 0, the no-hat case.
INSTANTIATE_TEST_SUITE_P(Hats, HatLevels, ::testing::Range(1, gfx::kHatCount),
                         [](const ::testing::TestParamInfo<int>& info) { return "hat" + std::to_string(info.param); });

TEST(SurfaceNets, SkippingFarBlocksByTheSlopeBoundGivesTheSameMesh) {
  // The bodies' grid leaves out blocks far from the surface: the mesh must not change.
  for (int id : {0, 9}) {
    Vector3 head;
    const gfx::blobfield::Field field = gfx::blobfield::makeField(gfx::blobParamsFor(id), gfx::kRestSkeleton, &head);
    // One step size is used on all three axes, and cellCount turns the field's box extent into a
    // cell count per axis.
    const float step = 0.021f;
    const int cx = gfx::sdf::cellCount(field.boxMin.x, field.boxMax.x, step);
    const int cy = gfx::sdf::cellCount(field.boxMin.y, field.boxMax.y, step);
    const int cz = gfx::sdf::cellCount(field.boxMin.z, field.boxMax.z, step);
    std::vector<Vector3> all, skipped;
    std::vector<int32_t> allTris, skippedTris;
    gfx::sdf::surfaceNets(gfx::sdf::refTo(field), field.boxMin, {step, step, step}, cx, cy, cz, all, allTris);
    // The second call differs only by the 1.4 bound, and its vertices must match the first call's
    // byte for byte and its triangles exactly.
    gfx::sdf::surfaceNets(gfx::sdf::refTo(field), field.boxMin, {step, step, step}, cx, cy, cz, skipped,
                          skippedTris, 1.4f);
    ASSERT_GT(all.size(), 1000u);
    ASSERT_EQ(all.size(), skipped.size());
    EXPECT_EQ(std::memcmp(all.data(), skipped.data(), all.size() * sizeof(Vector3)), 0);
    EXPECT_EQ(allTris, skippedTris);
  }
}

TEST(CoarseLevels, AreBuiltTheSameEveryTime) {
  gfx::Body a, b;
  gfx::buildBody(gfx::blobParamsFor(3), a);
  gfx::buildBody(gfx::blobParamsFor(3), b);
  EXPECT_EQ(hashLevels(a.coarse), hashLevels(b.coarse));
  gfx::HatModel h1, h2;
  gfx::buildHat(gfx::Hat::Crown, h1);
  gfx::buildHat(gfx::Hat::Crown, h2);
  EXPECT_EQ(hashLevels(h1.coarse), hashLevels(h2.coarse));
  // A body and a hat must not hash alike, which shows the hash depends on the mesh.
  EXPECT_NE(hashLevels(a.coarse), hashLevels(h1.coarse));
}

TEST(CoarseLevels, KeepTheVerticesOwnWeightsAndPaint) {
  // A coarse level only picks vertices: everything stored per vertex is the full mesh's.
  gfx::HatModel hat;
  gfx::buildHat(gfx::Hat::Party, hat);
  const gfx::simplify::Level& coarsest = hat.coarse.back();
  int tinted = 0;
  // A vertex counts as tinted when its tint weight is over one half; more than a tenth of the
  // coarsest level's vertices must be tinted.
  for (uint16_t v : coarsest.vertices) tinted += hat.tintWeight[v] > 0.5f;
  EXPECT_GT(tinted, static_cast<int>(coarsest.vertices.size()) / 10);  // the stripes survive
  gfx::Body body;
  gfx::buildBody(gfx::blobParamsFor(0), body);
  // Both hands still hang on their forearm bones.
  int onHands = 0;
  // Slot 0 holds each vertex's heaviest bone; bones 3 and 5 must still lead on more than 20 of the
  // coarsest level's vertices.
  for (uint16_t v : body.coarse.back().vertices) onHands += body.boneIds[v * 4] == 3 || body.boneIds[v * 4] == 5;
  EXPECT_GT(onHands, 20);
}

TEST(CoarseLevels, SimplifyingNothingGivesEmptyLevels) {
  gfx::simplify::Input in;
  // Empty input still yields one level per budget, each with no vertices and no triangles.
  const auto levels = gfx::simplify::buildLevels(in, {10, 5});
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_TRUE(levels[0].indices.empty());
  EXPECT_TRUE(levels[1].vertices.empty());
}

struct DistanceCase {
  const char* name;
  float distance;  // ahead of the camera; negative is behind it
  float height;    // of the picture, pixels
  int level;
};

class DetailByDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DetailByDistance, FollowsTheProjectedSize) {
  // The game's camera: 70 degrees high, looking along -z from chest height.
  const DistanceCase& c = GetParam();
  const Matrix view = MatrixLookAt({0, 1.3f, 0}, {0, 1.3f, -1}, {0, 1, 0});
  const Matrix projection = MatrixPerspective(70.0 * DEG2RAD, 16.0 / 9.0, 0.05, 500.0);
  // Measures a character-sized sphere set a little right of centre at chest height, at the given
  // distance ahead of the camera.
  const float pixels =
      gfx::projectedPixels(view, projection, c.height, {0.2f, 1.3f, -c.distance}, gfx::kCharacterRadius);
  if (c.distance > 1.0f) {
    // Beyond 1 m the result must be within 5% of height / (distance × tan 35°): at 5 m with 540
    // pixels that is 540 / (5 × 0.700) ≈ 154.
    EXPECT_NEAR(pixels, c.height / (c.distance * std::tan(35.0f * DEG2RAD)), 0.05f * pixels);
  }
  EXPECT_EQ(gfx::detailForPixels(pixels), c.level) << pixels << " pixels";
}

// At 540 pixels the level is 0 up to 2 m, 1 from 2.5 to 5 m and 2 from 7 m on, and behind the
// camera it is 2. At 1080 pixels the same sphere covers twice as many pixels, so the changes move
// out: 0 at 4 m, 1 at 10 m, 2 at 20 m.
INSTANTIATE_TEST_SUITE_P(
    Table, DetailByDistance,
    ::testing::Values(DistanceCase{"inside_the_sphere", 0.5f, 540, 0}, DistanceCase{"at_1m", 1.0f, 540, 0},
                      DistanceCase{"at_2m", 2.0f, 540, 0}, DistanceCase{"at_2_5m", 2.5f, 540, 1},
                      DistanceCase{"at_5m", 5.0f, 540, 1}, DistanceCase{"at_7m", 7.0f, 540, 2},
                      DistanceCase{"at_30m", 30.0f, 540, 2}, DistanceCase{"behind", -5.0f, 540, 2},
                      DistanceCase{"at_4m_in_1080p", 4.0f, 1080, 0}, DistanceCase{"at_10m_in_1080p", 10.0f, 1080, 1},
                      DistanceCase{"at_20m_in_1080p", 20.0f, 1080, 2}),
    [](const ::testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

TEST(DetailByDistance, OrthographicViewsUseTheirHeight) {
  // 2.4 units shown on 120 pixels: a 2-unit sphere covers 100 of them.
  const Matrix view = MatrixLookAt({0, 1.2f, 5}, {0, 1.2f, 0}, {0, 1, 0});
  const Matrix projection = MatrixOrtho(-1.6, 1.6, -1.2, 1.2, 0.01, 100.0);
  // 120 pixels over 2.4 units is 50 pixels per unit, so a radius-1 sphere spans 100; the second
  // call, 40 units farther away, gets the same because orthographic size does not shrink with
  // distance.
  EXPECT_NEAR(gfx::projectedPixels(view, projection, 120, {0, 1.2f, 0}, 1.0f), 100.0f, 0.01f);
  EXPECT_NEAR(gfx::projectedPixels(view, projection, 120, {0, 1.2f, -40}, 1.0f), 100.0f, 0.01f);
}
