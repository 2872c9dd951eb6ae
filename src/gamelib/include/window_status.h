// What the game library tells about its window beyond the raylib calls.
#pragma once

#include <string>

namespace gamelib {

// Why the last InitWindow left no window, in the window system's words ("" after one that
// opened): the video system did not start, the window or its GL context could not be made.
const char *windowFailure();

// The SDL video drivers InitWindow may use, from the values of DISPLAY and WAYLAND_DISPLAY (null
// when unset): only those the environment names, since probing one that is not there makes its
// client library print to the terminal; both when neither is named.
std::string windowSystems(const char *display, const char *waylandDisplay);

// Whether InitWindow opens windows with an SDL video driver: x11 or wayland, whose windows a
// player sees on the desktop; never the off-screen or dummy ones.
bool showsWindows(const char *videoDriver);

// While above 0, EndDrawing lets at least this many seconds pass from the end of one frame to
// the end of the next, unless an event (a key, the mouse, the window uncovered or resized)
// arrives first: a picture that stands still is drawn again only that often, yet answers at once.
// 0, the start, lets frames follow each other at once.
void setIdleFrameTime(double seconds);

}  // namespace gamelib
