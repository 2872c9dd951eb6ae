// The audio state behind sfx.h, shared by the bank, playback and music sources and reached
// by the tests. Not for game code.
#pragma once

#include "sfx/sfx.h"
#include "sfx/synth.h"

#include <cstdint>
#include <vector>

namespace sfx::detail {

constexpr int kAliases = 6;
constexpr int kMaxVariants = 8;

// One playable sound and its overlap voices.
struct Pool {
    Sound base{};
    Sound alias[kAliases]{};
    int next = 0;
    bool ready = false;
};

// The recorded variants of one effect (the first `count` pools are loaded).
struct Variants {
    Pool pool[kMaxVariants];
    int count = 0;
    int last = -1;
};

extern Pool gBank[kIdCount];
extern Variants gVar[kIdCount];
extern bool gReady;

// init() with an explicit asset folder (null: none).
void initFrom(const char* assetFolder);

// Samples of a WAV or MP3 file as 44100 Hz mono float; a missing ".wav" falls back to the
// same name with ".mp3". Empty when nothing could be read.
synth::Buf loadRecording(const char* path);
// Scans "<folder>/sfx/<word>_<N>.wav" for every recorded word (needs a loaded bank).
void loadRecordings(const char* folder);

// Back to the state before init (counts, seed and music included), for tests that build the
// bank more than once in one process.
void resetForTests();

// Music (music.cpp).
struct LoopPoints {
    uint32_t loopStart;
    uint32_t loopEnd;
    uint32_t fade;
    bool measured;  // the track the loop points were measured on
};
LoopPoints loopPointsFor(uint32_t frames, uint32_t sampleRate);
// Loads "<folder>/music/arcade_break.mp3" (null folder: none), logging as init does.
void loadMusic(const char* folder);
void releaseMusic();
bool musicLoaded();
// Replaces the decoded track (interleaved 16-bit stereo) without a stream, for the feed.
void setTrack(std::vector<int16_t> pcm, uint32_t sampleRate);
// The stream callback and its frame counter.
void trackFeed(void* buffer, unsigned frames);
uint64_t trackPosition();

}  // namespace sfx::detail
