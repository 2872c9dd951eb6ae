// The recordings and music the build writes into the asset folder: the bank finds every
// word's variants, the music is the track the loop points were measured on and its seam mixes
// the same music, and the generator writes the same files every time.
#include "audio_mixer.h"
#include "sfx/sfx_detail.h"
#include "sfx_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace sfxtest;
using sfx::Id;
using sfx::detail::gVar;

// This is the asset folder the build writes into, fixed at build time.
const fs::path kAssets = TULMO_ASSET_DIR;

// Each entry gives a recorded word's file stem, the bank id it feeds, and the range its variants'
// lengths must fall in, in seconds.
struct Word {
    const char* word;
    Id id;
    double minSeconds, maxSeconds;
};

// For example, twirl variants must last 22050 to 52920 frames at 44100 Hz.
constexpr Word kWords[] = {
    {"twirl", Id::Twirl, 0.5, 1.2},   {"wahoop", Id::Shout, 0.4, 1.0}, {"gun_drop", Id::GunDrop, 0.5, 1.2},
    {"throw", Id::Throw, 0.3, 0.8},   {"kill", Id::Kill, 0.4, 1.0},
};

std::vector<float> samplesOf(const Sound& s) {
    const auto* d = s.stream.buffer->data;
    return {d->samples, d->samples + d->frames};
}

double rms(const std::vector<float>& s) {
    double sum = 0.0;
    for (float v : s) sum += static_cast<double>(v) * v;
    // Dividing by at least 1 makes an empty stretch read 0 instead of dividing by zero.
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(s.size(), 1)));
}

// Loudness-weighted mean frequency over 100 Hz to 5 kHz of a stretch of samples.
double centroid(const std::vector<float>& s, size_t from, size_t count) {
    // A Goertzel filter is run every 10 Hz from 100 to 5000 Hz, which gives 491 bins. The power of
    // each bin is a² + b² − w·a·b after the stretch, and the result is the power-weighted mean of
    // the bin frequencies. A pure 440 Hz tone comes out near 440.
    double weighted = 0.0, total = 0.0;
    for (double hz = 100.0; hz <= 5000.0; hz += 10.0) {
        const double w = 2.0 * std::cos(2.0 * M_PI * hz / 44100.0);
        double a = 0.0, b = 0.0;
        for (size_t i = from; i < from + count && i < s.size(); ++i) {
            const double c = s[i] + w * a - b;
            b = a;
            a = c;
        }
        const double power = a * a + b * b - w * a * b;
        weighted += hz * power;
        total += power;
    }
    return weighted / std::max(total, 1e-12);
}

class GeneratedAssets : public ::testing::Test {
protected:
    // This fixture is the same as the bank tests' one, but without a scratch folder, because these
    // tests read the real asset folder.
    void SetUp() override {
        sfx::detail::resetForTests();
        gamelib::audio::openMixer(44100);
    }
    void TearDown() override {
        sfx::detail::resetForTests();
        gamelib::audio::closeMixer();
    }
};

TEST_F(GeneratedAssets, TheBankFindsTwoToFourAudibleVariantsOfEveryWord) {
    LogCapture log;
    sfx::detail::initFrom(kAssets.c_str());
    ASSERT_TRUE(sfx::detail::gReady);
    EXPECT_FALSE(log.has("SFX: no wahoops in assets/sfx"));
    for (const Word& w : kWords) {
        SCOPED_TRACE(w.word);
        const auto& v = gVar[static_cast<int>(w.id)];
        EXPECT_GE(v.count, 2);
        EXPECT_LE(v.count, 4);
        EXPECT_TRUE(fs::exists(kAssets / "sfx" / (std::string(w.word) + "_1.wav")));
        // The file numbered one past the count must be absent, so the bank has loaded every
        // numbered file there is.
        EXPECT_FALSE(fs::exists(kAssets / "sfx" / (std::string(w.word) + "_" + std::to_string(v.count + 1) + ".wav")));
        for (int k = 0; k < v.count; ++k) {
            SCOPED_TRACE(k);
            const Sound& s = v.pool[k].base;
            EXPECT_GE(s.frameCount, static_cast<unsigned>(w.minSeconds * 44100));
            EXPECT_LE(s.frameCount, static_cast<unsigned>(w.maxSeconds * 44100));
            const auto pcm = samplesOf(s);
            float peak = 0.0f;
            for (float x : pcm) peak = std::max(peak, std::fabs(x));
            EXPECT_EQ(std::lround(peak * 32768.0f), 28800) << "stored at 0.9 x 32000";
            EXPECT_GT(rms(pcm), 0.02) << "heard, not a click in silence";
            // No step at either end.
            EXPECT_LT(std::fabs(pcm.front()), 0.01f);
            EXPECT_LT(std::fabs(pcm.back()), 0.01f);
        }
    }
}

TEST_F(GeneratedAssets, KillStingsRiseWithTheStreak) {
    sfx::detail::initFrom(kAssets.c_str());
    const auto& v = gVar[static_cast<int>(Id::Kill)];
    ASSERT_GE(v.count, 2);
    double below = 0.0;
    for (int k = 0; k < v.count; ++k) {
        // The held chord, after the pick-up.
        const double c = centroid(samplesOf(v.pool[k].base), 8820, 8192);
        // Each variant's centroid must lie at least 8% above the one before. The first variant
        // only has to be above 0.
        EXPECT_GT(c, below * 1.08) << "variant " << k;
        below = c;
    }
}

// The track as the game decodes it: 16-bit stereo at the file's rate.
struct Decoded {
    std::vector<int16_t> pcm;
    uint32_t frames = 0, rate = 0;
};

// A file that fails to load gives an empty Decoded with 0 frames and a rate of 0, so the rate
// assertion fails rather than reading garbage.
Decoded decode(const fs::path& file) {
    Decoded d;
    Wave w = LoadWave(file.c_str());
    if (!IsWaveValid(w)) return d;
    WaveFormat(&w, static_cast<int>(w.sampleRate), 16, 2);
    const auto* s = static_cast<const int16_t*>(w.data);
    d.pcm.assign(s, s + static_cast<size_t>(w.frameCount) * 2);
    d.frames = w.frameCount;
    d.rate = w.sampleRate;
    UnloadWave(w);
    return d;
}

// Both channels of the given frames are averaged together, in 16-bit units.
double rmsOf(const std::vector<int16_t>& pcm, size_t frame, size_t frames) {
    double sum = 0.0;
    for (size_t i = 2 * frame; i < 2 * (frame + frames); ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(frames)));
}

TEST_F(GeneratedAssets, TheMusicIsTheMeasuredTrackAndItsSeamJoinsTheSameMusic) {
    const fs::path file = kAssets / "music" / "arcade_break.mp3";
    const Decoded track = decode(file);
    ASSERT_EQ(track.rate, 44100u);
    ASSERT_EQ(track.frames, 2647296u) << "the length the loop points were measured on";
    const auto lp = sfx::detail::loopPointsFor(track.frames, track.rate);
    ASSERT_TRUE(lp.measured);

    // At least 50 s of sound: every second of it is heard.
    for (uint32_t second = 0; second + 1 < track.frames / 44100; ++second) {
        EXPECT_GT(rmsOf(track.pcm, second * 44100u, 44100), 600.0) << "second " << second;
    }
    // The second after the loop end plays the loop's start again: the two stretches differ only
    // by the encoder's noise, so the crossfade between them mixes the same music.
    const size_t stretch = 40000;
    // The 40000 frames after loopEnd are compared sample by sample with the 40000 frames after
    // loopStart. Their RMS difference must stay under a tenth of the music's own RMS there.
    double diff = 0.0;
    for (size_t i = 0; i < 2 * stretch; ++i) {
        const double d = track.pcm[2 * lp.loopEnd + i] - track.pcm[2 * lp.loopStart + i];
        diff += d * d;
    }
    EXPECT_LT(std::sqrt(diff / (2.0 * stretch)), 0.1 * rmsOf(track.pcm, lp.loopStart, stretch));

    // Loaded by the bank: no warning, and the feed crosses into the loop as measured.
    LogCapture log;
    sfx::detail::initFrom(kAssets.c_str());
    ASSERT_TRUE(sfx::detail::musicLoaded());
    EXPECT_FALSE(log.has("SFX: no music in assets/music"));
    EXPECT_FALSE(log.has("SFX: music isn't the track the loop points were measured on: looping all of it"));
    // The feed is run 2000 frames past the loop end so that it must cross the seam.
    std::vector<int16_t> out(2 * static_cast<size_t>(lp.loopEnd + 2000));
    sfx::detail::trackFeed(out.data(), lp.loopEnd + 2000);
    // Up to and including loopEnd, the feed matches the track. One crossfade length later, it
    // matches the track at loopStart + fade, so the fade has moved fully onto the loop's start.
    for (uint32_t f : {0u, lp.loopStart, lp.loopEnd - 1, lp.loopEnd}) {
        EXPECT_EQ(out[2 * f], track.pcm[2 * f]) << f;
        EXPECT_EQ(out[2 * f + 1], track.pcm[2 * f + 1]) << f;
    }
    const uint32_t past = lp.loopEnd + lp.fade;
    EXPECT_EQ(out[2 * past], track.pcm[2 * (lp.loopStart + lp.fade)]);
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
    // Files are keyed by their path relative to dir, with subfolders walked recursively.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), dir).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

TEST(SoundGenerator, WritesTheSameFilesEveryTimeAndOnlyWhatItIsAskedFor) {
    // Folder a gets everything in one run, b gets effects and then music in two runs, and c gets
    // effects only. The two full folders must match byte for byte: 17 files, of which only the
    // music track is missing from the effects-only run.
    const fs::path a = tempDir("gen_a"), b = tempDir("gen_b"), c = tempDir("gen_c");
    ASSERT_EQ(std::system((std::string(SFX_GEN_PATH) + " " + a.string()).c_str()), 0);
    ASSERT_EQ(std::system((std::string(SFX_GEN_PATH) + " " + b.string() + " effects").c_str()), 0);
    ASSERT_EQ(std::system((std::string(SFX_GEN_PATH) + " " + b.string() + " music").c_str()), 0);
    ASSERT_EQ(std::system((std::string(SFX_GEN_PATH) + " " + c.string() + " effects").c_str()), 0);
    const auto first = filesIn(a), second = filesIn(b), effectsOnly = filesIn(c);
    EXPECT_EQ(first.size(), 17u);
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        ASSERT_TRUE(second.count(name)) << name;
        EXPECT_TRUE(second.at(name) == bytes) << name << " differs between runs";
    }
    EXPECT_EQ(effectsOnly.size(), 16u);
    EXPECT_FALSE(effectsOnly.count("music/arcade_break.mp3"));
    // An unknown mode must make the generator exit with a nonzero status. Its error output is
    // discarded.
    EXPECT_NE(std::system((std::string(SFX_GEN_PATH) + " " + c.string() + " everything 2>/dev/null").c_str()), 0);
    for (const auto& d : {a, b, c}) fs::remove_all(d);
}

}  // namespace
