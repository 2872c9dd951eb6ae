#pragma once
// The twelve soft body variants: seeded proportions, a smooth signed distance field of
// round cones with carved eye sockets, meshed on a 0.021 grid with projected vertices,
// normals, baked shade, four skinning bones and a jiggle weight per vertex. Built once at
// start-up, one builder thread per body.

#include <cstdint>
#include <vector>

#include "gfx/body/simplify.h"
#include "raylib.h"

namespace gfx {

constexpr int kBodyCount = 12;
constexpr int kBoneCount = 12;

// Folds any body number into the twelve variants.
inline int bodyIndex(int n) { return ((n % kBodyCount) + kBodyCount) % kBodyCount; }

struct BlobParams {
  float headSize;
  float limbThickness;
  float belly;
  float blend;
  float wobble;
  float noiseAmount;
  float jiggleScale;
  float torsoWidth;
  float handSize;
  float footSize;
  float noseSize;
  int32_t seed;
};

// One skinning bone: joints a and b of the pose and its kind.
struct BoneDef {
  int a, b;
  int kind;  // 0 limb segment, 1 torso, 2 head, 3 foot
};
extern const BoneDef kBones[kBoneCount];
// The bind pose every body is built around, indexed like the pose's joints.
extern const Vector3 kRestSkeleton[16];

struct Body {
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> boneIds;     // four per vertex, heaviest first
  std::vector<float> boneWeights;   // four per vertex, summing to 1
  std::vector<float> flab;          // jiggle weight per vertex
  std::vector<uint8_t> shade;       // ambient-occlusion grey, 140..255
  Vector3 rest[16] = {};
  Vector3 head = {};
  Vector3 eyePos[2] = {};
  Vector3 eyeNormal[2] = {};
  Vector3 crown = {};
  float crownScale = 1.0f;
  int grid[3] = {0, 0, 0};  // lattice points per axis used by the build
  // Coarser levels of the mesh (detail 1, 2, ...): subsets of the vertices above with their
  // own triangles, so each coarse vertex keeps its exact weights, shade and jiggle.
  std::vector<simplify::Level> coarse;
};

extern std::vector<Body> gBodies;

BlobParams blobParamsFor(int id);
// Builds all twelve bodies in parallel into gBodies (again if called again).
void loadBlobBodies();
// Start-up: the twelve bodies and the six hats (once) built together on one pool of
// threads, so neither waits for the other's slowest build.
void loadCharacters();
// Builds one body on the calling thread, with its coarser levels.
void buildBody(const BlobParams& params, Body& body);
// The coarser levels of a built body's mesh, within the detail budgets.
std::vector<simplify::Level> coarseBodyLevels(const Body& body);

// The body's distance field, exposed for tests.
namespace blobfield {

struct Prim {
  Vector3 start;
  Vector3 end;
  Vector3 scale;
  float startRadius;
  float endRadius;
  int32_t bone;
  float flab;
  Vector3 scaledEnd;
  float minScale;
  // A sphere (in the scaled space about `start`) that holds the whole round cone: its
  // distance bounds the primitive's from below, so far primitives can be skipped exactly.
  Vector3 boundCentre;
  float boundRadius;
};

struct Socket {
  Vector3 centre;
  float radius;
};

float primDist(const Prim& prim, Vector3 p);

struct Field {
  std::vector<Prim> prims;
  float blend = 0.0f;
  float noiseAmp = 0.0f;
  float phases[9] = {};
  Vector3 boxMin = {};
  Vector3 boxMax = {};
  std::vector<Socket> sockets;
  float socketBlend = 0.03f;

  void add(Vector3 start, Vector3 end, float startRadius, float endRadius, int bone, float flab, Vector3 scale);
  float operator()(Vector3 p) const;
  // The same value evaluating every primitive (no skipping); for checking.
  float full(Vector3 p) const;
  Vector3 grad(Vector3 p) const;  // raw central differences, h = 0.0015, not divided
};

Field makeField(const BlobParams& params, const Vector3 rest[16], Vector3* head);

}  // namespace blobfield

}  // namespace gfx
