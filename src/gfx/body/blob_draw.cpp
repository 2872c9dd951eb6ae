#include "gfx/body/blob_draw.h"

#include <unordered_map>

#include "gfx/body/vec_ops.h"
#include "gfx/render/renderer.h"
#include "raymath.h"

namespace gfx {
using namespace gfx::bodymath;

bool blobUnlit = true;

namespace {

double (*gClock)() = GetTime;

struct SkinEntry {
  Skin skin;
  double lastDrawn = 0.0;
};

uint64_t skinKey(int body, uint32_t character) {
  return (static_cast<uint64_t>(character) << 32) | static_cast<uint32_t>(body);
}

std::unordered_map<uint64_t, SkinEntry> gSkins;

void freeSkin(Skin& skin) {
  if (skin.uploaded) {
    UnloadMesh(skin.mesh);  // frees the arrays too
  } else {
    MemFree(skin.mesh.vertices);
    MemFree(skin.mesh.normals);
    MemFree(skin.mesh.texcoords);
    MemFree(skin.mesh.colors);
    MemFree(skin.mesh.indices);
  }
  skin.mesh = Mesh{};
  skin.uploaded = false;
}

// Skins of characters other than the living players (ragdolls) go once they have not
// been drawn for a while, so a long match does not pile them up.
void evictStaleSkins(double now) {
  if (gSkins.size() <= 24) return;
  for (auto it = gSkins.begin(); it != gSkins.end();) {
    if ((it->first >> 32) != 0 && now - it->second.lastDrawn > 20.0) {
      freeSkin(it->second.skin);
      it = gSkins.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void setBlobClock(double (*clock)()) { gClock = clock ? clock : GetTime; }

const Skin* findSkin(int body, uint32_t character) {
  auto it = gSkins.find(skinKey(body, character));
  return it == gSkins.end() ? nullptr : &it->second.skin;
}

int skinCount() { return static_cast<int>(gSkins.size()); }

void drawBlob(Renderer& renderer, const Pose& pose, const Eyes& eyes, Color tint, int body, bool unlit, Matrix* hat,
              uint32_t character) {
  if (gBodies.empty()) loadBlobBodies();
  const Body& data = gBodies[bodyIndex(body)];
  const double now = gClock();
  auto found = gSkins.find(skinKey(body, character));
  if (found == gSkins.end()) {
    evictStaleSkins(now);
    found = gSkins.emplace(skinKey(body, character), SkinEntry{}).first;
    initSkinMesh(data, found->second.skin);
  }
  found->second.lastDrawn = now;
  Skin& skin = found->second.skin;

  if (skinPose(data, blobParamsFor(body).jiggleScale, pose, now, skin)) {
    const int bytes = skin.mesh.vertexCount * 3 * static_cast<int>(sizeof(float));
    if (skin.uploaded) {
      UpdateMeshBuffer(skin.mesh, 0, skin.mesh.vertices, bytes, 0);
      UpdateMeshBuffer(skin.mesh, 2, skin.mesh.normals, bytes, 0);
    } else {
      UploadMesh(&skin.mesh, true);
      skin.uploaded = true;
    }
  }

  renderer.draw(skin.mesh, MatrixIdentity(), tint, unlit ? 1.0f : 0.05f);
  if (hat) *hat = crownMatrix(data, skin.headRot, skin.headOrigin, skin.jiggleOut * 0.8f);

  const Matrix& hr = skin.headRot;
  const Vector3 A = col0(hr), B = col1(hr);
  const Color white{255, 255, 255, 255};
  for (int side = 0; side < 2; ++side) {
    const Vector3 c = rotate(hr, data.eyePos[side] - data.rest[2]) + skin.headOrigin;
    const Vector3 n = normalize(rotate(hr, data.eyeNormal[side]));
    const Vector3 E = c - n * 0.01344f;
    renderer.ball(E, 0.0672f, white, unlit ? 1.0f : 0.15f);
    const Vector2 off = eyes.eyes[side].offset;
    const Vector3 g = normalize(n + A * (0.62f * off.x) + B * (0.62f * off.y));
    const Vector3 up = normalize(B - g * dot(B, g));
    const Vector3 sideAxis = cross(up, g);
    const Vector3 U = E + g * 0.052416f;
    renderer.ellipsoid(fromColumns(sideAxis * 0.03248f, up * 0.03248f, g * 0.01792f, U), Color{20, 20, 28, 255},
                       unlit ? 1.0f : 0.0f);
    renderer.ball(U + A * 0.00672f + up * 0.01008f + g * 0.0112f, 0.00672f, white, 1.0f);
  }
}

void unloadBlobBodies() {
  for (auto& [key, entry] : gSkins) freeSkin(entry.skin);
  gSkins.clear();
  gBodies.clear();
}

}  // namespace gfx
