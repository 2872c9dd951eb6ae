// The round banner (the map's title as it begins, the winner plate with the count to the next
// map) and the pause menu's map picker, which switches the whole room to the map clicked.
#pragma once

#include <string>

#include "raylib.h"

namespace game {

// The title's strength at `mapClock` seconds into a map: rises over the first third of a second,
// fades over the last two thirds before 3.5 s; 0 from 3.5 s on.
float titleStrength(float mapClock);
// The winner plate's strength with `left` seconds of the six-second countdown to go.
float winnerStrength(float left);
// "NEXT: <name of map id + 1> IN <whole seconds left, rounded up>".
std::string nextMapLine(int mapId, int countdownTicks);

// The title of the map: its name and goal, centred near the top.
void drawMapTitle(Font ui, float sw, float sh, const char* name, bool range, float mapClock);
// The winner plate: "FIRST TO 10", the headline and the next map.
void drawWinnerPlate(Font ui, float sw, float sh, const char* headline, Color winnerColor, int mapId,
                     int countdownTicks);

// The map picker's sixteen rows (ids 0..14, then the firing range) in the card r at scale s.
struct PickerLayout {
    Rectangle rows[16]{};
    float pitch = 0.0f;
    float textSize = 0.0f;
    float textInset = 0.0f;  // from a row's top to its text's top
};
PickerLayout pickerLayout(Rectangle r, float s);
// Map id of a picker row: 0..14, and 200 for row 15.
int pickerRowMap(int row);
// Draws the card; returns the map id of the row clicked this frame, or -1.
int drawMapPicker(Font ui, Rectangle r, float s, int currentMap, Vector2 mouse, bool clicked);

}  // namespace game
