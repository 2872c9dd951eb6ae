/*
 * Pins down the body generator and the math it rests on: the raymath multiply and column
 * conventions, the derived parameters of body 0, and the soundness of the skinnable mesh built
 * from them. The signed-distance field is checked for mirror symmetry once wobble is off, and its
 * fast evaluation, which skips far primitives, is compared with the full evaluation at random
 * points. The threaded loadBlobBodies is compared against a plain buildBody per id and against an
 * earlier load, so the build is shown to be repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/body/blob_body.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

using namespace gfx::bodymath;

TEST(MatrixConvention, MultiplyAppliesTheFirstArgumentFirst) {
  // Scale, then rotate a quarter turn about y, then translate: (1, 0, 0) -> (2, 0, 0) ->
  // (0, 0, -2) -> (10, 0, -2).
  Matrix s = MatrixScale(2, 2, 2), r = MatrixRotateY(PI / 2), t = MatrixTranslate(10, 0, 0);
  // The inner MatrixMultiply(s, r) scales before it rotates, and t is applied last, so the product
  // reads left to right in order of application.
  Vector3 p = Vector3Transform({1, 0, 0}, MatrixMultiply(MatrixMultiply(s, r), t));
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, -2, 1e-5);
  // The columns of a matrix are where it sends the axes.
  Matrix m = fromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3});
  Vector3 q = Vector3Transform({1, 0, 0}, m);
  EXPECT_NEAR(q.x, 1, 1e-6);
  EXPECT_NEAR(q.y, 3, 1e-6);
  EXPECT_NEAR(q.z, 3, 1e-6);
}

TEST(BlobBody, ParametersOfBodyZero) {
  gfx::BlobParams p = gfx::blobParamsFor(0);
  EXPECT_NEAR(p.headSize, 1.0401f, 1e-4f);
  EXPECT_NEAR(p.limbThickness, 1.1933f, 1e-4f);
  EXPECT_NEAR(p.belly, 1.0192f, 1e-4f);
  EXPECT_NEAR(p.jiggleScale, 0.9646f, 1e-4f);
  EXPECT_NEAR(p.torsoWidth, 1.0598f, 1e-4f);
  EXPECT_NEAR(p.handSize, 1.0195f, 1e-4f);
  EXPECT_NEAR(p.footSize, 0.9713f, 1e-4f);
  EXPECT_NEAR(p.noseSize, 0.9057f, 1e-4f);
  EXPECT_EQ(p.seed, 17);
  EXPECT_EQ(p.blend, 1.0f);
  EXPECT_EQ(p.wobble, 1.0f);
  EXPECT_EQ(p.noiseAmount, 1.0f);
  gfx::BlobParams again = gfx::blobParamsFor(0);
  // Compares the raw bytes, so the parameters must come out bit for bit the same on every call.
  EXPECT_EQ(std::memcmp(&p, &again, sizeof p), 0);
  // Seeds follow id × 7919 + 17, so body 13 gets 102964 and body 0 gets 17.
  EXPECT_EQ(gfx::blobParamsFor(13).seed, 13 * 7919 + 17);
  // The index wraps into the twelve bodies for negative ids as well: 13 → 1 and −1 → 11, where a
  // plain % would give −1.
  EXPECT_EQ(gfx::bodyIndex(13), 1);
  EXPECT_EQ(gfx::bodyIndex(-1), 11);
}

TEST(BlobBody, BodyZeroIsASoundSkinnableMesh) {
  gfx::Body b;
  gfx::buildBody(gfx::blobParamsFor(0), b);
  EXPECT_EQ(b.grid[0], 76);
  EXPECT_EQ(b.grid[1], 111);
  EXPECT_EQ(b.grid[2], 39);
  const size_t n = b.positions.size();
  EXPECT_GT(n, 10000u);
  EXPECT_LT(n, 13000u);
  ASSERT_EQ(b.normals.size(), n);
  ASSERT_EQ(b.boneIds.size(), 4 * n);
  ASSERT_EQ(b.indices.size() % 3, 0u);
  // Indices are 16-bit, so the vertex count must stay below 65536; the 13000 ceiling keeps it well
  // under.
  for (uint16_t i : b.indices) ASSERT_LT(i, n);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_GE(b.shade[i], 140);
    ASSERT_NEAR(length(b.normals[i]), 1.0f, 1e-4f);
    ASSERT_GE(b.flab[i], 0.2f - 1e-5f);
    ASSERT_LE(b.flab[i], 1.0f + 1e-5f);
    float sum = 0;
    for (int s = 0; s < 4; ++s) {
      ASSERT_LT(b.boneIds[i * 4 + s], 12);
      sum += b.boneWeights[i * 4 + s];
      if (s > 0) {
        // Each vertex has four bone slots, heaviest first, and its weights sum to one.
        ASSERT_LE(b.boneWeights[i * 4 + s], b.boneWeights[i * 4 + s - 1]);
      }
    }
    ASSERT_NEAR(sum, 1.0f, 1e-5f);
  }
  // Eyes on the front of the face, mirrored across the middle.
  EXPECT_NEAR(b.eyePos[0].x, 0.102f, 0.01f);
  EXPECT_NEAR(b.eyePos[1].x, -0.106f, 0.01f);
  EXPECT_NEAR(b.eyePos[0].y, b.eyePos[1].y, 1e-3f);
  EXPECT_NEAR(b.eyePos[0].z, 0.23f, 0.01f);
  EXPECT_NEAR(b.eyePos[1].z, 0.23f, 0.01f);
  EXPECT_GT(b.eyeNormal[0].z, 0.5f);
  EXPECT_GT(b.eyeNormal[1].z, 0.5f);
  // The hat's crown point sits about 0.37 above the rest head joint, and its scale follows the
  // head size.
  EXPECT_NEAR(b.crown.y - b.rest[2].y, 0.37f, 0.02f);
  EXPECT_NEAR(b.crownScale, 1.25f * gfx::blobParamsFor(0).headSize, 1e-6f);
}

TEST(BlobBody, WithoutWobbleTheFieldIsMirrored) {
  gfx::BlobParams p = gfx::blobParamsFor(3);
  p.wobble = 0.0f;
  Vector3 head;
  gfx::blobfield::Field f = gfx::blobfield::makeField(p, gfx::kRestSkeleton, &head);
  // Primitives 7..13 and 14..20 are the left and right limb chains, paired as i and i + 7.
  ASSERT_EQ(f.prims.size(), 21u);
  EXPECT_EQ(head.x, 0.0f);
  for (int i = 7; i <= 13; ++i) {
    const auto &l = f.prims[i], &r = f.prims[i + 7];
    EXPECT_NEAR(l.start.x, -r.start.x, 1e-6f) << i;
    EXPECT_NEAR(l.end.x, -r.end.x, 1e-6f) << i;
    EXPECT_NEAR(l.start.y, r.start.y, 1e-6f) << i;
    EXPECT_NEAR(l.end.z, r.end.z, 1e-6f) << i;
    EXPECT_EQ(l.startRadius, r.startRadius);
    EXPECT_EQ(l.endRadius, r.endRadius);
  }
  EXPECT_EQ(f.prims[1].start.y, f.prims[1].end.y);  // level shoulders
  // A primitive whose ends coincide is a sphere of its start radius.
  EXPECT_NEAR(gfx::blobfield::primDist(f.prims[3], f.prims[3].start + Vector3{0, 0, 1}), (1.0f / 0.95f - 0.205f) * 0.85f,
              1e-5f);
}

TEST(BlobBody, ThreadedBuildEqualsSequentialAndRebuildsTheSame) {
  gfx::loadBlobBodies();
  // Twelve bodies, one per id that bodyIndex can return.
  ASSERT_EQ(gfx::gBodies.size(), 12u);
  std::vector<gfx::Body> first = gfx::gBodies;
  // A second load rebuilds everything; the copy taken before it checks that rebuilding changes
  // nothing.
  gfx::loadBlobBodies();
  for (int id : {0, 5, 11}) {
    gfx::Body alone;
    gfx::buildBody(gfx::blobParamsFor(id), alone);
    const gfx::Body& t = gfx::gBodies[id];
    ASSERT_EQ(alone.positions.size(), t.positions.size()) << id;
    EXPECT_EQ(std::memcmp(alone.positions.data(), t.positions.data(), t.positions.size() * sizeof(Vector3)), 0);
    EXPECT_EQ(alone.indices, t.indices);
    EXPECT_EQ(alone.boneWeights, t.boneWeights);
    EXPECT_EQ(alone.shade, t.shade);
    EXPECT_EQ(std::memcmp(first[id].positions.data(), t.positions.data(), t.positions.size() * sizeof(Vector3)), 0);
  }
  // Bodies differ from each other.
  EXPECT_NE(gfx::gBodies[0].positions.size(), gfx::gBodies[1].positions.size());
}

TEST(BlobBody, SkippingFarPrimitivesChangesNoFieldValue) {
  gfx::BlobParams p = gfx::blobParamsFor(4);
  Vector3 head;
  gfx::blobfield::Field f = gfx::blobfield::makeField(p, gfx::kRestSkeleton, &head);
  f.sockets.push_back({{0.1f, 1.7f, 0.25f}, 0.06f});
  uint32_t x = 12345;
  // xorshift32 stream; its top 24 bits divided by 2^24 give a float in [0, 1), and the fixed seed
  // makes every run test the same points.
  auto unit = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 200000; ++i) {
    Vector3 q{f.boxMin.x + (f.boxMax.x - f.boxMin.x) * unit(), f.boxMin.y + (f.boxMax.y - f.boxMin.y) * unit(),
              f.boxMin.z + (f.boxMax.z - f.boxMin.z) * unit()};
    // An added eye socket is included, and 200000 points across the field's box must give exactly
    // equal values, not merely close ones.
    ASSERT_EQ(f(q), f.full(q)) << q.x << " " << q.y << " " << q.z;
  }
}
