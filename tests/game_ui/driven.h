// What the tests that drive the real game window share: XTEST input through xdotool, and
// frames played by the game's clock or until something holds.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "draw_record.h"
#include "game/game.h"

namespace driven {

inline bool xdotool(const std::string& args) {
    const std::string command = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs frames until the game clock has advanced `seconds` (frames count at most 0.1 s each,
// so a slow machine plays more frames, not less game); false when the run ended.
inline bool play(game::Game& g, float seconds) {
    const float until = g.clock + seconds;
    const double wallLimit = GetTime() + 60.0;
    while (g.clock < until && GetTime() < wallLimit)
        if (!g.frame()) return false;
    return true;
}

// Plays frames until `done` holds (at most `wall` seconds of wall time).
template <class Done>
bool playUntil(game::Game& g, Done done, double wall = 60.0) {
    const double limit = GetTime() + wall;
    while (GetTime() < limit) {
        if (done()) return true;
        if (!g.frame()) return false;
    }
    return done();
}

// One frame recorded (and drawn as usual).
inline std::vector<gamelib::DrawRecord> recordFrame(game::Game& g) {
    std::vector<gamelib::DrawRecord> calls;
    gamelib::ScopedRecording rec(&calls, true);
    g.frame();
    return calls;
}

}  // namespace driven
