// Sounds, sound aliases and audio streams: the sources the mixer plays. Every call takes the
// mixer's lock, so loading, unloading and playing never race the audio thread.
#include "audio_mixer.h"

#include <new>

using gamelib::audio::SampleData;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A sound and each of its aliases hold one reference; the last release frees the samples with
// MemFree, as they came from the wave's MemAlloc'd data.
void releaseData(SampleData* d) {
    if (d != nullptr && --d->refs == 0) {
        MemFree(d->samples);
        delete d;
    }
}

// The buffer leaves the mixer's list under the lock before anything is freed, so a mix running on
// the audio thread never reads freed memory.
void unloadSource(rAudioBuffer* b) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    gamelib::audio::removeSource(b);
    releaseData(b->data);
    delete[] b->scratch;
    delete[] b->input;
    delete b;
}

// Resetting `cursor` is what makes a repeated play restart the sound from its first frame.
void setPlaying(rAudioBuffer* b) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    b->playing = true;
    b->paused = false;
    b->cursor = 0.0;
}

void setStopped(rAudioBuffer* b) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    b->playing = false;
    b->paused = false;
    b->cursor = 0.0;
}

// Pausing keeps `playing` and `cursor`; the mixer skips paused buffers, so resuming continues
// where it stopped.
void setPaused(rAudioBuffer* b, bool paused) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    b->paused = paused;
}

bool isPlaying(const rAudioBuffer* b) {
    if (b == nullptr) return false;
    Guard g(gamelib::audio::mixerLock());
    return b->playing && !b->paused;
}

void setVolume(rAudioBuffer* b, float volume) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    b->volume = volume;
}

void setPitch(rAudioBuffer* b, float pitch) {
    // The negated test also refuses zero and NaN; zero pitch would leave the read position still,
    // so a sound would never end.
    if (b == nullptr || !(pitch > 0.0f)) return;
    Guard g(gamelib::audio::mixerLock());
    b->pitch = pitch;
}

void setPan(rAudioBuffer* b, float pan) {
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    b->pan = pan < 0.0f ? 0.0f : (pan > 1.0f ? 1.0f : pan);
}

// Reports the mixing format of the data: the mixer's rate, 32-bit float and 2 channels, even when
// the samples are mono.
Sound soundFor(rAudioBuffer* b, unsigned frames) {
    Sound s{};
    s.stream.buffer = b;
    s.stream.sampleRate = gamelib::audio::mixerRate();
    s.stream.sampleSize = 32;
    s.stream.channels = 2;
    s.frameCount = frames;
    return s;
}

}  // namespace

Sound LoadSound(const char* fileName) {
    Wave wave = LoadWave(fileName);
    Sound sound = LoadSoundFromWave(wave);
    UnloadWave(wave);
    return sound;
}

Sound LoadSoundFromWave(Wave wave) {
    // Without an open mixer there is no rate to convert to, so nothing is loaded; the empty Sound
    // fails IsSoundValid.
    if (!IsWaveValid(wave) || !gamelib::audio::mixerOpen()) return Sound{};
    // Converted once to the mixing format; stereo and mono are kept, more channels are cut.
    Wave pcm = WaveCopy(wave);
    // Three or more channels become two: WaveFormat keeps the first two and drops the others.
    WaveFormat(&pcm, static_cast<int>(gamelib::audio::mixerRate()), 32, wave.channels == 1 ? 1 : 2);
    // WaveFormat leaves a wave it refuses untouched, so the sample size shows whether the
    // conversion really happened.
    if (!IsWaveValid(pcm) || pcm.sampleSize != 32) {
        UnloadWave(pcm);
        TraceLog(LOG_WARNING, "SOUND: Failed to convert the wave to the mixing format");
        return Sound{};
    }
    auto* data = new (std::nothrow) SampleData;
    auto* b = new (std::nothrow) rAudioBuffer;
    if (data == nullptr || b == nullptr) {
        delete data;
        delete b;
        UnloadWave(pcm);
        return Sound{};
    }
    // The converted samples now belong to the SampleData, so `pcm` is not unloaded here.
    data->samples = static_cast<float*>(pcm.data);
    data->frames = pcm.frameCount;
    data->channels = pcm.channels;
    data->refs = 1;
    b->data = data;
    // The buffer joins the mixer stopped; it is heard only after PlaySound.
    gamelib::audio::addSource(b);
    return soundFor(b, pcm.frameCount);
}

// An alias shares the samples but gets its own buffer, so its volume, pitch, pan and position
// start from the defaults rather than the source's. The reference is counted under the lock so it
// cannot race an unload.
Sound LoadSoundAlias(Sound source) {
    rAudioBuffer* src = source.stream.buffer;
    if (src == nullptr || src->data == nullptr) return Sound{};
    auto* b = new (std::nothrow) rAudioBuffer;
    if (b == nullptr) return Sound{};
    Guard g(gamelib::audio::mixerLock());
    b->data = src->data;
    ++b->data->refs;
    gamelib::audio::addSource(b);
    Sound s = source;
    s.stream.buffer = b;
    return s;
}

bool IsSoundValid(Sound sound) {
    return sound.stream.buffer != nullptr && sound.frameCount > 0 && sound.stream.sampleRate > 0 &&
           sound.stream.sampleSize > 0 && sound.stream.channels > 0;
}

// The samples live until the last of a sound and its aliases is unloaded, in any order.
void UnloadSound(Sound sound) { unloadSource(sound.stream.buffer); }
void UnloadSoundAlias(Sound alias) { unloadSource(alias.stream.buffer); }

// Restarts from the first frame when already playing.
void PlaySound(Sound sound) { setPlaying(sound.stream.buffer); }
void StopSound(Sound sound) { setStopped(sound.stream.buffer); }
void PauseSound(Sound sound) { setPaused(sound.stream.buffer, true); }
void ResumeSound(Sound sound) { setPaused(sound.stream.buffer, false); }
bool IsSoundPlaying(Sound sound) { return isPlaying(sound.stream.buffer); }
void SetSoundVolume(Sound sound, float volume) { setVolume(sound.stream.buffer, volume); }
void SetSoundPitch(Sound sound, float pitch) { setPitch(sound.stream.buffer, pitch); }
void SetSoundPan(Sound sound, float pan) { setPan(sound.stream.buffer, pan); }

// The requested format is kept even on failure; only `buffer` stays null, which IsAudioStreamValid
// rejects.
AudioStream LoadAudioStream(unsigned int sampleRate, unsigned int sampleSize, unsigned int channels) {
    AudioStream stream{};
    stream.sampleRate = sampleRate;
    stream.sampleSize = sampleSize;
    stream.channels = channels;
    if (!gamelib::audio::mixerOpen()) return stream;
    if (sampleRate == 0 || (sampleSize != 8 && sampleSize != 16 && sampleSize != 32) || channels < 1 ||
        channels > 2) {
        TraceLog(LOG_WARNING, "STREAM: Unsupported format (%u Hz, %u bit, %u channels)", sampleRate, sampleSize,
            channels);
        return stream;
    }
    auto* b = new (std::nothrow) rAudioBuffer;
    if (b == nullptr) return stream;
    b->isStream = true;
    b->rate = sampleRate;
    b->sampleSize = sampleSize;
    b->channels = channels;
    // `scratch` holds one chunk in the stream's own format, e.g. 4096 × 2 × 2 = 16384 bytes for
    // 16-bit stereo; `input` holds one more frame than a chunk as float, for the frame
    // interpolation starts from.
    b->scratch = new (std::nothrow) unsigned char[gamelib::audio::kStreamChunk * channels * (sampleSize / 8)]();
    b->input = new (std::nothrow) float[(gamelib::audio::kStreamChunk + 1) * channels]();
    if (b->scratch == nullptr || b->input == nullptr) {
        delete[] b->scratch;
        delete[] b->input;
        delete b;
        return stream;
    }
    gamelib::audio::addSource(b);
    stream.buffer = b;
    return stream;
}

bool IsAudioStreamValid(AudioStream stream) {
    return stream.buffer != nullptr && stream.sampleRate > 0 && stream.sampleSize > 0 && stream.channels > 0;
}

void UnloadAudioStream(AudioStream stream) { unloadSource(stream.buffer); }

// Resets the resampler: one held frame of silence at position 0, so the first output frames
// interpolate from silence into the first fetched frame.
void PlayAudioStream(AudioStream stream) {
    rAudioBuffer* b = stream.buffer;
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    setPlaying(b);
    b->held = 1;
    b->frac = 0.0;
    for (unsigned c = 0; c < b->channels; ++c) b->input[c] = 0.0f;
}

// Pausing keeps the stream's position: its callback is simply not called until it resumes.
void PauseAudioStream(AudioStream stream) { setPaused(stream.buffer, true); }
void ResumeAudioStream(AudioStream stream) { setPaused(stream.buffer, false); }
void StopAudioStream(AudioStream stream) { setStopped(stream.buffer); }
bool IsAudioStreamPlaying(AudioStream stream) { return isPlaying(stream.buffer); }
void SetAudioStreamVolume(AudioStream stream, float volume) { setVolume(stream.buffer, volume); }
void SetAudioStreamPitch(AudioStream stream, float pitch) { setPitch(stream.buffer, pitch); }
void SetAudioStreamPan(AudioStream stream, float pan) { setPan(stream.buffer, pan); }

void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) {
    rAudioBuffer* b = stream.buffer;
    if (b == nullptr) return;
    Guard g(gamelib::audio::mixerLock());
    // A null callback is allowed; the mixer skips a stream that has none.
    b->callback = callback;
}
