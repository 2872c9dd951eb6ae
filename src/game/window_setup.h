// Decisions the windowed game takes from its options before and while it opens: window
// flags, fonts, audio, the dressing room and the cursor. Plain functions, so tests reach them.
#pragma once
#include <string>

#include "game/options.h"

namespace game {

// A run that measures itself: hidden window, no vsync hint, no audio, no dressing room.
bool profilingRun(const Options& options);

// The SetConfigFlags bits of the window.
unsigned int windowFlags(const Options& options);

// Audio starts unless muted, taking a screenshot or profiling.
bool wantsAudio(const Options& options);

// Whether the dressing room opens at start.
bool opensDressingRoom(const Options& options);

// Whether the cursor is captured for mouse look when play starts, at the start or when the
// dressing room closes (which frees it itself). A run that starts in the pause menu keeps it
// free, as Tab leaves it, so the menu's buttons take clicks.
bool capturesCursorAtStart(const Options& options, bool dressing);

// Font files, tried in order; the first whose texture loads is used. Without any, the
// interface font is the library's default and the monospaced font a copy of it.
inline constexpr const char* kUiFontPaths[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
inline constexpr const char* kMonoFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
};
inline constexpr int kFontSize = 128;

// The one line printed when no display can be opened, or "" when one is named.
// `display` and `wayland` are the values of DISPLAY and WAYLAND_DISPLAY (null when unset).
std::string missingDisplayMessage(const char* display, const char* wayland);

// The one line printed when the window or its GL context could not be made: the window system's
// reason, after the display it was asked on.
std::string windowFailureMessage(const std::string& reason, const char* display, const char* wayland);

// The one line printed when a render target cannot be made: what it is for, its size and why.
std::string targetFailureMessage(const char* what, int width, int height, const std::string& why);

}  // namespace game
