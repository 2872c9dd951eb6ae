#pragma once
// A damped spring stepped semi-implicitly: the velocity first, then the position with the new
// velocity. One such step grows without bound once damping × step passes 2 or stiffness × step²
// nears 4 (for the stiffest springs here, a frame of about 1/18 s), so a long frame is split
// into equal steps no longer than kSpringStepMax; a frame at or below that length is one step.

#include <algorithm>
#include <cmath>

namespace gfx {

// Short enough for every spring of the game (stiffness up to 420, damping up to 26).
inline constexpr float kSpringStepMax = 1.0f / 30.0f;
// A longer frame is stepped as this long: every spring has settled well before.
inline constexpr float kSpringTimeMax = 4.0f;

// One step of h seconds toward target with stiffness k and damping c.
inline void springStep(float& x, float& v, float target, float k, float c, float h) {
    v += (k * (target - x) - c * v) * h;
    x += v * h;
}

// Advances a spring by a frame of dt seconds in at least minSteps equal steps. A frame of 0
// (or a negative or not-a-number one) leaves it as it is.
inline void stepSpring(float& x, float& v, float target, float k, float c, float dt, int minSteps = 1) {
    if (!(dt > 0.0f)) return;
    dt = std::min(dt, kSpringTimeMax);
    const int n = std::max(minSteps, static_cast<int>(std::ceil(dt / kSpringStepMax)));
    const float h = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) springStep(x, v, target, k, c, h);
}

}  // namespace gfx
