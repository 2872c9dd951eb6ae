// The mixer, driven directly through its hook without a sound device.
#include "audio_mixer.h"
#include "audio_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>
#include "../common/param_names.h"

namespace {

using audiotest::monoSound;

// With the constant 0.5 input used below, a centred sound comes out as 0.5 × 0.6875 = 0.34375 on
// each side.
constexpr float kCentre = 0.6875f;  // each channel's gain at pan 0.5

class MixerTest : public ::testing::Test {
protected:
    // Each test gets its own mixer at 44100 Hz, opened through the hook with no device, and
    // TearDown closes it again.
    void SetUp() override { gamelib::audio::openMixer(44100); }
    void TearDown() override { gamelib::audio::closeMixer(); }

    // The mixer writes interleaved stereo, so the buffer holds two floats per frame: left at even
    // indexes, right at odd ones. Each call advances every playing sound and stream by `frames`.
    std::vector<float> mix(unsigned frames) {
        std::vector<float> out(2 * frames);
        gamelib::audio::mix(out.data(), frames);
        return out;
    }
};

// Opening the mixer alone is enough for the library to report a ready device, and closing it
// clears that. TearDown then calls closeMixer a second time.
TEST_F(MixerTest, HookOpensTheMixerWithoutADevice) {
    EXPECT_TRUE(IsAudioDeviceReady());
    gamelib::audio::closeMixer();
    EXPECT_FALSE(IsAudioDeviceReady());
}

// A requested pan and the gain expected on each channel for it.
struct PanCase {
    float pan;
    float left;
    float right;
};

// Gives the parameter a readable description in test output.
void PrintTo(const PanCase& c, std::ostream* os) { *os << "pan " << c.pan; }

class PanTest : public MixerTest, public ::testing::WithParamInterface<PanCase> {};

// The sound has 64 frames and only 16 are mixed, so it is still playing for every checked frame.
// Each output is the 0.5 input times the table's gain; for example, pan 1 gives 0.5 on the left
// and 0 on the right.
TEST_P(PanTest, GainsFollowTheLeftWeightedCurve) {
    const PanCase c = GetParam();
    Sound s = monoSound(std::vector<float>(64, 0.5f));
    SetSoundPan(s, c.pan);
    PlaySound(s);
    const auto out = mix(16);
    for (unsigned j = 0; j < 16; ++j) {
        EXPECT_NEAR(out[2 * j], 0.5f * c.left, 1e-6f);
        EXPECT_NEAR(out[2 * j + 1], 0.5f * c.right, 1e-6f);
    }
    UnloadSound(s);
}

// Pan 1 is fully left and pan 0 fully right. Pans of -3 and 7 give the same gains as 0 and 1, so
// out-of-range pans are held to the ends.
INSTANTIATE_TEST_SUITE_P(Table, PanTest,
                         ::testing::Values(PanCase{0.0f, 0.0f, 1.0f}, PanCase{0.5f, kCentre, kCentre},
                                           PanCase{1.0f, 1.0f, 0.0f}, PanCase{-3.0f, 0.0f, 1.0f},
                                           PanCase{7.0f, 1.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<PanCase>& info) {
                             const PanCase& c = info.param;
                             return "pan" + testnames::num(c.pan);
                         });

// No pan is set here, so the sound plays at the default centre gain on both channels: 0.34375.
TEST_F(MixerTest, NewSoundsAndStreamsPlayCentred) {
    Sound s = monoSound(std::vector<float>(64, 0.5f));
    PlaySound(s);
    const auto out = mix(4);
    EXPECT_NEAR(out[0], 0.5f * kCentre, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f * kCentre, 1e-6f);
    UnloadSound(s);
}

// At pan 1 the left gain is 1. Volume 1.55 × 0.5 gives 0.775, which stays above the 0.5 input.
// Volume 4 would give 2.0, and the final mix clamps that to 1.0. A volume change made while
// playing shows on the next mix.
TEST_F(MixerTest, VolumeAboveOneIsNotClampedOnlyTheMixIs) {
    Sound s = monoSound(std::vector<float>(64, 0.5f));
    SetSoundPan(s, 1.0f);
    SetSoundVolume(s, 1.55f);
    PlaySound(s);
    auto out = mix(4);
    EXPECT_NEAR(out[0], 0.775f, 1e-6f);
    SetSoundVolume(s, 4.0f);
    out = mix(4);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    UnloadSound(s);
}

// Playing and silent after exactly `frames` output frames.
void expectEndsAfter(Sound s, unsigned frames) {
    // Mixes frames − 1 frames, then exactly one more, so `frames` must be at least 1. The buffer
    // is only scratch space and its contents are not checked.
    std::vector<float> out(2 * frames);
    gamelib::audio::mix(out.data(), frames - 1);
    EXPECT_TRUE(IsSoundPlaying(s));
    gamelib::audio::mix(out.data(), 1);
    EXPECT_FALSE(IsSoundPlaying(s));
}

// At pitch 1, a 1000-frame sound lasts 1000 output frames. At pitch 2 it steps two input frames
// per output frame, so output j equals ramp[2j] and the sound lasts 500 frames. PlaySound on the
// playing sound restarts it from the beginning. Pitches of 0 and −1 are rejected, so the pitch
// stays 2 and the length stays 500.
TEST_F(MixerTest, PitchTwoHalvesTheLength) {
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
    Sound s = monoSound(ramp);
    ASSERT_EQ(s.frameCount, 1000u);
    SetSoundPan(s, 1.0f);

    PlaySound(s);
    expectEndsAfter(s, 1000);

    SetSoundPitch(s, 2.0f);
    PlaySound(s);
    const auto out = mix(8);
    for (unsigned j = 0; j < 8; ++j) EXPECT_NEAR(out[2 * j], ramp[2 * j], 1e-6f);
    PlaySound(s);
    expectEndsAfter(s, 500);

    SetSoundPitch(s, 0.0f);  // ignored
    SetSoundPitch(s, -1.0f);  // ignored
    PlaySound(s);
    expectEndsAfter(s, 500);
    UnloadSound(s);
}

// At pitch 0.5, output j reads input position j/2: 0, 0.5, 1, 1.5, 2, 2.5. Halfway points are
// interpolated (0.2, 0.6). Past the last frame there is no next frame, so 0.8 is held, and the
// sound ends after six output frames.
TEST_F(MixerTest, HalfPitchInterpolates) {
    Sound s = monoSound({0.0f, 0.4f, 0.8f});
    SetSoundPan(s, 1.0f);
    SetSoundPitch(s, 0.5f);
    PlaySound(s);
    const auto out = mix(6);
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f};
    for (unsigned j = 0; j < 6; ++j) EXPECT_NEAR(out[2 * j], expected[j], 1e-6f) << j;
    EXPECT_FALSE(IsSoundPlaying(s));
    UnloadSound(s);
}

// The ramp starts at (0 + 1) / 2000 rather than 0, so a restart can be told apart from silence.
// After 300 frames, playing the alias again starts it over at ramp[0] instead of adding a second
// voice.
TEST_F(MixerTest, PlayingAPlayingAliasRestartsIt) {
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1) / 2000.0f;
    Sound base = monoSound(ramp);
    Sound alias = LoadSoundAlias(base);
    SetSoundPan(alias, 1.0f);
    PlaySound(alias);
    auto out = mix(300);
    EXPECT_NEAR(out[2 * 299], ramp[299], 1e-6f);
    PlaySound(alias);
    out = mix(2);
    EXPECT_NEAR(out[0], ramp[0], 1e-6f);
    EXPECT_NEAR(out[2], ramp[1], 1e-6f);
    UnloadSoundAlias(alias);
    UnloadSound(base);
}

// Every alias has its own buffer but points at the base's sample data and frame count.
TEST_F(MixerTest, SixAliasesOfOneSoundOverlapAndShareItsSamples) {
    Sound base = monoSound(std::vector<float>(1000, 0.1f));
    Sound alias[6];
    for (Sound& a : alias) {
        a = LoadSoundAlias(base);
        ASSERT_TRUE(IsSoundValid(a));
        EXPECT_NE(a.stream.buffer, base.stream.buffer);
        EXPECT_EQ(a.stream.buffer->data, base.stream.buffer->data);
        EXPECT_EQ(a.frameCount, base.frameCount);
        SetSoundPan(a, 1.0f);
    }
    // Six plays 100 frames apart: all six are heard together.
    for (Sound& a : alias) {
        PlaySound(a);
        // Alias k starts 100 frames after alias k − 1, so when the loop ends the first has played
        // 600 frames and the last 100. All six are still sounding: 6 × 0.1 = 0.6.
        mix(100);
    }
    auto out = mix(1);
    EXPECT_NEAR(out[0], 0.6f, 1e-5f);
    // A seventh play reuses the first alias: it restarts, the count stays six.
    PlaySound(alias[0]);
    // Alias 1 had played 501 frames when alias 0 restarted. At index 498 of this mix it plays its
    // 1000th and last frame, so the sum is still 0.6. On the next frame it has ended and the sum
    // drops to 0.5.
    out = mix(499);
    EXPECT_NEAR(out[2 * 498], 0.6f, 1e-5f);
    out = mix(1);  // the second alias has run its 1000 frames
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);

    // The samples outlive the base: aliases still play after it is unloaded.
    UnloadSound(base);
    // Replaying after the base is unloaded still gives 0.6 from all six aliases, so the shared
    // samples are kept until the last alias goes.
    for (Sound& a : alias) PlaySound(a);
    out = mix(1);
    EXPECT_NEAR(out[0], 0.6f, 1e-5f);
    for (Sound& a : alias) UnloadSoundAlias(a);
}

// After 10 frames, pausing stops the sound from advancing and gives exact silence. Resuming
// continues at ramp[10]. Stopping rewinds, so ResumeSound after StopSound does not start it again.
TEST_F(MixerTest, PauseResumeAndStop) {
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
    Sound s = monoSound(ramp);
    SetSoundPan(s, 1.0f);
    PlaySound(s);
    mix(10);
    PauseSound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
    EXPECT_EQ(mix(5)[0], 0.0f);
    ResumeSound(s);
    EXPECT_NEAR(mix(1)[0], ramp[10], 1e-6f);
    StopSound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
    ResumeSound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
    EXPECT_EQ(mix(1)[0], 0.0f);
    UnloadSound(s);
}

// One second of 48 kHz stereo, 48000 frames, becomes 44100 frames when the sound is loaded. The
// stream also reports the mixer rate.
TEST_F(MixerTest, SoundsAreConvertedToTheMixerRate) {
    Wave w = audiotest::floatWave(std::vector<float>(48000 * 2, 0.25f), 48000, 2);
    Sound s = LoadSoundFromWave(w);
    UnloadWave(w);
    EXPECT_EQ(s.frameCount, 44100u);
    EXPECT_EQ(s.stream.sampleRate, 44100u);
    UnloadSound(s);
}

// ---- streams ----

struct Feed {
    // The frame count each callback was asked for, in call order. The counter wraps at 30000 so it
    // always fits in a short.
    std::vector<unsigned> calls;
    int counter = 0;  // value of the next left sample
} gFeed;

// Writes a counting ramp on the left and its negation on the right.
void countingFeed(void* buffer, unsigned frames) {
    // Assumes a 16-bit stereo stream: two shorts per frame.
    gFeed.calls.push_back(frames);
    auto* pcm = static_cast<short*>(buffer);
    for (unsigned i = 0; i < frames; ++i) {
        pcm[2 * i] = static_cast<short>(gFeed.counter);
        pcm[2 * i + 1] = static_cast<short>(-gFeed.counter);
        gFeed.counter = (gFeed.counter + 1) % 30000;
    }
}

// Sums frames over all calls, however the mixer chose to split them.
unsigned total(const std::vector<unsigned>& calls) { return std::accumulate(calls.begin(), calls.end(), 0u); }

TEST_F(MixerTest, StreamCallbackGetsTheRequestedFramesAndNothingWhilePaused) {
    // gFeed is global, so it is reset before each test that uses it.
    gFeed = Feed{};
    AudioStream st = LoadAudioStream(44100, 16, 2);
    ASSERT_TRUE(IsAudioStreamValid(st));
    SetAudioStreamCallback(st, countingFeed);
    SetAudioStreamPan(st, 1.0f);  // full left: left output = sample value

    mix(64);
    EXPECT_TRUE(gFeed.calls.empty()) << "not started";

    PlayAudioStream(st);
    EXPECT_TRUE(IsAudioStreamPlaying(st));
    mix(512);
    EXPECT_EQ(gFeed.calls, std::vector<unsigned>{512});
    mix(100);
    EXPECT_EQ(gFeed.calls, (std::vector<unsigned>{512, 100}));
    // A large request may be split into several calls, so only the total is checked: 512 + 100 +
    // 10000.
    mix(10000);
    EXPECT_EQ(total(gFeed.calls), 10612u);

    PauseAudioStream(st);
    EXPECT_FALSE(IsAudioStreamPlaying(st));
    const size_t before = gFeed.calls.size();
    EXPECT_EQ(mix(512)[0], 0.0f);
    EXPECT_EQ(gFeed.calls.size(), before);

    // Resuming continues where it stopped. Output lags the feed by the one frame the
    // interpolation holds back.
    const int next = gFeed.counter;
    // No frames were fed while paused, so `next` is 10612 here. At pan 1, with left output =
    // sample / 32768, out[0] × 32768 is about 10611: the last value fed before the pause.
    ResumeAudioStream(st);
    const auto out = mix(4);
    for (unsigned j = 0; j < 4; ++j) {
        EXPECT_NEAR(out[2 * j] * 32768.0f, static_cast<float>(next - 1 + static_cast<int>(j)), 1e-2f) << j;
    }
    EXPECT_EQ(gFeed.calls.back(), 4u);

    StopAudioStream(st);
    const size_t stopped = gFeed.calls.size();
    mix(512);
    EXPECT_EQ(gFeed.calls.size(), stopped);
    UnloadAudioStream(st);
}

// A 1 kHz sine at 48 kHz, its phase carried across calls.
double gPhase = 0.0;
// Total frames supplied at 48 kHz; the test compares this with the output length.
unsigned gFed = 0;
void sineFeed48k(void* buffer, unsigned frames) {
    auto* pcm = static_cast<short*>(buffer);
    for (unsigned i = 0; i < frames; ++i) {
        // An amplitude of 16384 reads back as 0.5 once scaled by 1/32768.
        const double v = 16384.0 * std::sin(gPhase);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<short>(std::lround(v));
        gPhase += 2.0 * M_PI * 1000.0 / 48000.0;
    }
    gFed += frames;
}

TEST_F(MixerTest, StreamAt48kHzIsResampledToTheMixerRate) {
    gPhase = 0.0;
    gFed = 0;
    AudioStream st = LoadAudioStream(48000, 16, 2);
    SetAudioStreamCallback(st, sineFeed48k);
    SetAudioStreamPan(st, 1.0f);
    PlayAudioStream(st);
    std::vector<float> left;
    // 86 × 512 = 44032 output frames, 0.99846 s, so the callback should have supplied about 47926
    // frames, within 2.
    for (int block = 0; block < 86; ++block) {  // 86 x 512 frames, about one second
        const auto out = mix(512);
        for (unsigned j = 0; j < 512; ++j) left.push_back(out[2 * j]);
    }
    const double seconds = left.size() / 44100.0;
    EXPECT_NEAR(gFed, seconds * 48000.0, 2.0);
    // The same sine at the mixer rate, one 48 kHz frame late.
    for (size_t j = 0; j < left.size(); ++j) {
        // Only j = 0 falls before t = 0 and expects silence. The 0.005 tolerance covers the error
        // of linear interpolation at this rate.
        const double t = j / 44100.0 - 1.0 / 48000.0;
        const double expected = t < 0.0 ? 0.0 : 0.5 * std::sin(2.0 * M_PI * 1000.0 * t);
        ASSERT_NEAR(left[j], expected, 0.005) << j;
    }
    UnloadAudioStream(st);
}

TEST_F(MixerTest, StreamAt22kHzAsksForHalfTheFrames) {
    gFeed = Feed{};
    AudioStream st = LoadAudioStream(22050, 16, 2);
    SetAudioStreamCallback(st, countingFeed);
    PlayAudioStream(st);
    // 100 × 441 = 44100 output frames, one second, so a 22050 Hz stream should be asked for about
    // 22050 frames.
    for (int i = 0; i < 100; ++i) mix(441);
    EXPECT_NEAR(total(gFeed.calls), 22050.0, 1.0);
    UnloadAudioStream(st);
}

// A playing stream with no callback adds exact zeros to every sample.
TEST_F(MixerTest, StreamWithoutCallbackIsSilent) {
    AudioStream st = LoadAudioStream(44100, 16, 2);
    PlayAudioStream(st);
    const auto out = mix(64);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    UnloadAudioStream(st);
}

TEST_F(MixerTest, UnsupportedStreamFormatsAreInvalid) {
    // A zero rate, 12-bit samples and three channels each make the stream invalid.
    EXPECT_FALSE(IsAudioStreamValid(LoadAudioStream(0, 16, 2)));
    EXPECT_FALSE(IsAudioStreamValid(LoadAudioStream(44100, 12, 2)));
    EXPECT_FALSE(IsAudioStreamValid(LoadAudioStream(44100, 16, 3)));
}

}  // namespace
