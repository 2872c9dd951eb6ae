// The pause menu's key help, the debug panel and the network light in the killcam, measured with
// the game's own font files at the window sizes people use: no description runs under a key cap
// or off its card, no line of the debug panel runs past its backing or off the screen, and the
// network light and its diagnosis stay clear of the death overlay's title and bars.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/hud_frame.h"
#include "game/hud_lettering.h"
#include "game/hud_screens.h"
#include "game/net_indicator.h"
#include "game/window_setup.h"
#include "hud_recording.h"

using namespace hudtest;

namespace {

// The interface font the game loads first, measured without a window; none when no font file
// of the list is installed (the game then falls back to the library's font).
Font gameFont() {
    for (const char* path : game::kUiFontPaths) {
        const Font f = gamelib::measuringFont(path, game::kFontSize, kUiTag);
        if (f.glyphCount > 0) return f;
    }
    return Font{};
}

struct Size {
    float w, h;
};
constexpr Size kSizes[] = {{960, 540}, {1280, 720}, {1920, 1080}};

std::string name(Size s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0fx%.0f", s.w, s.h);
    return buf;
}

bool overlaps(const Rectangle& a, const Rectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(LayoutFit, KeyHelpDescriptionsClearTheCapsAndTheCard) {
    const Font font = gameFont();
    if (font.glyphCount == 0) GTEST_SKIP() << "no font file of the game's list is installed";
    for (const Size size : kSizes) {
        const game::HudScreen s = screen(size.w, size.h);
        const game::PauseCards cards = game::pauseCards(s);
        const Records calls = record([&] { game::drawPauseMenu(s, font, cards); });
        // The caps are the bone rectangles of cap height inside the help card.
        const float capH = 24.0f * cards.scale;
        std::vector<Rectangle> caps;
        for (const DrawRecord* r : withColour(calls, DrawCall::DrawRectangleRec, game::kBone))
            if (std::abs(r->rect.height - capH) < 0.01f) caps.push_back(r->rect);
        ASSERT_EQ(caps.size(), 21u) << name(size);  // W A S D, ESC Q, - = and thirteen single caps
        const Rectangle card = cards.help;
        const float margin = 40.0f * cards.scale;
        for (const game::KeyHelpRow& row : game::kKeyHelp) {
            const auto found = gamelib::findText(calls, row.description);
            ASSERT_EQ(found.size(), 1u) << row.description;
            const Rectangle text = found[0]->rect;
            for (const Rectangle& cap : caps)
                EXPECT_FALSE(overlaps(text, cap)) << name(size) << ": \"" << row.description << "\" runs under a cap";
            EXPECT_LE(text.x + text.width, card.x + card.width - margin + 0.01f) << name(size) << ": " << row.description;
            EXPECT_GE(text.height, 0.8f * 18.0f * cards.scale) << name(size) << ": shrunk to keep the card";
        }
    }
}

TEST(LayoutFit, KeyHelpShrinksOnlyWhenBothColumnsCannotFit) {
    const Font narrow = gamelib::fixedAdvanceFont(kUiTag, 0.3f), wide = gamelib::fixedAdvanceFont(kUiTag, 1.2f);
    const game::KeyHelpLayout roomy = game::keyHelpLayout(narrow, 1.0f);
    EXPECT_FLOAT_EQ(roomy.textSize, 18.0f);
    EXPECT_FLOAT_EQ(roomy.capsX[1], 40.0f + 280.0f) << "the second column keeps its place when there is room";
    const game::KeyHelpLayout tight = game::keyHelpLayout(wide, 1.0f);
    EXPECT_LT(tight.textSize, 18.0f);
    float longest[2] = {0.0f, 0.0f};
    for (int row = 0; row < 16; ++row) {
        const float w = game::textWidth(wide, game::kKeyHelp[row].description, tight.textSize, 0.04f * tight.textSize);
        longest[row / 8] = std::max(longest[row / 8], w);
    }
    EXPECT_LE(tight.textX[0] + longest[0], tight.capsX[1] + 0.01f);
    EXPECT_LE(tight.textX[1] + longest[1], 600.0f + 0.01f);
}

TEST(LayoutFit, DebugPanelLinesStayOnItsBackingAndTheScreen) {
    const Font font = gameFont();
    if (font.glyphCount == 0) GTEST_SKIP() << "no font file of the game's list is installed";
    game::DebugInfo d;
    d.server = "wss://rooms.example.org:8443";
    d.room = "saloon";
    d.ownId = 11;
    d.serverTick = 123456;
    d.renderTick = 123449.5f;
    d.rtt = 999;
    d.jitter = 99.9f;
    d.interp = 350;
    d.interpAdaptive = false;
    d.snapsPerSec = 60;
    d.bytesIn = 123456;
    d.bytesOut = 23456;
    d.inFlight = 120;
    d.acks = 123456;
    d.corrections = 9999;
    d.worstCorrection = 123.4f;
    d.lag = 1000;
    d.jitterSetting = 200;
    d.stalls = 50;
    d.hitboxes = true;
    std::vector<net::ShotRecord> shots(12);
    const net::ShotRecord* records[12];
    for (int i = 0; i < 12; ++i) {
        shots[i].seq = 4000000000u + (uint32_t)i;
        shots[i].predicted = -1;
        shots[i].hit = 3;
        shots[i].late = 1;
        shots[i].behindMs = 350.0f;
        shots[i].errorCm = 999.99f;
        records[i] = &shots[i];
    }
    for (const Size size : kSizes) {
        const Records calls = record([&] { game::drawDebugPanel(font, size.w, size.h, d, records, 12); });
        const auto backing = gamelib::findCall(calls, DrawCall::DrawRectangleRec);
        ASSERT_EQ(backing.size(), 1u);
        const Rectangle b = backing[0]->rect;
        EXPECT_LE(b.x + b.width, size.w) << name(size);
        int lines = 0;
        for (const DrawRecord& r : calls) {
            if (r.call != DrawCall::DrawTextEx) continue;
            ++lines;
            EXPECT_GE(r.rect.x, b.x) << name(size) << ": " << r.text;
            EXPECT_LE(r.rect.x + r.rect.width, b.x + b.width) << name(size) << ": " << r.text;
            EXPECT_LE(r.rect.y + r.rect.height, b.y + b.height) << name(size) << ": " << r.text;
        }
        EXPECT_EQ(lines, 8 + 12) << name(size);
    }
}

TEST(LayoutFit, DebugPanelShrinksItsTextOnlyOnANarrowScreen) {
    game::DebugInfo d;
    d.hitboxes = true;
    auto legend = [&](float w, float h) {
        const Records calls = record([&] { game::drawDebugPanel(ui(), w, h, d, nullptr, 0); });
        const auto found = gamelib::findText(calls, game::debugHitboxLegend(true));
        return found.empty() ? Rectangle{} : found[0]->rect;
    };
    // The fixed-advance font makes the legend 0.5 x 17 per character wide at 1600x900.
    const Rectangle wide = legend(1600, 900);
    EXPECT_FLOAT_EQ(wide.height, 17.0f);
    const Rectangle narrow = legend(500, 900);
    EXPECT_LT(narrow.height, 17.0f);
    EXPECT_LE(narrow.x + narrow.width, 500.0f - 10.0f);
}

// The death overlay's situations that put lettering in the top bar, and the network light drawn
// over them by the HUD's frame, as a player in trouble with the connection sees them.
struct OverlayCase {
    const char* name;
    bool replaying, replayFinal;
    float deadTime, replayClock;
    int killer;
};
constexpr OverlayCase kOverlays[] = {
    {"killcam", true, false, 1.0f, 0.0f, 3},
    {"killcam, texts fading in", true, false, 0.16f, 0.0f, 3},
    {"final killcam", true, true, 1.0f, 1.0f, 3},
    {"killed", false, false, 1.0f, 0.0f, 3},
    {"dead", false, false, 1.0f, 0.0f, 255},
};

game::HudFrame killcamFrame(const game::HudScreen& s, Font font, const OverlayCase& c) {
    game::HudFrame f;
    f.screen = s;
    f.ui = font;
    f.mono = font;
    f.dead = !c.replayFinal;
    f.replaying = c.replaying;
    f.replayFinal = c.replayFinal;
    f.camera = Camera3D{Vector3{0, 2, 0}, Vector3{0, 2, 1}, Vector3{0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    game::OverlayInput& o = f.overlay;
    o.dead = f.dead;
    o.deadTime = f.dead ? c.deadTime : -1.0f;
    o.killerId = c.killer;
    o.ownId = 0;
    o.replaying = c.replaying;
    o.replayFinal = c.replayFinal;
    o.replayClock = c.replayClock;
    o.replayTick = 10;  // inside the slow-motion window: "SLOW MOTION" shows, under the bar
    o.replaySlowFrom = 5;
    o.replaySlowTo = 20;
    o.replayProgress = 0.5f;
    o.replayKillerName = "Rook";
    o.killerName = "Rook";
    o.winner = 3;
    o.winnerName = "Rook";
    o.nextMapName = "THE TOWER";
    o.countdownTicks = 300;
    o.respawnTicks = 90;
    o.ui = font;
    return f;
}

TEST(LayoutFit, NetworkLightClearsTheKillcamTitleAndBars) {
    const Font fonts[] = {gameFont(), ui()};
    constexpr Size sizes[] = {{320, 200}, {480, 270}, {640, 480}, {960, 540}, {1280, 720}, {1600, 900},
                              {1920, 1080}, {2560, 1080}, {3840, 2160}, {320, 900}};
    game::NetPoint ring[game::kNetSamples] = {};
    const game::NetNumbers troubled{55, 29, 33, 500};  // "UNSTABLE 29 MS JITTER", the picture
    for (const Font& font : fonts) {
        if (font.glyphCount == 0) continue;  // the game's font is not installed
        for (const Size size : sizes) {
            for (const OverlayCase& c : kOverlays) {
                const std::string where = name(size) + ", " + c.name;
                const game::HudScreen s = screen(size.w, size.h, 0.25f);
                const game::HudFrame f = killcamFrame(s, font, c);
                Records calls;
                size_t lightFrom = 0;
                game::HudHooks hooks;
                hooks.netIndicator = [&](float u, float m, float top) {
                    lightFrom = calls.size();
                    game::drawNetIndicator(font, size.w, u, m, top, 1, 0.0, troubled, ring, 0);
                };
                game::HudState st;
                float span = 0.0f;
                Rectangle picker{};
                {
                    gamelib::ScopedRecording rec(&calls);
                    game::drawHud(f, st, span, picker, hooks);
                }
                ASSERT_GT(lightFrom, 0u) << where;
                // The overlay's lettering and its top bar (the first rectangle it draws).
                std::vector<Rectangle> overlay;
                Rectangle bar{};
                for (size_t i = 0; i < lightFrom; ++i) {
                    const DrawRecord& r = calls[i];
                    if (r.call == DrawCall::DrawTextEx && r.color.a > 0) overlay.push_back(r.rect);
                    if (r.call == DrawCall::DrawRectangle && bar.height == 0.0f) bar = r.rect;
                }
                ASSERT_GT(bar.height, 0.0f) << where;
                if (c.replaying) {
                    ASSERT_FALSE(gamelib::findText(calls, c.replayFinal ? "FINAL KILLCAM" : "KILLCAM").empty()) << where;
                    ASSERT_FALSE(gamelib::findText(calls, "Rook").empty()) << where;
                }
                // The light, its diagnosis and the card's caption.
                std::vector<Rectangle> light;
                int diagnoses = 0;
                for (size_t i = lightFrom; i < calls.size(); ++i) {
                    const DrawRecord& r = calls[i];
                    if (r.call == DrawCall::DrawRectangleRec) light.push_back(r.rect);  // the card
                    if (r.call == DrawCall::DrawTextEx) {
                        light.push_back(r.rect);
                        diagnoses += r.text == "UNSTABLE 29 MS JITTER";
                    }
                    if (r.call == DrawCall::DrawCircleV)
                        light.push_back(Rectangle{r.points[0].x - r.radius, r.points[0].y - r.radius, 2 * r.radius,
                                                  2 * r.radius});
                }
                ASSERT_EQ(diagnoses, 1) << where;
                for (const Rectangle& l : light) {
                    EXPECT_FALSE(overlaps(l, bar)) << where << ": the light under the top bar";
                    for (const Rectangle& o : overlay) EXPECT_FALSE(overlaps(l, o)) << where << ": the light over a title";
                    EXPECT_LE(l.x + l.width, size.w + 0.01f) << where << ": off the screen";
                }
            }
        }
    }
}

}  // namespace
