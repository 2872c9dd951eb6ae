// Waves: decoding files with libsndfile and converting sample rate, size and channels.
#include "audio_mixer.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gamelib::audio {
namespace {

// Refuse to decode more than this many samples (about 2 GB of float).
constexpr size_t kMaxSamples = size_t{1} << 29;

// Floating-point and compressed formats are read as float; all others, including integer PCM wider
// than 16 bits, are read as 16-bit samples.
bool decodesToFloat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

// Reads until the decoder stops, whatever frame count the header claims: a truncated file
// yields the frames it really holds.
template <typename T, typename Read>
std::vector<T> readAll(SNDFILE* file, unsigned channels, Read read) {
    constexpr sf_count_t kBlock = 4096;
    std::vector<T> out;
    std::vector<T> block(static_cast<size_t>(kBlock) * channels);
    for (;;) {
        const sf_count_t got = read(file, block.data(), kBlock);
        if (got <= 0) break;
        const size_t n = static_cast<size_t>(got) * channels;
        // At the limit reading stops: the block that would pass it is dropped and what was already
        // read is kept.
        if (out.size() + n > kMaxSamples) break;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Wave data comes from MemAlloc so that UnloadWave (MemFree) releases waves made elsewhere too.
void* allocate(size_t bytes) {
    // MemAlloc takes an unsigned int, so a larger size, like zero, yields null, and callers treat
    // null as failure.
    if (bytes == 0 || bytes > std::numeric_limits<unsigned int>::max()) return nullptr;
    return MemAlloc(static_cast<unsigned int>(bytes));
}

void* copyOut(const void* src, size_t bytes) {
    void* p = allocate(bytes);
    if (p) std::memcpy(p, src, bytes);
    return p;
}

// 8-bit is unsigned around 128: 1.0 gives 256, clamped to 255, and −1.0 gives 0. 16-bit: 1.0 gives
// 32768, clamped to 32767. Float is stored without clamping.
void storeSample(void* data, unsigned sampleSize, size_t index, float v) {
    switch (sampleSize) {
    case 8: {
        const float s = std::round(v * 128.0f) + 128.0f;
        static_cast<uint8_t*>(data)[index] = static_cast<uint8_t>(s < 0.0f ? 0.0f : (s > 255.0f ? 255.0f : s));
        break;
    }
    case 16: {
        const float s = std::round(v * 32768.0f);
        static_cast<int16_t*>(data)[index] =
            static_cast<int16_t>(s < -32768.0f ? -32768.0f : (s > 32767.0f ? 32767.0f : s));
        break;
    }
    default: static_cast<float*>(data)[index] = v; break;
    }
}

}  // namespace
}  // namespace gamelib::audio


Wave LoadWave(const char* fileName) {
    Wave wave{};
    if (fileName == nullptr) return wave;
    SF_INFO info{};
    SNDFILE* file = sf_open(fileName, SFM_READ, &info);
    if (file == nullptr) {
        TraceLog(LOG_WARNING, "WAVE: [%s] Failed to load wave: %s", fileName, sf_strerror(nullptr));
        return wave;
    }
    // Eight channels is also the most WaveFormat accepts.
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0) {
        TraceLog(LOG_WARNING, "WAVE: [%s] Unsupported format", fileName);
        sf_close(file);
        return wave;
    }
    const auto channels = static_cast<unsigned>(info.channels);
    const bool asFloat = gamelib::audio::decodesToFloat(info.format);
    size_t samples = 0;
    void* data = nullptr;
    if (asFloat) {
        const auto pcm = gamelib::audio::readAll<float>(file, channels, sf_readf_float);
        samples = pcm.size();
        if (samples > 0) data = gamelib::audio::copyOut(pcm.data(), samples * sizeof(float));
    } else {
        const auto pcm = gamelib::audio::readAll<short>(file, channels, sf_readf_short);
        samples = pcm.size();
        if (samples > 0) data = gamelib::audio::copyOut(pcm.data(), samples * sizeof(short));
    }
    sf_close(file);
    if (data == nullptr) {
        TraceLog(LOG_WARNING, "WAVE: [%s] No samples could be read", fileName);
        return wave;
    }
    // Each read returns whole frames, so the sample count divides evenly by the channel count.
    wave.frameCount = static_cast<unsigned>(samples / channels);
    wave.sampleRate = static_cast<unsigned>(info.samplerate);
    wave.sampleSize = asFloat ? 32 : 16;
    wave.channels = channels;
    wave.data = data;
    return wave;
}

bool IsWaveValid(Wave wave) {
    return wave.data != nullptr && wave.frameCount > 0 && wave.sampleRate > 0 && wave.sampleSize > 0 &&
           wave.channels > 0;
}

Wave WaveCopy(Wave wave) {
    Wave copy{};
    if (!IsWaveValid(wave)) return copy;
    // Bytes are frames × channels × bytes per sample: 1000 frames of 16-bit stereo give 4000.
    const size_t bytes = static_cast<size_t>(wave.frameCount) * wave.channels * (wave.sampleSize / 8);
    copy = wave;
    copy.data = gamelib::audio::copyOut(wave.data, bytes);
    // If the allocation fails the whole copy is emptied, so IsWaveValid rejects it.
    if (copy.data == nullptr) copy = Wave{};
    return copy;
}

// Converts in place. Every refusal and every failure returns before the old data is freed, so the
// wave is then left as it was.
void WaveFormat(Wave* wave, int sampleRate, int sampleSize, int channels) {
    if (wave == nullptr || !IsWaveValid(*wave)) return;
    if (sampleRate <= 0 || channels <= 0 || channels > 8 || (sampleSize != 8 && sampleSize != 16 && sampleSize != 32)) {
        TraceLog(LOG_WARNING, "WAVE: Unsupported target format (%d Hz, %d bit, %d channels)", sampleRate, sampleSize,
            channels);
        return;
    }
    // sampleAt reads any other size as float, so such a wave is left alone.
    if (wave->sampleSize != 8 && wave->sampleSize != 16 && wave->sampleSize != 32) return;
    const auto outRate = static_cast<unsigned>(sampleRate);
    const auto outSize = static_cast<unsigned>(sampleSize);
    const auto outCh = static_cast<unsigned>(channels);
    if (wave->sampleRate == outRate && wave->sampleSize == outSize && wave->channels == outCh) return;

    // Channels first, as float: many to one averages, one to many copies, otherwise the
    // channels that exist are kept and new ones are silent.
    const size_t inFrames = wave->frameCount;
    const unsigned inCh = wave->channels;
    std::vector<float> mixed(inFrames * outCh);
    for (size_t f = 0; f < inFrames; ++f) {
        for (unsigned c = 0; c < outCh; ++c) {
            float v;
            // Down-mixing averages the channels: left 0.5 and right −0.1 give 0.2.
            if (outCh == 1 && inCh > 1) {
                float sum = 0.0f;
                for (unsigned k = 0; k < inCh; ++k) sum += gamelib::audio::sampleAt(wave->data, wave->sampleSize, f * inCh + k);
                v = sum / static_cast<float>(inCh);
            } else if (inCh == 1) {
                v = gamelib::audio::sampleAt(wave->data, wave->sampleSize, f);
            } else {
                v = c < inCh ? gamelib::audio::sampleAt(wave->data, wave->sampleSize, f * inCh + c) : 0.0f;
            }
            mixed[f * outCh + c] = v;
        }
    }

    // Then the rate, by linear interpolation.
    size_t outFrames = inFrames;
    if (wave->sampleRate != outRate) {
        // The product is taken in 64 bits so it cannot overflow, then truncated: 1000 frames at
        // 22050 Hz become 2000 at 44100, and 4800 at 48000 become 4410.
        outFrames = static_cast<size_t>(static_cast<uint64_t>(inFrames) * outRate / wave->sampleRate);
        if (outFrames == 0) outFrames = 1;
    }
    void* out = gamelib::audio::allocate(outFrames * outCh * (outSize / 8));
    if (out == nullptr) {
        TraceLog(LOG_WARNING, "WAVE: Converted wave would be too large");
        return;
    }
    // Input frames per output frame: from 22050 to 44100 it is 0.5, so output frame 3 reads at
    // 1.5, blending frames 1 and 2 half and half.
    const double ratio = static_cast<double>(wave->sampleRate) / outRate;
    for (size_t j = 0; j < outFrames; ++j) {
        size_t i = j;
        float t = 0.0f;
        // Without a rate change each output frame copies its input frame with no blending.
        if (outFrames != inFrames || wave->sampleRate != outRate) {
            const double x = static_cast<double>(j) * ratio;
            i = static_cast<size_t>(x);
            if (i >= inFrames) i = inFrames - 1;
            t = static_cast<float>(x - static_cast<double>(i));
        }
        // The last frame has no next one and blends with itself.
        const size_t k = i + 1 < inFrames ? i + 1 : i;
        for (unsigned c = 0; c < outCh; ++c) {
            const float a = mixed[i * outCh + c];
            const float b = mixed[k * outCh + c];
            gamelib::audio::storeSample(out, outSize, j * outCh + c, a + (b - a) * t);
        }
    }
    // The old data is freed only once the new buffer is filled.
    MemFree(wave->data);
    wave->data = out;
    wave->frameCount = static_cast<unsigned>(outFrames);
    wave->sampleRate = outRate;
    wave->sampleSize = outSize;
    wave->channels = outCh;
}

void UnloadWave(Wave wave) { MemFree(wave.data); }
