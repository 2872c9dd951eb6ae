/*
 * Skins a body's rest mesh into a posed mesh on the CPU. boneXfs turns the pose's joints into one
 * rotation, origin pair, direction and stretch per bone. advancePose runs it, steps a jiggle
 * spring driven by the pelvis, and flattens each bone into a BoneSkin stored in the Skin.
 * skinLevel then blends up to four of those per vertex into one level's mesh arrays. The arrays
 * must first be allocated by initSkinMesh or initSkinLevel, and advancePose must run before
 * skinLevel, because skinLevel only reads the bones last stored. A pose counter in the Skin lets
 * each level re-skin only when it falls behind the latest pose.
 */
#include "gfx/body/blob_skin.h"

#include <cmath>
#include <cstring>

#include "gfx/body/vec_ops.h"
#include "raymath.h"

namespace gfx {
using namespace gfx::bodymath;

namespace {

// Rotation whose columns are the given axes, with zero translation; the callers here pass
// orthonormal (right, up, forward) triples.
Matrix rotationColumns(Vector3 x, Vector3 y, Vector3 z) { return fromColumns(x, y, z, {0, 0, 0}); }

// Shortest-arc rotation from unit d to unit e; a zero quaternion (e opposite d) is the
// identity rather than a division by zero.
Matrix shortestArc(Vector3 d, Vector3 e) {
  Vector3 c = cross(d, e);
  // (d×e, 1+d·e) is twice the half-angle quaternion, so normalising it gives the turn taking d to
  // e; e.g. d=(1,0,0), e=(0,1,0) gives (0,0,1,1), a 90° turn about z.
  Quaternion q{c.x, c.y, c.z, 1.0f + dot(d, e)};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The length is zero only when e is exactly -d (cross zero, dot -1).
  if (len == 0.0f) return MatrixIdentity();
  q = Quaternion{q.x / len, q.y / len, q.z / len, q.w / len};
  return QuaternionToMatrix(q);
}

}  // namespace

// Each bone is handled by its kind: kind 0 takes the torso frame bent by the shortest arc onto its
// posed direction, kind 1 takes the torso frame as is, kind 2 takes the head frame, and any other
// kind turns about the vertical only, following the facing. Kinds 0 and 1 also get a rest
// direction, a rest length and a clamped stretch.
void boneXfs(const Body& body, const Pose& pose, BoneXf out[kBoneCount]) {
  const Vector3* J = pose.joints;
  const Vector3* R = body.rest;
  // The torso's up axis runs from joint 0 to joint 1; it stays the zero vector when the two
  // coincide.
  Vector3 up = J[1] - J[0];
  if (length(up) > 0.0f) up = normalize(up);
  Vector3 f = pose.facing;
  // Removes the facing's component along up so forward is perpendicular to it, and falls back to
  // +z when the facing is zero or nearly parallel to up.
  Vector3 fwd = f - up * dot(f, up);
  fwd = length(fwd) > 1e-4f ? normalize(fwd) : Vector3{0, 0, 1};
  const Matrix torso = rotationColumns(cross(up, fwd), up, fwd);

  // The head frame's third column is the joint 2→3 direction, and its up is the torso up made
  // perpendicular to it; that up falls back to the torso up when the head axis is nearly vertical.
  Vector3 H = J[3] - J[2];
  if (length(H) > 0.0f) H = normalize(H);
  Vector3 u = up - H * dot(H, up);
  u = length(u) > 1e-4f ? normalize(u) : up;
  const Matrix headRot = rotationColumns(cross(u, H), u, H);

  for (int i = 0; i < kBoneCount; ++i) {
    const BoneDef& def = kBones[i];
    BoneXf& x = out[i];
    // Every field is reset on each call, so bones of kind 2 and above carry zero direction, length
    // and stretch, and their along term vanishes in skinning.
    x.restOrigin = R[def.a];
    x.poseOrigin = J[def.a];
    x.stretch = 0.0f;
    x.restDir = {0, 0, 0};
    x.poseDir = {0, 0, 0};
    x.restLength = 0.0f;
    if (def.kind == 0 || def.kind == 1) {
      x.restLength = length(R[def.b] - R[def.a]);
      // Rest joints a and b must differ, or restLength is zero here.
      x.restDir = (R[def.b] - R[def.a]) / x.restLength;
      Vector3 posed = J[def.b] - J[def.a];
      float l = length(posed);
      // When the posed joints coincide, the posed direction falls back to the rest direction
      // turned by the torso frame.
      x.poseDir = l > 1e-5f ? posed / l : rotate(torso, x.restDir);
      // For example, a posed length of 1.5 over a rest length of 1.0 clamps to 1.35, giving 0.35;
      // coincident posed joints give l=0, which clamps to 0.75 and gives -0.25.
      x.stretch = clampf(l / x.restLength, 0.75f, 1.35f) - 1.0f;
      if (def.kind == 1) {
        x.rot = torso;
      } else {
        // Q . T: the torso frame first, then the arc onto the posed direction.
        Vector3 d = rotate(torso, x.restDir);
        // d is the rest direction already turned by the torso, so the arc holds only the limb's
        // remaining bend.
        x.rot = MatrixMultiply(torso, shortestArc(d, x.poseDir));
      }
    } else if (def.kind == 2) {
      x.rot = headRot;
    } else {
      // Forward is the horizontal part of the facing and right is (fz,0,-fx); for example, a
      // facing of (1,0,0) gives forward +x and right (0,0,-1). A vertical or zero facing gives the
      // identity.
      float fx = f.x, fz = f.z;
      float l = std::sqrt(fx * fx + fz * fz);
      if (l > 0.0f) fx /= l, fz /= l;
      x.rot = (fx == 0.0f && fz == 0.0f) ? MatrixIdentity()
                                         : rotationColumns({fz, 0, -fx}, {0, 1, 0}, {fx, 0, fz});
    }
  }
}

namespace {

// Allocates a mesh for `count` vertices and the given triangles, with zero texture
// coordinates and the vertices' shade as colour; positions and normals from the rest pose.
void allocMesh(const Body& body, const uint16_t* vertexIds, int count, const std::vector<uint16_t>& indices,
               Mesh& m) {
  // Starts from an empty Mesh, so fields not set below stay zero.
  m = Mesh{};
  m.vertexCount = count;
  m.triangleCount = static_cast<int>(indices.size() / 3);
  m.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned>(count * 3 * sizeof(float))));
  m.normals = static_cast<float*>(MemAlloc(static_cast<unsigned>(count * 3 * sizeof(float))));
  // raylib's MemAlloc zero-fills, which is where the zero texture coordinates come from.
  m.texcoords = static_cast<float*>(MemAlloc(static_cast<unsigned>(count * 2 * sizeof(float))));
  m.colors = static_cast<unsigned char*>(MemAlloc(static_cast<unsigned>(count * 4)));
  m.indices = static_cast<unsigned short*>(MemAlloc(static_cast<unsigned>(indices.size() * sizeof(uint16_t))));
  for (int i = 0; i < count; ++i) {
    // A null vertexIds maps slot i to body vertex i (the full mesh); otherwise slot i of a coarse
    // level holds the body vertex vertexIds[i].
    const int v = vertexIds ? vertexIds[i] : i;
    unsigned char s = body.shade[v];
    m.colors[i * 4 + 0] = s;
    m.colors[i * 4 + 1] = s;
    m.colors[i * 4 + 2] = s;
    // Grey from the vertex's shade, always opaque.
    m.colors[i * 4 + 3] = 255;
    m.vertices[i * 3 + 0] = body.positions[v].x;
    m.vertices[i * 3 + 1] = body.positions[v].y;
    m.vertices[i * 3 + 2] = body.positions[v].z;
    m.normals[i * 3 + 0] = body.normals[v].x;
    m.normals[i * 3 + 1] = body.normals[v].y;
    m.normals[i * 3 + 2] = body.normals[v].z;
  }
  // The indices are 16-bit, so only the first 65536 vertices can be addressed; the copy is skipped
  // for an empty list.
  if (!indices.empty()) std::memcpy(m.indices, indices.data(), indices.size() * sizeof(uint16_t));
}

// Skins `count` vertices (ids into the body's arrays, or 0 .. count-1 when null) into the
// position and normal arrays.
void skinVertices(const Body& body, const BoneSkin* fast, Vector3 jig, const uint16_t* vertexIds, int count,
                  float* outP, float* outN) {
  // Raw pointers are taken once, outside the per-vertex loop; weights and ids are stored four per
  // vertex.
  const Vector3* positions = body.positions.data();
  const Vector3* normals = body.normals.data();
  const float* weights = body.boneWeights.data();
  const uint8_t* ids = body.boneIds.data();
  const float* flab = body.flab.data();
  for (int k = 0; k < count; ++k) {
    const size_t i = vertexIds ? vertexIds[k] : static_cast<size_t>(k);
    const Vector3 p = positions[i], nr = normals[i];
    float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
    for (int s = 0; s < 4; ++s) {
      const float w = weights[i * 4 + s];
      // Negligible weights are skipped but the remaining weights are not renormalised.
      if (w < 1e-4f) continue;
      const BoneSkin& b = fast[ids[i * 4 + s]];
      // Projection of p onto the bone axis, measured from the rest origin and clamped to [0, len].
      // For example, with the origin at y=1, rd=(0,1,0) and len=0.5: p.y=1.2 gives 0.2, p.y=2
      // gives 0.5, and p.y<1 gives 0. Points past the end therefore get the whole stretch.
      const float along = clampf(p.x * b.rd.x + p.y * b.rd.y + p.z * b.rd.z - b.rdOff, 0.0f, b.len);
      // r is column-major: r[0..2] is the first column, so r[0]*x + r[3]*y + r[6]*z is the x row.
      px += w * (b.r[0] * p.x + b.r[3] * p.y + b.r[6] * p.z + b.t.x + along * b.sd.x);
      py += w * (b.r[1] * p.x + b.r[4] * p.y + b.r[7] * p.z + b.t.y + along * b.sd.y);
      pz += w * (b.r[2] * p.x + b.r[5] * p.y + b.r[8] * p.z + b.t.z + along * b.sd.z);
      // Normals are only rotated; translation, stretch and jiggle leave them unchanged.
      nx += w * (b.r[0] * nr.x + b.r[3] * nr.y + b.r[6] * nr.z);
      ny += w * (b.r[1] * nr.x + b.r[4] * nr.y + b.r[7] * nr.z);
      nz += w * (b.r[2] * nr.x + b.r[5] * nr.y + b.r[8] * nr.z);
    }
    const float nl2 = nx * nx + ny * ny + nz * nz;
    // A blended normal that is zero (every weight skipped, or columns cancelling) is left as zero
    // rather than divided.
    if (nl2 > 0.0f) {
      const float inv = 1.0f / std::sqrt(nl2);
      nx *= inv, ny *= inv, nz *= inv;
    }
    // flab scales the one shared jiggle offset per vertex, so vertices with zero flab stay rigid.
    const float f = flab[i];
    outP[k * 3 + 0] = px + jig.x * f;
    outP[k * 3 + 1] = py + jig.y * f;
    outP[k * 3 + 2] = pz + jig.z * f;
    outN[k * 3 + 0] = nx;
    outN[k * 3 + 1] = ny;
    outN[k * 3 + 2] = nz;
  }
}

}  // namespace

// Covers every body vertex with the identity mapping and resets the spring and pose counters.
// lastTime=0 makes the first advancePose start the spring from rest.
void initSkinMesh(const Body& body, Skin& skin) {
  allocMesh(body, nullptr, static_cast<int>(body.positions.size()), body.indices, skin.mesh);
  skin.uploaded = false;
  skin.valid = false;
  skin.jiggle = skin.jiggleVel = skin.lastPelvis = skin.smoothVel = skin.headOrigin = skin.jiggleOut = {0, 0, 0};
  skin.lastTime = 0.0;
  skin.headRot = MatrixIdentity();
  // A pose of 0 means no pose yet, so the next advancePose gives 1 and the mesh is seen as stale.
  skin.pose = skin.meshPose = 0;
}

void initSkinLevel(const Body& body, int level, Skin& skin) {
  // Levels out of range, and levels the body has no coarse data for, are ignored without effect.
  if (level < 1 || level >= kDetailLevels || level > static_cast<int>(body.coarse.size())) return;
  SkinLevel& s = skin.coarse[level - 1];
  // A non-null vertex array means this level is already allocated, so repeated calls are harmless.
  if (s.mesh.vertices) return;
  const simplify::Level& l = body.coarse[level - 1];
  allocMesh(body, l.vertices.data(), static_cast<int>(l.vertices.size()), l.indices, s.mesh);
  s.uploaded = false;
  s.pose = 0;
}

// Any level of 0 or below means the full mesh; the caller must keep the level below kDetailLevels.
Mesh& levelMesh(Skin& skin, int level) { return level <= 0 ? skin.mesh : skin.coarse[level - 1].mesh; }

bool advancePose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin) {
  // The joints are compared byte for byte, and only once a pose exists. lastTime is not updated on
  // this return, so after a still spell the next step's dt is clamped to 0.05.
  if (skin.valid && std::memcmp(skin.lastJoints, pose.joints, sizeof(pose.joints)) == 0) return false;
  BoneXf xf[kBoneCount];
  boneXfs(body, pose, xf);

  const Vector3 P = pose.joints[0];
  // The spring resets on the first pose, or when the pelvis jumps more than 1.5 units in one step,
  // so a teleport does not become a huge acceleration.
  if (skin.lastTime == 0.0 || length(P - skin.lastPelvis) > 1.5f) {
    skin.jiggle = skin.jiggleVel = skin.smoothVel = {0, 0, 0};
  } else {
    // dt is clamped to [0, 0.05]; a clock that steps back gives 0, and the step is then skipped.
    float dt = static_cast<float>(std::fmin(std::fmax(now - skin.lastTime, 0.0), 0.05));
    if (dt > 1e-4f) {
      Vector3 v = (P - skin.lastPelvis) / dt;
      // Acceleration is measured against the smoothed velocity from before this step, then capped
      // at a magnitude of 80.
      Vector3 a = (v - skin.smoothVel) / dt;
      float al = length(a);
      if (al > 80.0f) a = a * (80.0f / al);
      // smoothVel moves 60% of the way toward the new finite-difference velocity.
      skin.smoothVel += (v - skin.smoothVel) * 0.6f;
      float h = dt * 0.5f;
      // Two half steps of semi-implicit Euler: velocity first, then position using the new
      // velocity. The spring is pulled back toward zero and pushed against the pelvis
      // acceleration, so the flesh lags the motion.
      for (int step = 0; step < 2; ++step) {
        skin.jiggleVel += (skin.jiggle * -456.37054f - (skin.jiggleVel * 9.399646f + a * 0.32f)) * h;
        skin.jiggle += skin.jiggleVel * h;
      }
      float jl = length(skin.jiggle);
      // The offset's length is capped at 0.06.
      if (jl > 0.06f) skin.jiggle = skin.jiggle * (0.06f / jl);
    }
  }
  skin.lastPelvis = P;
  skin.lastTime = now;
  // Only the output is scaled; the spring state stays unscaled, so changing jiggleScale does not
  // disturb the motion.
  skin.jiggleOut = skin.jiggle * jiggleScale;

  // Each bone as plain floats for the inner loop: p -> R p + t + along(p) * (stretch * poseDir),
  // with R p + t = rot (p - restOrigin) + poseOrigin and along = clamp((p - restOrigin) . restDir).
  for (int b = 0; b < kBoneCount; ++b) {
    const Matrix& m = xf[b].rot;
    // Upper 3×3 of the raylib matrix in column order: m0, m1 and m2 form the first column.
    float r[9] = {m.m0, m.m1, m.m2, m.m4, m.m5, m.m6, m.m8, m.m9, m.m10};
    BoneSkin& f = skin.bones[b];
    std::memcpy(f.r, r, sizeof(r));
    // t = poseOrigin - rot·restOrigin, so r p + t equals rot (p - restOrigin) + poseOrigin.
    f.t = xf[b].poseOrigin - rotate(m, xf[b].restOrigin);
    f.rd = xf[b].restDir;
    // rdOff makes p·rd - rdOff equal (p - restOrigin)·rd.
    f.rdOff = dot(xf[b].restOrigin, xf[b].restDir);
    f.len = xf[b].restLength;
    // At along = len a point moves by len·stretch along poseDir, the bone's added length; for
    // example, len 0.4 and stretch 0.35 give 0.14.
    f.sd = xf[b].poseDir * xf[b].stretch;
  }
  // The head frame and origin for the hat are read from bone 1.
  skin.headRot = xf[1].rot;
  skin.headOrigin = xf[1].poseOrigin;
  std::memcpy(skin.lastJoints, pose.joints, sizeof(pose.joints));
  skin.valid = true;
  // The counter skips 0 when it wraps.
  if (++skin.pose == 0) skin.pose = 1;  // 0 stays "no pose"
  return true;
}

void skinLevel(const Body& body, int level, Skin& skin) {
  // Level 0 or below skins every body vertex into the full mesh and marks it as holding the
  // current pose.
  if (level <= 0) {
    skinVertices(body, skin.bones, skin.jiggleOut, nullptr, static_cast<int>(body.positions.size()),
                 skin.mesh.vertices, skin.mesh.normals);
    skin.meshPose = skin.pose;
    return;
  }
  // The coarse level must already be allocated by initSkinLevel and within the body's coarse data.
  SkinLevel& s = skin.coarse[level - 1];
  const simplify::Level& l = body.coarse[level - 1];
  skinVertices(body, skin.bones, skin.jiggleOut, l.vertices.data(), static_cast<int>(l.vertices.size()),
               s.mesh.vertices, s.mesh.normals);
  s.pose = skin.pose;
}

bool skinPose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin) {
  // The result is not used: the full mesh is skinned whenever its pose lags the counter, including
  // for a pose counted by an earlier call that only coarse levels consumed.
  advancePose(body, jiggleScale, pose, now, skin);
  if (skin.meshPose == skin.pose) return false;
  skinLevel(body, 0, skin);
  return true;
}

Matrix crownMatrix(const Body& body, const Matrix& headRot, Vector3 headOrigin, Vector3 offset) {
  float s = body.crownScale;
  // The crown's offset from rest joint 2 is turned by the head frame and placed at the head origin
  // plus offset.
  Vector3 o = rotate(headRot, body.crown - body.rest[2]) + headOrigin + offset;
  // All three axes are scaled by crownScale, and the origin goes in the translation column.
  return fromColumns(col0(headRot) * s, col1(headRot) * s, col2(headRot) * s, o);
}

Matrix blobCrown(const Pose& pose, int body) {
  // The bodies are loaded lazily on first use.
  if (gBodies.empty()) loadBlobBodies();
  const Body& b = gBodies[bodyIndex(body)];
  BoneXf xf[kBoneCount];
  // No Skin is involved, so the result carries no jiggle and changes no spring state.
  boneXfs(b, pose, xf);
  return crownMatrix(b, xf[1].rot, xf[1].poseOrigin, {0, 0, 0});
}

}  // namespace gfx
