#pragma once
// Drawing one living character: the blob body in the player's colour with its eyes, the
// hat at the head and the gun in the right hand.

#include <cstdint>

#include "gfx/body/anim.h"
#include "gfx/body/pose.h"

namespace gfx {

class Renderer;

// colour: player colour index; body: body variant (the game passes the slot); hat:
// gfx::Hat. `character` keeps skins of characters sharing a body number apart (0 for the
// living players).
void drawCowboy(Renderer& renderer, const Pose& pose, const Eyes& eyes, int colour, int body, bool highlighted,
                uint8_t hat, uint32_t character = 0);

}  // namespace gfx
