/*
 * Turns seeded proportions into a soft character mesh and the data needed to animate it. makeField
 * lays round-cone primitives around the rest skeleton into a Field, whose value is a smooth union
 * of the primitives plus carved eye sockets and a little surface noise. buildBody marches the
 * field to find the eyes and the crown, then adds the nose and meshes the field on a grid. It then
 * pulls each vertex onto the surface and bakes normals, shade, jiggle weight and four bone
 * weights. The coarse levels come last. The loaders fill gBodies with one build per body, each
 * writing only its own element.
 */
#include "gfx/body/blob_body.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

#include "gfx/body/detail.h"
#include "gfx/body/hats.h"
#include "gfx/body/sdf.h"
#include "gfx/body/vec_ops.h"
#include "raymath.h"

namespace gfx {
using namespace gfx::bodymath;
using blobfield::Field;
using blobfield::Prim;

const BoneDef kBones[kBoneCount] = {
    {0, 1, 1},   {2, 2, 2},   {4, 5, 0},   {5, 6, 0},   {7, 8, 0},   {8, 9, 0},
    {10, 11, 0}, {11, 12, 0}, {13, 14, 0}, {14, 15, 0}, {12, 12, 3}, {15, 15, 3},
};

const Vector3 kRestSkeleton[16] = {
    {0.0f, 0.92f, 0.0f},
    {0.0f, 1.3f, 0.0f},
    {0.0f, 1.6f, 0.0f},
    {0.0f, 1.6f, 0.3f},
    {0.25f, 1.27f, 0.0f},
    {0.4303055f, 1.043164f, 0.01163262f},
    {0.6043937f, 0.8241499f, 0.02286411f},
    {-0.25f, 1.27f, 0.0f},
    {-0.4303055f, 1.043164f, 0.01163262f},
    {-0.6043937f, 0.8241499f, 0.02286411f},
    {0.12f, 0.92f, 0.0f},
    {0.1702966f, 0.462758f, 0.0f},
    {0.2205932f, 0.005515933f, 0.0f},
    {-0.12f, 0.92f, 0.0f},
    {-0.1702966f, 0.462758f, 0.0f},
    {-0.2205932f, 0.005515933f, 0.0f},
};

std::vector<Body> gBodies;

namespace {

// 32-bit xorshift; a draw gives a value in [-1, 1).
struct Draws {
  uint32_t x;
  float next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // x >> 8 keeps the top 24 bits (0..16777215), and scaling by 2^-23 maps them onto 0 to just
    // under 2, so the draw lies in [-1, 1); for example, 8388608 gives 0.
    return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
  }
};

// How fast the body's field can change per unit of distance: every primitive is an exact
// distance scaled by its smallest axis scale (slope at most 1), smooth unions and the
// carved sockets blend slopes without raising them, and the surface noise adds at most
// 0.0035 x (9.1 + 0.55 x 19.3 + 0.3 x 31 x 2) x sqrt(3) < 0.26; with a margin.
constexpr float kFieldSlope = 1.4f;

float signf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
float maxComponent(Vector3 v) { return std::fmax(v.x, std::fmax(v.y, v.z)); }

// March from p along dir until the field drops below 0.0005, at most `limit` evaluations.
Vector3 march(const Field& field, Vector3 p, Vector3 dir, int limit) {
  for (int i = 0; i < limit; ++i) {
    float v = field(p);
    if (v < 0.0005f) break;
    p = p + dir * std::fmax(v, 0.001f);
  }
  return p;
}

}  // namespace

BlobParams blobParamsFor(int id) {
  // Seeded only from the body number, so a variant has the same proportions on every run; the
  // first draw is discarded.
  Draws g{static_cast<uint32_t>(id + 1) * 0x9E3779B1u};
  g.next();
  BlobParams p{};
  // Each proportion is 1 plus a fraction of one draw, so headSize lies in [0.92, 1.08). The draw
  // order decides which value goes where, so reordering these lines changes every body.
  p.headSize = 1.0f + 0.08f * g.next();
  p.limbThickness = 1.12f + 0.1f * g.next();
  p.belly = 1.0f + 0.16f * g.next();
  p.torsoWidth = 1.0f + 0.07f * g.next();
  p.handSize = 1.0f + 0.07f * g.next();
  p.footSize = 1.0f + 0.06f * g.next();
  p.noseSize = 1.0f + 0.15f * g.next();
  p.jiggleScale = 1.0f + 0.2f * g.next();
  p.blend = 1.0f;
  p.wobble = 1.0f;
  p.noiseAmount = 1.0f;
  // Wraps in unsigned arithmetic before the cast; this seed drives both makeField's draws and the
  // nose's draws.
  p.seed = static_cast<int32_t>(static_cast<uint32_t>(id) * 7919u + 17u);
  return p;
}

namespace blobfield {

float primDist(const Prim& prim, Vector3 p) {
  // Works in the primitive's scaled space about start, where the scaled shape is a round cone;
  // scaledEnd is end mapped into the same space.
  Vector3 q{(p.x - prim.start.x) / prim.scale.x, (p.y - prim.start.y) / prim.scale.y,
            (p.z - prim.start.z) / prim.scale.z};
  Vector3 v = prim.scaledEnd - prim.start;
  float l2 = dot(v, v);
  float d;
  // A zero-length axis, as for the belly and jaw spheres, would divide by l2 below, so it is
  // measured as a plain sphere.
  if (l2 < 1e-8f) {
    d = length(q) - prim.startRadius;
  } else {
    float r1 = prim.startRadius, r2 = prim.endRadius;
    float rr = r1 - r2;
    float a2 = l2 - rr * rr;
    float y = dot(q, v);
    float z = y - l2;
    Vector3 xv = q * l2 - v * y;
    float x2 = dot(xv, xv);
    float y2 = y * y * l2;
    float z2 = z * z * l2;
    // The branches compare where q falls along the axis, adjusted for the radius difference. Past
    // the end cap the distance is to the end sphere, before the start cap it is to the start
    // sphere, and otherwise it is to the cone's side.
    float k = signf(rr) * rr * rr * x2;
    if (signf(z) * a2 * z2 > k)
      d = std::sqrt(x2 + z2) / l2 - r2;
    else if (signf(y) * a2 * y2 < k)
      d = std::sqrt(x2 + y2) / l2 - r1;
    else
      d = (std::sqrt(x2 * a2 / l2) + y * rr) / l2 - r1;
  }
  // Scaling back by the smallest axis scale keeps the slope at most 1, so the value never
  // overstates the distance.
  return d * prim.minScale;
}

void Field::add(Vector3 start, Vector3 end, float startRadius, float endRadius, int bone, float flab,
                Vector3 scale) {
  Prim p{};
  p.start = start;
  p.end = end;
  p.scale = scale;
  p.startRadius = startRadius;
  p.endRadius = endRadius;
  p.bone = bone;
  p.flab = flab;
  Vector3 e = end - start;
  // Stored so primDist does not have to divide the axis on every call.
  p.scaledEnd = start + Vector3{e.x / scale.x, e.y / scale.y, e.z / scale.z};
  p.minScale = std::fmin(scale.x, std::fmin(scale.y, scale.z));
  const Vector3 v = p.scaledEnd - start;
  // Both are relative to start in scaled space. For example, the first torso cone has an axis of
  // 0.24 and radii 0.25 and 0.215, so its bound is 0.12 + 0.25 = 0.37.
  p.boundCentre = v * 0.5f;
  p.boundRadius = length(v) * 0.5f + std::fmax(startRadius, endRadius);
  prims.push_back(p);
}

namespace {

// Sockets and surface noise on top of the primitives' smooth union.
float finish(const Field& f, Vector3 p, float d) {
  const float k2 = f.socketBlend;
  for (const auto& s : f.sockets) {
    float sd = length(p - s.centre) - s.radius;
    // -smin(sd, -d) is a smooth maximum of d and -sd, which subtracts the socket sphere with its
    // rim rounded over socketBlend.
    d = -sdf::smin(sd, -d, k2);  // the socket carved out of the surface
  }
  const float* ph = f.phases;
  // The three terms together reach at most 1 + 0.55 + 0.3 = 1.85, so at noiseAmp 0.0035 the noise
  // moves the surface by about 0.0065 at most.
  float n = std::sin(9.1f * p.x + ph[0]) * std::sin(7.3f * p.y + ph[1]) * std::sin(8.7f * p.z + ph[2]) +
            0.55f * std::sin(17.9f * p.x + ph[3]) * std::sin(15.1f * p.y + ph[4]) * std::sin(19.3f * p.z + ph[5]) +
            0.3f * std::sin(29.0f * (p.x + p.y) + ph[6]) * std::sin(31.0f * (p.y - p.z) + ph[7]);
  return d + n * f.noiseAmp;
}

}  // namespace

float Field::operator()(Vector3 p) const {
  float d = 1e9f;
  const float k = blend;
  for (const Prim& prim : prims) {
    // A primitive at least k beyond the running minimum leaves it exactly as it is
    // (the blend term is zero), so skip it when its bounding sphere says so. The margin
    // covers rounding in the bound.
    const Vector3 q{(p.x - prim.start.x) / prim.scale.x - prim.boundCentre.x,
                    (p.y - prim.start.y) / prim.scale.y - prim.boundCentre.y,
                    (p.z - prim.start.z) / prim.scale.z - prim.boundCentre.z};
    // When |q| exceeds reach, the primitive's distance is at least (|q| - boundRadius) x minScale,
    // which is past d + k. The first primitive always passes because d starts at 1e9.
    const float reach = (d + k + 1e-3f) / prim.minScale + prim.boundRadius;
    // Deep inside the body, d can be negative enough to make reach negative, and squaring it would
    // then skip wrongly; the reach > 0 test keeps every primitive in that case.
    if (reach > 0.0f && dot(q, q) > reach * reach) continue;
    // full() walks the same list in the same order without skipping, so it can check this result.
    d = sdf::smin(primDist(prim, p), d, k);
  }
  return finish(*this, p, d);
}

float Field::full(Vector3 p) const {
  float d = 1e9f;
  const float k = blend;
  for (const Prim& prim : prims) {
    d = sdf::smin(primDist(prim, p), d, k);
  }
  return finish(*this, p, d);
}

// Each component is f(p+h) - f(p-h), that is 2h times the gradient; the projection in buildBody
// folds that factor back in. Sockets and noise are included, since it samples operator().
Vector3 Field::grad(Vector3 p) const {
  const float h = 0.0015f;
  const Field& f = *this;
  return {f({p.x + h, p.y, p.z}) - f({p.x - h, p.y, p.z}), f({p.x, p.y + h, p.z}) - f({p.x, p.y - h, p.z}),
          f({p.x, p.y, p.z + h}) - f({p.x, p.y, p.z - h})};
}

Field makeField(const BlobParams& params, const Vector3 R[16], Vector3* headOut) {
  Field field;
  // The same seed always gives the same field: the phases and every wobble below come from this
  // one stream in the order drawn.
  Draws g{12345u + static_cast<uint32_t>(params.seed) * 0x9E3779B1u};
  // k is the width of the smooth union and also part of the bounding-box margin; at blend 1 it is
  // 0.065.
  const float k = 0.065f * params.blend;
  field.blend = k;
  field.noiseAmp = 0.0035f * params.noiseAmount;
  field.socketBlend = 0.03f;
  const float w = params.wobble;
  for (float& ph : field.phases) ph = g.next() * 3.1f;
  // t tilts the shoulder bar and shoulders, hx and hy shift the head, tx leans it and bx shifts
  // the belly; each scales with wobble and is 0 when wobble is 0.
  const float t = 0.012f * g.next() * w;
  const float hx = 0.008f * g.next() * w;
  const float hy = 0.006f * g.next() * w;
  const float tx = 0.014f * g.next() * w;
  const float bx = 0.014f * g.next() * w;
  float armF[2], legF[2], handF[2];
  for (float& a : armF) a = 1.0f + 0.045f * g.next() * w;
  for (float& l : legF) l = 1.0f + 0.03f * g.next() * w;
  for (float& f : handF) f = 1.0f + 0.04f * g.next() * w;

  const Vector3 head{hx, 1.66f + hy, 0.0f};
  // The head primitives' radii are scaled by 1.12 x 1.25 = 1.4 times headSize.
  const float C = params.headSize * 1.12f * 1.25f;
  const float tw = params.torsoWidth;
  const Vector3 one{1, 1, 1};
  field.add({0, 1.03f, 0}, {0, 1.27f, 0}, 0.25f, 0.215f, 0, 0.45f, {tw, 1, 0.82f});
  field.add({0.2f * tw, 1.29f + t, -0.005f}, {-0.2f * tw, 1.29f - t, -0.005f}, 0.11f, 0.11f, 0, 0.25f,
            {1, 0.9f, 0.85f});
  field.add({bx, 1, 0.04f}, {bx, 1, 0.04f}, 0.235f * params.belly, 0.235f * params.belly, 0, 1, {1.08f, 0.92f, 1});
  field.add({0, 0.92f, -0.04f}, {0, 0.92f, -0.04f}, 0.205f, 0.205f, 0, 0.7f, {1.22f, 0.85f, 0.95f});
  field.add({0, 1.35f, -0.005f}, {0, 1.5f, 0}, 0.095f, 0.088f, 1, 0.4f, one);
  field.add({hx, head.y - 0.045f, 0.005f}, {hx + tx, head.y + 0.07f, -0.012f}, 0.185f * C, 0.165f * C, 1, 0.75f,
            {1.04f, 1, 0.96f});
  field.add({hx, head.y - 0.065f, 0.045f}, {hx, head.y - 0.065f, 0.045f}, 0.135f * C, 0.135f * C, 1, 0.9f,
            {1.25f, 0.75f, 1});

  struct Side {
    int shoulder, elbow, hand, hip, knee, foot;
    float tilt;
    float footX;
    int bones[7];
    int index;
  };
  // Each side gives its joints in R, the shoulder offset (+t on one side and -t on the other), the
  // toe splay, and the bone used by each of its seven primitives in order.
  const Side sides[2] = {{4, 5, 6, 10, 11, 12, t, 0.01f, {2, 3, 3, 3, 6, 7, 10}, 0},
                         {7, 8, 9, 13, 14, 15, -t, -0.01f, {4, 5, 5, 5, 8, 9, 11}, 1}};
  for (const Side& s : sides) {
    const float a = params.limbThickness * armF[s.index];
    const float l = params.limbThickness * legF[s.index];
    const float f = params.handSize * handF[s.index];
    const float fs = params.footSize;
    const Vector3 E = R[s.elbow], H = R[s.hand];
    const Vector3 D = normalize(H - E);
    field.add(R[s.shoulder] + Vector3{0, s.tilt, 0}, E, 0.084f * a, 0.064f * a, s.bones[0], 0.35f, one);
    // The forearm and hand are laid along D, the elbow-to-hand direction, so they follow R's elbow
    // and hand.
    field.add(E, E + D * 0.225f, 0.064f * a, 0.05f * a, s.bones[1], 0.3f, one);
    field.add(E + D * 0.245f, H + D * 0.045f, 0.057f * f, 0.052f * f, s.bones[2], 0.3f, one);
    // A short thumb off the hand, reaching 0.05 x hand size forward in z.
    field.add(E + D * 0.26f, E + D * 0.285f + Vector3{0, 0, 0.05f * f}, 0.027f * f, 0.022f * f, s.bones[3], 0.3f,
              one);
    field.add(R[s.hip], R[s.knee], 0.112f * l, 0.08f * l, s.bones[4], 0.45f, one);
    field.add(R[s.knee], R[s.foot] + Vector3{0, 0.02f, 0}, 0.08f * l, 0.062f * l, s.bones[5], 0.3f, one);
    field.add(R[s.foot] + Vector3{0, -0.028f, -0.025f}, R[s.foot] + Vector3{s.footX, -0.036f, 0.095f * fs},
              0.072f * fs, 0.066f * fs, s.bones[6], 0.2f, {1.05f, 0.75f, 1});
  }

  Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const Prim& p : field.prims) {
    // Each end is padded by the largest radius times the largest axis scale, so the box holds the
    // whole scaled cone.
    float pad = std::fmax(p.startRadius, p.endRadius) * maxComponent(p.scale);
    Vector3 padV{pad, pad, pad};
    for (Vector3 e : {p.start, p.end}) {
      lo = Vector3Min(lo, e - padV);
      hi = Vector3Max(hi, e + padV);
    }
  }
  // The extra 0.03 + k (0.095 at blend 1) leaves room for the blend and the noise to push the
  // surface outward.
  const float grow = 0.03f + k;
  field.boxMin = lo - Vector3{grow, grow, grow};
  field.boxMax = hi + Vector3{grow, grow, grow};
  if (headOut) *headOut = head;
  return field;
}

}  // namespace blobfield

void buildBody(const BlobParams& params, Body& body) {
  // Resets the body first, so building into a used Body keeps nothing of its old mesh.
  body = Body{};
  for (int i = 0; i < 16; ++i) body.rest[i] = kRestSkeleton[i];
  Field field = blobfield::makeField(params, body.rest, &body.head);
  const Vector3 head = body.head;
  const float k = field.blend;

  // Eyes, left then right; each carves its socket before the next march.
  for (int side = 0; side < 2; ++side) {
    float s = side == 0 ? 0.08f : -0.08f;
    Vector3 start{head.x + s * 1.25f * params.headSize, head.y + 0.035f * 1.25f * params.headSize, head.z + 0.5f};
    // Sphere-traces straight back from 0.5 in front of the head. The hit point becomes the eye
    // centre and the gradient there its outward normal.
    Vector3 p = march(field, start, {0, 0, -1}, 64);
    body.eyePos[side] = p;
    body.eyeNormal[side] = normalize(field.grad(p));
    // The socket centre sits 0.02464 out along the normal with radius 0.06496; the second eye's
    // march already sees the first socket.
    field.sockets.push_back({p + body.eyeNormal[side] * 0.02464f, 0.06496f});
  }
  // Marches down from 0.6 above the head centre to the top of the skull, which crownMatrix later
  // uses for the hat.
  body.crown = march(field, {head.x, head.y + 0.6f, head.z}, {0, -1, 0}, 96);
  body.crownScale = 1.25f * params.headSize;

  // Nose, not seen by the marches above.
  Draws nose{static_cast<uint32_t>(params.seed) * 40503u + 977u};
  const float r = nose.next() * 0.012f * params.wobble;
  const float X = 1.12f * params.headSize, N = params.noseSize;
  const Vector3 P{head.x, head.y + 0.01f * X, head.z + 0.17f * X};
  const Vector3 Q = P + Vector3{0.2f * r * X, -0.025f * N * X, 0.06f * N * X};
  const Vector3 T = P + Vector3{0.5f * r * X, -0.085f * N * X, 0.07f * N * X};
  // Added after the marches, so the eye and crown points ignore the nose; it belongs to bone 1
  // with the full jiggle weight of 1.
  field.add(P, Q, 0.017f * N, 0.025f * N, 1, 1, {1, 1, 1});
  field.add(Q, T, 0.025f * N, 0.039f * N, 1, 1, {1.12f, 1, 0.95f});

  // Grid over the box, grown to hold the nose tip.
  const float grow = 0.05f * N + k;
  Vector3 lo = Vector3Min(field.boxMin, T - Vector3{grow, grow, grow});
  Vector3 hi = Vector3Max(field.boxMax, T + Vector3{grow, grow, grow});
  const float step = 0.021f;
  // Cell counts at 0.021 spacing; body.grid keeps the lattice points, one more than the cells on
  // each axis.
  const int cx = sdf::cellCount(lo.x, hi.x, step);
  const int cy = sdf::cellCount(lo.y, hi.y, step);
  const int cz = sdf::cellCount(lo.z, hi.z, step);
  body.grid[0] = cx + 1;
  body.grid[1] = cy + 1;
  body.grid[2] = cz + 1;
  std::vector<Vector3>& pos = body.positions;
  std::vector<int32_t> tris;
  // kFieldSlope is passed as the bound on how fast this field can change with distance.
  sdf::surfaceNets(sdf::refTo(field), lo, Vector3{step, step, step}, cx, cy, cz, pos, tris, kFieldSlope);

  // Projection, normals and shade.
  const size_t count = pos.size();
  body.normals.resize(count);
  body.shade.resize(count);
  const float h = 0.0015f;
  for (size_t vi = 0; vi < count; ++vi) {
    Vector3 p = pos[vi];
    for (int it = 0; it < 3; ++it) {
      float f = field(p);
      Vector3 g = field.grad(p);
      float gg = dot(g, g);
      // At a flat spot there is no direction to move in, so the vertex stays where it is.
      if (gg < 1e-12f) break;
      // A Newton step toward the zero surface: with g equal to 2h times the gradient,
      // f·grad/|grad|² equals g·2hf/|g|². For example, f = 0.004 with a unit gradient moves the
      // vertex 0.004 against the gradient.
      Vector3 s = g * (2.0f * h * f / gg);
      float sl = length(s);
      // Limited to half a grid step (0.0105) per iteration, so three steps move a vertex by at
      // most about 1.5 cells.
      if (sl > 0.0105f) s = s * (0.0105f / sl);
      p = p - s;
    }
    pos[vi] = p;
    Vector3 n = normalize(field.grad(p));
    body.normals[vi] = n;
    const float dist[3] = {0.02f, 0.045f, 0.08f};
    const float weight[3] = {1.0f, 0.7f, 0.49f};
    float sum = 0.0f;
    // In open space the field read at distance d along the normal is d; each shortfall counts
    // relative to d, and the farther samples weigh less.
    for (int s = 0; s < 3; ++s) sum += std::fmax(dist[s] - field(p + n * dist[s]), 0.0f) * weight[s] / dist[s];
    float ao = std::fmax(1.0f - 0.75f * sum, 0.0f);
    // ao = 1 gives 255 and ao = 0 gives 140 (0.55 x 255), the range noted on Body::shade.
    body.shade[vi] = static_cast<uint8_t>((ao * 0.45f + 0.55f) * 255.0f);
  }

  // Winding from the vertex normals.
  body.indices.reserve(tris.size());
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    int i0 = tris[t], i1 = tris[t + 1], i2 = tris[t + 2];
    Vector3 N = body.normals[i0] + body.normals[i1] + body.normals[i2];
    // A triangle whose face normal opposes the sum of its vertex normals is flipped, so winding
    // follows the surface's outward side.
    if (dot(N, cross(pos[i1] - pos[i0], pos[i2] - pos[i0])) < 0.0f) std::swap(i1, i2);
    body.indices.push_back(static_cast<uint16_t>(i0));
    body.indices.push_back(static_cast<uint16_t>(i1));
    body.indices.push_back(static_cast<uint16_t>(i2));
  }

  // Skinning weights and jiggle weight.
  const float sigma = 0.018f * params.blend;
  const size_t primCount = field.prims.size();
  std::vector<float> di(primCount);
  body.boneIds.assign(count * 4, 0);
  body.boneWeights.assign(count * 4, 0.0f);
  body.flab.assign(count, 0.0f);
  for (size_t vi = 0; vi < count; ++vi) {
    Vector3 p = pos[vi];
    float dmin = 1e30f;
    float bmin[kBoneCount];
    for (float& b : bmin) b = 1e9f;
    for (size_t q = 0; q < primCount; ++q) {
      di[q] = blobfield::primDist(field.prims[q], p);
      dmin = std::fmin(dmin, di[q]);
      int bone = field.prims[q].bone;
      bmin[bone] = std::fmin(bmin[bone], di[q]);
    }
    float num = 0.0f, den = 0.0f;
    for (size_t q = 0; q < primCount; ++q) {
      // The nearest primitive contributes exactly 1, so den is at least 1 and the division below
      // is defined.
      float e = std::exp(-(di[q] - dmin) / sigma);
      num += e * field.prims[q].flab;
      den += e;
    }
    body.flab[vi] = num / den;
    int ids[4] = {0, 0, 0, 0};
    float ws[4] = {0, 0, 0, 0};
    for (int b = 0; b < kBoneCount; ++b) {
      // A bone is scored by its nearest primitive; a bone with no primitive keeps 1e9 and scores
      // about 0.
      float cb = std::exp(-(bmin[b] - dmin) / sigma);
      // Insertion into four slots kept heaviest first; a tie does not displace, so the lower bone
      // number stays ahead.
      for (int slot = 0; slot < 4; ++slot) {
        if (cb > ws[slot]) {
          for (int s = 3; s > slot; --s) {
            ws[s] = ws[s - 1];
            ids[s] = ids[s - 1];
          }
          ws[slot] = cb;
          ids[slot] = b;
          break;
        }
      }
    }
    // The nearest bone always scores 1, so total is at least 1 and the four weights sum to 1 after
    // dividing.
    float total = ws[0] + ws[1] + ws[2] + ws[3];
    for (int s = 0; s < 4; ++s) {
      body.boneIds[vi * 4 + s] = static_cast<uint8_t>(ids[s]);
      body.boneWeights[vi * 4 + s] = ws[s] / total;
    }
  }
  // Built last because it reads the final positions, indices and weights.
  body.coarse = coarseBodyLevels(body);
}

std::vector<simplify::Level> coarseBodyLevels(const Body& body) {
  // The skin weights, spread over all twelve bones, are what a collapse should not blur:
  // a joint keeps its vertices so it still bends smoothly.
  const size_t n = body.positions.size();
  std::vector<float> weights(n * kBoneCount, 0.0f);
  for (size_t v = 0; v < n; ++v)
    for (int s = 0; s < 4; ++s) weights[v * kBoneCount + body.boneIds[v * 4 + s]] += body.boneWeights[v * 4 + s];
  simplify::Input in;
  in.positions = body.positions.data();
  in.vertexCount = static_cast<int>(n);
  in.indices = body.indices.data();
  in.indexCount = static_cast<int>(body.indices.size());
  in.attributes = weights.data();
  in.attributeStride = kBoneCount;
  in.attributeWeight = 0.3f;
  return simplify::buildLevels(in, std::vector<int>(std::begin(kBodyBudgets), std::end(kBodyBudgets)));
}

void loadCharacters() {
  gBodies.assign(kBodyCount, Body{});
  std::vector<std::function<void()>> bodies;
  // gBodies is sized before any job runs, so each job writes only its own element and no
  // reallocation can move it.
  for (int i = 0; i < kBodyCount; ++i) bodies.push_back([i] { buildBody(blobParamsFor(i), gBodies[i]); });
  loadHatsWith(bodies);
}

void loadBlobBodies() {
  gBodies.assign(kBodyCount, Body{});
  std::thread threads[kBodyCount];
  for (int i = 0; i < kBodyCount; ++i) {
    auto work = [i] { buildBody(blobParamsFor(i), gBodies[i]); };
    try {
      // One thread per body, each writing only gBodies[i].
      threads[i] = std::thread(work);
    } catch (const std::system_error&) {
      work();  // no thread to be had: build this body here
    }
  }
  // Slots built inline never started a thread and are not joinable, so they are skipped.
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace gfx
