/*
 * Checks the start-up decisions taken from game::Options and the one-line failure messages, all as
 * plain functions, so no window is opened. Each case begins from default Options and changes only
 * the fields it names. The tests cover raylib window flags, whether the dressing room opens, audio
 * and cursor capture, and the text printed when no display is set, when the window is refused, or
 * when a render target cannot be made. The exact message strings are fixed here, so changing their
 * wording means changing these expectations.
 */
#include "game/window_setup.h"

#include <gtest/gtest.h>

#include "raylib.h"

namespace {

// A fresh default each time, so a change made by one case cannot leak into the next.
game::Options base() {
    game::Options o;
    return o;
}

// Each case lists bits that must all be set and bits that must all be clear; any flag not named is
// left unchecked.
TEST(WindowSetup, FlagsFollowTheOptions) {
    struct Case {
        const char* name;
        void (*set)(game::Options&);
        unsigned int on;
        unsigned int off;
    };
    // By default the window is resizable, high-DPI and vsynced, with 4x multisampling on hardware
    // only. Profiling hides the window and drops the vsync hint, a screenshot hides it but keeps
    // vsync, and vsync = false still leaves the hint set.
    const Case cases[] = {
        {"defaults", [](game::Options&) {}, FLAG_WINDOW_RESIZABLE | FLAG_MSAA_4X_HINT | FLAG_WINDOW_HIGHDPI | FLAG_VSYNC_HINT,
         FLAG_WINDOW_HIDDEN},
        {"defaults multisample on hardware only", [](game::Options&) {}, FLAG_MSAA_HARDWARE_ONLY_HINT, 0},
        {"no msaa", [](game::Options& o) { o.msaa = false; }, FLAG_WINDOW_RESIZABLE,
         FLAG_MSAA_4X_HINT | FLAG_MSAA_HARDWARE_ONLY_HINT},
        {"msaa forced", [](game::Options& o) { o.msaaOnSoftware = true; }, FLAG_MSAA_4X_HINT,
         FLAG_MSAA_HARDWARE_ONLY_HINT},
        {"low dpi", [](game::Options& o) { o.lowdpi = true; }, FLAG_WINDOW_RESIZABLE, FLAG_WINDOW_HIGHDPI},
        {"profiling", [](game::Options& o) { o.profile = 3.0f; }, FLAG_WINDOW_HIDDEN, FLAG_VSYNC_HINT},
        {"screenshot", [](game::Options& o) { o.screenshot = "x.png"; }, FLAG_WINDOW_HIDDEN | FLAG_VSYNC_HINT, 0},
        {"nosync changes nothing", [](game::Options& o) { o.vsync = false; }, FLAG_VSYNC_HINT, FLAG_WINDOW_HIDDEN},
    };
    for (const Case& c : cases) {
        game::Options o = base();
        c.set(o);
        const unsigned int flags = game::windowFlags(o);
        // The masked compare needs every "on" bit present, not just one of them.
        EXPECT_EQ(flags & c.on, c.on) << c.name;
        EXPECT_EQ(flags & c.off, 0u) << c.name;
    }
}

// With nothing given the dressing room opens. Any look, screenshot, profiling, autopilot,
// spectating or firing-range option keeps it shut, while dress forces it open even over a
// screenshot or profiling.
TEST(WindowSetup, DressingRoomDecision) {
    struct Case {
        const char* name;
        void (*set)(game::Options&);
        bool opens;
    };
    const Case cases[] = {
        {"nothing given", [](game::Options&) {}, true},
        {"colour alone", [](game::Options& o) { o.color = 3; }, false},
        {"hat alone", [](game::Options& o) { o.hat = 1; }, false},
        {"screenshot", [](game::Options& o) { o.screenshot = "s.png"; }, false},
        {"profiling", [](game::Options& o) { o.profile = 5.0f; }, false},
        {"autopilot", [](game::Options& o) { o.autopilot = true; }, false},
        {"spectate", [](game::Options& o) { o.spectate = true; }, false},
        {"firing range", [](game::Options& o) { o.firingRange = true; }, false},
        {"dress wins over a screenshot", [](game::Options& o) { o.dress = true; o.screenshot = "s.png"; }, true},
        {"dress wins over profiling", [](game::Options& o) { o.dress = true; o.profile = 3.0f; }, true},
        {"dress with a look", [](game::Options& o) { o.dress = true; o.color = 1; o.hat = 2; }, true},
    };
    for (const Case& c : cases) {
        game::Options o = base();
        c.set(o);
        EXPECT_EQ(game::opensDressingRoom(o), c.opens) << c.name;
    }
}

// Audio is wanted by default and under autopilot, but not when muted, profiling or taking a
// screenshot. The cursor is captured at start only when the second argument is false and neither a
// screenshot nor autopilot is set.
TEST(WindowSetup, AudioAndCursorAtStart) {
    game::Options o = base();
    EXPECT_TRUE(game::wantsAudio(o));
    EXPECT_TRUE(game::capturesCursorAtStart(o, false));
    EXPECT_FALSE(game::capturesCursorAtStart(o, true));
    o.mute = true;
    EXPECT_FALSE(game::wantsAudio(o));
    o = base();
    o.screenshot = "s.png";
    EXPECT_FALSE(game::wantsAudio(o));
    EXPECT_FALSE(game::capturesCursorAtStart(o, false));
    o = base();
    o.profile = 2.0f;
    EXPECT_FALSE(game::wantsAudio(o));
    o = base();
    o.autopilot = true;
    EXPECT_TRUE(game::wantsAudio(o));
    EXPECT_FALSE(game::capturesCursorAtStart(o, false));
}

// Either display variable on its own is enough for an empty message. With neither, the message
// names DISPLAY and is exactly one line, since its only newline is the last character.
TEST(WindowSetup, MissingDisplayNamesTheVariable) {
    EXPECT_EQ(game::missingDisplayMessage(":0", nullptr), "");
    EXPECT_EQ(game::missingDisplayMessage(nullptr, "wayland-0"), "");
    const std::string unset = game::missingDisplayMessage(nullptr, nullptr);
    EXPECT_NE(unset.find("DISPLAY is not set"), std::string::npos);
    EXPECT_EQ(unset.back(), '\n');
    EXPECT_EQ(unset.find('\n'), unset.size() - 1);
    // Empty strings count as unset, giving the same message as null.
    EXPECT_EQ(game::missingDisplayMessage("", ""), unset);
}

TEST(WindowSetup, RefusedWindowIsOneLineWithTheDisplayAndTheReason) {
    struct Case {
        const char* reason;
        const char* display;
        const char* wayland;
        std::string line;
    };
    // Only the variables that are set and non-empty go inside the parentheses, with DISPLAY first
    // and joined by ", ". A trailing newline in the reason is dropped, an inner one becomes a
    // space, and an empty reason reads "no reason given".
    const Case cases[] = {
        {"x11 not available", ":999", nullptr, "tulmo: the window cannot be opened (DISPLAY=:999): x11 not available\n"},
        {"Window is too large.", ":0", "", "tulmo: the window cannot be opened (DISPLAY=:0): Window is too large.\n"},
        {"wayland not available", nullptr, "wayland-1",
         "tulmo: the window cannot be opened (WAYLAND_DISPLAY=wayland-1): wayland not available\n"},
        {"x11,wayland not available", ":1", "wayland-0",
         "tulmo: the window cannot be opened (DISPLAY=:1, WAYLAND_DISPLAY=wayland-0): x11,wayland not available\n"},
        {"Could not create GL context\n", ":1", nullptr,
         "tulmo: the window cannot be opened (DISPLAY=:1): Could not create GL context\n"},
        {"BadMatch\n(invalid parameter)", ":1", nullptr,
         "tulmo: the window cannot be opened (DISPLAY=:1): BadMatch (invalid parameter)\n"},
        {"", ":1", nullptr, "tulmo: the window cannot be opened (DISPLAY=:1): no reason given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(game::windowFailureMessage(c.reason, c.display, c.wayland), c.line);
    }
}

TEST(WindowSetup, RenderTargetThatCannotBeMadeIsOneLineWithItsSizeAndTheReason) {
    // The line names the target and its size as width x height before the reason.
    EXPECT_EQ(game::targetFailureMessage("outlines", 16384, 16384, "out of memory"),
              "tulmo: the render target for outlines cannot be made at 16384x16384: out of memory\n");
    // An empty reason from the driver is replaced by fixed wording, so the line never ends in a
    // bare colon.
    EXPECT_EQ(game::targetFailureMessage("the lights' glow", 1600, 900, ""),
              "tulmo: the render target for the lights' glow cannot be made at 1600x900: the driver gives no reason\n");
}

}  // namespace
