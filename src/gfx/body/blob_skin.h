#pragma once
// Skinning a blob body to a pose on the CPU: one transform per bone with limited stretch,
// four bones per vertex, and a springy jiggle of the flesh driven by the pelvis. The
// drawing code keeps one Skin per drawn character and re-skins only when the joints move.

#include <cstdint>

#include "gfx/body/blob_body.h"
#include "gfx/body/detail.h"
#include "gfx/body/pose.h"
#include "raylib.h"

namespace gfx {

struct BoneXf {
  Matrix rot;          // rotation only; translation zero
  Vector3 restOrigin;  // rest position of joint a
  Vector3 poseOrigin;  // posed position of joint a
  Vector3 restDir;     // unit rest direction a -> b (zero for head and feet)
  Vector3 poseDir;     // unit posed direction (zero for head and feet)
  float restLength;
  float stretch;       // posed / rest length clamped to [0.75, 1.35], minus 1
};

void boneXfs(const Body& body, const Pose& pose, BoneXf out[kBoneCount]);

// A bone's transform as the skinning loop uses it: p -> r p + t + along(p) sd, with
// along(p) = clamp(p . rd - rdOff, 0, len).
struct BoneSkin {
  float r[9];  // rotation, column-major
  Vector3 t, rd, sd;
  float rdOff, len;
};

// The skinned mesh of one coarser level: only that level's vertices.
struct SkinLevel {
  Mesh mesh{};
  bool uploaded = false;
  uint32_t pose = 0;  // the Skin::pose it holds, 0 for none
};

struct Skin {
  Mesh mesh{};  // the full mesh
  bool uploaded = false;
  Vector3 lastJoints[16] = {};
  bool valid = false;
  Vector3 jiggle = {};
  Vector3 jiggleVel = {};
  Vector3 lastPelvis = {};
  Vector3 smoothVel = {};
  double lastTime = 0.0;
  Matrix headRot = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Vector3 headOrigin = {};
  Vector3 jiggleOut = {};
  // Each new pose is counted; a level's mesh is skinned for it only when drawn, so passes
  // that draw a character at different levels in one frame share one spring step.
  uint32_t pose = 0;
  uint32_t meshPose = 0;  // the pose `mesh` holds
  BoneSkin bones[kBoneCount] = {};
  SkinLevel coarse[kDetailLevels - 1];
};

// Fills the skin's mesh arrays (game-library memory) for the body: counts, zero texture
// coordinates, shade colours and a copy of the indices. Positions and normals come later.
void initSkinMesh(const Body& body, Skin& skin);

// Allocates the mesh arrays of a coarser level (1 ..) once: its counts, zero texture
// coordinates, shade colours and its indices.
void initSkinLevel(const Body& body, int level, Skin& skin);

// Steps the jiggle spring and the bone transforms to the pose at clock time `now` (seconds)
// and counts a new pose. Returns false without touching anything when the joints equal
// those of the last pose byte for byte.
bool advancePose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin);

// Skins the vertices of one level (0 the full mesh) for the current pose into that level's
// mesh arrays. Does not upload.
void skinLevel(const Body& body, int level, Skin& skin);

// The mesh of a level (0 the full mesh).
Mesh& levelMesh(Skin& skin, int level);

// advancePose, then the full mesh when it does not hold that pose yet. Returns whether the
// full mesh was skinned. Does not upload.
bool skinPose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin);

// The hat's matrix from a head rotation and origin: the crown under the head frame, scaled
// by the body's crown scale, moved by `offset`.
Matrix crownMatrix(const Body& body, const Matrix& headRot, Vector3 headOrigin, Vector3 offset);

// The hat matrix of a body number in a pose, without jiggle and without drawing; builds
// the bodies first if they are missing.
Matrix blobCrown(const Pose& pose, int body);

}  // namespace gfx
