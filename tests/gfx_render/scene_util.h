// Scene helpers shared by the renderer's windowed tests and its picture program.
#ifndef TESTS_GFX_RENDER_SCENE_UTIL_H
#define TESTS_GFX_RENDER_SCENE_UTIL_H

#include "gfx/render/renderer.h"
#include "raylib.h"
#include "sim/map.h"

namespace rtest {

// An axis-aligned box as a non-indexed mesh whose vertex colours are `color` (its alpha carries
// the pattern id), uploaded.
Mesh patternBox(Vector3 lo, Vector3 hi, Color color);
// The same box, not uploaded (for Renderer::loadTown).
Mesh patternBoxArrays(Vector3 lo, Vector3 hi, Color color);

// Draws every visible solid of the map as a box in its paint colour (for maps whose town mesh is
// not built); pattern-free.
void drawSolidsAsBoxes(gfx::Renderer& r, const sim::Map& map);

// One whole frame into `target`: shadow pass around the camera, lit pass with sky, world and
// solids, then the additive glows.
void renderFrame(gfx::Renderer& r, const sim::Map& map, const Camera3D& cam, RenderTexture2D target, float time,
                 bool solidsAsBoxes);

}  // namespace rtest

#endif
