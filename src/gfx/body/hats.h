#pragma once
// The six hats: meshed once per run on six builder threads, painted per vertex with baked
// shading, uploaded lazily per wearer colour and drawn at a hat matrix.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "gfx/body/sdf.h"
#include "gfx/body/simplify.h"
#include "raylib.h"

namespace gfx {

class Renderer;

namespace Hat {
enum : uint8_t { None = 0, Cowboy = 1, TopHat = 2, Beanie = 3, Cap = 4, Party = 5, Crown = 6 };
}
constexpr int kHatCount = 7;  // ids 0..6, 0 meaning no hat

struct HatModel {
  bool built = false;
  sdf::Surface surface;
  std::vector<Color> colours;
  std::vector<float> shade;
  std::vector<float> tintWeight;
  bool tinted = false;
  float floor = 0.05f;  // depth below the origin; 0.05 until built
  // Coarser levels (detail 1, 2, ...): subsets of the surface's vertices, paint and all.
  std::vector<simplify::Level> coarse;
  std::unordered_map<uint32_t, Mesh> meshes;  // by tint key and detail level
};

extern HatModel gHats[kHatCount];

// The mesh box and grid step of a hat (ids 1..6).
struct HatGrid {
  Vector3 lo, hi, step;
};
HatGrid hatGrid(int id);

// Meshes and paints one hat into `out` on the calling thread (ids 1..6), with its coarser
// levels.
void buildHat(int id, HatModel& out);
// The coarser levels of a built hat, within the detail budgets.
std::vector<simplify::Level> coarseHatLevels(const HatModel& hat);
// Builds all six once (six threads, joined); later calls return at once.
void loadHats();
// The same, with `others` (such as the bodies) built on the same threads at once, the
// largest hats first; `others` run even when the hats are built already.
void loadHatsWith(const std::vector<std::function<void()>>& others);
// Depth of a hat below its origin (its collision radius when flying); 0.05 for unknown ids.
float hatFloor(int id);
// "COWBOY HAT" ... "CROWN"; "NO HAT" for 0 and unknown ids.
const char* hatName(int id);

// The draw key of a hat for a wearer colour: 0 when the hat has no tinted vertex.
uint32_t hatTintKey(const HatModel& hat, Color tint);
// Final vertex colours of a hat for a wearer colour (painted colour, tint, baked shade).
void hatVertexColours(const HatModel& hat, Color tint, unsigned char* rgba);

// `level` is the detail level (see detail.h); -1 chooses it from the hat's size on screen.
void drawHat(Renderer& renderer, int id, const Matrix& matrix, Color tint, bool unlit, int level = -1);
// Frees every uploaded hat mesh; the built surfaces stay, so a later draw uploads again.
void unloadHats();

}  // namespace gfx
