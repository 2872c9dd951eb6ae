// Helpers shared by the audio tests.
#pragma once

#include "raylib.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace audiotest {

// A wave of float samples (interleaved), allocated the way the library frees it.
inline Wave floatWave(const std::vector<float>& samples, unsigned rate, unsigned channels) {
    Wave w{};
    w.frameCount = static_cast<unsigned>(samples.size() / channels);
    w.sampleRate = rate;
    w.sampleSize = 32;
    w.channels = channels;
    w.data = MemAlloc(static_cast<unsigned>(samples.size() * sizeof(float)));
    std::memcpy(w.data, samples.data(), samples.size() * sizeof(float));
    return w;
}

// A sound made from mono float samples at 44100 Hz.
inline Sound monoSound(const std::vector<float>& samples) {
    Wave w = floatWave(samples, 44100, 1);
    Sound s = LoadSoundFromWave(w);
    UnloadWave(w);
    return s;
}

// A fresh directory for the files one test writes.
inline std::filesystem::path tempDir(std::string name) {
    for (char& ch : name) {
        if (ch == '/') ch = '_';
    }
    auto dir = std::filesystem::temp_directory_path() / ("gamelib_audio_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace audiotest
