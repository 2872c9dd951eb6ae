/*
 * Builds the six hat models and turns them into per-vertex colours for drawing. Each id 1..6 has a
 * distance function, a paint function and a mesh box; buildHat meshes the distance field, paints
 * each vertex, bakes a shade from ambient occlusion and normal, records the hat's depth below its
 * origin and then derives the coarse levels from that paint. The build runs once per run, guarded
 * by one once_flag, either on one thread per hat or through runBuildTasks alongside other work.
 * hatTintKey and hatVertexColours then turn a built model and a wearer colour into a cache key and
 * final RGBA bytes.
 */
#include "gfx/body/hats.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "gfx/body/build_pool.h"
#include "gfx/body/detail.h"
#include "gfx/body/hat_shapes.h"

namespace gfx {

// Entry 0 is never built, so it keeps built false and floor 0.05.
HatModel gHats[kHatCount];

namespace {

// Shared by loadHats and loadHatsWith, so whichever runs first does the build and the other finds
// it done.
std::once_flag gBuilt;

using DistFn = float (*)(Vector3);
using PaintFn = Paint (*)(Vector3, Vector3);

// Entry 0 of kDesigns is a placeholder with null functions; buildHat never reaches it, and hatGrid
// hands its box out for bad ids.
struct HatDesign {
  DistFn dist;
  PaintFn paint;
  HatGrid grid;
};

// The party hat's box reaches down to -0.09 (not -0.075) so the ruffle on its leaning
// side closes instead of being cut open by the box.
const HatDesign kDesigns[kHatCount] = {
    {nullptr, nullptr, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
    {cowboy::dist, cowboy::paint, {{-0.38f, -0.115f, -0.35f}, {0.38f, 0.19f, 0.35f}, {0.0082f, 0.0042f, 0.0082f}}},
    {tophat::dist, tophat::paint, {{-0.275f, -0.105f, -0.255f}, {0.275f, 0.26f, 0.255f}, {0.0072f, 0.0036f, 0.0072f}}},
    {beanie::dist, beanie::paint, {{-0.235f, -0.185f, -0.235f}, {0.235f, 0.175f, 0.235f}, {0.0072f, 0.0072f, 0.0072f}}},
    {cap::dist, cap::paint, {{-0.215f, -0.175f, -0.215f}, {0.215f, 0.085f, 0.36f}, {0.0068f, 0.0038f, 0.0068f}}},
    {party::dist, party::paint, {{-0.14f, -0.09f, -0.14f}, {0.2f, 0.34f, 0.14f}, {0.005f, 0.005f, 0.005f}}},
    {crown::dist, crown::paint, {{-0.245f, -0.165f, -0.235f}, {0.245f, 0.11f, 0.235f}, {0.0058f, 0.0058f, 0.0058f}}},
};

// Each thread writes only its own gHats entry, so the builds share no state.
void buildAll() {
  std::thread threads[kHatCount];
  for (int id = 1; id < kHatCount; ++id) {
    try {
      threads[id] = std::thread([id] { buildHat(id, gHats[id]); });
    } catch (const std::system_error&) {
      // A failed thread start leaves threads[id] default-constructed, which the join loop skips as
      // not joinable.
      buildHat(id, gHats[id]);  // no thread to be had: build it here
    }
  }
  for (int id = 1; id < kHatCount; ++id)
    if (threads[id].joinable()) threads[id].join();
}

}  // namespace

// Out-of-range ids get entry 0's box: lo and hi at the origin, step 1.
HatGrid hatGrid(int id) { return (id >= 1 && id < kHatCount) ? kDesigns[id].grid : kDesigns[0].grid; }

void buildHat(int id, HatModel& out) {
  if (id < 1 || id >= kHatCount) return;
  const HatDesign& design = kDesigns[id];
  sdf::mesh(design.dist, design.grid.lo, design.grid.hi, design.grid.step, 0.03f, out.surface);
  const size_t n = out.surface.vertices.size();
  out.colours.assign(n, Color{0, 0, 0, 255});
  out.shade.assign(n, 0.0f);
  out.tintWeight.assign(n, 0.0f);
  out.tinted = false;
  // Starts at 0, so floor below is never negative: a hat whose lowest vertex is at y -0.1 gets
  // floor 0.1, one with nothing below the origin gets 0.
  float lowest = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    Vector3 p = out.surface.vertices[i], nrm = out.surface.normals[i];
    Paint paint = design.paint(p, nrm);
    out.colours[i] = paint.colour;
    out.tintWeight[i] = paint.weight;
    if (paint.weight > 0.0f) out.tinted = true;
    // Example: occlusion 1 with the normal straight up gives 1.0 x 1.0 = 1.0; occlusion 0 facing
    // straight down gives 0.5 x 0.86 = 0.43.
    out.shade[i] = (out.surface.ao[i] * 0.5f + 0.5f) * (nrm.y * 0.07f + 0.93f);
    lowest = std::fmin(lowest, p.y);
  }
  out.floor = -std::fmin(0.0f, lowest);
  // Must follow the paint loop, since coarseHatLevels reads colours and tintWeight.
  out.coarse = coarseHatLevels(out);
  // Set last, so drawHat and hatFloor see only finished models.
  out.built = true;
}

std::vector<simplify::Level> coarseHatLevels(const HatModel& hat) {
  // Paint and tint weight make a collapse dearer, so bands, stripes, stitches and jewels
  // keep their borders longest.
  const size_t n = hat.surface.vertices.size();
  // Four attributes per vertex: red, green and blue scaled to 0..1, then tint weight.
  std::vector<float> paint(n * 4);
  for (size_t v = 0; v < n; ++v) {
    paint[v * 4 + 0] = hat.colours[v].r / 255.0f;
    paint[v * 4 + 1] = hat.colours[v].g / 255.0f;
    paint[v * 4 + 2] = hat.colours[v].b / 255.0f;
    paint[v * 4 + 3] = hat.tintWeight[v];
  }
  simplify::Input in;
  in.positions = hat.surface.vertices.data();
  in.vertexCount = static_cast<int>(n);
  in.indices = hat.surface.indices.data();
  in.indexCount = static_cast<int>(hat.surface.indices.size());
  in.attributes = paint.data();
  in.attributeStride = 4;
  in.attributeWeight = 1.0f;
  return simplify::buildLevels(in, std::vector<int>(std::begin(kHatBudgets), std::end(kHatBudgets)));
}

void loadHats() { std::call_once(gBuilt, buildAll); }

void loadHatsWith(const std::vector<std::function<void()>>& others) {
  bool ran = false;
  // ran is set only when this call is the one doing the build.
  std::call_once(gBuilt, [&] {
    ran = true;
    // The four large hats take longest (crown, top and cowboy hats, cap); the two small ones
    // fill the end.
    std::vector<std::function<void()>> tasks;
    for (int id : {Hat::Cowboy, Hat::TopHat, Hat::Crown, Hat::Cap}) tasks.push_back([id] { buildHat(id, gHats[id]); });
    tasks.insert(tasks.end(), others.begin(), others.end());
    for (int id : {Hat::Beanie, Hat::Party}) tasks.push_back([id] { buildHat(id, gHats[id]); });
    runBuildTasks(tasks);
  });
  // The hats are already built (here or by loadHats), so only others run.
  if (!ran) runBuildTasks(others);
}

// Calls loadHats, so the first call may run the whole build on this thread.
float hatFloor(int id) {
  loadHats();
  if (id >= 0 && id < kHatCount && gHats[id].built) return gHats[id].floor;
  return 0.05f;
}

const char* hatName(int id) {
  switch (id) {
    case 1: return "COWBOY HAT";
    case 2: return "TOP HAT";
    case 3: return "BEANIE";
    case 4: return "CAP";
    case 5: return "PARTY HAT";
    case 6: return "CROWN";
    default: return "NO HAT";
  }
}

uint32_t hatTintKey(const HatModel& hat, Color tint) {
  if (!hat.tinted) return 0;
  // Bit 24 keeps a tinted key non-zero even for a black wearer, leaving 0 to mean one shared mesh;
  // red (255,0,0) gives 0x1FF0000.
  return ((uint32_t(tint.r) << 16) | (uint32_t(tint.g) << 8) | uint32_t(tint.b)) | 0x1000000u;
}

// rgba needs four bytes per entry of colours. The weight is clamped to 0..1 and blended linearly
// with truncation: from 200 toward 100 at weight 0.5 gives 150; the result is then scaled by the
// baked shade.
void hatVertexColours(const HatModel& hat, Color tint, unsigned char* rgba) {
  for (size_t i = 0; i < hat.colours.size(); ++i) {
    float w = hat.tintWeight[i];
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    Color c = hat.colours[i];
    auto blend = [w](unsigned char from, unsigned char to) {
      return static_cast<unsigned char>(static_cast<float>(from) +
                                        (static_cast<float>(to) - static_cast<float>(from)) * w);
    };
    Color mixed{blend(c.r, tint.r), blend(c.g, tint.g), blend(c.b, tint.b), 255};
    Color out = mulC(mixed, hat.shade[i]);
    rgba[i * 4 + 0] = out.r;
    rgba[i * 4 + 1] = out.g;
    rgba[i * 4 + 2] = out.b;
    rgba[i * 4 + 3] = 255;
  }
}

}  // namespace gfx
