// The HUD's whole-screen parts: the connection screen and the pause menu with its key help.
#pragma once

#include "game/hud_markers.h"
#include "raylib.h"

namespace game {

// Client state 0 "CONNECTING"; 2 and 3 "DISCONNECTED" with the error text, or
// "the server turned us away" when it is empty.
void drawConnectionScreen(const HudScreen& s, Font ui, int clientState, const char* error);

// The pause menu's three cards in a row, centred, at scale s pixels per layout unit.
struct PauseCards {
    float scale = 0;
    Rectangle board{}, help{}, picker{};
};
PauseCards pauseCards(const HudScreen& s);

// The pause menu shows while the cursor is free (unless a run under the autopilot or with a
// screenshot path), and always with the menu option.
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

}  // namespace game
