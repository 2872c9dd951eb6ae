#pragma once
// The easing curves of the first-person gun.

#include <algorithm>

namespace gfx::vm {

inline float clamp01(float u) { return std::clamp(u, 0.0f, 1.0f); }
// Smoothstep of u.
inline float s(float u) { return u * u * (3.0f - 2.0f * u); }
// Smoothstep of t from a to b.
inline float S(float t, float a, float b) { return s(clamp01((t - a) / (b - a))); }
// Ease out.
inline float E(float u) { return 1.0f - (1.0f - u) * (1.0f - u); }
// A bump rising over [a, b], holding, falling over [c, d].
inline float P(float t, float a, float b, float c, float d) {
  // A zero-width fall (c == d) ends the bump at once.
  const float fall = d > c ? S(t, c, d) : (t >= c ? 1.0f : 0.0f);
  return S(t, a, b) * (1.0f - fall);
}
// A quick nudge peaking at m.
inline float Q(float t, float m) { return P(t, m - 0.02f, m, m, m + 0.04f); }
// Whether a timer went from below c to at or above c.
inline bool crossed(float before, float after, float c) { return before < c && after >= c; }

}  // namespace gfx::vm
