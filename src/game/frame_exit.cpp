/*
 * Turns what a drawn frame shows into one end-of-frame decision, and formats the lines a run
 * prints. exitAction tests the elapsed time against runSeconds's limit, then waits for a round in
 * its window or for a replay of the wanted kind that has passed shotAt. takeScreenshot captures
 * the frame, and screenshotLine reports where it went or why it failed.
 */
#include "game/frame_exit.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/screenshot_file.h"
#include "raylib.h"

namespace game {

// An explicit time wins. Without a screenshot the limit is 0, meaning none; a killcam or round
// shot gets 300 s, and a plain screenshot gets 10 s.
float runSeconds(const Options& options) {
    if (options.seconds > 0.0f) return options.seconds;
    if (options.screenshot.empty()) return 0.0f;
    if (options.killcamShot || options.roundShot) return kShotRunSecondsLimit;
    return kScreenshotSecondsDefault;
}

double idleFrameSeconds(int clientState) { return clientState == 2 || clientState == 3 ? kStillFrameSeconds : 0.0; }

// A round shot whose window never comes still takes its screenshot once time is up. A killcam run
// whose moment never comes ends without one.
FrameExit exitAction(const Options& options, const ExitFacts& facts) {
    const float limit = runSeconds(options);
    const bool timeUp = limit > 0.0f && facts.elapsed >= limit;
    const bool shooting = !options.screenshot.empty();
    if (options.roundShot && shooting && facts.roundInWindow) return FrameExit::Screenshot;
    if (options.killcamShot && shooting) {
        if (facts.replaying && facts.replayFinal == options.finalKillcam && facts.replayProgress >= options.shotAt)
            return FrameExit::KillcamScreenshot;
        return timeUp ? FrameExit::End : FrameExit::Continue;
    }
    if (!timeUp) return FrameExit::Continue;
    return shooting ? FrameExit::Screenshot : FrameExit::End;
}

// The image is freed once exported, and the PNG once written, whatever the outcome.
std::string takeScreenshot(const std::string& path) {
    Image frame = LoadImageFromScreen();
    if (!frame.data) return "the frame could not be read back";
    int size = 0;
    unsigned char* png = ExportImageToMemory(frame, ".png", &size);
    UnloadImage(frame);
    if (!png) return "the frame could not be made into a PNG";
    const std::string failure = writeWholeFile(path, png, static_cast<size_t>(size));
    MemFree(png);
    return failure;
}

std::string screenshotLine(const std::string& path, const std::string& failure, int width, int height) {
    if (!failure.empty()) return unwritableScreenshotLine(path, failure);
    std::error_code ec;
    // Falls back to the path as given if it cannot be made absolute; otherwise "." and ".." parts
    // are folded away.
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    char size[32];
    std::snprintf(size, sizeof size, " (%dx%d)\n", width, height);
    return "screenshot: wrote " + (ec ? path : full.lexically_normal().string()) + size;
}

// With start 100 and end 300, tick 250 gives 0.75, tick 80 gives 0 and tick 400 gives 1. The
// negated tests send NaN to 0.
float replayProgress(float tick, float start, float end) {
    if (!(end > start)) return 0.0f;
    const float p = (tick - start) / (end - start);
    if (!(p >= 0.0f)) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

// Both bounds are excluded.
bool roundInShotWindow(float travelled) { return travelled > 10.0f && travelled < 30.0f; }

std::string killcamKiller(const std::string& name, int slot) {
    return name + " (slot " + std::to_string(slot) + ")";
}

std::string killcamStartLine(unsigned deathTick, const std::string& killer, int killerSlot) {
    return "killcam: died at tick " + std::to_string(deathTick) + ", killed by " + killcamKiller(killer, killerSlot) +
           "\n";
}

std::string killcamLine(float progress, float start, float end, float killTick, float lag,
                        const std::string& killer, int killerSlot) {
    char buf[256];
    // Progress 0.756 prints as 76%.
    std::snprintf(buf, sizeof buf,
                  "killcam: shot at %.0f%% of the playback (ticks %.0f..%.0f, died at %.0f, %.1f ticks behind), ",
                  static_cast<double>(progress * 100.0f), static_cast<double>(start), static_cast<double>(end),
                  static_cast<double>(killTick), static_cast<double>(lag));
    // The name is the roster's text, of any length: appended, never cut.
    return buf + ("killed by " + killcamKiller(killer, killerSlot) + "\n");
}

}  // namespace game
