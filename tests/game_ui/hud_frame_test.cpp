// The HUD's frame: the connection screen, the pause menu and which elements show when.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/hud_frame.h"
#include "game/hud_lettering.h"
#include "game/hud_screens.h"
#include "game/map_names.h"
#include "game/window_setup.h"
#include "hud_recording.h"

using namespace hudtest;

namespace {

// State 0 shows the title and CONNECTING with no reason; state 2 adds DISCONNECTED and the fixed
// refusal line; state 3 shows the error string passed in.
TEST(ConnectionScreen, ConnectingAndTurnedAway) {
    const game::HudScreen s = screen();
    const Records connecting = record([&] { game::drawConnectionScreen(s, ui(), 0, ""); });
    auto title = gamelib::findText(connecting, "CONNECTING");
    ASSERT_EQ(title.size(), 1u);
    // On the 1600-wide screen the title is centred at x = 800 with its top at 474; the reason
    // line's top is 40 lower, at 514.
    EXPECT_FLOAT_EQ(title[0]->rect.y, 474.0f);
    EXPECT_FLOAT_EQ(title[0]->rect.x + title[0]->rect.width / 2.0f, 800.0f);
    EXPECT_EQ(gamelib::findText(connecting, "TULMO").size(), 1u);
    EXPECT_TRUE(gamelib::findText(connecting, "the server turned us away").empty());

    const Records refused = record([&] { game::drawConnectionScreen(s, ui(), 2, ""); });
    EXPECT_EQ(gamelib::findText(refused, "DISCONNECTED").size(), 1u);
    auto why = gamelib::findText(refused, "the server turned us away");
    ASSERT_EQ(why.size(), 1u);
    // The reason is drawn at alpha 178, and the wrap test below picks out reason lines by that
    // alpha alone.
    EXPECT_EQ(why[0]->color.a, 178);
    EXPECT_FLOAT_EQ(why[0]->rect.y, 514.0f);
    const Records lost = record([&] { game::drawConnectionScreen(s, ui(), 3, "connection lost"); });
    EXPECT_EQ(gamelib::findText(lost, "connection lost").size(), 1u);
}

// A long reason (a TLS failure's, with OpenSSL's code) is wrapped to stay inside the frame.
TEST(ConnectionScreen, ALongReasonWrapsInsideTheFrame) {
    const std::string why =
        "unable to connect to 127.0.0.1: the TLS handshake failed: the server closed the connection without "
        "answering as a TLS server (167772454: error:0A000126:SSL routines::unexpected eof while reading)";
    // Each width is tried at 16:9, so the same reason is wrapped against three different frames.
    for (const float width : {960.0f, 640.0f, 1600.0f}) {
        const game::HudScreen s = screen(width, width * 9.0f / 16.0f);
        const Records calls = record([&] { game::drawConnectionScreen(s, ui(), 2, why.c_str()); });
        std::string joined;
        int lines = 0;
        float lastTop = 0.0f;
        for (const DrawRecord& r : calls) {
            if (r.call != gamelib::DrawCall::DrawTextEx || r.color.a != 178) continue;
            ++lines;
            EXPECT_GE(r.rect.x, s.m) << width << ": " << r.text;
            EXPECT_LE(r.rect.x + r.rect.width, s.sw - s.m) << width << ": " << r.text;
            EXPECT_GT(r.rect.y, lastTop) << width;
            lastTop = r.rect.y;
            // Rejoining with single blanks must give back the exact string, so a break only ever
            // replaces one blank and no word is dropped or split.
            joined += (joined.empty() ? "" : " ") + r.text;
        }
        EXPECT_GE(lines, 2) << width;
        EXPECT_EQ(joined, why) << width;
    }
}

// The disconnected screen stays until Escape, and says so: one line under the reason, however
// many lines that takes, inside the frame, from the largest window to the smallest. Connecting
// is not told to leave.
TEST(ConnectionScreen, DisconnectedSaysHowToLeave) {
    const std::string tls =
        "unable to connect to 127.0.0.1: the TLS handshake failed: the server closed the connection without "
        "answering as a TLS server (167772454: error:0A000126:SSL routines::unexpected eof while reading)";
    struct Case {
        float width, height;
        int state;
        const char* error;
    };
    // From 1600x900 down to 320x200, with an empty reason, a short one and the long TLS text, in
    // both state 2 and state 3.
    const Case cases[] = {
        {1600, 900, 2, ""},  {1600, 900, 3, "connection lost"}, {1600, 900, 2, tls.c_str()},
        {960, 540, 2, tls.c_str()}, {480, 270, 3, tls.c_str()}, {320, 200, 2, tls.c_str()},
        {320, 200, 3, "connection lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " state " << c.state << ": " << c.error);
        const game::HudScreen s = screen(c.width, c.height);
        const Records calls = record([&] { game::drawConnectionScreen(s, ui(), c.state, c.error); });
        const auto hint = gamelib::findText(calls, "PRESS ESCAPE TO QUIT");  // the README's key
        ASSERT_EQ(hint.size(), 1u);
        const Rectangle r = hint[0]->rect;
        EXPECT_NEAR(r.x + r.width / 2.0f, s.cx, 0.01f) << "centred";
        EXPECT_GE(r.x, s.m);
        EXPECT_LE(r.x + r.width, s.sw - s.m);
        EXPECT_LE(r.y + r.height, s.sh - s.m) << "inside the frame";
        EXPECT_GT(r.height, 0.0f);
        // Below everything else drawn, with a gap.
        for (const DrawRecord& other : calls) {
            if (other.call != gamelib::DrawCall::DrawTextEx || &other == hint[0]) continue;
            // Every other text, the title and each wrapped reason line included, must end at least
            // 8 s.u above the hint's top.
            EXPECT_GE(r.y, other.rect.y + other.rect.height + 8.0f * s.u) << other.text;
        }
    }
    const Records connecting = record([&] { game::drawConnectionScreen(screen(), ui(), 0, ""); });
    EXPECT_TRUE(gamelib::findText(connecting, "PRESS ESCAPE TO QUIT").empty());
}

TEST(ConnectionScreen, WrapBreaksAtBlanksOnly) {
    // The fixed-advance font: each character 0.5 of the size wide, plus the spacing between.
    const std::vector<std::string> lines = game::wrapText(ui(), "aa bb  cc averyveryverylongword d", 10.0f, 0.0f, 30.0f);
    EXPECT_EQ(lines, (std::vector<std::string>{"aa bb", "cc", "averyveryverylongword", "d"}));
    // A string of only blanks gives no lines at all.
    EXPECT_TRUE(game::wrapText(ui(), "   ", 10.0f, 0.0f, 30.0f).empty());
}

TEST(PauseMenu, CardsScaleWithNarrowWindows) {
    // At 1600 the cards fit at scale 1, spanning 1320 and centred with (1600 - 1320) / 2 = 140 on
    // the left; the picker ends at 1140 + 320 = 1460.
    const game::PauseCards wide = game::pauseCards(screen(1600, 900));
    EXPECT_FLOAT_EQ(wide.scale, 1.0f);
    EXPECT_FLOAT_EQ(wide.board.x, 140.0f);
    EXPECT_FLOAT_EQ(wide.help.x, 480.0f);
    EXPECT_FLOAT_EQ(wide.picker.x, 1140.0f);
    EXPECT_FLOAT_EQ(wide.help.height, 446.0f);
    const game::PauseCards narrow = game::pauseCards(screen(1000, 900));
    // At 1000 wide the cards shrink to fit within 72 units of margin: (1000 - 72) / 1320 = 0.703,
    // and each card's width scales with it.
    EXPECT_FLOAT_EQ(narrow.scale, (1000.0f - 72.0f) / 1320.0f);
    EXPECT_FLOAT_EQ(narrow.picker.width, 320.0f * narrow.scale);
}

TEST(PauseMenu, ShownOnlyWithAFreeCursorAndUnderAutopilotOrScreenshotOnlyWithTheOption) {
    struct Case {
        const char* name;
        bool captured, autopilot, screenshot, option;
        bool shown;
    };
    const Case cases[] = {
        {"cursor freed by Tab", false, false, false, false, true},
        {"playing", true, false, false, false, false},
        {"autopilot", false, true, false, false, false},
        {"screenshot", false, false, true, false, false},
        {"option", false, false, false, true, true},
        {"option with autopilot and screenshot", false, true, true, true, true},
        // A menu whose buttons cannot be clicked is never on screen.
        {"option, cursor captured", true, false, false, true, false},
        {"option, captured, autopilot and screenshot", true, true, true, true, false},
    };
    // The table's rule: a captured cursor always hides the menu; with a free cursor the option
    // always shows it, and without the option it shows only when neither autopilot nor screenshot
    // is on.
    for (const Case& c : cases)
        EXPECT_EQ(game::showsPauseMenu(c.captured, c.autopilot, c.screenshot, c.option), c.shown) << c.name;
}

TEST(PauseMenu, TheOptionStartsInTheMenuWithTheCursorFree) {
    game::Options o;
    // By default the cursor is captured at start; the menu option keeps it free so the first frame
    // already shows a menu that takes clicks.
    EXPECT_TRUE(game::capturesCursorAtStart(o, false));
    o.menu = true;
    EXPECT_FALSE(game::capturesCursorAtStart(o, false)) << "the menu's map picker must take clicks";
    EXPECT_TRUE(game::showsPauseMenu(false, o.autopilot, !o.screenshot.empty(), o.menu));
}

TEST(PauseMenu, HelpCardKeysAndRows) {
    const game::HudScreen s = screen();
    const Records calls = record([&] { game::drawPauseMenu(s, ui(), game::pauseCards(s)); });
    EXPECT_EQ(gamelib::findText(calls, "PAUSED").size(), 1u);
    EXPECT_EQ(gamelib::findText(calls, "CLICK OR TAB TO PLAY").size(), 1u);
    // "W A S D" is four caps in a row, 4 s apart; "ESC Q" two.
    auto w = gamelib::findText(calls, "W");
    auto a = gamelib::findText(calls, "A");
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(a.size(), 1u);
    // A one-letter cap is 24 square and caps stand 4 apart, so W to A is 28.
    EXPECT_FLOAT_EQ(a[0]->rect.x - w[0]->rect.x, 24.0f + 4.0f);  // one-letter caps are square
    EXPECT_EQ(gamelib::findText(calls, "ESC").size(), 1u);
    // The descriptions follow the measured caps: "quit" after the second column's widest caps.
    auto quit = gamelib::findText(calls, "quit");
    ASSERT_EQ(quit.size(), 1u);
    const game::KeyHelpLayout l = game::keyHelpLayout(ui(), 1.0f);
    float caps1 = 0.0f;
    // Rows 8 to 15 form the help card's second column, whose text starts 12 after the widest row
    // of caps.
    for (int row = 8; row < 16; ++row) caps1 = std::max(caps1, game::keyCapsWidth(ui(), game::kKeyHelp[row].keys, 24.0f, 1.0f));
    EXPECT_FLOAT_EQ(l.textX[1], l.capsX[1] + caps1 + 12.0f);
    EXPECT_FLOAT_EQ(quit[0]->rect.x, 480.0f + l.textX[1]);
    // quit is row 7 of that column: the card's top 227, 150 down to the first row, seven rows of
    // 36 and 3 more, 632 in all.
    EXPECT_FLOAT_EQ(quit[0]->rect.y, 227.0f + 150.0f + 7 * 36.0f + 3.0f);
    auto esc = gamelib::findText(calls, "ESC");
    EXPECT_LT(esc[0]->rect.x, quit[0]->rect.x);
}

// Records which panel hooks drawHud calls and in what order; the network hook also keeps the top
// edge it was given, for the letterbox checks.
struct Seen {
    std::vector<std::string> hooks;
    float netTop = -1.0f;  // the top edge the network indicator was given
    game::HudHooks make() {
        game::HudHooks h;
        h.dressingRoom = [this] { hooks.push_back("dressing"); };
        h.leaderboard = [this](Rectangle, float) { hooks.push_back("leaderboard"); };
        h.mapPicker = [this](Rectangle, float) { hooks.push_back("picker"); };
        h.chat = [this] { hooks.push_back("chat"); };
        h.roundBanner = [this] { hooks.push_back("banner"); };
        h.netIndicator = [this](float, float, float top) {
            hooks.push_back("net");
            netTop = top;
        };
        h.debugPanel = [this] { hooks.push_back("debug"); };
        return h;
    }
};

// An overlay for a player dead for one second, with killer id 255 and own id 0, on the shared test
// font.
game::OverlayInput died() {
    game::OverlayInput in;
    in.dead = true;
    in.deadTime = 1.0f;
    in.killerId = 255;
    in.ownId = 0;
    in.ui = ui();
    return in;
}

// A live player holding gun 1 with full health and six rounds shown, the camera at height 2
// looking along +z; tests flip single fields on a copy.
game::HudFrame playing() {
    game::HudFrame f;
    f.screen = screen();
    f.ui = ui();
    f.mono = mono();
    f.state.gun = 1;
    f.state.health = 100;
    f.state.ammoShown = 6;
    f.state.forward = Vector3{0, 0, 1};
    f.panels.health = 100;
    f.panels.ammo = 6;
    f.panels.ammoShown = 6;
    f.panels.gun = 1;
    f.panels.mono = mono();
    f.camera.position = Vector3{0, 2, 0};
    f.camera.target = Vector3{0, 2, 1};
    f.camera.up = Vector3{0, 1, 0};
    f.camera.fovy = 60.0f;
    f.overlay.ui = ui();
    return f;
}

TEST(HudFrame, ConnectingShowsOnlyTheConnectionScreen) {
    game::HudFrame f = playing();
    f.clientState = 0;
    Seen seen;
    game::HudState st;
    float span = 3.0f;
    Rectangle picker{1, 2, 3, 4};
    const Records calls = record([&] { game::drawHud(f, st, span, picker, seen.make()); });
    EXPECT_TRUE(seen.hooks.empty());
    EXPECT_EQ(gamelib::findText(calls, "CONNECTING").size(), 1u);
    EXPECT_EQ(st.health, -1);  // no state update either
}

TEST(HudFrame, DressingRoomShowsNothingElse) {
    game::HudFrame f = playing();
    f.dressing = true;
    Seen seen;
    game::HudState st;
    float span = 0.0f;
    Rectangle picker{};
    const Records calls = record([&] { game::drawHud(f, st, span, picker, seen.make()); });
    // In the dressing room drawHud records no draw call of its own and calls no other hook,
    // leaving the screen to that one hook.
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(seen.hooks.size(), 1u);
    EXPECT_EQ(seen.hooks[0], "dressing");
}

TEST(HudFrame, PlayingPausedAndDebugLayers) {
    game::HudFrame f = playing();
    f.pauseMenu = true;
    Seen seen;
    game::HudState st;
    float span = 3.0f;
    Rectangle picker{1, 2, 3, 4};
    const Records calls = record([&] { game::drawHud(f, st, span, picker, seen.make()); });
    // The round banner waits while the menu's cards cover its place.
    const std::vector<std::string> order = {"leaderboard", "picker", "chat", "net"};
    EXPECT_EQ(seen.hooks, order);
    EXPECT_EQ(span, 0.0f);       // alive: the respawn span resets
    EXPECT_EQ(picker.width, 0.0f);  // the picker sets it again when drawn
    EXPECT_EQ(st.health, 100);
    EXPECT_EQ(gamelib::findText(calls, "PAUSED").size(), 1u);
    EXPECT_FALSE(gamelib::findText(calls, "HEALTH").empty());

    f.pauseMenu = false;
    f.showDebug = true;
    Seen debug;
    record([&] { game::drawHud(f, st, span, picker, debug.make()); });
    // Without the menu and with debug on, the leaderboard and picker go, the network indicator
    // gives way to the debug panel, and the banner returns.
    const std::vector<std::string> debugOrder = {"chat", "banner", "debug"};
    EXPECT_EQ(debug.hooks, debugOrder);
}

TEST(HudFrame, NetworkIndicatorKeepsBelowTheOverlaysTopBar) {
    struct Case {
        const char* name;
        bool dead, replaying, replayFinal;
        float deadTime, replayClock;
        float top;  // 0.1 sh eased in over 0.3 s
    };
    // 0.15 s is half of the 0.3 s slide, yet the expected top is 0.75 of 90 = 67.5, so the bars
    // ease in; a final killcam takes its replay clock the same way, while a dead player whose bars
    // are in sits at 90 whatever the replay clock.
    const Case cases[] = {
        {"alive", false, false, false, -1.0f, 0.0f, 0.0f},
        {"dead, bars in", true, false, false, 1.0f, 0.0f, 90.0f},
        {"dead, bars sliding in", true, false, false, 0.15f, 0.0f, 90.0f * 0.75f},
        {"killcam", true, true, false, 1.0f, 0.2f, 90.0f},
        {"final killcam, alive", false, true, true, -1.0f, 0.15f, 90.0f * 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::HudFrame f = playing();
        f.dead = c.dead;
        f.replaying = c.replaying;
        f.replayFinal = c.replayFinal;
        f.overlay = died();
        f.overlay.dead = c.dead;
        f.overlay.deadTime = c.deadTime;
        f.overlay.replaying = c.replaying;
        f.overlay.replayFinal = c.replayFinal;
        f.overlay.replayClock = c.replayClock;
        Seen seen;
        game::HudState st;
        float span = 0.0f;
        Rectangle picker{};
        record([&] { game::drawHud(f, st, span, picker, seen.make()); });
        EXPECT_NEAR(seen.netTop, c.top, 1e-3f);
    }
}

TEST(HudFrame, SniperScopeAndDeathHideTheCrosshair) {
    // The crosshair's ticks are rectangles of this colour at alpha 242; a plain live frame draws
    // four of them.
    const Color tick = game::alphaByte(Color{238, 238, 240, 255}, 242);
    game::HudFrame f = playing();
    game::HudState st;
    float span = 0.0f;
    Rectangle picker{};
    game::HudHooks none;
    EXPECT_EQ(withColour(record([&] { game::drawHud(f, st, span, picker, none); }), DrawCall::DrawRectangleRec, tick).size(), 4u);
    game::HudFrame scoped = f;
    scoped.scope = 0.7f;
    scoped.hitMarker = 0.5f;
    const Records s1 = record([&] { game::drawHud(scoped, st, span, picker, none); });
    EXPECT_TRUE(withColour(s1, DrawCall::DrawRectangleRec, tick).empty());
    EXPECT_EQ(gamelib::findCall(s1, DrawCall::DrawLineEx).size() > 8, true);  // the hit marker still shows
    game::HudFrame sniper = f;
    sniper.state.gun = 3;
    // Holding gun 3 hides the ticks even with no scope value set.
    EXPECT_TRUE(withColour(record([&] { game::drawHud(sniper, st, span, picker, none); }), DrawCall::DrawRectangleRec, tick).empty());
    game::HudFrame dead = f;
    dead.dead = true;
    dead.overlay = died();
    const Records d = record([&] { game::drawHud(dead, st, span, picker, none); });
    EXPECT_TRUE(withColour(d, DrawCall::DrawRectangleRec, tick).empty());
    EXPECT_TRUE(gamelib::findText(d, "HEALTH").empty());
    // A dead frame drops both the crosshair and the HEALTH panel, and the test expects ten text
    // records of YOU DIED.
    EXPECT_EQ(gamelib::findText(d, "YOU DIED").size(), 10u);
}

TEST(MapNames, FoldedIdsAndTheRange) {
    EXPECT_STREQ(game::mapName(0), "THE HALL");
    EXPECT_STREQ(game::mapName(15), "THE HALL");
    EXPECT_STREQ(game::mapName(-1), "THE TOWER");
    EXPECT_STREQ(game::mapName(200), "FIRING RANGE");
    // EXPECT_EQ on two const char* compares the pointers, so ids 12 and 27 must return the very
    // same string; with 0 and 15 also matching, ids 15 apart share a name in both cases shown.
    EXPECT_EQ(game::mapName(12), game::mapName(27));  // built once, the same text
}

}  // namespace
