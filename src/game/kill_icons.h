// Kill icons: each gun drawn once from the side as a hard-edged white silhouette, for the kill
// feed. Built at start-up after the gun models load.
#pragma once

#include "raylib.h"

namespace game {

inline constexpr int kKillIconWidth = 768, kKillIconHeight = 512;

// The orthographic side view of gun `weapon`: looking along +x at its middle, the muzzle to the
// right, the view 2.5 half-lengths wide (a half-length is at least 0.05).
Camera3D killIconCamera(int weapon);

// Turns a read-back picture into the icon: every pixel white, alpha 255 where it was 128 or more,
// else 0. The image must be 8-bit RGBA. False when no pixel is left opaque: nothing was drawn,
// and the icon is left out rather than shown blank.
bool hardenKillIcon(Image& image);

}  // namespace game
