// The dressing room's panel (see dressing_screen.h).
#include "game/dressing_screen.h"

#include <algorithm>

#include "game/hud_lettering.h"
#include "game/look_file.h"
#include "game/panel_text.h"
#include "gfx/body/hats.h"
#include "gfx/render/colors.h"

namespace game {

namespace {

constexpr float kL = 66.0f;  // text margin: the panel's 36 plus 30

// Widens r by `by` on every side. For example, a 50×50 swatch at (10,10) grown by 5 becomes 60×60
// at (5,5).
Rectangle grown(Rectangle r, float by) { return Rectangle{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

}  // namespace

// Every measure is scaled by u = screenHeight / 900: u is 1 at 900 pixels and 2 at 1800. Swatches
// sit six to a row at a 62u pitch with 50u squares. Swatch 7, for instance, lies in column 1 of
// row 1 at (128u, 254u). The hat label follows the two swatch rows, the seven hat rows are spaced
// 44u apart, and PLAY and the hints stack below them.
DressingLayout dressingLayout(float screenHeight) {
    DressingLayout l;
    const float u = screenHeight / 900.0f;
    l.u = u;
    const float L = kL * u;
    l.panel = Rectangle{36.0f * u, 36.0f * u, 430.0f * u, screenHeight - 72.0f * u};
    l.title = Vector2{L, L};
    l.heading = Vector2{L, L + 26.0f * u};
    l.colourLabel = Vector2{L, L + 100.0f * u};
    for (int i = 0; i < 12; ++i)
        l.swatch[i] = Rectangle{L + 62.0f * u * (float)(i % 6), L + 126.0f * u + 62.0f * u * (float)(i / 6), 50.0f * u,
                                50.0f * u};
    l.hatLabel = Vector2{L, l.swatch[0].y + 2.0f * 62.0f * u + 34.0f * u};
    for (int i = 0; i < 7; ++i)
        l.hatRow[i] = Rectangle{L, l.hatLabel.y + 24.0f * u + 44.0f * u * (float)i, 370.0f * u, 40.0f * u};
    l.play = Rectangle{L, l.hatRow[0].y + 7.0f * 44.0f * u + 26.0f * u, 370.0f * u, 64.0f * u};
    l.hintsTop = l.play.y + 64.0f * u + 22.0f * u;
    return l;
}

void dressingKeys(const DressingKeys& keys, const bool taken[12], int& color, int& hat) {
    // If both are pressed, right is applied first and then left. Hats wrap modulo 7, and adding 6
    // steps back by one, so 0 goes to 6.
    if (keys.right) color = stepColor(color, +1, taken);
    if (keys.left) color = stepColor(color, -1, taken);
    if (keys.down) hat = (hat + 1) % 7;
    if (keys.up) hat = (hat + 6) % 7;
    // A colour that was taken by another player while unchanged by the keys is also stepped
    // forward. color must already lie in 0..11 for this lookup.
    if (taken[color]) color = stepColor(color, +1, taken);
}

bool drawDressingPanel(Font ui, float screenHeight, const bool taken[12], int& color, int& hat, Vector2 mouse,
                       bool clicked) {
    const DressingLayout l = dressingLayout(screenHeight);
    const float u = l.u;
    // Outlines are kept at least one pixel wide on small screens where u < 1.
    const float thin = std::max(u, 1.0f);
    DrawRectangleRec(l.panel, alphaByte(kInk, 198));
    DrawRectangleLinesEx(l.panel, thin, alphaByte(kBone, 49));

    const float small = 0.22f, large = 0.04f;
    textLeft(ui, "DRESSING ROOM", l.title.x, l.title.y, 15.0f * u, small * 15.0f * u, alphaByte(kBone, 153));
    textLeft(ui, "PICK YOUR LOOK", l.heading.x, l.heading.y, 40.0f * u, large * 40.0f * u, kBone);
    textLeft(ui, "COLOUR", l.colourLabel.x, l.colourLabel.y, 14.0f * u, small * 14.0f * u, alphaByte(kBone, 153));

    for (int i = 0; i < 12; ++i) {
        const Rectangle r = l.swatch[i];
        const Color c = gfx::playerColor(i);
        const bool hover = CheckCollisionPointRec(mouse, r);
        // A taken swatch is drawn at a quarter of its alpha with a diagonal stroke. It continues
        // before the click check, so it can never be chosen, though it stays outlined if it is the
        // current colour.
        if (taken[i]) {
            if (i == color) DrawRectangleLinesEx(grown(r, 5.0f * u), 3.0f * u, kBone);
            DrawRectangleRec(r, Color{c.r, c.g, c.b, (unsigned char)(c.a / 4)});
            DrawLineEx(Vector2{r.x + 6.0f * u, r.y + 44.0f * u}, Vector2{r.x + 44.0f * u, r.y + 6.0f * u}, 3.0f * u,
                       alphaByte(kBone, 178));
            continue;
        }
        const bool wasSelected = i == color;
        if (clicked && hover) color = i;
        if (wasSelected)
            DrawRectangleLinesEx(grown(r, 5.0f * u), 3.0f * u, kBone);
        else if (hover)
            DrawRectangleLinesEx(grown(r, 4.0f * u), 1.5f * u, alphaByte(kBone, 127));
        DrawRectangleRec(r, c);
    }

    textLeft(ui, "HAT", l.hatLabel.x, l.hatLabel.y, 14.0f * u, small * 14.0f * u, alphaByte(kBone, 153));
    const int hatBefore = hat;
    for (int i = 0; i < 7; ++i) {
        const Rectangle r = l.hatRow[i];
        const bool hover = CheckCollisionPointRec(mouse, r);
        if (clicked && hover) hat = i;
        Color label = kBone;
        if (i == hatBefore) {
            DrawRectangleRec(r, kBrass);
            label = kInk;
        } else if (hover) {
            DrawRectangleRec(r, alphaByte(kBone, 30));
        }
        const float size = 0.56f * 40.0f * u;
        // The hat label is inked dark only on the brass row of the hat that was current at frame
        // start.
        textLeft(ui, gfx::hatName(i), l.hatRow[i].x + 14.0f * u, r.y + 8.8f * u, size, large * size, label);
    }

    const bool overPlay = CheckCollisionPointRec(mouse, l.play);
    DrawRectangleRec(l.play, overPlay ? Color{255, 206, 110, 255} : kBrass);
    const float playSize = 40.0f * u;
    const float playWidth = widthOf(ui, "PLAY", playSize, large * playSize);
    // 185u is half of the 370u button width, so PLAY is centred horizontally.
    textLeft(ui, "PLAY", l.play.x + 185.0f * u - playWidth / 2.0f, l.play.y + 13.0f * u, playSize, large * playSize,
             kInk);

    const float hy = l.hintsTop, hint = 12.0f * u;
    float x = kL * u;
    x += keycap(ui, "<", x, hy, 26.0f * u, u) + 4.0f * u;
    x += keycap(ui, ">", x, hy, 26.0f * u, u) + 8.0f * u;
    textLeft(ui, "COLOUR", x, hy + 7.0f * u, hint, small * hint, alphaByte(kBone, 153));
    // The ENTER hint starts 52% of the way across the 370u column, separate from the arrow hints.
    x = kL * u + 0.52f * 370.0f * u;
    x += keycap(ui, "ENTER", x, hy, 26.0f * u, u) + 8.0f * u;
    textLeft(ui, "PLAY", x, hy + 7.0f * u, hint, small * hint, alphaByte(kBone, 153));

    // True only when the click and the pointer over PLAY happen in the same frame. A click
    // elsewhere still changes the look through the loops above.
    return clicked && overPlay;
}

}  // namespace game
