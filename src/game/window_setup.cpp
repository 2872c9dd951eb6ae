/*
 * Turns parsed options into the window's raylib flags and start-up choices, and builds the
 * one-line messages printed when there is no display or a window or render target cannot be made.
 * A profiling run (profile above 0) or a screenshot run hides the window; either of these, or
 * mute, turns audio off. Profiling also leaves out vsync. Every message starts with the program
 * name and ends in a newline.
 */
#include "game/window_setup.h"

#include "raylib.h"

namespace game {

bool profilingRun(const Options& options) { return options.profile > 0.0f; }

unsigned int windowFlags(const Options& options) {
    unsigned int flags = FLAG_WINDOW_RESIZABLE;
    if (options.msaa) flags |= FLAG_MSAA_4X_HINT;
    // The hardware-only hint is added only when MSAA is on and software MSAA is not allowed.
    if (options.msaa && !options.msaaOnSoftware) flags |= FLAG_MSAA_HARDWARE_ONLY_HINT;
    if (!options.lowdpi) flags |= FLAG_WINDOW_HIGHDPI;
    if (!profilingRun(options)) flags |= FLAG_VSYNC_HINT;
    if (profilingRun(options) || !options.screenshot.empty()) flags |= FLAG_WINDOW_HIDDEN;
    return flags;
}

bool wantsAudio(const Options& options) {
    return !options.mute && options.screenshot.empty() && !profilingRun(options);
}

bool opensDressingRoom(const Options& options) {
    if (options.dress) return true;
    if (!options.screenshot.empty() || profilingRun(options) || options.autopilot || options.spectate ||
        options.firingRange)
        return false;
    // Otherwise the dressing room opens only when neither a colour nor a hat was given, both being
    // negative.
    return options.color < 0 && options.hat < 0;
}

bool capturesCursorAtStart(const Options& options, bool dressing) {
    return !dressing && options.screenshot.empty() && !options.autopilot && !options.menu;
}

std::string missingDisplayMessage(const char* display, const char* wayland) {
    const bool hasX = display != nullptr && display[0] != '\0';
    const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
    // Either variable being non-empty counts as a display.
    if (hasX || hasWayland) return "";
    return "tulmo: the windowed game needs a display, and DISPLAY is not set "
           "(use --bot for a headless run)\n";
}

std::string windowFailureMessage(const std::string& reason, const char* display, const char* wayland) {
    std::string where;
    if (display != nullptr && display[0] != '\0') where = std::string("DISPLAY=") + display;
    if (wayland != nullptr && wayland[0] != '\0')
        where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    std::string why = reason;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (why.empty()) why = "no reason given";
    for (char& c : why)
        if (c == '\n') c = ' ';
    return "tulmo: the window cannot be opened" + (where.empty() ? std::string() : " (" + where + ")") + ": " + why +
           "\n";
}

std::string targetFailureMessage(const char* what, int width, int height, const std::string& why) {
    return "tulmo: the render target for " + std::string(what) + " cannot be made at " + std::to_string(width) +
           "x" + std::to_string(height) + ": " + (why.empty() ? "the driver gives no reason" : why) + "\n";
}

}  // namespace game
