// The music track: a western shuffle for whistle, banjo, guitar, upright bass and brushed
// drums, written so that the game's measured loop (frames 1,935,999 to 2,601,344 of a
// 2,647,296-frame file) falls exactly on bar lines: 32 bars of intro and first passes, then
// an 11-bar section that repeats forever, and after it the start of that section again, so
// the crossfade at the seam mixes the same music.
#pragma once

#include <cstdint>
#include <vector>

namespace sfxgen {

constexpr uint32_t kTuneFrames = 2647296;
constexpr uint32_t kTuneLoopStart = 1935999;  // bar 32
constexpr uint32_t kTuneLoopEnd = 2601344;    // bar 43, the loop's first bar again

// Frame at which a beat (4 to a bar, from 0) starts.
double frameOfBeat(double beat);

// The whole track, interleaved stereo at 44100 Hz, kTuneFrames frames, peak below 0.9.
std::vector<float> arcadeBreak();

}  // namespace sfxgen
