// The pause menu's scoreboard card (see leaderboard.h).
#include "game/leaderboard.h"

#include <algorithm>
#include <cstdio>

#include "game/hud_lettering.h"
#include "game/panel_text.h"
#include "gfx/render/colors.h"

namespace game {

// Gathers present slots among the first min(count, kSlots) and sorts by kills down, then deaths
// up, then slot; with A at 5 kills 2 deaths and B at 5 kills 1 death, B comes first. Entries of
// order past the returned count are left untouched.
int leaderboardOrder(const net::RosterEntry* roster, int count, int order[net::kSlots]) {
    int n = 0;
    for (int i = 0; i < count && i < net::kSlots; ++i)
        if (roster[i].present) order[n++] = i;
    std::sort(order, order + n, [roster](int a, int b) {
        if (roster[a].kills != roster[b].kills) return roster[a].kills > roster[b].kills;
        if (roster[a].deaths != roster[b].deaths) return roster[a].deaths < roster[b].deaths;
        // The slot tie-break gives a strict order, so equal scores keep the same rows every frame.
        return a < b;
    });
    return n;
}

// Drops one character at a time and appends "..", returning the first that fits; if none fits it
// returns the first character plus "..", and a one-character name too wide is returned as it is.
std::string shortenName(Font font, const std::string& name, float size, float spacing, float room) {
    if (widthOf(font, name.c_str(), size, spacing) <= room) return name;
    std::string base = name, shown = name;
    while (base.size() > 1) {
        base.pop_back();
        shown = base + "..";
        if (widthOf(font, shown.c_str(), size, spacing) <= room) break;
    }
    return shown;
}

// Every size is scaled by s; T is both the title size and the side margin.
void drawLeaderboard(Font ui, Rectangle r, float s, const net::RosterEntry* roster, int count, int ownId, bool range) {
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    const float T = 14.0f * s;
    DrawRectangleRec(r, kBone);
    DrawRectangleLinesEx(r, std::max(s, 1.0f), alphaByte(kInk, 102));
    const float cx = x + w / 2.0f;
    textCentred(ui, "SCOREBOARD", cx, y + 24.0f * s, T, 0.22f * T, alphaByte(kInk, 204));
    char line[64];
    if (range) {
        std::snprintf(line, sizeof line, "THE RANGE");
    } else {
        // The subtitle always reads 10 kills.
        std::snprintf(line, sizeof line, "FIRST TO %d KILLS", 10);
    }
    textCentred(ui, line, cx, y + 46.0f * s, 10.0f * s, 0.22f * 10.0f * s, alphaByte(kInk, 127));

    const float headsTop = y + 66.0f * s;
    // The kills and deaths columns are placed from the card's right edge, so they stay
    // right-aligned at any width.
    const float killsX = x + w - T - 62.0f * s, deathsX = x + w - T - 20.0f * s;
    const float headSize = 11.0f * s;
    textCentred(ui, "K", killsX, headsTop, headSize, 0.22f * headSize, alphaByte(kInk, 153));
    textCentred(ui, "D", deathsX, headsTop, headSize, 0.22f * headSize, alphaByte(kInk, 153));
    DrawRectangleRec(Rectangle{x + T, headsTop + 18.0f * s, w - 2.0f * T, 1.5f * s}, alphaByte(kInk, 76));

    int order[net::kSlots];
    const int n = leaderboardOrder(roster, count, order);
    // With no one present only the headings and rule are drawn.
    if (n == 0) return;
    const float top0 = headsTop + 26.0f * s;
    // Row pitch is an even share of the height left, capped at 30 s; with s = 1 and 300 left, 4
    // rows get 30 and 12 rows get 25. Bars are 3 s shorter than the pitch to leave a gap, text is
    // 56% and the colour square 42% of the pitch.
    const float p = std::min((y + h - T - top0) / (float)n, 30.0f * s);
    const float b = p - 3.0f * s;
    const float t = 0.56f * p, spacing = 0.04f * t;
    const float q = 0.42f * p;
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        const net::RosterEntry& e = roster[i];
        const float rowTop = top0 + (float)k * p;
        const float textTop = rowTop + (b - t) / 2.0f;
        // The player's own row gets a brass bar with an ink strip at its left.
        if (i == ownId) {
            DrawRectangleRec(Rectangle{x + T, rowTop, w - 2.0f * T, b}, kBrass);
            DrawRectangleRec(Rectangle{x + T, rowTop, 4.0f * s, b}, kInk);
        }
        std::snprintf(line, sizeof line, "%d", k + 1);
        textLeft(ui, line, x + T + 10.0f * s, textTop, t, spacing, alphaByte(kInk, 114));
        const Rectangle square{x + T + 34.0f * s, rowTop + (b - q) / 2.0f, q, q};
        DrawRectangleRec(square, gfx::playerColor(e.color));
        DrawRectangleLinesEx(square, std::max(s, 1.0f), kInk);
        const float nameX = x + T + 34.0f * s + q + 10.0f * s;
        // The name may run up to 22 s before the kills column.
        const float room = killsX - 22.0f * s - nameX;
        // An empty name is shown as "someone".
        const std::string name = shortenName(ui, e.name.empty() ? std::string("someone") : e.name, t, spacing, room);
        textLeft(ui, name.c_str(), nameX, textTop, t, spacing, kInk);
        const float nameWidth = widthOf(ui, name.c_str(), t, spacing);
        // The BOT tag is drawn only when more than 40 s remains after the name, so it never crowds
        // the kills column.
        if (e.bot && room - nameWidth > 40.0f * s) {
            const float tag = 0.45f * t;
            textLeft(ui, "BOT", nameX + nameWidth + 8.0f * s, textTop + 0.3f * t, tag, 0.22f * tag,
                     alphaByte(kInk, 114));
        }
        std::snprintf(line, sizeof line, "%d", (int)e.kills);
        textCentred(ui, line, killsX, textTop, t, spacing, kInk);
        std::snprintf(line, sizeof line, "%d", (int)e.deaths);
        textCentred(ui, line, deathsX, textTop, t, spacing, alphaByte(kInk, 165));
    }
}

}  // namespace game
