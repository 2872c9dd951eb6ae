// The connection screen and the pause menu (see hud_screens.h).
#include "game/hud_screens.h"

#include <algorithm>
#include <cstring>

#include "game/hud_lettering.h"

namespace game {

// Rows 0 to 7 form the left column and rows 8 to 15 the right one. Each space-separated word in
// keys becomes one cap.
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

// Calls `each` with every key of a row, split at spaces.
template <typename Each>
void forEachKey(const char* keys, Each each) {
    // A word over 15 characters is cut there, and its rest is read as the next key.
    char piece[16];
    const char* p = keys;
    while (*p) {
        while (*p == ' ') ++p;
        size_t n = 0;
        while (p[n] && p[n] != ' ' && n + 1 < sizeof piece) {
            piece[n] = p[n];
            ++n;
        }
        // Reached only when trailing blanks end the string.
        if (n == 0) break;
        piece[n] = '\0';
        p += n;
        each(static_cast<const char*>(piece));
    }
}

// Layout units, multiplied by the scale k.
constexpr float kCapHeight = 24.0f, kCapGap = 4.0f, kTextSize = 18.0f;
constexpr float kHelpMargin = 40.0f, kHelpRoom = 560.0f, kCapsToText = 12.0f, kColumnGap = 24.0f;
constexpr float kSecondColumn = 280.0f;  // where the second column sits when there is room

}  // namespace

float keyCapsWidth(Font ui, const char* keys, float h, float k) {
    float w = 0.0f;
    int caps = 0;
    forEachKey(keys, [&](const char* key) {
        w += keycapWidth(ui, key, h);
        ++caps;
    });
    // Caps plus gaps between them: "W A S D" is four caps and three 4 k gaps.
    return caps > 1 ? w + kCapGap * k * static_cast<float>(caps - 1) : w;
}

KeyHelpLayout keyHelpLayout(Font ui, float k) {
    float caps[2] = {0.0f, 0.0f}, text[2] = {0.0f, 0.0f};
    const float size = kTextSize * k;
    for (int row = 0; row < 16; ++row) {
        const int j = row / 8;
        caps[j] = std::max(caps[j], keyCapsWidth(ui, kKeyHelp[row].keys, kCapHeight * k, k));
        text[j] = std::max(text[j], textWidth(ui, kKeyHelp[row].description, size, 0.04f * size));
    }
    KeyHelpLayout l;
    // Widths grow in proportion to the size (the letter spacing is a share of it).
    const float textRoom = kHelpRoom * k - caps[0] - caps[1] - 2.0f * kCapsToText * k - kColumnGap * k;
    // Text width is proportional to size, so one factor fits both. Descriptions summing to 400 in
    // a room of 320 shrink to 0.8; a zero sum keeps 1.
    const float shrink = text[0] + text[1] > textRoom && text[0] + text[1] > 0.0f ? textRoom / (text[0] + text[1]) : 1.0f;
    l.textSize = size * shrink;
    const float left = kHelpMargin * k, right = (kHelpMargin + kHelpRoom) * k;
    l.capsX[0] = left;
    l.textX[0] = left + caps[0] + kCapsToText * k;
    const float packed = l.textX[0] + text[0] * shrink + kColumnGap * k;
    const float latest = right - text[1] * shrink - kCapsToText * k - caps[1];
    // The second column prefers 280 k and moves left if its text would pass the right edge. It
    // never starts before the first column's text plus the gap; when both conflict, packed wins.
    l.capsX[1] = std::max(packed, std::min(left + kSecondColumn * k, latest));
    l.textX[1] = l.capsX[1] + caps[1] + kCapsToText * k;
    return l;
}

void drawConnectionScreen(const HudScreen& s, Font ui, int clientState, const char* error) {
    const float u = s.u, m = s.m;
    DrawRectangle(0, 0, (int)s.sw, (int)s.sh, kBone);
    DrawRectangleLinesEx(Rectangle{m, m, s.sw - 2.0f * m, s.sh - 2.0f * m}, 2.0f * u, alphaByte(kInk, 127));
    centred(ui, "TULMO", s.cx, s.cy - 130.0f * u, 120.0f * u, 0.06f * 120.0f * u, kInk);
    DrawRectangleRec(Rectangle{s.cx - 140.0f * u, s.cy + 6.0f * u, 280.0f * u, 2.0f * u}, kInk);
    // Any state but 0 reads "DISCONNECTED", but only states 2 and 3 show a reason and the hint.
    centred(ui, clientState == 0 ? "CONNECTING" : "DISCONNECTED", s.cx, s.cy + 24.0f * u, 22.0f * u, 0.22f * 22.0f * u, kInk);
    if (clientState == 2 || clientState == 3) {
        const char* text = error && error[0] ? error : "the server turned us away";
        const float size = 22.0f * u, spacing = 0.04f * size;
        // Inside the frame, with a margin of its own: a TLS failure's text runs long.
        const float width = s.sw - 2.0f * m - 80.0f * u;
        float top = s.cy + 64.0f * u;
        for (const std::string& line : wrapText(ui, text, size, spacing, width)) {
            centred(ui, line.c_str(), s.cx, top, size, spacing, alphaByte(kInk, 178));
            // top ends below the last line, so the hint follows however many lines wrap.
            top += 30.0f * u;
        }
        // The screen stays until the player leaves: say how, under the reason however long it runs.
        const float hint = 16.0f * u;
        centred(ui, "PRESS ESCAPE TO QUIT", s.cx, top + 16.0f * u, hint, 0.22f * hint, alphaByte(kInk, 204));
    }
}

// Greedy filling; runs of blanks collapse, and an empty or all-blank text yields no lines.
std::vector<std::string> wrapText(Font ui, const char* text, float size, float spacing, float width) {
    std::vector<std::string> lines;
    std::string line;
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if (end == p) break;
        const std::string word(p, end);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A word is checked only against a non-empty line, so a word wider than width still starts
        // and fills a line of its own.
        if (!line.empty() && textWidth(ui, longer.c_str(), size, spacing) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        p = end;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

PauseCards pauseCards(const HudScreen& s) {
    PauseCards c;
    // The cards span 320 + 20 + 640 + 20 + 320 = 1320 layout units, shrunk to fit within the
    // margins but never above u. With sw 1280, m 20 and u 1, k = 1240 / 1320 = 0.94.
    const float k = std::min((s.sw - 2.0f * s.m) / (1320.0f * s.u), 1.0f) * s.u;
    c.scale = k;
    const float x0 = s.cx - 660.0f * k, y0 = s.cy - 223.0f * k;
    c.board = Rectangle{x0, y0, 320.0f * k, 446.0f * k};
    c.help = Rectangle{x0 + 340.0f * k, y0, 640.0f * k, 446.0f * k};
    c.picker = Rectangle{x0 + 1000.0f * k, y0, 320.0f * k, 446.0f * k};
    return c;
}

bool showsPauseMenu(bool mouseCaptured, bool autopilot, bool screenshot, bool menuOption) {
    // A captured mouse always hides it; otherwise the menu option forces it, and autopilot or
    // screenshot runs suppress it.
    return !mouseCaptured && (menuOption || (!autopilot && !screenshot));
}

void drawPauseMenu(const HudScreen& s, Font ui, const PauseCards& cards) {
    const float k = cards.scale;
    DrawRectangle(0, 0, (int)s.sw, (int)s.sh, alphaByte(kInk, 140));
    const Rectangle h = cards.help;
    DrawRectangleRec(h, kBone);
    // At least one pixel wide at any scale.
    DrawRectangleLinesEx(h, std::max(k, 1.0f), alphaByte(kInk, 102));
    const float X = h.x, CX = h.x + h.width / 2.0f, y0 = h.y;
    centred(ui, "PAUSED", CX, y0 + 28.0f * k, 64.0f * k, 0.06f * 64.0f * k, kInk);
    centred(ui, "CLICK OR TAB TO PLAY", CX, y0 + 104.0f * k, 14.0f * k, 0.22f * 14.0f * k, alphaByte(kInk, 204));
    DrawRectangleRec(Rectangle{X + kHelpMargin * k, y0 + 132.0f * k, kHelpRoom * k, 1.5f * k}, alphaByte(kInk, 76));
    const KeyHelpLayout l = keyHelpLayout(ui, k);
    for (int row = 0; row < 16; row++) {
        const int j = row / 8, i = row % 8;
        // Eight rows per column, 36 k apart, from 150 k below the card's top.
        const float oy = y0 + 150.0f * k + 36.0f * k * (float)i;
        // Each key of the row is a cap of its own, 4 k apart.
        float x = X + l.capsX[j];
        // keycap returns the cap's width, which advances x to the next cap.
        forEachKey(kKeyHelp[row].keys, [&](const char* key) { x += keycap(ui, key, x, oy, kCapHeight * k, k) + kCapGap * k; });
        // Descriptions sit on the caps' middle line, whatever their size.
        const float ty = oy + (kCapHeight * k - l.textSize) / 2.0f;
        DrawTextEx(ui, kKeyHelp[row].description, Vector2{X + l.textX[j], ty}, l.textSize, 0.04f * l.textSize, kInk);
    }
}

}  // namespace game
