// Sample-by-sample synthesis of the sound effects: noise bursts, decaying and gliding tones,
// struck-metal partials, one-pole filters and echoes, and the recipe of every effect.
#pragma once

#include "sfx/sfx.h"

#include <cstdint>
#include <vector>

namespace sfx::synth {

constexpr int kRate = 44100;

// Mono float samples at 44100 Hz.
using Buf = std::vector<float>;

// The shared noise generator's state at start-up.
constexpr uint32_t kSeed = 0x1234567u;

// Samples of a buffer `seconds` long, rounded to the nearest sample.
int samplesFor(float seconds);

// One noise draw in [-1, 1), stepping the xorshift state.
float noise(uint32_t& seed);

void addNoise(Buf& buf, uint32_t& seed, float start, float attack, float decay, float level);
void addTone(Buf& buf, float start, float f0, float f1, float decay, float level, float glide);
// The ring of a struck metal part: four inharmonic partials.
void strike(Buf& buf, float freq, float start, float decay, float level);
void lowPass(Buf& buf, float fc);
void highPass(Buf& buf, float fc);
// Adds `taps` repeats of the buffer, `delay` samples apart and `gain` weaker each, low-passed
// at `fc` as one echo buffer.
void echo(Buf& buf, int delay, int taps, float gain, float fc);

// Filter coefficients.
float lowPassCoefficient(float fc);
float highPassCoefficient(float fc);

// The effect's samples, drawing noise from `seed` (effects are built in id order from kSeed).
Buf recipe(Id id, uint32_t& seed);
// The level the effect is stored at (its 16-bit peak is this times 32000).
float peakLevel(Id id);

// A short lower-case name of the effect ("shot", "pixel_tink"), "" for unknown ids.
const char* name(Id id);

// Normalised to peak x 32000 and truncated to 16 bits.
std::vector<int16_t> toPcm16(const Buf& buf, float peak);

// The distant version of a recorded gunshot.
Buf distantShot(const Buf& shot);

// All 29 effects as 16-bit samples, built in id order from a fresh generator.
std::vector<std::vector<int16_t>> buildAll();

}  // namespace sfx::synth
