// The chat display (see chat_view.h).
#include "game/chat_view.h"

#include <algorithm>
#include <cmath>

#include "game/hud_lettering.h"
#include "game/panel_text.h"
#include "gfx/render/colors.h"

namespace game {

namespace {

float lineWidth(Font ui, const std::string& text, float u) {
    // The size of received lines: 19 u with spacing of 4% of the size.
    return widthOf(ui, text.c_str(), 19.0f * u, 0.04f * 19.0f * u);
}

}  // namespace

float chatStrength(float age, bool open) {
    if (open) return 1.0f;
    // Full strength until 11.33 s of age, then fades to 0 at 12 s: age 11.5 gives 0.75; older
    // lines go negative.
    return std::min((12.0f - age) * 1.5f, 1.0f);
}

std::string fitChatText(Font ui, const std::string& text, float labelRoom, float u) {
    std::string shown = text;
    bool dropped = false;
    // Characters come off the end one at a time, remeasuring each time, until label room, text and
    // 16 u of padding fit within 620 u; one character always remains.
    while (lineWidth(ui, shown, u) + labelRoom + 16.0f * u > 620.0f * u && shown.size() > 1) {
        shown.pop_back();
        dropped = true;
    }
    // The ".." is added only when something was cut.
    if (dropped) shown += "..";
    return shown;
}

std::string scrollChatEntry(Font ui, const std::string& shown, float size, float room) {
    std::string out = shown;
    while (widthOf(ui, out.c_str(), size, 0.04f * size) > room && out.size() > 1) out.erase(0, 1);
    return out;
}

void drawChatView(Font ui, float screenHeight, bool open, const std::string& entry, float now, const ChatShown* lines,
                  int count) {
    const float u = screenHeight / 900.0f;
    const float B = screenHeight - 36.0f * u - 150.0f * u;
    const float textSize = 19.0f * u, textSpacing = 0.04f * textSize;
    if (open) {
        // The caret shows for the first 0.55 of each second; a space takes its place otherwise.
        const float frac = now - std::floor(now);
        const std::string shown = entry + (frac < 0.55f ? "_" : " ");
        const float saySize = 12.0f * u;
        const float a = widthOf(ui, "SAY", saySize, 0.22f * saySize);
        const float t = widthOf(ui, shown.c_str(), textSize, textSpacing);
        // The box fits its text, kept between 60% of 620 u (372 u) and the full 620 u.
        const float W = std::max(std::min(t + 22.0f * u + a + 16.0f * u, 620.0f * u), 0.6f * 620.0f * u);
        plate(Rectangle{36.0f * u, B - 4.0f * u, W, 35.0f * u}, u, alphaByte(kBone, 242), alphaByte(kInk, 127), 1.0f);
        textLeft(ui, "SAY", 44.0f * u, B + (27.0f * u - saySize) / 2.0f, saySize, 0.22f * saySize, alphaByte(kInk, 153));
        // The room left for the entry is the box less its padding, the SAY label and the 12 u gap
        // after it.
        const std::string visible = scrollChatEntry(ui, shown, textSize, W - 16.0f * u - a - 12.0f * u);
        textLeft(ui, visible.c_str(), 44.0f * u + a + 12.0f * u, B + (27.0f * u - textSize) / 2.0f, textSize,
                 textSpacing, kInk);
        const float hint = 10.0f * u;
        textLeft(ui, "ENTER TO SEND  -  ESC TO CANCEL", 44.0f * u, B + 27.0f * u + 10.0f * u, hint, 0.22f * hint,
                 alphaByte(kBone, 178));
    }

    const int limit = chatLinesShown(open);
    float top = B - 6.0f * u - 27.0f * u;
    for (int k = 0; k < limit && k < count; ++k) {
        // lines runs oldest first, so k counts back from the newest, which is drawn lowest.
        const ChatShown& line = lines[count - 1 - k];
        const float h = chatStrength(line.age, open);
        // The first line faded out stops the loop, so no line above it is drawn.
        if (h <= 0.0f) break;
        const std::string label = line.label + ":";
        const float L = lineWidth(ui, label, u) + 8.0f * u;
        const std::string text = fitChatText(ui, line.text, L, u);
        const float tw = lineWidth(ui, text, u);
        DrawRectangleRec(Rectangle{36.0f * u, top, tw + L + 16.0f * u, 27.0f * u}, withAlpha(kInk, 0.55f * h));
        textLeft(ui, label.c_str(), 44.0f * u, top + 4.0f * u, textSize, textSpacing,
                 scaleAlpha(gfx::mix(line.color, kBone, 0.3f), h));
        textLeft(ui, text.c_str(), 44.0f * u + L, top + 4.0f * u, textSize, textSpacing, withAlpha(kBone, h));
        // Each older line sits 30 u higher, leaving 3 u between the 27 u boxes.
        top -= 30.0f * u;
    }
}

}  // namespace game
