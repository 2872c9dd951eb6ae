// The dressing room's panel: twelve colour swatches, seven hat rows, the PLAY button and the key
// hints, on the left of the screen. The keys and clicks it reads are handed in, so the panel can
// be drawn and checked without a window.
#pragma once

#include "raylib.h"

namespace game {

// Where the panel's pieces lie for a screen height (pixels; u = height / 900).
struct DressingLayout {
    float u = 1.0f;
    Rectangle panel{};
    Vector2 title{}, heading{}, colourLabel{}, hatLabel{};
    Rectangle swatch[12]{};
    Rectangle hatRow[7]{};
    Rectangle play{};
    float hintsTop = 0.0f;
};
DressingLayout dressingLayout(float screenHeight);

// The keys of one frame, each pressed this frame.
struct DressingKeys {
    bool right = false, left = false, down = false, up = false;
};
// Steps colour and hat by the keys (right, left, then the hats), then leaves a colour taken
// meanwhile by another player.
void dressingKeys(const DressingKeys& keys, const bool taken[12], int& color, int& hat);

// Draws the panel for the look (color, hat), with the swatches of taken colours struck through.
// A click inside a free swatch or a hat row changes the look (the hat's highlight shows the next
// frame). True when the click landed on PLAY.
bool drawDressingPanel(Font ui, float screenHeight, const bool taken[12], int& color, int& hat, Vector2 mouse,
                       bool clicked);

}  // namespace game
