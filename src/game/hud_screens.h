// The HUD's whole-screen parts: the connection screen and the pause menu with its key help.
#pragma once

#include <string>
#include <vector>

#include "game/hud_markers.h"
#include "raylib.h"

namespace game {

// Client state 0 "CONNECTING"; 2 and 3 "DISCONNECTED" with the error text, or
// "the server turned us away" when it is empty, in as many centred lines as it takes, and
// under it how to leave ("PRESS ESCAPE TO QUIT").
void drawConnectionScreen(const HudScreen& s, Font ui, int clientState, const char* error);

// `text` broken at blanks into lines no wider than `width` as measured; a word wider than
// that keeps a line of its own.
std::vector<std::string> wrapText(Font ui, const char* text, float size, float spacing, float width);

// The pause menu's three cards in a row, centred, at scale s pixels per layout unit.
struct PauseCards {
    float scale = 0;
    Rectangle board{}, help{}, picker{};
};
PauseCards pauseCards(const HudScreen& s);

// The pause menu shows only while the cursor is free, so its buttons take clicks: not in a run
// under the autopilot or with a screenshot path unless the menu option asks for it.
bool showsPauseMenu(bool mouseCaptured, bool autopilot, bool screenshot, bool menuOption);

// Dims the picture and draws the help card ("PAUSED" and the sixteen key rows); the caller draws
// the scoreboard and map picker cards into the other two rectangles.
void drawPauseMenu(const HudScreen& s, Font ui, const PauseCards& cards);

// The sixteen rows of key help, left column first.
struct KeyHelpRow {
    const char* keys;
    const char* description;
};
extern const KeyHelpRow kKeyHelp[16];

// Where the key help's two columns go, from the help card's left edge, laid out from the
// measured widths of the caps and descriptions so no description reaches the next column's
// caps or the card's edge; the descriptions shrink only when both columns cannot fit.
struct KeyHelpLayout {
    float capsX[2] = {};  // each column's first cap
    float textX[2] = {};  // each column's descriptions
    float textSize = 0;
};
KeyHelpLayout keyHelpLayout(Font ui, float k);

// The width of a row's caps ("W A S D" is four), 4 k apart, at cap height h.
float keyCapsWidth(Font ui, const char* keys, float h, float k);

}  // namespace game
