// The frame loop's end-of-frame decision: take a screenshot, end the run, or go on.
#pragma once
#include <string>

#include "game/options.h"

namespace game {

// A screenshot run without --seconds has a hidden window and would never end: it takes its
// shot and ends after this long.
inline constexpr float kScreenshotSecondsDefault = 10.0f;
// A killcam or round shot run without --seconds ends at its shot; should the moment never come,
// it gives up after this long.
inline constexpr float kShotRunSecondsLimit = 300.0f;

// Frames longer than this advance the game by this much only.
inline constexpr float kMaxFrameSeconds = 0.1f;

// The least time from one frame to the next while the picture stands still (a key, the mouse or
// the window changing starts the next frame at once).
inline constexpr double kStillFrameSeconds = 0.2;

// That least time for a frame in a client state: the connection screen once the room is gone
// (state 2 or 3) stands still until Escape; while connecting or playing, frames follow at once.
double idleFrameSeconds(int clientState);

enum class FrameExit {
    Continue,
    Screenshot,         // take the screenshot, end
    KillcamScreenshot,  // take the screenshot, print the killcam line, end
    End,                // end without a screenshot
};

// What the exit checks read of the game after a frame was drawn.
struct ExitFacts {
    double elapsed = 0.0;       // seconds since the frame loop began
    bool roundInWindow = false;  // a sniper round has flown more than 10 and less than 30 units
    bool replaying = false;
    bool replayFinal = false;
    float replayProgress = 0.0f;  // 0..1
};

// The time limit of a run: --seconds, else the screenshot default or the shot runs' bound; 0 for none.
float runSeconds(const Options& options);

FrameExit exitAction(const Options& options, const ExitFacts& facts);

// How far a replay has played, 0..1; 0 when the end is not after the start.
float replayProgress(float tick, float start, float end);

// A sniper round in the screenshot window of --round-shot.
bool roundInShotWindow(float travelled);

// Writes the frame on screen to `path` as a PNG; empty when written, else why not.
std::string takeScreenshot(const std::string& path);

// The line on standard error after a screenshot: where it went, or why it could not be written.
std::string screenshotLine(const std::string& path, const std::string& failure, int width, int height);

// How both killcam lines name the killer: "Rook (slot 3)".
std::string killcamKiller(const std::string& name, int slot);

// The line printed when the killcam starts.
std::string killcamStartLine(unsigned deathTick, const std::string& killer, int killerSlot);

// The line printed when the killcam screenshot is taken.
std::string killcamLine(float progress, float start, float end, float killTick, float lag,
                        const std::string& killer, int killerSlot);

}  // namespace game
