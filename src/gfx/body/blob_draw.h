#pragma once
// Drawing the blob bodies: skinned per drawn character, re-skinned only when the joints
// move, with eyes and the hat's matrix handed back.

#include <cstdint>

#include "gfx/body/anim.h"
#include "gfx/body/blob_skin.h"
#include "gfx/body/pose.h"
#include "raylib.h"

namespace gfx {

class Renderer;

// Bodies, eyes and hats are drawn in flat colour while set (toggled by the game).
extern bool blobUnlit;

// The clock the jiggle spring runs on (seconds); GetTime unless replaced, e.g. by tests.
void setBlobClock(double (*clock)());

// Draws body number `body` in the pose. `character` tells apart characters that share a
// body number (a ragdoll and the respawned player of its slot): each gets its own skin.
// Writes the hat's matrix to `hat` when given. `level` is the detail level (detail.h); -1
// chooses it for the pass and the body's size on screen.
void drawBlob(Renderer& renderer, const Pose& pose, const Eyes& eyes, Color tint, int body, bool unlit,
              Matrix* hat, uint32_t character = 0, int level = -1);

// The skin kept for a body number and character, null before its first draw.
const Skin* findSkin(int body, uint32_t character = 0);
int skinCount();

// Unloads every skin mesh and empties the bodies; a later draw builds them again.
void unloadBlobBodies();

}  // namespace gfx
