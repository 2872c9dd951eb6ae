// The effect recipes and their building blocks.
#include "sfx/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace sfx::synth;
using sfx::Id;

// The largest magnitude in the buffer, taken as int so that -32768 does not overflow.
int peak16(const std::vector<int16_t>& pcm) {
    int m = 0;
    for (int16_t v : pcm) m = std::max(m, std::abs(static_cast<int>(v)));
    return m;
}

TEST(Synth, EveryEffectHasItsLengthAndExactPeak) {
    struct Row {
        Id id;
        int samples;
        int peak;
    };
    // The sample count and exact peak for each Id. 441 samples is 0.01 s at 44100 Hz, and the four
    // rows with peak 0 must be all silence.
    const Row rows[] = {
        {Id::Shot, 70560, 30400},     {Id::ShotFar, 70560, 25600},  {Id::Click, 5292, 17600},
        {Id::ReloadStart, 6615, 19200}, {Id::ReloadDone, 11025, 24000}, {Id::RoundIn, 3528, 16000},
        {Id::Casing, 15435, 14400},   {Id::DryFire, 2646, 16000},   {Id::Hit, 5292, 19200},
        {Id::Headshot, 30870, 24000}, {Id::Kill, 26460, 22400},     {Id::Hurt, 11025, 25600},
        {Id::Jump, 7938, 9600},       {Id::AirJump, 13230, 14400},  {Id::Land, 8820, 16000},
        {Id::Slide, 30870, 14400},    {Id::Sweep, 35280, 24000},    {Id::Step, 4410, 9600},
        {Id::BodyFall, 22050, 19200}, {Id::Twirl, 441, 0},          {Id::Shout, 441, 0},
        {Id::GunDrop, 441, 0},        {Id::Throw, 441, 0},          {Id::Thump, 17640, 32000},
        {Id::Action, 6174, 19200},    {Id::ShotTail, 70560, 22400}, {Id::Tick, 2205, 16000},
        {Id::Burst, 70560, 27200},    {Id::PixelTink, 5292, 11200},
    };
    // One row per Id, checked at compile time.
    static_assert(std::size(rows) == sfx::kIdCount);
    const auto all = buildAll();
    ASSERT_EQ(all.size(), std::size(rows));
    for (const Row& r : rows) {
        const auto& pcm = all[static_cast<size_t>(r.id)];
        SCOPED_TRACE(static_cast<int>(r.id));
        EXPECT_EQ(static_cast<int>(pcm.size()), r.samples);
        EXPECT_EQ(peak16(pcm), r.peak);
        if (r.peak == 0) {
            EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; }));
        } else {
            // Sound throughout its first part, not one lone spike.
            const auto loud = std::count_if(pcm.begin(), pcm.end(), [&](int16_t v) { return std::abs(v) > r.peak / 20; });
            // More than 40 samples must exceed a twentieth of the peak.
            EXPECT_GT(loud, 40);
        }
    }
    // A second build must give identical buffers, so the noise draws start from the same seed each
    // time.
    EXPECT_EQ(buildAll(), all) << "the same sounds from the same start";
}

TEST(Synth, NoiseDrawsFollowTheXorshift) {
    uint32_t seed = kSeed;
    // Three successive states from kSeed and the value each draw returns. noise must both advance
    // seed to the state and return the draw.
    const uint32_t states[] = {0x587da5a0u, 0x75f3ab44u, 0x13fe4a29u};
    const float draws[] = {-0.3086656f, -0.0785013f, -0.8438022f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(noise(seed), draws[i], 1e-6f);
        EXPECT_EQ(seed, states[i]);
    }
}

TEST(Synth, FilterCoefficients) {
    EXPECT_NEAR(lowPassCoefficient(1500.0f), 0.1924205f, 1e-6f);
    EXPECT_NEAR(highPassCoefficient(900.0f), 0.8796526f, 1e-6f);
    // A step through the high pass decays by its coefficient each sample.
    Buf step(4, 1.0f);
    // A constant input of 1 through the high pass gives the coefficient, then its square, so the
    // output decays by the coefficient each sample.
    highPass(step, 900.0f);
    EXPECT_FLOAT_EQ(step[0], 0.8796526f);
    EXPECT_FLOAT_EQ(step[1], 0.8796526f * 0.8796526f);
    Buf low(2, 1.0f);
    lowPass(low, 1500.0f);
    // The low pass's first output for an input of 1 is its coefficient.
    EXPECT_FLOAT_EQ(low[0], 0.1924205f);
}

TEST(Synth, ALayerIsCutAtTheBufferAndStartsWhereItSays) {
    // samplesFor turns seconds into samples at 44100 Hz: 0.01 s is 441 samples and 0.35 s is
    // 15435.
    EXPECT_EQ(samplesFor(0.01f), 441);
    EXPECT_EQ(samplesFor(0.35f), 15435);
    Buf b(2000, 0.0f);
    addTone(b, 0.02f, 1000.0f, 1000.0f, 1.0f, 1.0f, 1e-6f);
    // A start of 0.02 s is sample 882, and nothing is written before it.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 882, [](float v) { return v == 0.0f; }));
    // The last of the 2000 samples is still sounding, so the layer runs to the end of the buffer
    // and stops there.
    EXPECT_NE(b[1999], 0.0f);
}

TEST(Synth, AToneStartingOnASampleRingsUntilItsDecay) {
    Buf b(samplesFor(0.5f), 0.0f);
    addTone(b, 0.0f, 3520.0f, 3520.0f, 0.03f, 0.5f, 1e-6f);
    EXPECT_EQ(b[0], 0.0f) << "the attack starts at zero";
    EXPECT_NE(b[5], 0.0f);
    // exp(-t/0.03) falls below 1e-4 at t = 0.2763 s.
    int last = 0;
    for (int i = 0; i < static_cast<int>(b.size()); ++i) {
        if (b[i] != 0.0f) last = i;
    }
    // 0.2763 s is about 12185 samples. The tolerance of 3 allows for where the tone crosses the
    // cut-off.
    EXPECT_NEAR(last, 12186, 3);
}

TEST(Synth, NoiseDrawsOncePerWrittenSampleAndEndsAfterItsDecay) {
    Buf b(samplesFor(0.5f), 0.0f);
    uint32_t seed = kSeed;
    addNoise(b, seed, 0.0f, 0.001f, 0.01f, 1.0f);
    int written = 0;
    for (int i = 0; i < static_cast<int>(b.size()); ++i) {
        // written ends one past the last nonzero sample, and sample 0 counts even if it is zero.
        if (i == 0 || b[i] != 0.0f) written = i + 1;
    }
    // exp(-(t - 0.001)/0.01) < 1e-4 after t = 0.0931 s.
    EXPECT_NEAR(written, 4106, 2);
    uint32_t expect = kSeed;
    // Stepping a fresh seed once per written sample must land on the seed that addNoise left, so
    // no draws were spent on samples it did not write.
    for (int i = 0; i < written; ++i) noise(expect);
    EXPECT_EQ(seed, expect);
}

TEST(Synth, EchoAddsWeakerRepeatsInsideTheBuffer) {
    Buf b(35, 0.0f);
    b[0] = 1.0f;
    echo(b, 10, 4, 0.5f, 1e7f);  // a cut-off this high passes everything
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[10], 0.5f);
    EXPECT_FLOAT_EQ(b[20], 0.25f);
    EXPECT_FLOAT_EQ(b[30], 0.125f);
    // Only samples 0, 10, 20 and 30 are nonzero. A repeat at 40 would fall past the 35 samples and
    // is dropped.
    EXPECT_EQ(std::count(b.begin(), b.end(), 0.0f), 31);
}

TEST(Synth, SilenceStaysSilentAndLevelsScaleToThePeak) {
    // An all-zero buffer stays zero rather than being scaled.
    EXPECT_EQ(toPcm16(Buf(100, 0.0f), 0.9f), std::vector<int16_t>(100, 0));
    const auto pcm = toPcm16(Buf{0.001f, -0.002f, 0.0005f}, 0.9f);
    // The largest magnitude, 0.002, maps to 28800, and the others scale linearly with it: 0.001 to
    // 14400 and 0.0005 to 7200.
    EXPECT_EQ(pcm, (std::vector<int16_t>{14400, -28800, 7200}));
}

TEST(Synth, TheDistantShotKeepsTheRecordingsLength) {
    Buf shot(samplesFor(0.5f), 0.0f);
    shot[0] = 1.0f;
    Buf far = distantShot(shot);
    ASSERT_EQ(far.size(), shot.size());
    // 14112 samples is 0.32 s.
    EXPECT_GT(far[14112 + 5], 0.0f) << "first echo 0.32 s in";
    // 0.3 s is 13230 samples, shorter than the 14112-sample echo delay, so the result is the two
    // low passes alone.
    Buf shortShot(samplesFor(0.3f), 0.0f);
    shortShot[0] = 1.0f;
    Buf shortFar = distantShot(shortShot);
    Buf noEcho = shortShot;
    lowPass(noEcho, 1300.0f);
    lowPass(noEcho, 2200.0f);
    EXPECT_EQ(shortFar, noEcho) << "too short for an echo";
}

}  // namespace
