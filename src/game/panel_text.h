// Small text helpers shared by the pause-menu cards and the HUD's panels: text measured and drawn
// in one font with a letter spacing given as a share of the size.
#pragma once

#include "raylib.h"

namespace game {

// Draws `text` with its top-left at (x, y).
inline void textLeft(Font font, const char* text, float x, float y, float size, float spacing, Color color) {
    DrawTextEx(font, text, Vector2{x, y}, size, spacing, color);
}
// Draws `text` centred on x, top at y.
inline void textCentred(Font font, const char* text, float cx, float y, float size, float spacing, Color color) {
    const float w = MeasureTextEx(font, text, size, spacing).x;
    DrawTextEx(font, text, Vector2{cx - w / 2.0f, y}, size, spacing, color);
}
inline float widthOf(Font font, const char* text, float size, float spacing) {
    return MeasureTextEx(font, text, size, spacing).x;
}

}  // namespace game
