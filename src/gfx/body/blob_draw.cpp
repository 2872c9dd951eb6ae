/*
 * Keeps one skin per body number and character, created on a character's first draw and re-skinned
 * only when its pose changes. A mesh is uploaded once, and after that only its position and normal
 * buffers are updated. Skins of characters other than 0 are freed after 20 s undrawn once more
 * than 24 exist. Each draw also places the eye whites, pupils and highlights from the skinned head
 * frame and can return the hat's matrix.
 */
#include "gfx/body/blob_draw.h"

#include <algorithm>
#include <unordered_map>

#include "gfx/body/detail.h"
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
  // The character goes in the high half and the body number in the low half. The raw body is used,
  // so bodies 0 and 12 keep separate skins over the same data.
  return (static_cast<uint64_t>(character) << 32) | static_cast<uint32_t>(body);
}

std::unordered_map<uint64_t, SkinEntry> gSkins;

void freeMesh(Mesh& mesh, bool& uploaded) {
  if (uploaded) {
    UnloadMesh(mesh);  // frees the arrays too
  } else {
    // Never uploaded, so the arrays are plain memory and are freed one by one.
    MemFree(mesh.vertices);
    MemFree(mesh.normals);
    MemFree(mesh.texcoords);
    MemFree(mesh.colors);
    MemFree(mesh.indices);
  }
  // Cleared so that a second free of the same mesh does nothing.
  mesh = Mesh{};
  uploaded = false;
}

void freeSkin(Skin& skin) {
  freeMesh(skin.mesh, skin.uploaded);
  for (SkinLevel& l : skin.coarse) freeMesh(l.mesh, l.uploaded);
}

// Sends a freshly skinned mesh to the GPU: positions and normals only once it is there.
void sendMesh(Mesh& mesh, bool& uploaded) {
  const int bytes = mesh.vertexCount * 3 * static_cast<int>(sizeof(float));
  if (uploaded) {
    // Buffers 0 and 2 are positions and normals in raylib's layout; only these two are re-sent.
    UpdateMeshBuffer(mesh, 0, mesh.vertices, bytes, 0);
    UpdateMeshBuffer(mesh, 2, mesh.normals, bytes, 0);
  } else {
    // Uploaded as dynamic, which the later UpdateMeshBuffer calls rely on.
    UploadMesh(&mesh, true);
    uploaded = true;
  }
}

// Skins of characters other than the living players (ragdolls) go once they have not
// been drawn for a while, so a long match does not pile them up.
void evictStaleSkins(double now) {
  // Eviction starts only past 24 skins, and character 0 (the living players) is never evicted.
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

// Passing null restores GetTime.
void setBlobClock(double (*clock)()) { gClock = clock ? clock : GetTime; }

const Skin* findSkin(int body, uint32_t character) {
  auto it = gSkins.find(skinKey(body, character));
  return it == gSkins.end() ? nullptr : &it->second.skin;
}

int skinCount() { return static_cast<int>(gSkins.size()); }

void drawBlob(Renderer& renderer, const Pose& pose, const Eyes& eyes, Color tint, int body, bool unlit, Matrix* hat,
              uint32_t character, int level) {
  // Builds the bodies on the first draw, or after unloadBlobBodies has emptied them.
  if (gBodies.empty()) loadBlobBodies();
  const Body& data = gBodies[bodyIndex(body)];
  const double now = gClock();
  auto found = gSkins.find(skinKey(body, character));
  if (found == gSkins.end()) {
    // Runs only just before a new skin is added, so the entry returned by the emplace is never
    // evicted here.
    evictStaleSkins(now);
    found = gSkins.emplace(skinKey(body, character), SkinEntry{}).first;
    initSkinMesh(data, found->second.skin);
  }
  found->second.lastDrawn = now;
  Skin& skin = found->second.skin;

  if (level < 0) level = characterDetail(renderer, pose.joints[1]);
  // Capped at the number of coarse levels the body has; level n uses coarse[n - 1].
  level = std::min(level, static_cast<int>(data.coarse.size()));
  advancePose(data, blobParamsFor(body).jiggleScale, pose, now, skin);
  if (level == 0) {
    // Re-skins and re-sends only when the pose has changed since this mesh was last skinned.
    if (skin.meshPose != skin.pose) {
      skinLevel(data, 0, skin);
      sendMesh(skin.mesh, skin.uploaded);
    }
  } else {
    initSkinLevel(data, level, skin);
    SkinLevel& l = skin.coarse[level - 1];
    if (l.pose != skin.pose) {
      skinLevel(data, level, skin);
      sendMesh(l.mesh, l.uploaded);
    }
  }

  renderer.draw(levelMesh(skin, level), MatrixIdentity(), tint, unlit ? 1.0f : 0.05f);
  if (hat) *hat = crownMatrix(data, skin.headRot, skin.headOrigin, skin.jiggleOut * 0.8f);

  const Matrix& hr = skin.headRot;
  const Vector3 A = col0(hr), B = col1(hr);
  const Color white{255, 255, 255, 255};
  for (int side = 0; side < 2; ++side) {
    const Vector3 c = rotate(hr, data.eyePos[side] - data.rest[2]) + skin.headOrigin;
    const Vector3 n = normalize(rotate(hr, data.eyeNormal[side]));
    const Vector3 E = c - n * 0.01344f;
    // The eyes go into the renderer's batches: one draw per glow for all their parts.
    renderer.batchBall(E, 0.0672f, white, unlit ? 1.0f : 0.15f);
    // Pupils and highlights lie within the whites' outline: depth and silhouette passes
    // skip them.
    if (renderer.depthOnly || silhouetteOnly) continue;
    const Vector2 off = eyes.eyes[side].offset;
    // The eye normal tilted by 0.62 times the pupil offset along the head's axes A and B; up is B
    // with its g component removed, so the pupil frame stays square.
    const Vector3 g = normalize(n + A * (0.62f * off.x) + B * (0.62f * off.y));
    const Vector3 up = normalize(B - g * dot(B, g));
    const Vector3 sideAxis = cross(up, g);
    // 0.052416 is 0.78 of the white's radius 0.0672, so the flattened pupil sits toward the front
    // of the white.
    const Vector3 U = E + g * 0.052416f;
    const Matrix pupil = fromColumns(sideAxis * 0.03248f, up * 0.03248f, g * 0.01792f, U);
    const Color pupilColour{20, 20, 28, 255};
    renderer.batchMesh(level == 0 ? renderer.sphere : renderer.sphereLow, pupil, pupilColour, unlit ? 1.0f : 0.0f);
    renderer.batchBall(U + A * 0.00672f + up * 0.01008f + g * 0.0112f, 0.00672f, white, 1.0f);
  }
  // Sends the batched eye draws before the next character is drawn.
  renderer.flushMeshBatches();
}

void unloadBlobBodies() {
  for (auto& [key, entry] : gSkins) freeSkin(entry.skin);
  gSkins.clear();
  // Emptying gBodies makes the next drawBlob rebuild them.
  gBodies.clear();
}

}  // namespace gfx
