// Library-internal helpers of the 2D drawing code.
#pragma once

#include "raylib.h"

namespace gamelib {

// DrawTexturePro's quad without touching the batch texture: the caller has set it with rlSetTexture.
// Lets text queue all its glyphs under one texture switch.
void texturedQuad(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);

}  // namespace gamelib
