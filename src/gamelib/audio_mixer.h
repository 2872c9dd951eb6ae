// Internal to the audio side of the game library: the mixer, its sources and the hook the
// tests use to mix without a sound device.
#pragma once

#include "raylib.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace gamelib::audio {

// PCM of a sound in mixing format (float, the mixer's rate, 1 or 2 channels), shared by the
// sound and its aliases; freed when the last of them is unloaded.
struct SampleData {
    float* samples = nullptr;
    unsigned frames = 0;
    unsigned channels = 0;
    int refs = 0;
};

// Largest number of stream frames asked from a stream callback at once.
constexpr unsigned kStreamChunk = 4096;

}  // namespace gamelib::audio

// One playing source: a sound (or alias) or a stream. Sound and AudioStream values hold a
// pointer to it, so every copy of them controls the same source.
struct rAudioBuffer {
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.5f;
    bool playing = false;
    bool paused = false;

    // Sound: shared samples and the fractional read position in them.
    gamelib::audio::SampleData* data = nullptr;
    double cursor = 0.0;

    // Stream: format, callback and resampler state. `input` holds `held` frames fetched and
    // not yet passed over; `frac` is the read position within its first frame.
    bool isStream = false;
    AudioCallback callback = nullptr;
    unsigned rate = 0;
    unsigned sampleSize = 0;
    unsigned channels = 0;
    unsigned char* scratch = nullptr;  // kStreamChunk frames in the stream's format
    float* input = nullptr;            // (kStreamChunk + 1) frames, float
    unsigned held = 1;
    double frac = 0.0;
};

namespace gamelib::audio {

// Serialises the main thread's calls against the mixer; recursive so a stream callback may
// call back into the library.
std::recursive_mutex& mixerLock();

// Opens the mixer at a rate without a sound device: sounds and streams can then be loaded and
// played, and `mix` renders them. InitAudioDevice opens it the same way.
void openMixer(unsigned sampleRate);
void closeMixer();
bool mixerOpen();
unsigned mixerRate();

// Renders `frames` interleaved stereo float frames of everything playing into `out`.
void mix(float* out, unsigned frames);

void addSource(rAudioBuffer* buffer);
void removeSource(rAudioBuffer* buffer);

// raylib's pan law: `pan` (0..1) weights the left channel.
inline void panGains(float volume, float pan, float& left, float& right) {
    const float p = pan < 0.0f ? 0.0f : (pan > 1.0f ? 1.0f : pan);
    const float q = 1.0f - p;
    left = volume * 0.5f * p * (3.0f - p * p);
    right = volume * 0.5f * q * (3.0f - q * q);
}

// One sample of 8-bit unsigned, 16-bit signed or 32-bit float data, as float.
inline float sampleAt(const void* data, unsigned sampleSize, size_t index) {
    switch (sampleSize) {
    case 8: return (static_cast<const uint8_t*>(data)[index] - 128) * (1.0f / 128.0f);
    case 16: return static_cast<const int16_t*>(data)[index] * (1.0f / 32768.0f);
    default: return static_cast<const float*>(data)[index];
    }
}

}  // namespace gamelib::audio
