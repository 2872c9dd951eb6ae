#pragma once
// Skinning a blob body to a pose on the CPU: one transform per bone with limited stretch,
// four bones per vertex, and a springy jiggle of the flesh driven by the pelvis. The
// drawing code keeps one Skin per drawn character and re-skins only when the joints move.

#include "gfx/body/blob_body.h"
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

struct Skin {
  Mesh mesh{};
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
};

// Fills the skin's mesh arrays (game-library memory) for the body: counts, zero texture
// coordinates, shade colours and a copy of the indices. Positions and normals come later.
void initSkinMesh(const Body& body, Skin& skin);

// Skins the body into skin.mesh for the pose at clock time `now` (seconds). Returns false
// without touching anything when the joints equal those of the last skinning byte for
// byte. Does not upload.
bool skinPose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin);

// The hat's matrix from a head rotation and origin: the crown under the head frame, scaled
// by the body's crown scale, moved by `offset`.
Matrix crownMatrix(const Body& body, const Matrix& headRot, Vector3 headOrigin, Vector3 offset);

// The hat matrix of a body number in a pose, without jiggle and without drawing; builds
// the bodies first if they are missing.
Matrix blobCrown(const Pose& pose, int body);

}  // namespace gfx
