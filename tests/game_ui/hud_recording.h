// Shared helpers of the HUD tests: a 1600 x 900 screen (u = 1), fixed-advance fonts, and drawing
// into the recording back end.
#pragma once

#include <functional>
#include <vector>

#include "draw_record.h"
#include "game/hud_markers.h"
#include "raylib.h"

namespace hudtest {

using gamelib::DrawCall;
using gamelib::DrawRecord;
using Records = std::vector<DrawRecord>;

inline constexpr unsigned kUiTag = 101, kMonoTag = 102;

inline Font ui() { return gamelib::fixedAdvanceFont(kUiTag, 0.5f); }
inline Font mono() { return gamelib::fixedAdvanceFont(kMonoTag, 0.6f); }

inline game::HudScreen screen(float sw = 1600.0f, float sh = 900.0f, float now = 0.25f, float dt = 1.0f / 60.0f) {
    return game::hudScreen(sw, sh, now, dt);
}

inline Records record(const std::function<void()>& draw) {
    Records calls;
    gamelib::ScopedRecording rec(&calls);
    draw();
    return calls;
}

inline bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Records of one call kind whose colour equals `c` (all four bytes).
inline std::vector<const DrawRecord*> withColour(const Records& calls, DrawCall call, Color c) {
    std::vector<const DrawRecord*> out;
    for (const DrawRecord& r : calls)
        if (r.call == call && same(r.color, c)) out.push_back(&r);
    return out;
}

}  // namespace hudtest
