// The chat in the lower left: the entry box with its blinking caret while the player types, and
// above it the latest received lines, newest at the bottom, fading out twelve seconds after they
// arrived (shown at full strength while the entry box is open).
#pragma once

#include <string>

#include "raylib.h"

namespace game {

// One received line as shown: the sender's label ("you" or the name, without the colon), the
// sender's colour, the text and its age in seconds.
struct ChatShown {
    std::string label;
    Color color{};
    std::string text;
    float age = 0.0f;
};

// The strength of a received line: 1 while the entry box is open, else min((12 - age) x 1.5, 1).
float chatStrength(float age, bool open);
// How many received lines show at most.
inline int chatLinesShown(bool open) { return open ? 10 : 6; }
// The received text as it fits beside a label room of `labelRoom` pixels: its end gives way to
// ".." while the line would be wider than 620 u.
std::string fitChatText(Font ui, const std::string& text, float labelRoom, float u);
// The entry line's visible part: its start scrolls out while it is wider than `room`.
std::string scrollChatEntry(Font ui, const std::string& shown, float size, float room);

// Draws the entry box (when open) and the received lines, newest last in `lines`. `now` is the
// clock in seconds that blinks the caret.
void drawChatView(Font ui, float screenHeight, bool open, const std::string& entry, float now, const ChatShown* lines,
                  int count);

}  // namespace game
