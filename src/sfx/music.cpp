// The music track: decoded whole at start-up and fed to a stream from the audio thread; an
// intro, then a section that loops forever with its seam hidden by an equal-power crossfade.
#include "sfx/sfx_detail.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace sfx {

namespace detail {

namespace {

// The shipped track the loop points were measured on, recognised by its length.
constexpr uint32_t kMeasuredFrames = 2647296;
constexpr uint32_t kMeasuredRate = 44100;
constexpr uint32_t kMeasuredLoopStart = 1935999;
constexpr uint32_t kMeasuredLoopEnd = 2601344;
// 882 frames at 44100 Hz is a 20 ms crossfade.
constexpr uint32_t kMeasuredFade = 882;

// Filled by the main thread before the stream plays and read by the audio thread's feed; position
// is the one field both threads write, hence atomic.
struct Track {
    std::vector<int16_t> pcm;  // interleaved stereo
    // Counts stereo pairs: pcm holds two samples per frame.
    uint32_t frames = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t fade = 0;
    // Frames fed since the start; it keeps growing past loopEnd and the feed maps it back into the
    // loop.
    std::atomic<uint64_t> position{0};
    AudioStream stream{};
    bool loaded = false;
    bool started = false;
};

Track gTrack;
bool gMusicOn = false;

int16_t toSample(double v) {
    if (v < -32768.0) v = -32768.0;
    if (v > 32767.0) v = 32767.0;
    return static_cast<int16_t>(v);
}

void setFrames(std::vector<int16_t> pcm, uint32_t sampleRate) {
    // Taken before the move, while pcm still holds the data.
    gTrack.frames = static_cast<uint32_t>(pcm.size() / 2);
    gTrack.pcm = std::move(pcm);
    const LoopPoints lp = loopPointsFor(gTrack.frames, sampleRate);
    gTrack.loopStart = lp.loopStart;
    gTrack.loopEnd = lp.loopEnd;
    gTrack.fade = lp.fade;
}

}  // namespace

LoopPoints loopPointsFor(uint32_t frames, uint32_t sampleRate) {
    if (frames == kMeasuredFrames && sampleRate == kMeasuredRate) {
        return {kMeasuredLoopStart, kMeasuredLoopEnd, kMeasuredFade, true};
    }
    // Any other length or rate loops from frame 0 to the end with no fade, so the seam is a plain
    // jump back.
    return {0, frames, 0, false};
}

void trackFeed(void* buffer, unsigned n) {
    auto* out = static_cast<int16_t*>(buffer);
    const uint64_t p = gTrack.position.load();
    const int16_t* pcm = gTrack.pcm.data();
    const uint64_t loopLength = gTrack.loopEnd - gTrack.loopStart;
    for (unsigned j = 0; j < n; ++j) {
        const uint64_t i = p + j;
        // Frames before loopEnd play straight from the file; the intro plays once because position
        // never goes back.
        if (i < gTrack.loopEnd) {
            out[2 * j] = pcm[2 * i];
            out[2 * j + 1] = pcm[2 * i + 1];
            continue;
        }
        if (loopLength == 0) {  // nothing to loop
            out[2 * j] = out[2 * j + 1] = 0;
            continue;
        }
        // With loopStart 100, loopEnd 200 and fade 10, frame 205 gives k 5 and blends frame 105
        // with frame 205; frame 300 gives k 0 and starts the next pass's fade.
        const uint64_t k = (i - gTrack.loopEnd) % loopLength;
        const uint64_t from = gTrack.loopStart + k;
        // Each pass reads fade frames beyond loopEnd, so loopEnd + fade must not exceed frames:
        // 2601344 + 882 stays below 2647296.
        if (k < gTrack.fade) {
            // The file's own continuation after the loop end fades into the loop's start.
            const double a = static_cast<double>(k) / gTrack.fade * (M_PI / 2.0);
            // Sine and cosine weights keep the summed power constant: at k 5 of 10 both are about
            // 0.707.
            const double in = std::sin(a);
            const double out0 = std::cos(a);
            const uint64_t tail = gTrack.loopEnd + k;
            for (int c = 0; c < 2; ++c) out[2 * j + c] = toSample(pcm[2 * from + c] * in + pcm[2 * tail + c] * out0);
        } else {
            out[2 * j] = pcm[2 * from];
            out[2 * j + 1] = pcm[2 * from + 1];
        }
    }
    // Advanced once per callback by the frames written, so readers see whole-buffer steps.
    gTrack.position.store(p + n);
}

uint64_t trackPosition() { return gTrack.position.load(); }

void setTrack(std::vector<int16_t> pcm, uint32_t sampleRate) {
    setFrames(std::move(pcm), sampleRate);
    gTrack.position.store(0);
}

bool musicLoaded() { return gTrack.loaded; }

void loadMusic(const char* folder) {
    const char* file = folder != nullptr ? TextFormat("%s/music/arcade_break.mp3", folder) : nullptr;
    if (file == nullptr || !FileExists(file)) {
        TraceLog(LOG_WARNING, "SFX: no music in assets/music");
        return;
    }
    Wave w = LoadWave(file);
    // A wave without frames is invalid too, so the loop below never has zero length.
    if (!IsWaveValid(w)) {
        UnloadWave(w);
        return;
    }
    // Keeps the file's rate and asks for 16-bit stereo; the check below catches a conversion that
    // did not happen.
    WaveFormat(&w, static_cast<int>(w.sampleRate), 16, 2);
    if (w.sampleSize != 16 || w.channels != 2) {
        UnloadWave(w);
        return;
    }
    const auto* s = static_cast<const int16_t*>(w.data);
    setFrames(std::vector<int16_t>(s, s + static_cast<size_t>(w.frameCount) * 2), w.sampleRate);
    // fade 0 means loopPointsFor did not recognise the track; it still loads and loops whole.
    if (gTrack.fade == 0) {
        TraceLog(LOG_WARNING, "SFX: music isn't the track the loop points were measured on: looping all of it");
    }
    gTrack.stream = LoadAudioStream(w.sampleRate, 16, 2);
    UnloadWave(w);
    if (!IsAudioStreamValid(gTrack.stream)) return;
    SetAudioStreamVolume(gTrack.stream, 1.0f);
    // The callback is attached here but playback only begins in musicStart.
    SetAudioStreamCallback(gTrack.stream, trackFeed);
    gTrack.loaded = true;
}

void releaseMusic() {
    // Only a loaded stream is stopped and unloaded; the track data is dropped even when the stream
    // never opened.
    if (gTrack.loaded) {
        StopAudioStream(gTrack.stream);
        UnloadAudioStream(gTrack.stream);
        gTrack.stream = AudioStream{};
    }
    gTrack.loaded = false;
    gTrack.started = false;
    gMusicOn = false;
    gTrack.pcm.clear();
    gTrack.pcm.shrink_to_fit();
    gTrack.frames = gTrack.loopStart = gTrack.loopEnd = gTrack.fade = 0;
    gTrack.position.store(0);  // no stream left to read it
}

}  // namespace detail

using detail::gMusicOn;
using detail::gTrack;

void musicStart() {
    if (!detail::gReady || !gTrack.loaded || gTrack.started) return;
    // Zeroed before playing so the first callback reads from frame 0.
    gTrack.position.exchange(0);
    gTrack.started = true;
    gMusicOn = true;
    PlayAudioStream(gTrack.stream);
}

void musicToggle() {
    if (!detail::gReady || !gTrack.loaded) return;
    if (!gTrack.started) {
        musicStart();
        return;
    }
    // After the first start, toggling only pauses and resumes, keeping position.
    gMusicOn = !gMusicOn;
    if (gMusicOn) ResumeAudioStream(gTrack.stream);
    else PauseAudioStream(gTrack.stream);
}

bool musicOn() { return detail::gReady && gTrack.loaded && gTrack.started && gMusicOn; }

void musicUpdate() {}

}  // namespace sfx
