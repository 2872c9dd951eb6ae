// Helpers shared by the audio tests: scratch folders, sound files written with libsndfile,
// and a capture of the library's log.
#pragma once

#include "raylib.h"

#include <sndfile.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace sfxtest {

namespace fs = std::filesystem;

inline fs::path tempDir(const std::string& name) {
    // The process id keeps concurrent test processes apart. Any leftover folder of the same name
    // is removed first, so each test starts with an empty folder.
    const fs::path dir = fs::temp_directory_path() / ("tulmo_sfx_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes interleaved float samples in the given container and encoding.
inline bool writeSound(const fs::path& path, int format, int rate, int channels, const std::vector<float>& samples) {
    // The parent folder is made first so that sf_open has somewhere to create the file.
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    // The samples are interleaved, so the frame count is the sample count divided by channels.
    // Success needs every frame written, and an empty list writes zero frames and still succeeds.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

inline bool writeWav(const fs::path& path, const std::vector<float>& mono) {
    return writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, mono);
}

inline bool writeMp3(const fs::path& path, const std::vector<float>& mono) {
    return writeSound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, mono);
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A decaying tone, loud enough to survive an MP3 encoder.
inline std::vector<float> ping(float hz, float seconds) {
    // seconds × 44100 samples of a sine at amplitude 0.5 decaying as exp(-3t), down to about 0.025
    // after one second.
    std::vector<float> s(static_cast<size_t>(seconds * 44100.0f));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        s[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * t) * std::exp(-3.0 * t));
    }
    return s;
}

// Every line logged while it lives.
struct LogCapture {
    static std::vector<std::string>& lines() {
        // One list is shared by every capture. The callback is a captureless lambda, usable as a
        // plain function pointer, so it reaches the list through this static function.
        static std::vector<std::string> l;
        return l;
    }
    LogCapture() {
        // Constructing a capture drops the lines left by earlier captures.
        lines().clear();
        // raylib passes the format string and its arguments. Each line is formatted into 1024
        // bytes, and vsnprintf cuts longer lines.
        SetTraceLogCallback([](int, const char* text, va_list args) {
            char buf[1024];
            std::vsnprintf(buf, sizeof buf, text, args);
            lines().push_back(buf);
        });
    }
    // Passing nullptr removes the custom callback.
    ~LogCapture() { SetTraceLogCallback(nullptr); }
    bool has(const std::string& text) const {
        for (const auto& l : lines()) {
            if (l == text) return true;
        }
        return false;
    }
    int countStartingWith(const std::string& prefix) const {
        int n = 0;
        // rfind from position 0 can only match at the start, so this counts the lines that begin
        // with prefix.
        for (const auto& l : lines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

}  // namespace sfxtest
