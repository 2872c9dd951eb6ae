// The render targets of the frame's passes, made before the frame that needs them: one that
// cannot be made (a window too large for the memory left) ends the run in one line, where every
// frame would otherwise try again, slowly, and draw without it.
#include <initializer_list>

#include "game/game.h"
#include "game/held_log.h"
#include "game/window_setup.h"

namespace game {

namespace {

// The first target a pass could not make, if any.
const gfx::TargetFailure* firstFailure(const Game& g) {
    for (const gfx::TargetFailure* f :
         {&g.renderer.targetFailure(), &g.post.targetFailure, &g.outline.targetFailure, &g.smoke.targetFailure})
        if (*f) return f;
    return nullptr;
}

}  // namespace

bool Game::makeTargets(int w, int h) {
    if (!targetProblem.empty()) return false;
    {
        // A pass's own lines about a target it cannot make give way to the game's one line.
        HeldLog held;
        const bool made = post.makeTargets(w, h) && (!outline.enabled || outline.makeMask(w, h)) &&
                          smoke.makeTarget(w, h) && renderer.makeScreenTargets(w, h);
        if (made && !firstFailure(*this)) {
            targetsWidth = w;
            targetsHeight = h;
            return true;
        }
        held.drop();
    }
    const gfx::TargetFailure* f = firstFailure(*this);
    targetProblem = f ? targetFailureMessage(f->what, f->width, f->height, f->why)
                      : targetFailureMessage("the frame", w, h, "");
    return false;
}

// Before each frame: the targets when the render size changed (the first frame's too), and a
// target a pass could not make in the last frame ends the run as well.
bool Game::targetsReady() {
    if (!windowed) return true;
    if (!targetProblem.empty()) return false;
    if (const gfx::TargetFailure* f = firstFailure(*this)) {
        targetProblem = targetFailureMessage(f->what, f->width, f->height, f->why);
        return false;
    }
    const int w = GetRenderWidth(), h = GetRenderHeight();
    return (w == targetsWidth && h == targetsHeight) || makeTargets(w, h);
}

}  // namespace game
