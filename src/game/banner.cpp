// Round banner and map picker (see banner.h).
#include "game/banner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/hud_lettering.h"
#include "game/map_names.h"
#include "game/panel_text.h"

namespace game {

float titleStrength(float mapClock) {
    // The negated comparison also returns 0 for a NaN clock.
    if (!(mapClock < 3.5f)) return 0.0f;
    // Rises at 3 per second and falls at 1.5 per second, capped at 1: at 0.1 s this is 0.3, at 3 s
    // it is min(0.75, 9, 1) = 0.75.
    const float g = std::min(std::min((3.5f - mapClock) * 1.5f, mapClock * 3.0f), 1.0f);
    // The clamp catches a negative clock, where mapClock x 3 would go below 0.
    return std::clamp(g, 0.0f, 1.0f);
}

// Reaches full strength two thirds of a second into the countdown: left 5.8 gives 0.6, and from
// 5.67 s down it stays 1.
float winnerStrength(float left) { return std::min((6.0f - left) * 3.0f, 1.0f); }

std::string nextMapLine(int mapId, int countdownTicks) {
    // Ticks run at 60 per second and round up, so 61 ticks read as 2 seconds.
    const int seconds = (int)std::ceil((float)countdownTicks / 60.0f);
    char line[96];
    std::snprintf(line, sizeof line, "NEXT: %s IN %d", mapName(mapId + 1), seconds);
    return line;
}

void drawMapTitle(Font ui, float sw, float sh, const char* name, bool range, float mapClock) {
    const float g = titleStrength(mapClock);
    if (g <= 0.0f) return;
    // Every size scales from a layout 900 pixels high.
    const float u = sh / 900.0f;
    const float top = 0.18f * sh;
    inkText(ui, name, sw / 2.0f, top, 56.0f * u, withAlpha(kBone, g), 1);
    char goal[64];
    if (range) {
        std::snprintf(goal, sizeof goal, "WALK OVER A GUN TO SWAP TO IT");
    } else {
        std::snprintf(goal, sizeof goal, "FIRST TO %d KILLS", 10);
    }
    textCentred(ui, goal, sw / 2.0f, top + 66.0f * u, 15.0f * u, 0.22f * 15.0f * u, withAlpha(kBrass, g));
}

void drawWinnerPlate(Font ui, float sw, float sh, const char* headline, Color winnerColor, int mapId,
                     int countdownTicks) {
    const float u = sh / 900.0f;
    const float left = (float)countdownTicks / 60.0f;
    const float a = winnerStrength(left);
    const float size = 64.0f * u, spacing = 0.06f * size;
    // The plate is the headline plus 120 u of margin, but never narrower than 560 u.
    const float width = std::max(120.0f * u + widthOf(ui, headline, size, spacing), 560.0f * u);
    const Rectangle r{(sw - width) / 2.0f, 0.2f * sh, width, 170.0f * u};
    plate(r, u, withAlpha(kBone, 0.94f * a), withAlpha(kInk, 0.4f * a), 1.0f);
    // An 8 u strip of the winner's colour down the plate's left edge, faded along with the plate.
    DrawRectangleRec(Rectangle{r.x, r.y, 8.0f * u, 170.0f * u}, scaleAlpha(winnerColor, a));
    const float cx = sw / 2.0f;
    char line[64];
    std::snprintf(line, sizeof line, "FIRST TO %d", 10);
    textCentred(ui, line, cx, r.y + 18.0f * u, 14.0f * u, 0.22f * 14.0f * u, withAlpha(kInk, 0.6f * a));
    textCentred(ui, headline, cx, r.y + 38.0f * u, size, spacing, withAlpha(kInk, a));
    const std::string next = nextMapLine(mapId, countdownTicks);
    textCentred(ui, next.c_str(), cx, r.y + 124.0f * u, 18.0f * u, 0.22f * 18.0f * u, withAlpha(kInk, 0.85f * a));
}

PickerLayout pickerLayout(Rectangle r, float s) {
    PickerLayout l;
    const float T = 14.0f * s;
    const float top = r.y + 72.0f * s;
    // Sixteen rows share the space between the 72 s header and the bottom margin T, capped at 30
    // s: a 600-high card at s = 1 gives min(514 / 16, 30) = min(32.1, 30) = 30.
    l.pitch = std::min((r.y + r.height - T - top) / 16.0f, 30.0f * s);
    l.textSize = 0.56f * l.pitch;
    // Centres the text in the row box, which is 3 s shorter than the pitch to leave a gap between
    // rows.
    l.textInset = (l.pitch - 3.0f * s - l.textSize) / 2.0f;
    for (int i = 0; i < 16; ++i)
        l.rows[i] = Rectangle{r.x + T, top + (float)i * l.pitch, r.width - 2.0f * T, l.pitch - 3.0f * s};
    return l;
}

// Row 15 holds the firing range's id 200; the other rows map one to one.
int pickerRowMap(int row) { return row == 15 ? 200 : row; }

int drawMapPicker(Font ui, Rectangle r, float s, int currentMap, Vector2 mouse, bool clicked) {
    const float x = r.x, y = r.y, w = r.width;
    const float T = 14.0f * s;
    DrawRectangleRec(r, kBone);
    DrawRectangleLinesEx(r, std::max(s, 1.0f), alphaByte(kInk, 102));
    textCentred(ui, "MAP", x + w / 2.0f, y + 24.0f * s, T, 0.22f * T, alphaByte(kInk, 204));
    textCentred(ui, "CLICK TO SWITCH EVERYONE", x + w / 2.0f, y + 46.0f * s, 10.0f * s, 0.22f * 10.0f * s,
                alphaByte(kInk, 127));
    const PickerLayout l = pickerLayout(r, s);
    const float t = l.textSize, spacing = 0.04f * t;
    int picked = -1;
    for (int row = 0; row < 16; ++row) {
        const int id = pickerRowMap(row);
        const Rectangle box = l.rows[row];
        const bool hover = CheckCollisionPointRec(mouse, box);
        // The current map's row stays brass even when hovered; the hover shade marks only the
        // others.
        if (id == currentMap)
            DrawRectangleRec(box, kBrass);
        else if (hover)
            DrawRectangleRec(box, alphaByte(kInk, 25));
        char label[16];
        // The range row shows a dash rather than its id 200.
        if (row == 15)
            std::snprintf(label, sizeof label, "-");
        else
            std::snprintf(label, sizeof label, "%d", id);
        const float textTop = box.y + l.textInset;
        textLeft(ui, label, x + T + 10.0f * s, textTop, t, spacing, alphaByte(kInk, 114));
        textLeft(ui, mapName(id), x + T + 42.0f * s, textTop, t, spacing, kInk);
        // Rows are pitch apart but 3 s shorter than it, so they never overlap and at most one is
        // hovered; drawing goes on for the rest.
        if (clicked && hover) picked = id;
    }
    return picked;
}

}  // namespace game
