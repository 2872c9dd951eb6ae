// The software mixer: sums every playing sound and stream into interleaved stereo float at
// the mixer's rate, applying volume, pan and pitch, and clips only the final mix.
#include "audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gamelib::audio {
namespace {

struct Mixer {
    std::recursive_mutex lock;
    bool open = false;
    unsigned rate = 0;
    float masterVolume = 1.0f;
    std::vector<rAudioBuffer*> sources;
};

Mixer& mixer() {
    static Mixer m;
    return m;
}

// Upper bound on the input frames one output frame may step over.
constexpr double kMaxStep = 64.0;

void mixSound(rAudioBuffer& b, float* out, unsigned frames) {
    const SampleData& d = *b.data;
    if (d.frames == 0) {
        b.playing = false;
        return;
    }
    float gl = 0.0f, gr = 0.0f;
    panGains(b.volume, b.pan, gl, gr);
    const double step = b.pitch;
    const double end = d.frames;
    const size_t last = d.frames - 1;
    double pos = b.cursor;
    for (unsigned j = 0; j < frames; ++j) {
        if (pos >= end) {
            b.playing = false;
            break;
        }
        const size_t i = static_cast<size_t>(pos);
        const float t = static_cast<float>(pos - static_cast<double>(i));
        const size_t k = i < last ? i + 1 : i;
        float l, r;
        if (d.channels == 1) {
            l = r = d.samples[i] + (d.samples[k] - d.samples[i]) * t;
        } else {
            l = d.samples[2 * i] + (d.samples[2 * k] - d.samples[2 * i]) * t;
            r = d.samples[2 * i + 1] + (d.samples[2 * k + 1] - d.samples[2 * i + 1]) * t;
        }
        out[2 * j] += l * gl;
        out[2 * j + 1] += r * gr;
        pos += step;
    }
    b.cursor = pos;
    if (pos >= end) b.playing = false;
}

// Pulls frames from the stream's callback and resamples them linearly to the mixer rate.
// `input` keeps the frames not yet passed over (at least the one the next output frame
// starts from), so interpolation runs across blocks and no fetched frame is dropped.
void mixStream(rAudioBuffer& b, float* out, unsigned frames, unsigned outRate) {
    if (!b.callback) return;
    float gl = 0.0f, gr = 0.0f;
    panGains(b.volume, b.pan, gl, gr);
    const double step = std::min(kMaxStep, static_cast<double>(b.rate) / outRate * static_cast<double>(b.pitch));
    const unsigned ch = b.channels;
    float* in = b.input;
    unsigned done = 0;
    while (done < frames) {
        // The most output frames whose input fits in one chunk.
        const double room = (kStreamChunk - b.frac) / step;
        unsigned n = frames - done;
        if (room < n) n = room < 1.0 ? 1u : static_cast<unsigned>(room);
        const double endPos = b.frac + n * step;
        const auto lastRead = static_cast<size_t>(b.frac + (n - 1) * step) + 1;
        const auto consumed = static_cast<size_t>(endPos);
        const size_t have = std::max(lastRead, consumed) + 1;
        if (have > b.held) {
            const size_t fetch = have - b.held;
            b.callback(b.scratch, static_cast<unsigned>(fetch));
            for (size_t f = 0; f < fetch; ++f) {
                for (unsigned c = 0; c < ch; ++c) {
                    in[(b.held + f) * ch + c] = sampleAt(b.scratch, b.sampleSize, f * ch + c);
                }
            }
            b.held = static_cast<unsigned>(have);
        }
        for (unsigned j = 0; j < n; ++j) {
            const double x = b.frac + j * step;
            const auto i = static_cast<size_t>(x);
            const float t = static_cast<float>(x - static_cast<double>(i));
            const float l = in[i * ch] + (in[(i + 1) * ch] - in[i * ch]) * t;
            const float r = ch == 1 ? l : in[i * ch + 1] + (in[(i + 1) * ch + 1] - in[i * ch + 1]) * t;
            out[2 * (done + j)] += l * gl;
            out[2 * (done + j) + 1] += r * gr;
        }
        b.held -= static_cast<unsigned>(consumed);
        std::memmove(in, in + consumed * ch, b.held * ch * sizeof(float));
        b.frac = endPos - static_cast<double>(consumed);
        done += n;
    }
}

}  // namespace

std::recursive_mutex& mixerLock() { return mixer().lock; }

void openMixer(unsigned sampleRate) {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    mixer().open = sampleRate > 0;
    mixer().rate = sampleRate;
}

void closeMixer() {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    mixer().open = false;
}

bool mixerOpen() {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    return mixer().open;
}

unsigned mixerRate() {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    return mixer().rate;
}

void addSource(rAudioBuffer* buffer) {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    mixer().sources.push_back(buffer);
}

void removeSource(rAudioBuffer* buffer) {
    std::lock_guard<std::recursive_mutex> g(mixer().lock);
    auto& s = mixer().sources;
    s.erase(std::remove(s.begin(), s.end(), buffer), s.end());
}

void mix(float* out, unsigned frames) {
    std::memset(out, 0, sizeof(float) * 2 * frames);
    Mixer& m = mixer();
    std::lock_guard<std::recursive_mutex> g(m.lock);
    if (!m.open) return;
    // Index loop: a stream callback may load or unload sources.
    for (size_t k = 0; k < m.sources.size(); ++k) {
        rAudioBuffer& b = *m.sources[k];
        if (!b.playing || b.paused) continue;
        if (b.isStream) {
            mixStream(b, out, frames, m.rate);
        } else {
            mixSound(b, out, frames);
        }
    }
    const float master = m.masterVolume;
    for (unsigned i = 0; i < 2 * frames; ++i) {
        out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
    }
}

}  // namespace gamelib::audio

void SetMasterVolume(float volume) {
    std::lock_guard<std::recursive_mutex> g(gamelib::audio::mixerLock());
    gamelib::audio::mixer().masterVolume = volume;
}

float GetMasterVolume(void) {
    std::lock_guard<std::recursive_mutex> g(gamelib::audio::mixerLock());
    return gamelib::audio::mixer().masterVolume;
}
