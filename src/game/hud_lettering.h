// The HUD's lettering and shapes: flat poster lettering in ink on bone cards with brass and
// blood accents, outlined text that reads over any scene, slanted cut bar segments and italic
// seven-segment numerals. Every function draws at once with the game library's 2D calls in the
// current transform (so they also work inside the tilted health and ammunition panels) and keeps
// no state.
//
// Conventions: positions are pixels with y down, a text's position is the top-left of its box;
// align 0 left, 1 centred on x, 2 right of x; widths come from MeasureTextEx with the same font,
// size and spacing as the drawing.
#pragma once

#include "raylib.h"

namespace game {

inline constexpr Color kInk{14, 14, 18, 255};
inline constexpr Color kBone{238, 238, 240, 255};
inline constexpr Color kBlood{226, 52, 44, 255};
inline constexpr Color kBrass{255, 186, 64, 255};
// Only inside outlines: the dark outline and the light rim (alpha from the caller's colour).
inline constexpr Color kOutlineDark{10, 10, 14, 255};
inline constexpr Color kRimLight{250, 250, 252, 255};

// Seven-segment lit bits per digit: bit 0 top, 1 upper right, 2 lower right, 3 bottom,
// 4 lower left, 5 upper left, 6 middle.
namespace seg {
inline constexpr unsigned char kDigit[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
}

// An alpha byte from a fraction: (int)(clamp(f, 0, 1) * 255).
unsigned char alphaOf(float fraction);
// The colour with alpha (int)(clamp(f, 0, 1) * 255).
Color withAlpha(Color c, float fraction);
// The colour with alpha (int)(alpha * f), f clamped to 0..1 first so the byte never wraps.
Color scaleAlpha(Color c, float f);
// The colour with the given alpha byte.
inline Color alphaByte(Color c, unsigned char a) { return Color{c.r, c.g, c.b, a}; }

// MeasureTextEx's width.
float textWidth(Font font, const char* text, float size, float spacing);

// A small caption with a light rim inside a dark outline (letter spacing 0.22 size).
// Only align 2 moves the text.
void rimLabel(Font font, const char* text, float x, float y, float size, Color color, int align);
// Text with a soft ink outline and a drop shadow (letter spacing 0.04 size).
void inkText(Font font, const char* text, float x, float y, float size, Color color, int align);
// The game's plain text call: inkText with `ink`, else DrawTextEx (spacing 0.04 size) after aligning.
void plainText(Font font, const char* text, float x, float y, float size, Color color, int align, bool ink);
// A filled card with an outline, faded as a whole by alpha (clamped to 0..1).
void plate(Rectangle r, float thick, Color fill, Color line, float alpha);
// A keyboard key cap with its label; returns the cap's width.
float keycap(Font font, const char* label, float x, float y, float h, float thick);
// The width keycap draws for `label` at height h.
float keycapWidth(Font font, const char* label, float h);
// The parallelogram of a box whose top edge is shifted right by `slant`, as two counter-clockwise triangles.
void slantedBox(float x, float y, float w, float h, float slant, Color color);
// One slanted bar segment with a light rim and a dark outline; nothing when w <= 0.
void slabCut(float x, float y, float w, float h, float slant, float rim, float ink, Color color);
// Width of segText's text at size s: the advances (0.68 s, '/' 0.56 s) less 0.16 s.
float segWidth(const char* text, float size);
// Segments of a round stroke cap of a radius in pixels: 8 to 36, fewer the smaller it is.
int capSegments(float radius);
// Italic seven-segment numerals with ghost segments, outline, rim and an optional glow behind.
// Only align 2 moves the text.
void segText(Texture glow, const char* text, float x, float y, float size, Color color, int align, float glowAmount,
             float thick);

}  // namespace game
