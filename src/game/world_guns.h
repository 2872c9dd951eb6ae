// Pure pieces of the guns in the world: bounce volumes, the blink of an old loose gun, the
// height a resting gun is drawn at, and tumble rates.
#pragma once
#include <cstdint>

namespace game {

// Volume of a bounce sound after `bounces` contacts; 0.05 or less is not played.
float bounceVolume(int bounces);
// Whether a loose gun of that age in ticks is drawn at game time `clock` (old guns blink).
bool blinkVisible(int ageTicks, float clock);
// The height a resting gun is drawn at from a downward ray begun 0.3 above it: its own height
// when the ray found nothing within reach.
float restHeight(float y, float hitDistance, float reach);
// Tumble rate of a gun by its flags and bounces (rad/s).
float spinRate(uint8_t flags, int bounces);

}  // namespace game
