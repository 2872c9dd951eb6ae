// The kill feed (see hud_feed.h).
#include "game/hud_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/hud_lettering.h"
#include "gfx/render/colors.h"
#include "sim/records.h"

namespace game {
namespace {

// Degrees by which a thrown gun's icon is turned; the layout's fit and extent and the draw's
// rotation all use it.
constexpr float kTilt = 28.0f;

// Must count the same badges that drawFeedCard draws, since the layout reserves exactly badges ×
// badge of width for them.
int badgeCount(const FeedCard& c) {
    int n = c.head ? 1 : 0;
    for (uint8_t bit : {sim::KillFlag::Unscoped, sim::KillFlag::Airborne, sim::KillFlag::Volley, sim::KillFlag::LastRound})
        n += (c.flags & bit) ? 1 : 0;
    return n;
}

void headBadge(float bx, float by, float b, Color ink) {
    const float q = 0.62f * b;
    DrawCircleV(Vector2{bx, by}, 0.42f * q, ink);
    DrawRectangleRec(Rectangle{bx - 0.22f * q, by + 0.3f * q, 0.44f * q, 0.22f * q}, ink);
    DrawCircleV(Vector2{bx + 0.08f * q, by - 0.06f * q}, 0.12f * q, kBone);
}

void unscopedBadge(float bx, float by, float b, Color ink) {
    // The ring's line width is never under 1.5 px, so the scope stays visible on a small screen.
    // The red stroke runs diagonally from lower left to upper right.
    const float R = 0.42f * 0.7f * b, l = std::max(0.09f * 0.7f * b, 1.5f);
    DrawRing(Vector2{bx, by}, R - l, R, 0.0f, 360.0f, 24, ink);
    DrawRectangleRec(Rectangle{bx - l / 2.0f, by - 0.75f * R, l, 0.5f * R}, ink);
    DrawRectangleRec(Rectangle{bx - l / 2.0f, by + 0.25f * R, l, 0.5f * R}, ink);
    DrawRectangleRec(Rectangle{bx - 0.75f * R, by - l / 2.0f, 0.5f * R, l}, ink);
    DrawRectangleRec(Rectangle{bx + 0.25f * R, by - l / 2.0f, 0.5f * R, l}, ink);
    DrawLineEx(Vector2{bx - 1.05f * R, by + 1.05f * R}, Vector2{bx + 1.05f * R, by - 1.05f * R}, 1.4f * l, kBlood);
}

void airborneBadge(float bx, float by, float b, Color ink) {
    const float width = std::max(0.084f * b, 1.6f), arm = 0.252f * b, drop = 0.1764f * b;
    // Two chevrons stacked, the upper one 0.07 b above centre and the lower one 0.196 b below it.
    for (float apexY : {by - 0.07f * b, by + 0.196f * b}) {
        const Vector2 apex{bx, apexY};
        DrawLineEx(Vector2{bx - arm, apexY + drop}, apex, width, ink);
        DrawLineEx(apex, Vector2{bx + arm, apexY + drop}, width, ink);
    }
}

void volleyBadge(float bx, float by, float b, Color ink) {
    const float r = 0.16f * b;
    DrawCircleV(Vector2{bx - 1.05f * r, by}, r, ink);
    DrawCircleV(Vector2{bx + 1.05f * r, by}, r, ink);
    DrawCircleV(Vector2{bx - 1.05f * r, by}, 0.45f * r, kBrass);
    DrawCircleV(Vector2{bx + 1.05f * r, by}, 0.45f * r, kBrass);
}

void lastRoundBadge(float bx, float by, float b, Color ink) {
    const float w = 0.208f * b, h = 0.4f * b;
    DrawRectangleRec(Rectangle{bx - w / 2.0f, by - 0.15f * h, w, 0.6f * h}, ink);
    DrawRectangleRec(Rectangle{bx - 0.62f * w, by + 0.45f * h, 1.24f * w, 0.1f * h}, ink);
    DrawCircleV(Vector2{bx, by - 0.15f * h}, w / 2.0f, ink);
    DrawTriangle(Vector2{bx - w / 2.0f, by - 0.15f * h}, Vector2{bx + w / 2.0f, by - 0.15f * h}, Vector2{bx, by - 0.6f * h},
                 ink);
}

// The drawn pistol for a gun without an icon; `start` is the slot's left edge.
void pistolPictogram(float start, float by, float slot, Color ink) {
    // p is 0.75 of the slot and x1 sits 0.15 slot in from the left edge; the grip triangles reach
    // 0.2 p to the left of x1.
    const float p = 0.75f * slot, x1 = start + 0.15f * slot;
    DrawRectangleRec(Rectangle{x1 + 0.3f * p, by - 0.2f * p, 0.7f * p, 0.16f * p}, ink);
    DrawRectangleRec(Rectangle{x1 + 0.12f * p, by - 0.26f * p, 0.3f * p, 0.3f * p}, ink);
    const Vector2 a{x1 + 0.12f * p, by - 0.02f * p}, b{x1 - 0.2f * p, by + 0.34f * p}, c{x1 - 0.02f * p, by + 0.4f * p},
        d{x1 + 0.3f * p, by - 0.02f * p};
    DrawTriangle(a, b, c, ink);
    DrawTriangle(a, c, d, ink);
    DrawRingLines(Vector2{x1 + 0.3f * p, by + 0.06f * p}, 0.06f * p, 0.12f * p, 0.0f, 180.0f, 6, ink);
}

float nameWidth(Font ui, const char* text, float fs) { return textWidth(ui, text, fs, 0.04f * fs); }

}  // namespace

FeedCardLayout feedCardLayout(const HudScreen& s, Font ui, const FeedCard& card, Texture icon) {
    const float u = s.u, a = card.age;
    FeedCardLayout L;
    // Fade-in over the first moments: at age 0 the card shows at 0.3, and it reaches full at age
    // 0.0875.
    const float F = std::min(8.0f * a + 0.3f, 1.0f);
    float life;
    if (card.mine) {
        // Own kills stay at full opacity until age 7.5 and fade out over the next half second;
        // other cards do the same from 5.5 to 6.
        life = std::min((8.0f - a) * 2.0f, 1.0f);
        const float pop = std::max(1.0f - a / 0.18f, 0.0f);
        // The pop shrinks quadratically to nothing by age 0.18: k is 1.28 at age 0 and 1.07 at age
        // 0.09.
        L.k = 1.0f + 0.28f * pop * pop;
    } else {
        life = std::min((6.0f - a) * 2.0f, 1.0f);
        L.k = 1.0f;
    }
    L.opacity = life * F;
    const float k = L.k;
    // Every measure scales with k, so a popping card is larger as a whole and is also measured
    // wider, because its width is taken from these values.
    L.fs = 19.0f * u * k;
    L.pad = 10.0f * u * k;
    L.slot = 30.0f * u * k;
    L.badge = 0.82f * L.slot;
    L.height = 14.0f * u * k + L.fs;

    // A null or empty killer name means a kill by the world, laid out as the victim's name and a
    // fixed phrase with three pads.
    const bool world = card.killerName == nullptr || card.killerName[0] == '\0';
    if (world) {
        L.width = 3.0f * L.pad + nameWidth(ui, card.victimName, L.fs) + nameWidth(ui, "fell in the lava", L.fs);
        return L;
    }
    // Only guns 1 to 8 with a loaded, non-empty texture use the icon. Gun 0 and a missing texture
    // fall back to the drawn pistol in one slot.
    L.icon = card.gun >= 1 && card.gun <= 8 && icon.id != 0 && icon.width > 0 && icon.height > 0;
    if (L.icon) {
        const float tw = (float)icon.width, th = (float)icon.height;
        // The icon takes 1.15 font sizes of height, but its width is capped at 4.2 fs: a 256×64
        // icon would want 4.6 fs, so it gets iw = 4.2 fs and ih = 1.05 fs.
        L.iw = std::min(4.2f * L.fs, 1.15f * L.fs * tw / th);
        L.ih = th * L.iw / tw;
        if (card.thrown) {
            const float sn = std::sin(kTilt * DEG2RAD), cs = std::cos(kTilt * DEG2RAD);
            // The rotated icon's bounding height, iw·sin + ih·cos, is shrunk to at most 1.25 fs
            // (never enlarged), and extent is the rotated bounding width at that fit.
            L.fit = std::min(1.25f * L.fs / (L.iw * sn + L.ih * cs), 1.0f);
            L.extent = L.fit * (L.iw * cs + L.ih * sn);
            // leadIn leaves room left of the icon for the speed lines that drawFeedCard draws
            // there.
            L.leadIn = 0.4f * L.slot;
        } else {
            L.extent = L.iw;
        }
    } else {
        L.extent = L.slot;
        L.leadIn = card.thrown ? 0.4f * L.slot : 0.0f;
    }
    L.badges = badgeCount(card);
    L.longShot = (card.flags & sim::KillFlag::LongShot) != 0;
    if (L.longShot) {
        // The distance is shown as a whole number before "M", within the 16-byte buffer.
        std::snprintf(L.longText, sizeof L.longText, "%dM", (int)card.distance);
        const float size = 0.72f * L.fs;
        L.longWidth = textWidth(ui, L.longText, size, 0.04f * size);
    }
    // A gap is left after the icon only when a badge or a distance follows it.
    L.gap = L.badges > 0 || L.longShot ? 4.0f * u * k : 0.0f;
    // The sum follows the draw order exactly: pad, killer, pad, lead-in, icon, gap, badges,
    // distance with its spacing, pad, victim, and a closing pad.
    L.width = 4.0f * L.pad + nameWidth(ui, card.killerName, L.fs) + L.leadIn + L.extent + L.gap +
              (float)L.badges * L.badge + (L.longShot ? L.longWidth + 6.0f * u * k : 0.0f) +
              nameWidth(ui, card.victimName, L.fs);
    return L;
}

float feedTop(const HudScreen& s, bool dead, float deadTime, bool replayFinal, float replayClock) {
    float letterbox = 0.0f;
    if (replayFinal)
        letterbox = 0.1f * s.sh * std::clamp(replayClock / 0.3f, 0.0f, 1.0f);
    else if (dead)
        letterbox = deadTime < 0.0f ? 0.1f * s.sh : 0.1f * s.sh * std::min(deadTime / 0.3f, 1.0f);
    return 0.7f * s.m + letterbox;
}

void drawFeedCard(const HudScreen& s, Font ui, const FeedCard& card, Texture icon, float rowTop) {
    const float u = s.u;
    // Layout and draw share feedCardLayout, so the measured width and the drawn positions cannot
    // drift apart.
    const FeedCardLayout L = feedCardLayout(s, ui, card, icon);
    const float A = L.opacity, k = L.k;
    // Cards are right-aligned at 0.7 margins from the right edge, so a wider card grows to the
    // left.
    const float x = s.sw - 0.7f * s.m - L.width;
    // Each card is centred vertically in a 33 u band; a popping card, taller by k, spills evenly
    // above and below.
    const float y = rowTop + (33.0f * u - L.height) / 2.0f;
    const Rectangle rect{x, y, L.width, L.height};
    if (card.mine) {
        plate(rect, u, alphaByte(kBrass, 242), card.head ? alphaByte(kBlood, 229) : alphaByte(kInk, 76), A);
        DrawRectangleRec(Rectangle{x, y, 5.0f * u, L.height}, withAlpha(kInk, A));
        // A warm flash over the whole card that fades out within the first quarter second.
        const float f = std::max(1.0f - 4.0f * card.age, 0.0f);
        if (f > 0.0f) DrawRectangleRec(rect, withAlpha(Color{255, 250, 230, 255}, 0.7f * f * A));
    } else {
        plate(rect, u, alphaByte(kBone, 239), alphaByte(kInk, 63), A);
        if (card.onMe) DrawRectangleRec(Rectangle{x, y, 4.0f * u, L.height}, withAlpha(kBlood, A));
    }
    // Names are darkened toward ink, more strongly on the brass own-kill card, so they read on its
    // plate.
    const float shade = card.mine ? 0.62f : 0.45f;
    const Color killerColour = scaleAlpha(gfx::mix(card.killerColor, kInk, shade), A);
    const Color victimColour = scaleAlpha(gfx::mix(card.victimColor, kInk, shade), A);
    const float nameTop = y + 7.0f * u * k, spacing = 0.04f * L.fs;
    const Color ink = withAlpha(kInk, A);

    const bool world = card.killerName == nullptr || card.killerName[0] == '\0';
    if (world) {
        float cursor = x + L.pad;
        DrawTextEx(ui, card.victimName, Vector2{cursor, nameTop}, L.fs, spacing, victimColour);
        cursor += nameWidth(ui, card.victimName, L.fs) + L.pad;
        DrawTextEx(ui, "fell in the lava", Vector2{cursor, nameTop}, L.fs, spacing, withAlpha(kInk, 0.75f * A));
        return;
    }

    float cursor = x + L.pad;
    DrawTextEx(ui, card.killerName, Vector2{cursor, nameTop}, L.fs, spacing, killerColour);
    cursor += nameWidth(ui, card.killerName, L.fs) + L.pad;
    const float midY = y + L.height / 2.0f;
    const Vector2 iconCentre{cursor + L.leadIn + L.extent / 2.0f, midY};
    if (L.icon) {
        // fit stays 1 unless the gun was thrown, so an unthrown icon draws at iw × ih.
        const float w = L.iw * L.fit, h = L.ih * L.fit;
        // The destination is placed by its centre, using an origin of half its size, so the tilt
        // turns the icon about the middle of its extent.
        DrawTexturePro(icon, Rectangle{0.0f, 0.0f, (float)icon.width, (float)icon.height},
                       Rectangle{iconCentre.x, iconCentre.y, w, h}, Vector2{w / 2.0f, h / 2.0f}, card.thrown ? kTilt : 0.0f,
                       ink);
    } else {
        pistolPictogram(cursor + L.leadIn, midY, L.slot, ink);
    }
    if (card.thrown) {
        const Color lines = withAlpha(kInk, 0.8f * A);
        // Three bars end just before the icon and stagger in length (short, long, short) at 32, 50
        // and 68 percent of the card height.
        const float end = cursor + 0.9f * L.leadIn, thick = 2.2f * u * k;
        const float fractions[3] = {0.32f, 0.50f, 0.68f};
        for (int i = 0; i < 3; i++) {
            const float len = (i % 2 == 0 ? 0.25f : 0.33f) * L.slot;
            DrawRectangleRec(Rectangle{end - len, y + fractions[i] * L.height - thick / 2.0f, len, thick}, lines);
        }
    }
    cursor += L.leadIn + L.extent + L.gap;
    const float b = L.badge;
    // Hands out consecutive badge slots, returning each slot's centre and moving the cursor past
    // it.
    auto nextSlot = [&]() {
        const float bx = cursor + b / 2.0f;
        cursor += b;
        return bx;
    };
    if (card.head) headBadge(nextSlot(), midY, b, ink);
    if (card.flags & sim::KillFlag::Unscoped) unscopedBadge(nextSlot(), midY, b, ink);
    if (card.flags & sim::KillFlag::Airborne) airborneBadge(nextSlot(), midY, b, ink);
    if (card.flags & sim::KillFlag::Volley) volleyBadge(nextSlot(), midY, b, ink);
    if (card.flags & sim::KillFlag::LastRound) lastRoundBadge(nextSlot(), midY, b, ink);
    if (L.longShot) {
        cursor += 6.0f * u * k;
        const float size = 0.72f * L.fs;
        DrawTextEx(ui, L.longText, Vector2{cursor, midY - size / 2.0f}, size, 0.04f * size, withAlpha(kInk, 0.8f * A));
        cursor += L.longWidth;
    }
    cursor += L.pad;
    DrawTextEx(ui, card.victimName, Vector2{cursor, nameTop}, L.fs, spacing, victimColour);
}

void drawFeed(const HudScreen& s, Font ui, const FeedCard* cards, int count, const Texture* icons, float top) {
    float row = top;
    for (int i = 0; i < count; i++) {
        const uint8_t gun = cards[i].gun;
        // Gun values above 8 get an empty texture and fall back to the pistol, so icons is never
        // read beyond index 8.
        drawFeedCard(s, ui, cards[i], gun <= 8 ? icons[gun] : Texture{}, row);
        // Rows are 41 u apart whatever the card's own height, which is why a popping card overlaps
        // its neighbours rather than shifting them.
        row += 41.0f * s.u;
    }
}

}  // namespace game
