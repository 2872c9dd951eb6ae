/*
 * These tests check the pure decisions the frame loop makes about ending a run. `exitAction` turns
 * the options and the facts of one frame into continue, end, or take a screenshot or killcam
 * screenshot. `replayProgress` and `roundInShotWindow` produce some of those facts, and
 * `idleFrameSeconds` sets the pause between frames for each connection state. The remaining tests
 * pin the exact log lines written for screenshots and killcams.
 */
#include "game/frame_exit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using game::ExitFacts;
using game::FrameExit;

// Judging by the case names, each row of facts gives the elapsed seconds, whether a round is in
// its shot window, whether a killcam is playing, whether it is the final replay, and its progress.
// For example, with the default shot point a killcam qualifies at progress 0.5, but with `shotAt`
// at 0.8 it does not yet qualify at 0.7.
TEST(FrameExit, DecisionTable) {
    struct Case {
        const char* name;
        // A plain function pointer, so each row's option setter has to be a lambda without
        // captures.
        void (*set)(game::Options&);
        ExitFacts facts;
        FrameExit want;
    };
    // Shared by two rows: a screenshot run limited to 5 s.
    auto shot = [](game::Options& o) { o.screenshot = "s.png"; o.seconds = 5.0f; };
    const Case cases[] = {
        {"no limit runs on", [](game::Options&) {}, {1000.0, false, false, false, 0.0f}, FrameExit::Continue},
        {"time up without a screenshot", [](game::Options& o) { o.seconds = 3.0f; }, {3.0, false, false, false, 0.0f},
         FrameExit::End},
        {"before time", [](game::Options& o) { o.seconds = 3.0f; }, {2.99, false, false, false, 0.0f},
         FrameExit::Continue},
        {"screenshot at time up", shot, {5.0, false, false, false, 0.0f}, FrameExit::Screenshot},
        {"screenshot before time", shot, {4.9, false, false, false, 0.0f}, FrameExit::Continue},
        {"screenshot without seconds ends at 10 s", [](game::Options& o) { o.screenshot = "s.png"; },
         {10.0, false, false, false, 0.0f}, FrameExit::Screenshot},
        {"screenshot without seconds before 10 s", [](game::Options& o) { o.screenshot = "s.png"; },
         {9.9, false, false, false, 0.0f}, FrameExit::Continue},
        {"round in the window", [](game::Options& o) { o.screenshot = "r.png"; o.roundShot = true; },
         {1.0, true, false, false, 0.0f}, FrameExit::Screenshot},
        {"round shot falls through to time up",
         [](game::Options& o) { o.screenshot = "r.png"; o.roundShot = true; o.seconds = 4.0f; },
         {4.0, false, false, false, 0.0f}, FrameExit::Screenshot},
        {"round shot needs a screenshot path", [](game::Options& o) { o.roundShot = true; },
         {1.0, true, false, false, 0.0f}, FrameExit::Continue},
        {"killcam at its point", [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.seconds = 60; },
         {10.0, false, true, false, 0.5f}, FrameExit::KillcamScreenshot},
        {"killcam before its point",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.shotAt = 0.8f; o.seconds = 60; },
         {10.0, false, true, false, 0.7f}, FrameExit::Continue},
        {"killcam: a final replay does not qualify",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.seconds = 60; },
         {10.0, false, true, true, 0.9f}, FrameExit::Continue},
        {"final killcam: a normal replay does not qualify",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.finalKillcam = true; o.seconds = 60; },
         {10.0, false, true, false, 0.9f}, FrameExit::Continue},
        {"final killcam qualifies",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.finalKillcam = true; o.seconds = 60; },
         {10.0, false, true, true, 0.9f}, FrameExit::KillcamScreenshot},
        {"killcam without seconds outlives the plain screenshot default",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; }, {60.0, false, false, false, 0.0f},
         FrameExit::Continue},
        {"killcam without seconds gives up at its bound",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; },
         {game::kShotRunSecondsLimit, false, false, false, 0.0f}, FrameExit::End},
        {"round shot without seconds waits for its round",
         [](game::Options& o) { o.screenshot = "r.png"; o.roundShot = true; }, {60.0, false, false, false, 0.0f},
         FrameExit::Continue},
        {"round shot without seconds takes the shot at its bound",
         [](game::Options& o) { o.screenshot = "r.png"; o.roundShot = true; },
         {game::kShotRunSecondsLimit, false, false, false, 0.0f}, FrameExit::Screenshot},
        {"killcam run out of time ends without a shot",
         [](game::Options& o) { o.screenshot = "k.png"; o.killcamShot = true; o.seconds = 60; },
         {60.0, false, false, false, 0.0f}, FrameExit::End},
    };
    for (const Case& c : cases) {
        // Every row starts from default options, so the only difference between rows is what `set`
        // changes.
        game::Options o;
        c.set(o);
        EXPECT_EQ(game::exitAction(o, c.facts), c.want) << c.name;
    }
}

TEST(FrameExit, ReplayProgressAndRoundWindow) {
    // Gives the fraction of the way from start to end, clamped to 0..1. A zero-length span
    // (200..200) gives 0.
    EXPECT_FLOAT_EQ(game::replayProgress(150.0f, 100.0f, 200.0f), 0.5f);
    EXPECT_FLOAT_EQ(game::replayProgress(90.0f, 100.0f, 200.0f), 0.0f);
    EXPECT_FLOAT_EQ(game::replayProgress(250.0f, 100.0f, 200.0f), 1.0f);
    EXPECT_FLOAT_EQ(game::replayProgress(150.0f, 200.0f, 200.0f), 0.0f);
    // The window excludes 10.0 and 30.0 but includes 10.5 and 29.9.
    EXPECT_FALSE(game::roundInShotWindow(10.0f));
    EXPECT_TRUE(game::roundInShotWindow(10.5f));
    EXPECT_TRUE(game::roundInShotWindow(29.9f));
    EXPECT_FALSE(game::roundInShotWindow(30.0f));
}

// Only the screen left once the room is gone is drawn at the still rate: connecting and
// playing (and any state the client does not name) draw at once.
TEST(FrameExit, OnlyTheDisconnectedScreenWaitsBetweenFrames) {
    const struct {
        int state;
        bool waits;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(game::idleFrameSeconds(c.state), c.waits ? game::kStillFrameSeconds : 0.0) << "state " << c.state;
}

TEST(FrameExit, ScreenshotLineNamesTheFullPathOrTheFailure) {
    const std::string cwd = std::filesystem::current_path().string();
    // A relative path is joined to the working directory and its "./" is dropped. An absolute path
    // is printed as given. A non-empty error turns the line into a failure line.
    EXPECT_EQ(game::screenshotLine("shots/./a.png", "", 960, 540), "screenshot: wrote " + cwd + "/shots/a.png (960x540)\n");
    EXPECT_EQ(game::screenshotLine("/tmp/b.png", "", 320, 200), "screenshot: wrote /tmp/b.png (320x200)\n");
    EXPECT_EQ(game::screenshotLine("/mnt/full/c.png", "No space left on device", 320, 200),
              "screenshot: cannot write /mnt/full/c.png: No space left on device\n");
}

TEST(FrameExit, KillcamLinesNameTheKillerTheSameWay) {
    EXPECT_EQ(game::killcamStartLine(250, "Rook", 3), "killcam: died at tick 250, killed by Rook (slot 3)\n");
    // Progress 0.5 prints as 50%, and 6.25 ticks behind prints with one decimal as 6.2.
    EXPECT_EQ(game::killcamLine(0.5f, 100.0f, 300.0f, 250.0f, 6.25f, "Rook", 3),
              "killcam: shot at 50% of the playback (ticks 100..300, died at 250, 6.2 ticks behind), "
              "killed by Rook (slot 3)\n");
    // Both end in the same words, also for a name of the roster's full length.
    const std::string longName(200, 'x');
    const std::string ending = "killed by " + longName + " (slot 11)\n";
    const std::string start = game::killcamStartLine(7, longName, 11);
    const std::string shot = game::killcamLine(1.0f, 0.0f, 30.0f, 7.0f, 0.0f, longName, 11);
    // Guards the `substr` calls below: a line shorter than the ending would make the start
    // position overrun the string, and `substr` would throw.
    ASSERT_GE(start.size(), ending.size());
    ASSERT_GE(shot.size(), ending.size());
    EXPECT_EQ(start.substr(start.size() - ending.size()), ending);
    EXPECT_EQ(shot.substr(shot.size() - ending.size()), ending);
}

}  // namespace
