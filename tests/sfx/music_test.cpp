// The music track: the loop seam fed from the audio thread, recognising the measured track,
// loading, and starting, pausing and resuming.
#include "audio_mixer.h"
#include "sfx/sfx_detail.h"
#include "sfx_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sfxtest;
using sfx::detail::trackFeed;

// Length, loop start and loop end, in frames, of the measured track. loopPointsFor recognises only
// this length at 44100 Hz, and the seam test feeds exactly up to kLoopEnd. The loop body is
// kLoopEnd - kLoopStart = 665345 frames.
constexpr uint32_t kFrames = 2647296;
constexpr uint32_t kLoopStart = 1935999;
constexpr uint32_t kLoopEnd = 2601344;

// Stereo frames whose channels differ and vary from frame to frame.
std::vector<int16_t> pattern(uint32_t frames) {
    // Two int16 values per frame, interleaved left then right. Each sample is the top 16 bits of
    // the next state of a linear congruential generator, so neighbouring samples and the two
    // channels differ, and a misplaced frame shows up in an exact comparison.
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    uint32_t x = 12345;
    for (auto& v : pcm) {
        x = x * 1103515245u + 12345u;
        v = static_cast<int16_t>(x >> 16);
    }
    return pcm;
}

// Pulls frames through trackFeed the way the audio thread does and returns them interleaved, two
// values per frame. Each call carries on from where the previous call stopped.
std::vector<int16_t> feed(unsigned frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    trackFeed(out.data(), frames);
    return out;
}

struct Music : ::testing::Test {
    // resetForTests runs both before and after each test, so no track state carries from one test
    // to the next in either order.
    void SetUp() override { sfx::detail::resetForTests(); }
    void TearDown() override { sfx::detail::resetForTests(); }
};

TEST_F(Music, TheMeasuredTrackCrossesIntoItsLoopWithAnEqualPowerFade) {
    const auto pcm = pattern(kFrames);
    sfx::detail::setTrack(pcm, 44100);
    // Reads channel c of file frame f as a double, for building the expected crossfade value.
    auto file = [&](uint64_t f, int c) { return static_cast<double>(pcm[2 * f + static_cast<uint64_t>(c)]); };

    const auto intro = feed(kLoopEnd);  // the intro and the first pass, straight from the file
    EXPECT_TRUE(std::equal(intro.begin(), intro.end(), pcm.begin()));
    // The 2000 frames after kLoopEnd. The first 882 fade from the file's continuation into the
    // loop start, and the rest come straight from kLoopStart onwards.
    const auto seam = feed(2000);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(seam[c], pcm[2 * kLoopEnd + c]) << "the seam starts as the file's continuation";
        // Frame 441 is halfway through the 882-frame fade, where an equal-power fade weights both
        // sides by sqrt(0.5), about 0.7071. The sum is clamped to the int16 range and truncated,
        // and the tolerance of 1 allows for rounding in the gain.
        const double half = (file(kLoopStart + 441, c) + file(kLoopEnd + 441, c)) * std::sqrt(0.5);
        EXPECT_NEAR(seam[2 * 441 + c], std::trunc(std::clamp(half, -32768.0, 32767.0)), 1.0);
        EXPECT_EQ(seam[2 * 882 + c], pcm[2 * (kLoopStart + 882) + c]) << "fade over";
        EXPECT_EQ(seam[2 * 1999 + c], pcm[2 * (kLoopStart + 1999) + c]);
    }
    // trackPosition counts the frames fed, not the file frame being read, so after the seam it
    // stands past kLoopEnd rather than back near kLoopStart.
    EXPECT_EQ(sfx::detail::trackPosition(), uint64_t{kLoopEnd} + 2000);
    // The second seam, one loop later, is the same.
    feed(kLoopEnd - kLoopStart - 2000);
    // The feed just before this call covers one loop body less the 2000 seam frames, so it lands
    // exactly on the next kLoopEnd, and these 2000 frames must repeat the first seam value for
    // value.
    const auto again = feed(2000);
    EXPECT_EQ(again, seam);
}

TEST_F(Music, OtherTracksLoopWholeWithoutAFade) {
    // 5000 frames is not the measured length, so the whole track loops with no fade.
    const uint32_t frames = 5000;
    const auto pcm = pattern(frames);
    sfx::detail::setTrack(pcm, 44100);
    // Two whole passes plus 10 frames, so the output crosses the wrap point twice.
    const auto whole = feed(2 * frames + 10);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), whole.begin()));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), whole.begin() + 2 * frames)) << "frame F is frame 0";
    // The output does not depend on how many frames each call asks for.
    for (unsigned chunk : {1u, 7u, 4096u}) {
        // setTrack restarts playback at frame 0, so every chunk size starts from the same place.
        sfx::detail::setTrack(pcm, 44100);
        std::vector<int16_t> joined;
        while (joined.size() < whole.size()) {
            const auto part = feed(chunk);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        // The last chunk can overshoot: 4096-frame chunks reach 12288 frames against the 10010
        // wanted. The surplus is cut before comparing.
        joined.resize(whole.size());
        EXPECT_EQ(joined, whole) << chunk;
    }
}

TEST_F(Music, OnlyTheMeasuredLengthAt44100HzHasLoopPoints) {
    // A fade of 882 frames is 0.02 s at 44100 Hz.
    const auto measured = sfx::detail::loopPointsFor(kFrames, 44100);
    EXPECT_TRUE(measured.measured);
    EXPECT_EQ(measured.loopStart, kLoopStart);
    EXPECT_EQ(measured.loopEnd, kLoopEnd);
    EXPECT_EQ(measured.fade, 882u);
    // The right length at another rate, one frame short, and a short track. None of them is
    // recognised, and each falls back to looping all its frames with no fade.
    for (auto [frames, rate] : {std::pair{kFrames, 48000u}, std::pair{kFrames - 1, 44100u}, std::pair{1000u, 44100u}}) {
        const auto lp = sfx::detail::loopPointsFor(frames, rate);
        EXPECT_FALSE(lp.measured);
        EXPECT_EQ(lp.loopStart, 0u);
        EXPECT_EQ(lp.loopEnd, frames);
        EXPECT_EQ(lp.fade, 0u);
    }
}

struct MusicFiles : Music {
    fs::path dir;
    void SetUp() override {
        Music::SetUp();
        // The mixer is opened at 44100 Hz before any music loads, so the tests below mix at that
        // rate.
        gamelib::audio::openMixer(44100);
        // Each test gets a scratch folder named after it, and the track goes under music/ inside
        // it.
        dir = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // Module state is reset before the mixer is closed, then the scratch folder is removed.
        Music::TearDown();
        gamelib::audio::closeMixer();
        fs::remove_all(dir);
    }
    fs::path track() const { return dir / "music" / "arcade_break.mp3"; }
    // Runs the mixer for the given number of frames and throws the output away. It serves only to
    // advance the music.
    static void mixFrames(unsigned frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        gamelib::audio::mix(out.data(), frames);
    }
};

TEST_F(MusicFiles, StartsPausesAndResumesWhereItStopped) {
    // An MP3 at 48 kHz: played at its own rate, looping whole.
    std::vector<float> stereo(2 * 48000 / 2);
    // 48000 interleaved samples make 24000 stereo frames, half a second at 48 kHz, of a sine at
    // amplitude 0.3.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    ASSERT_TRUE(writeSound(track(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, stereo));
    LogCapture log;
    sfx::detail::initFrom(dir.c_str());
    ASSERT_TRUE(sfx::detail::musicLoaded());
    // Its length differs from the measured track, so the whole file loops and the load logs that.
    EXPECT_TRUE(log.has("SFX: music isn't the track the loop points were measured on: looping all of it"));
    EXPECT_FALSE(log.has("SFX: no music in assets/music"));
    EXPECT_FALSE(sfx::musicOn());

    mixFrames(1000);
    // Loaded but not started: mixing does not advance the track.
    EXPECT_EQ(sfx::detail::trackPosition(), 0u) << "silent until started";
    sfx::musicToggle();  // never started: starts from the beginning
    EXPECT_TRUE(sfx::musicOn());
    mixFrames(1000);
    const uint64_t played = sfx::detail::trackPosition();
    // The track plays at its own 48 kHz rate, so 1000 mixer frames at 44100 Hz cover about 1088
    // track frames, which is more than 1000.
    EXPECT_GT(played, 1000u);
    sfx::musicToggle();
    EXPECT_FALSE(sfx::musicOn());
    mixFrames(1000);
    EXPECT_EQ(sfx::detail::trackPosition(), played) << "paused";
    sfx::musicStart();  // already started: nothing
    EXPECT_FALSE(sfx::musicOn());
    sfx::musicToggle();
    EXPECT_TRUE(sfx::musicOn());
    // 6000 more mixer frames, about 6531 track frames, still stay inside the 24000-frame track, so
    // the position cannot wrap below played.
    mixFrames(6000);
    EXPECT_GT(sfx::detail::trackPosition(), played) << "resumed from where it stopped";
    // After shutdown the music is neither playing nor loaded, as the two checks below require.
    sfx::musicUpdate();
    sfx::shutdown();
    EXPECT_FALSE(sfx::musicOn());
    EXPECT_FALSE(sfx::detail::musicLoaded());
}

TEST_F(MusicFiles, MusicStartPlaysFromTheBeginningOnce) {
    // 20000 samples of a constant 0.25 make a 10000-frame stereo WAV at the mixer's own rate.
    ASSERT_TRUE(writeSound(track(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(20000, 0.25f)));
    sfx::detail::initFrom(dir.c_str());
    ASSERT_TRUE(sfx::detail::musicLoaded());
    sfx::musicStart();
    EXPECT_TRUE(sfx::musicOn());
    std::vector<float> out(2 * 512);
    gamelib::audio::mix(out.data(), 512);
    // out[200] is the left channel of mixed frame 100, well inside the track. out[201], its right
    // channel, must match it.
    EXPECT_NEAR(out[200], 0.25f * 0.5f * 0.5f * (3.0f - 0.25f), 1e-3f) << "the track, centred";
    EXPECT_NEAR(out[201], out[200], 1e-6f);
}

TEST_F(MusicFiles, ATrackWithoutFramesIsNotPlayed) {
    // An empty sample list writes a valid file with zero frames.
    ASSERT_TRUE(writeSound(track(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {}));
    LogCapture log;
    sfx::detail::initFrom(dir.c_str());
    EXPECT_FALSE(sfx::detail::musicLoaded());
    // A file is present, so the missing-music message must not appear even though nothing loads.
    EXPECT_FALSE(log.has("SFX: no music in assets/music"));
    sfx::musicToggle();
    EXPECT_FALSE(sfx::musicOn());
}

TEST_F(MusicFiles, AFileThatDoesNotDecodeIsNoMusic) {
    // 5000 identical bytes, which no decoder accepts.
    writeBytes(track(), std::string(5000, '\x11'));
    LogCapture log;
    sfx::detail::initFrom(dir.c_str());
    EXPECT_FALSE(sfx::detail::musicLoaded());
    // Nothing at all beginning with the music prefix is logged for a file that does not decode.
    EXPECT_EQ(log.countStartingWith("SFX: music"), 0);
    EXPECT_FALSE(log.has("SFX: no music in assets/music"));
}

}  // namespace
