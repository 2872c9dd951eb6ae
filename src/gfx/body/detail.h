#pragma once
// How much detail a character is drawn with: the full meshes near the camera, coarser levels
// (built at start-up) as it gets smaller on screen, and the coarsest wherever only its depth
// or silhouette counts (shadow map, smoke depth, outline mask).

#include "raylib.h"

namespace gfx {

class Renderer;

// Level 0 is the full mesh; levels 1 and 2 are coarser.
constexpr int kDetailLevels = 3;
// Triangle budgets of levels 1 and 2: bodies (about 24k triangles in full) and hats (37-52k).
constexpr int kBodyBudgets[kDetailLevels - 1] = {6000, 1500};
constexpr int kHatBudgets[kDetailLevels - 1] = {8000, 2000};
// A character's bounding sphere (centred on the chest, holding body and hat).
constexpr float kCharacterRadius = 1.0f;
// Smallest projected height in pixels of that sphere that is drawn at level 0, and at level 1.
constexpr float kDetailPixels[kDetailLevels - 1] = {320.0f, 120.0f};

// The level for a character whose bounding sphere is `pixels` high on screen.
int detailForPixels(float pixels);

// Height in pixels of a sphere seen through a view and a projection matrix on a target
// `height` pixels high; very large when the camera is inside it, 0 when it lies wholly
// behind the camera.
float projectedPixels(const Matrix& view, const Matrix& projection, float height, Vector3 centre, float radius);
// The same in the current 3-D mode and render target.
float projectedPixels(Vector3 centre, float radius);

// Set by the game while it draws characters for their silhouette only (the outline mask):
// they keep the level of the lit picture, so the outline hugs the body exactly, but leave out
// what lies inside the outline (pupils and eye highlights).
extern bool silhouetteOnly;

// The level a character centred at `centre` (bounding radius `radius`) is drawn at now:
// the coarsest in depth-only passes (shadow map, smoke depth) unless only the silhouette is
// drawn, by projected size otherwise.
int characterDetail(const Renderer& renderer, Vector3 centre, float radius = kCharacterRadius);

}  // namespace gfx
