/*
 * Tests skinning of body 0. In the rest pose every bone transform is the identity with no stretch,
 * and skinned vertices equal rest positions scaled by their used weight. Rigid moves and turns
 * carry every vertex rigidly, stretch is clamped, and a reversed limb stays finite. The jiggle
 * spring follows the clock passed in, skips repeated joints, and caps or resets large gaps.
 * crownMatrix follows the head. body0 is built once and shared by all tests, and each SkinFixture
 * owns a mesh from initSkinMesh that it frees with MemFree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/body/blob_skin.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

using namespace gfx::bodymath;

namespace {

const gfx::Body& body0() {
  // The lambda runs on the first call only; later calls return the same built body.
  static gfx::Body b = [] {
    gfx::Body built;
    gfx::buildBody(gfx::blobParamsFor(0), built);
    return built;
  }();
  return b;
}

// All 16 joints are taken from kRestSkeleton, facing +z.
gfx::Pose restPose() {
  gfx::Pose p{};
  for (int i = 0; i < 16; ++i) p.joints[i] = gfx::kRestSkeleton[i];
  p.facing = {0, 0, 1};
  return p;
}

struct SkinFixture {
  gfx::Skin skin;
  explicit SkinFixture(const gfx::Body& b) { gfx::initSkinMesh(b, skin); }
  ~SkinFixture() {
    MemFree(skin.mesh.vertices);
    MemFree(skin.mesh.normals);
    MemFree(skin.mesh.texcoords);
    MemFree(skin.mesh.colors);
    MemFree(skin.mesh.indices);
  }
  Vector3 at(int i) const {
    // Vertices are stored flat, three floats per vertex, so vertex i starts at index 3i.
    return {skin.mesh.vertices[i * 3], skin.mesh.vertices[i * 3 + 1], skin.mesh.vertices[i * 3 + 2]};
  }
};

bool isIdentity(const Matrix& m) {
  const float* a = &m.m0;
  Matrix id = MatrixIdentity();
  const float* b = &id.m0;
  // Compared element by element, with a tolerance of 1e-6.
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
  return true;
}

// The weight a vertex actually receives: slots under 1e-4 are skipped, not renormalised.
float usedWeight(const gfx::Body& b, size_t i) {
  float w = 0;
  // Example: weights 0.7, 0.29995 and 0.00005 give 0.99995, because the last weight falls below
  // the threshold.
  for (int s = 0; s < 4; ++s)
    if (b.boneWeights[i * 4 + s] >= 1e-4f) w += b.boneWeights[i * 4 + s];
  return w;
}

}  // namespace

TEST(Skinning, RestPoseIsTheIdentity) {
  const gfx::Body& b = body0();
  gfx::BoneXf xf[gfx::kBoneCount];
  gfx::boneXfs(b, restPose(), xf);
  for (int i = 0; i < gfx::kBoneCount; ++i) {
    EXPECT_TRUE(isIdentity(xf[i].rot)) << i;
    EXPECT_NEAR(xf[i].stretch, 0.0f, 1e-6f) << i;
  }
  SkinFixture f(b);
  // skinPose returns true when it actually skins the mesh.
  ASSERT_TRUE(gfx::skinPose(b, 1.0f, restPose(), 1.0, f.skin));
  for (size_t i = 0; i < b.positions.size(); ++i) {
    // With used weights below 1, a vertex is pulled toward the origin by the missing share, so the
    // expected point is scaled too.
    Vector3 d = f.at(static_cast<int>(i)) - b.positions[i] * usedWeight(b, i);
    ASSERT_LT(length(d), 1e-5f) << i;
  }
}

TEST(Skinning, RigidTranslationAndYawMoveEveryVertexRigidly) {
  const gfx::Body& b = body0();
  const Vector3 t{3, -1, 7};
  const float yaw = 1.1f;
  const Matrix turn = MatrixRotateY(yaw);
  gfx::Pose moved = restPose(), turned = restPose();
  for (int i = 0; i < 16; ++i) {
    moved.joints[i] = moved.joints[i] + t;
    // The turn is applied before the shift: rotate 1.1 rad about y, then move by (3, -1, 7).
    turned.joints[i] = Vector3Transform(turned.joints[i], turn) + t;
  }
  // Facing turns with the joints so the pose stays self-consistent.
  turned.facing = Vector3Transform({0, 0, 1}, turn);
  SkinFixture a(b), c(b);
  gfx::skinPose(b, 1.0f, moved, 1.0, a.skin);
  gfx::skinPose(b, 1.0f, turned, 1.0, c.skin);
  for (size_t i = 0; i < b.positions.size(); ++i) {
    const float w = usedWeight(b, i);
    ASSERT_LT(length(a.at(static_cast<int>(i)) - (b.positions[i] + t) * w), 1e-4f) << i;
    ASSERT_LT(length(c.at(static_cast<int>(i)) - (Vector3Transform(b.positions[i], turn) + t) * w), 1e-4f) << i;
  }
}

TEST(Skinning, StretchIsClampedAndOppositeLimbsStayFinite) {
  const gfx::Body& b = body0();
  gfx::Pose p = restPose();
  // Left shin twice its rest length; right forearm pointing straight back at its elbow.
  p.joints[12] = p.joints[11] + (p.joints[12] - p.joints[11]) * 2.0f;
  p.joints[9] = p.joints[8] - (gfx::kRestSkeleton[9] - gfx::kRestSkeleton[8]);
  // Right shin squeezed to half.
  p.joints[15] = p.joints[14] + (p.joints[15] - p.joints[14]) * 0.5f;
  gfx::BoneXf xf[gfx::kBoneCount];
  gfx::boneXfs(b, p, xf);
  // The doubled left shin reads 0.35 on bone 7 and the halved right shin −0.25 on bone 9: the
  // clamp limits in each direction.
  EXPECT_NEAR(xf[7].stretch, 0.35f, 1e-5f);
  EXPECT_NEAR(xf[9].stretch, -0.25f, 1e-5f);
  for (const float* m = &xf[5].rot.m0; m < &xf[5].rot.m0 + 16; ++m) EXPECT_TRUE(std::isfinite(*m));
  // The reversed forearm, bone 5, still gets a finite proper rotation with determinant 1, with no
  // reflection.
  EXPECT_NEAR(MatrixDeterminant(xf[5].rot), 1.0f, 1e-4f);

  SkinFixture f(b);
  gfx::skinPose(b, 1.0f, p, 1.0, f.skin);
  for (size_t i = 0; i < b.positions.size(); ++i) {
    Vector3 q = f.at(static_cast<int>(i));
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    // A vertex held only by the left shin moves at most 35% of the shin along it.
    if (b.boneIds[i * 4] == 7 && b.boneWeights[i * 4] > 0.9999f) {
      ASSERT_LE(length(q - b.positions[i]), 0.35f * xf[7].restLength + 1e-4f);
    }
  }
}

TEST(Skinning, JiggleFollowsTheInjectedClock) {
  const gfx::Body& b = body0();
  SkinFixture f(b);
  gfx::Pose p = restPose();
  EXPECT_TRUE(gfx::skinPose(b, 1.0f, p, 10.0, f.skin));
  // lastTime stays at 10.0 because the second call skinned nothing.
  EXPECT_FALSE(gfx::skinPose(b, 1.0f, p, 10.1, f.skin));  // same joints: not re-skinned
  EXPECT_EQ(f.skin.lastTime, 10.0);
  p.facing = {1, 0, 0};
  EXPECT_FALSE(gfx::skinPose(b, 1.0f, p, 10.1, f.skin));  // facing alone does not count

  // A sudden sideways step of the pelvis sets the spring going, bounded, then it settles.
  double now = 10.0;
  float largest = 0;
  for (int frame = 0; frame < 200; ++frame) {
    now += 1.0 / 60.0;
    gfx::Pose q = restPose();
    // Shifts of 0, 0.2 and 0.4 over the first three frames, then held at 0.4; the 1e-6 nudge makes
    // every call re-skin.
    const float shift = frame < 3 ? 0.2f * frame : 0.4f;
    for (auto& j : q.joints) j.x += shift + 1e-6f * (frame + 1);  // joints change every frame
    ASSERT_TRUE(gfx::skinPose(b, 2.0f, q, now, f.skin));
    largest = std::fmax(largest, length(f.skin.jiggle));
    // Jiggle is capped at 0.06, and jiggleOut is jiggle scaled by the second argument, here 2.
    ASSERT_LE(length(f.skin.jiggle), 0.06f + 1e-6f);
    ASSERT_NEAR(length(f.skin.jiggleOut), 2.0f * length(f.skin.jiggle), 1e-6f);
  }
  // The spring must move by more than 0.01, then settle below 0.002 within 200 frames, about 3.3
  // s.
  EXPECT_GT(largest, 0.01f);
  EXPECT_LT(length(f.skin.jiggle), 0.002f);

  // A gap of a whole second advances the spring by 0.05 s at most; a jump of more than
  // 1.5 units restarts it at rest.
  gfx::Pose q = restPose();
  for (auto& j : q.joints) j.x += 0.7f;
  gfx::Skin copy = f.skin;
  gfx::skinPose(b, 1.0f, q, now + 1.0, f.skin);
  const float kick = length(f.skin.jiggle);
  EXPECT_GT(kick, 0.0f);
  gfx::Pose far = restPose();
  for (auto& j : far.joints) j.x += 5.0f;
  // Moving from 0.7 to 5.0 is a 4.3-unit jump, past 1.5, so jiggle resets to exactly zero.
  gfx::skinPose(b, 1.0f, far, now + 1.1, f.skin);
  EXPECT_EQ(length(f.skin.jiggle), 0.0f);
  (void)copy;
}

TEST(Skinning, CrownFollowsTheHead) {
  const gfx::Body& b = body0();
  gfx::Pose p = restPose();
  for (auto& j : p.joints) j.y += 2.0f;
  gfx::BoneXf xf[gfx::kBoneCount];
  gfx::boneXfs(b, p, xf);
  // The rest rotation is the identity, so translation is the crown lifted by 2 in y and m0 is the
  // crown scale.
  Matrix m = gfx::crownMatrix(b, xf[1].rot, xf[1].poseOrigin, {0, 0, 0});
  EXPECT_NEAR(m.m12, b.crown.x, 1e-5f);
  EXPECT_NEAR(m.m13, b.crown.y + 2.0f, 1e-5f);
  EXPECT_NEAR(m.m0, b.crownScale, 1e-5f);
}
