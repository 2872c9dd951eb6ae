// The connection screen and the pause menu (see hud_screens.h).
#include "game/hud_screens.h"

#include <algorithm>
#include <cstring>

#include "game/hud_lettering.h"

namespace game {

const KeyHelpRow kKeyHelp[16] = {
    {"W A S D", "move"},       {"SPACE", "jump (twice)"}, {"SHIFT", "slide"},         {"CLICK", "shoot"},
    {"R", "reload"},           {"G", "throw gun"},        {"F", "twirl / scope"},     {"RMB", "hold to aim (sniper)"},
    {"TAB", "this menu"},      {"ENTER", "chat"},         {"- =", "mouse speed"},     {"M", "music"},
    {"F1", "network"},         {"F2", "hitboxes"},        {"F3", "net graph"},        {"ESC Q", "quit"},
};

namespace {

void centred(Font ui, const char* text, float cx, float top, float size, float spacing, Color color) {
    const float w = textWidth(ui, text, size, spacing);
    DrawTextEx(ui, text, Vector2{cx - w / 2.0f, top}, size, spacing, color);
}

}  // namespace

void drawConnectionScreen(const HudScreen& s, Font ui, int clientState, const char* error) {
    const float u = s.u, m = s.m;
    DrawRectangle(0, 0, (int)s.sw, (int)s.sh, kBone);
    DrawRectangleLinesEx(Rectangle{m, m, s.sw - 2.0f * m, s.sh - 2.0f * m}, 2.0f * u, alphaByte(kInk, 127));
    centred(ui, "TULMO", s.cx, s.cy - 130.0f * u, 120.0f * u, 0.06f * 120.0f * u, kInk);
    DrawRectangleRec(Rectangle{s.cx - 140.0f * u, s.cy + 6.0f * u, 280.0f * u, 2.0f * u}, kInk);
    centred(ui, clientState == 0 ? "CONNECTING" : "DISCONNECTED", s.cx, s.cy + 24.0f * u, 22.0f * u, 0.22f * 22.0f * u, kInk);
    if (clientState == 2 || clientState == 3) {
        const char* text = error && error[0] ? error : "the server turned us away";
        centred(ui, text, s.cx, s.cy + 64.0f * u, 22.0f * u, 0.04f * 22.0f * u, alphaByte(kInk, 178));
    }
}

PauseCards pauseCards(const HudScreen& s) {
    PauseCards c;
    const float k = std::min((s.sw - 2.0f * s.m) / (1320.0f * s.u), 1.0f) * s.u;
    c.scale = k;
    const float x0 = s.cx - 660.0f * k, y0 = s.cy - 223.0f * k;
    c.board = Rectangle{x0, y0, 320.0f * k, 446.0f * k};
    c.help = Rectangle{x0 + 340.0f * k, y0, 640.0f * k, 446.0f * k};
    c.picker = Rectangle{x0 + 1000.0f * k, y0, 320.0f * k, 446.0f * k};
    return c;
}

bool showsPauseMenu(bool mouseCaptured, bool autopilot, bool screenshot, bool menuOption) {
    return (!mouseCaptured && !autopilot && !screenshot) || menuOption;
}

void drawPauseMenu(const HudScreen& s, Font ui, const PauseCards& cards) {
    const float k = cards.scale;
    DrawRectangle(0, 0, (int)s.sw, (int)s.sh, alphaByte(kInk, 140));
    const Rectangle h = cards.help;
    DrawRectangleRec(h, kBone);
    DrawRectangleLinesEx(h, std::max(k, 1.0f), alphaByte(kInk, 102));
    const float X = h.x, CX = h.x + h.width / 2.0f, y0 = h.y;
    centred(ui, "PAUSED", CX, y0 + 28.0f * k, 64.0f * k, 0.06f * 64.0f * k, kInk);
    centred(ui, "CLICK OR TAB TO PLAY", CX, y0 + 104.0f * k, 14.0f * k, 0.22f * 14.0f * k, alphaByte(kInk, 204));
    DrawRectangleRec(Rectangle{X + 40.0f * k, y0 + 132.0f * k, 560.0f * k, 1.5f * k}, alphaByte(kInk, 76));
    for (int row = 0; row < 16; row++) {
        const int j = row / 8, i = row % 8;
        const float ox = X + 40.0f * k + 280.0f * k * (float)j, oy = y0 + 150.0f * k + 36.0f * k * (float)i;
        // Each key of the row (split at spaces) is a cap of its own, 4 s apart.
        char piece[16];
        float x = ox;
        const char* p = kKeyHelp[row].keys;
        while (*p) {
            while (*p == ' ') ++p;
            size_t n = 0;
            while (p[n] && p[n] != ' ' && n + 1 < sizeof piece) {
                piece[n] = p[n];
                ++n;
            }
            if (n == 0) break;
            piece[n] = '\0';
            p += n;
            x += keycap(ui, piece, x, oy, 24.0f * k, k) + 4.0f * k;
        }
        DrawTextEx(ui, kKeyHelp[row].description, Vector2{ox + 130.0f * k, oy + 3.0f * k}, 18.0f * k, 0.04f * 18.0f * k, kInk);
    }
}

}  // namespace game
