#include "gfx/body/blob_skin.h"

#include <cmath>
#include <cstring>

#include "gfx/body/vec_ops.h"
#include "raymath.h"

namespace gfx {
using namespace gfx::bodymath;

namespace {

Matrix rotationColumns(Vector3 x, Vector3 y, Vector3 z) { return fromColumns(x, y, z, {0, 0, 0}); }

// Shortest-arc rotation from unit d to unit e; a zero quaternion (e opposite d) is the
// identity rather than a division by zero.
Matrix shortestArc(Vector3 d, Vector3 e) {
  Vector3 c = cross(d, e);
  Quaternion q{c.x, c.y, c.z, 1.0f + dot(d, e)};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (len == 0.0f) return MatrixIdentity();
  q = Quaternion{q.x / len, q.y / len, q.z / len, q.w / len};
  return QuaternionToMatrix(q);
}

}  // namespace

void boneXfs(const Body& body, const Pose& pose, BoneXf out[kBoneCount]) {
  const Vector3* J = pose.joints;
  const Vector3* R = body.rest;
  Vector3 up = J[1] - J[0];
  if (length(up) > 0.0f) up = normalize(up);
  Vector3 f = pose.facing;
  Vector3 fwd = f - up * dot(f, up);
  fwd = length(fwd) > 1e-4f ? normalize(fwd) : Vector3{0, 0, 1};
  const Matrix torso = rotationColumns(cross(up, fwd), up, fwd);

  Vector3 H = J[3] - J[2];
  if (length(H) > 0.0f) H = normalize(H);
  Vector3 u = up - H * dot(H, up);
  u = length(u) > 1e-4f ? normalize(u) : up;
  const Matrix headRot = rotationColumns(cross(u, H), u, H);

  for (int i = 0; i < kBoneCount; ++i) {
    const BoneDef& def = kBones[i];
    BoneXf& x = out[i];
    x.restOrigin = R[def.a];
    x.poseOrigin = J[def.a];
    x.stretch = 0.0f;
    x.restDir = {0, 0, 0};
    x.poseDir = {0, 0, 0};
    x.restLength = 0.0f;
    if (def.kind == 0 || def.kind == 1) {
      x.restLength = length(R[def.b] - R[def.a]);
      x.restDir = (R[def.b] - R[def.a]) / x.restLength;
      Vector3 posed = J[def.b] - J[def.a];
      float l = length(posed);
      x.poseDir = l > 1e-5f ? posed / l : rotate(torso, x.restDir);
      x.stretch = clampf(l / x.restLength, 0.75f, 1.35f) - 1.0f;
      if (def.kind == 1) {
        x.rot = torso;
      } else {
        // Q . T: the torso frame first, then the arc onto the posed direction.
        Vector3 d = rotate(torso, x.restDir);
        x.rot = MatrixMultiply(torso, shortestArc(d, x.poseDir));
      }
    } else if (def.kind == 2) {
      x.rot = headRot;
    } else {
      float fx = f.x, fz = f.z;
      float l = std::sqrt(fx * fx + fz * fz);
      if (l > 0.0f) fx /= l, fz /= l;
      x.rot = (fx == 0.0f && fz == 0.0f) ? MatrixIdentity()
                                         : rotationColumns({fz, 0, -fx}, {0, 1, 0}, {fx, 0, fz});
    }
  }
}

void initSkinMesh(const Body& body, Skin& skin) {
  const int n = static_cast<int>(body.positions.size());
  Mesh& m = skin.mesh;
  m = Mesh{};
  m.vertexCount = n;
  m.triangleCount = static_cast<int>(body.indices.size() / 3);
  m.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
  m.normals = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 3 * sizeof(float))));
  m.texcoords = static_cast<float*>(MemAlloc(static_cast<unsigned>(n * 2 * sizeof(float))));
  m.colors = static_cast<unsigned char*>(MemAlloc(static_cast<unsigned>(n * 4)));
  m.indices = static_cast<unsigned short*>(MemAlloc(static_cast<unsigned>(body.indices.size() * sizeof(uint16_t))));
  for (int i = 0; i < n; ++i) {
    unsigned char s = body.shade[i];
    m.colors[i * 4 + 0] = s;
    m.colors[i * 4 + 1] = s;
    m.colors[i * 4 + 2] = s;
    m.colors[i * 4 + 3] = 255;
    m.vertices[i * 3 + 0] = body.positions[i].x;
    m.vertices[i * 3 + 1] = body.positions[i].y;
    m.vertices[i * 3 + 2] = body.positions[i].z;
    m.normals[i * 3 + 0] = body.normals[i].x;
    m.normals[i * 3 + 1] = body.normals[i].y;
    m.normals[i * 3 + 2] = body.normals[i].z;
  }
  if (!body.indices.empty()) std::memcpy(m.indices, body.indices.data(), body.indices.size() * sizeof(uint16_t));
  skin.uploaded = false;
  skin.valid = false;
  skin.jiggle = skin.jiggleVel = skin.lastPelvis = skin.smoothVel = skin.headOrigin = skin.jiggleOut = {0, 0, 0};
  skin.lastTime = 0.0;
  skin.headRot = MatrixIdentity();
}

bool skinPose(const Body& body, float jiggleScale, const Pose& pose, double now, Skin& skin) {
  if (skin.valid && std::memcmp(skin.lastJoints, pose.joints, sizeof(pose.joints)) == 0) return false;
  BoneXf xf[kBoneCount];
  boneXfs(body, pose, xf);

  const Vector3 P = pose.joints[0];
  if (skin.lastTime == 0.0 || length(P - skin.lastPelvis) > 1.5f) {
    skin.jiggle = skin.jiggleVel = skin.smoothVel = {0, 0, 0};
  } else {
    float dt = static_cast<float>(std::fmin(std::fmax(now - skin.lastTime, 0.0), 0.05));
    if (dt > 1e-4f) {
      Vector3 v = (P - skin.lastPelvis) / dt;
      Vector3 a = (v - skin.smoothVel) / dt;
      float al = length(a);
      if (al > 80.0f) a = a * (80.0f / al);
      skin.smoothVel += (v - skin.smoothVel) * 0.6f;
      float h = dt * 0.5f;
      for (int step = 0; step < 2; ++step) {
        skin.jiggleVel += (skin.jiggle * -456.37054f - (skin.jiggleVel * 9.399646f + a * 0.32f)) * h;
        skin.jiggle += skin.jiggleVel * h;
      }
      float jl = length(skin.jiggle);
      if (jl > 0.06f) skin.jiggle = skin.jiggle * (0.06f / jl);
    }
  }
  skin.lastPelvis = P;
  skin.lastTime = now;
  skin.jiggleOut = skin.jiggle * jiggleScale;

  // Each bone as plain floats for the inner loop: p -> R p + t + along(p) * (stretch * poseDir),
  // with R p + t = rot (p - restOrigin) + poseOrigin and along = clamp((p - restOrigin) . restDir).
  struct Fast {
    float r[9];
    Vector3 t, rd, sd;
    float rdOff, len;
  } fast[kBoneCount];
  for (int b = 0; b < kBoneCount; ++b) {
    const Matrix& m = xf[b].rot;
    float r[9] = {m.m0, m.m1, m.m2, m.m4, m.m5, m.m6, m.m8, m.m9, m.m10};
    std::memcpy(fast[b].r, r, sizeof(r));
    fast[b].t = xf[b].poseOrigin - rotate(m, xf[b].restOrigin);
    fast[b].rd = xf[b].restDir;
    fast[b].rdOff = dot(xf[b].restOrigin, xf[b].restDir);
    fast[b].len = xf[b].restLength;
    fast[b].sd = xf[b].poseDir * xf[b].stretch;
  }
  const size_t n = body.positions.size();
  float* outP = skin.mesh.vertices;
  float* outN = skin.mesh.normals;
  const Vector3 jig = skin.jiggleOut;
  const Vector3* positions = body.positions.data();
  const Vector3* normals = body.normals.data();
  const float* weights = body.boneWeights.data();
  const uint8_t* ids = body.boneIds.data();
  const float* flab = body.flab.data();
  for (size_t i = 0; i < n; ++i) {
    const Vector3 p = positions[i], nr = normals[i];
    float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
    for (int s = 0; s < 4; ++s) {
      const float w = weights[i * 4 + s];
      if (w < 1e-4f) continue;
      const Fast& b = fast[ids[i * 4 + s]];
      const float along = clampf(p.x * b.rd.x + p.y * b.rd.y + p.z * b.rd.z - b.rdOff, 0.0f, b.len);
      px += w * (b.r[0] * p.x + b.r[3] * p.y + b.r[6] * p.z + b.t.x + along * b.sd.x);
      py += w * (b.r[1] * p.x + b.r[4] * p.y + b.r[7] * p.z + b.t.y + along * b.sd.y);
      pz += w * (b.r[2] * p.x + b.r[5] * p.y + b.r[8] * p.z + b.t.z + along * b.sd.z);
      nx += w * (b.r[0] * nr.x + b.r[3] * nr.y + b.r[6] * nr.z);
      ny += w * (b.r[1] * nr.x + b.r[4] * nr.y + b.r[7] * nr.z);
      nz += w * (b.r[2] * nr.x + b.r[5] * nr.y + b.r[8] * nr.z);
    }
    const float nl2 = nx * nx + ny * ny + nz * nz;
    if (nl2 > 0.0f) {
      const float inv = 1.0f / std::sqrt(nl2);
      nx *= inv, ny *= inv, nz *= inv;
    }
    const float f = flab[i];
    outP[i * 3 + 0] = px + jig.x * f;
    outP[i * 3 + 1] = py + jig.y * f;
    outP[i * 3 + 2] = pz + jig.z * f;
    outN[i * 3 + 0] = nx;
    outN[i * 3 + 1] = ny;
    outN[i * 3 + 2] = nz;
  }
  skin.headRot = xf[1].rot;
  skin.headOrigin = xf[1].poseOrigin;
  std::memcpy(skin.lastJoints, pose.joints, sizeof(pose.joints));
  skin.valid = true;
  return true;
}

Matrix crownMatrix(const Body& body, const Matrix& headRot, Vector3 headOrigin, Vector3 offset) {
  float s = body.crownScale;
  Vector3 o = rotate(headRot, body.crown - body.rest[2]) + headOrigin + offset;
  return fromColumns(col0(headRot) * s, col1(headRot) * s, col2(headRot) * s, o);
}

Matrix blobCrown(const Pose& pose, int body) {
  if (gBodies.empty()) loadBlobBodies();
  const Body& b = gBodies[bodyIndex(body)];
  BoneXf xf[kBoneCount];
  boneXfs(b, pose, xf);
  return crownMatrix(b, xf[1].rot, xf[1].poseOrigin, {0, 0, 0});
}

}  // namespace gfx
