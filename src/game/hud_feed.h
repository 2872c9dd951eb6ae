// The kill feed: one small card per kill in the top-right corner, newest on top, with the
// killer's name, the gun's icon (tilted with speed lines when thrown), badges for special kills,
// the distance of a long shot and the victim's name. Own kills are brass and pop in; a kill of
// the local player carries a red stripe; a kill by the world reads "fell in the lava".
#pragma once

#include <cstdint>

#include "game/hud_markers.h"
#include "raylib.h"

namespace game {

// One feed entry as the card needs it (the game's feed entries hold the same fields).
struct FeedCard {
    const char* killerName = "";  // empty for a kill by the world
    const char* victimName = "";
    Color killerColor{};
    Color victimColor{};
    bool head = false;
    float age = 0.0f;
    bool mine = false;
    bool onMe = false;
    bool thrown = false;
    uint8_t gun = 0;
    uint8_t flags = 0;  // sim::KillFlag
    uint8_t distance = 0;
};

// The measures of one card.
struct FeedCardLayout {
    float k = 1;        // pop scale
    float opacity = 0;  // A
    float fs = 0, pad = 0, slot = 0, badge = 0, height = 0, width = 0;
    bool icon = false;       // drawn from the kill icon texture
    float iw = 0, ih = 0;    // icon size before the thrown fit
    float fit = 1;           // c: the thrown icon's fit
    float extent = 0;        // e
    float leadIn = 0;
    float gap = 0;
    int badges = 0;
    bool longShot = false;
    char longText[16] = {};
    float longWidth = 0;
};
FeedCardLayout feedCardLayout(const HudScreen& s, Font ui, const FeedCard& card, Texture icon);

// Top of the first row: below the death letterbox while it shows.
float feedTop(const HudScreen& s, bool dead, float deadTime, bool replayFinal, float replayClock);

// One card in the row starting at rowTop; `icon` may be an empty texture (id 0).
void drawFeedCard(const HudScreen& s, Font ui, const FeedCard& card, Texture icon, float rowTop);

// The rows: cards[0] (the newest) at `top`, the next 41 u lower, and so on. icons[gun] for gun 0..8.
void drawFeed(const HudScreen& s, Font ui, const FeedCard* cards, int count, const Texture* icons, float top);

}  // namespace game
