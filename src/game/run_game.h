// The windowed game's entry point for program entry.
#pragma once
#include "game/options.h"

namespace game {

// Opens the window, plays until the player leaves or the run's time is up, closes it.
// Returns 0, or 1 (after one line on standard error) when there is no display to open or
// the screenshot's path cannot be written.
int runGame(const Options& options);

}  // namespace game
