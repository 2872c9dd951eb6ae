// The bank on a mixer without a sound device: recorded variants, variant choice, overlap
// voices, placement, and what happens without a device.
#include "audio_mixer.h"
#include "sfx/sfx_detail.h"
#include "sfx_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace sfxtest;
using sfx::Id;
using sfx::detail::gBank;
using sfx::detail::gVar;

// Tests read the mixer's view of a sound (its shared sample data, cursor, volume, pan, pitch and
// playing flag) through this buffer pointer instead of through the public sound calls.
rAudioBuffer* voice(const Sound& s) { return s.stream.buffer; }

// Each test starts from a reset sound bank with the mixer already open at 44100 Hz, and gets its
// own scratch folder named after the test. TearDown resets the bank before it closes the mixer, so
// no sound outlives the mixer it plays on.
class Bank : public ::testing::Test {
protected:
    // Tests write recordings under dir/sfx (and music under dir/music) and then pass dir to
    // initFrom.
    fs::path dir;
    void SetUp() override {
        sfx::detail::resetForTests();
        gamelib::audio::openMixer(44100);  // InitAudioDevice then finds the mixer ready
        dir = tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        sfx::detail::resetForTests();
        gamelib::audio::closeMixer();
        fs::remove_all(dir);
    }
    // Which variant of an id is sounding (-1 none).
    static int playingVariant(Id id) {
        // Every alias of every recorded variant is checked. If more than one variant sounds, the
        // highest index wins, because found is overwritten as k rises.
        const auto& v = gVar[static_cast<int>(id)];
        int found = -1;
        for (int k = 0; k < v.count; ++k) {
            for (const Sound& a : v.pool[k].alias) {
                if (IsSoundPlaying(a)) found = k;
            }
        }
        return found;
    }
    static void stopAll(Id id) {
        // Both the recorded variants and the synthesised pool of the id are stopped, so the next
        // play is the only thing sounding and playingVariant reads just that one.
        auto& v = gVar[static_cast<int>(id)];
        for (int k = 0; k < v.count; ++k) {
            for (const Sound& a : v.pool[k].alias) StopSound(a);
        }
        for (const Sound& a : gBank[static_cast<int>(id)].alias) StopSound(a);
    }
};

// With no asset folder, every id must still be built from the synthesiser. Its base holds exactly
// as many frames as buildAll produced, and its aliases point at the base's sample data rather than
// at copies.
TEST_F(Bank, BuildsEveryEffectWithSixAliasesSharingItsSamples) {
    LogCapture log;
    sfx::detail::initFrom(nullptr);
    ASSERT_TRUE(sfx::detail::gReady);
    const auto pcm = sfx::synth::buildAll();
    for (int i = 0; i < sfx::kIdCount; ++i) {
        const auto& pool = gBank[i];
        ASSERT_TRUE(pool.ready) << i;
        EXPECT_EQ(pool.base.frameCount, pcm[static_cast<size_t>(i)].size()) << i;
        for (const Sound& a : pool.alias) {
            ASSERT_TRUE(IsSoundValid(a));
            EXPECT_EQ(voice(a)->data, voice(pool.base)->data);
        }
    }
    // 16-bit samples reach the mixer unchanged but for the scale.
    const float* shot = voice(gBank[0].base)->data->samples;
    // The synthesised samples are 16-bit, so a value of 16384 must reach the mixer as 0.5.
    EXPECT_FLOAT_EQ(shot[100], pcm[0][100] / 32768.0f);
    EXPECT_TRUE(log.has("SFX: no recorded gunshots in assets/sfx, using the synthesised shot"));
    EXPECT_TRUE(log.has("SFX: no wahoops in assets/sfx"));
    EXPECT_TRUE(log.has("SFX: no music in assets/music"));
    // With nothing recorded, recordings reports 0 for every id. It also reports 0 for ids outside
    // the bank, such as 29 and -1, and does not index past it.
    for (int i = 0; i < sfx::kIdCount; ++i) EXPECT_EQ(sfx::recordings(static_cast<Id>(i)), 0);
    EXPECT_EQ(sfx::recordings(static_cast<Id>(29)), 0);
    EXPECT_EQ(sfx::recordings(static_cast<Id>(-1)), 0);
}

// Only files named word_n are scanned. A gap in the numbers is skipped (shot_2 and twirl_1 are
// absent), unreadable files count as nothing, and wahoop_9 lies beyond the numbers tried. Each
// shot recording also yields one distant-shot variant of the same length.
TEST_F(Bank, ScansNumberedRecordingsAndDerivesDistantShots) {
    ASSERT_TRUE(writeWav(dir / "sfx" / "shot_1.wav", ping(300.0f, 0.5f)));
    ASSERT_TRUE(writeMp3(dir / "sfx" / "shot_3.mp3", ping(400.0f, 0.2f)));
    writeBytes(dir / "sfx" / "hit_1.wav", std::string(3000, 'x'));  // unreadable
    writeBytes(dir / "sfx" / "hit_2.mp3", "ID3");
    ASSERT_TRUE(writeWav(dir / "sfx" / "wahoop_9.wav", ping(500.0f, 0.1f)));  // beyond the numbers tried
    ASSERT_TRUE(writeWav(dir / "sfx" / "twirl_2.wav", std::vector<float>(2000, 0.0f)));  // silent
    ASSERT_TRUE(writeSound(dir / "sfx" / "kill_1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 2,
        std::vector<float>(4410, 0.25f)));
    LogCapture log;
    sfx::detail::initFrom(dir.c_str());
    EXPECT_EQ(sfx::recordings(Id::Shot), 2);
    EXPECT_EQ(sfx::recordings(Id::ShotFar), 2);
    EXPECT_EQ(sfx::recordings(Id::Hit), 0);
    EXPECT_EQ(sfx::recordings(Id::Shout), 0);
    EXPECT_EQ(sfx::recordings(Id::Twirl), 1);
    EXPECT_EQ(sfx::recordings(Id::Kill), 1);
    EXPECT_FALSE(log.has("SFX: no recorded gunshots in assets/sfx, using the synthesised shot"));
    EXPECT_TRUE(log.has("SFX: no wahoops in assets/sfx"));
    EXPECT_TRUE(log.has("SFX: no music in assets/music"));

    const auto& shot = gVar[static_cast<int>(Id::Shot)];
    const auto& far = gVar[static_cast<int>(Id::ShotFar)];
    EXPECT_EQ(shot.pool[0].base.frameCount, 22050u);  // shot_1 first
    EXPECT_EQ(far.pool[0].base.frameCount, 22050u);
    // At 44100 Hz, 0.2 s is 8820 frames. MP3 decoding may report more frames than were encoded, so
    // only a lower bound is checked here, while the distant copy must match whatever count the
    // decoder gives.
    EXPECT_GE(shot.pool[1].base.frameCount, 8820u);   // then shot_3, as the decoder counts it
    EXPECT_EQ(far.pool[1].base.frameCount, shot.pool[1].base.frameCount);
    // Stored at their peak levels: 0.95 and 0.8 of 32000.
    auto peakOf = [](const Sound& s) {
        const auto* d = s.stream.buffer->data;
        float m = 0.0f;
        for (unsigned i = 0; i < d->frames; ++i) m = std::max(m, std::fabs(d->samples[i]));
        // The loudest absolute sample is turned back into 16-bit units. For example, 0.95 × 32000
        // = 30400 is stored as about 0.9277 and reads back as 30400. The kill file was written at
        // 0.25, yet it reads back at 28800, so levels are rescaled rather than kept.
        return static_cast<int>(std::lround(m * 32768.0f));
    };
    EXPECT_EQ(peakOf(shot.pool[0].base), 30400);
    EXPECT_EQ(peakOf(far.pool[0].base), 25600);
    EXPECT_EQ(peakOf(gVar[static_cast<int>(Id::Twirl)].pool[0].base), 0) << "silence stays silence";
    EXPECT_EQ(peakOf(gVar[static_cast<int>(Id::Kill)].pool[0].base), 28800);
    EXPECT_EQ(gVar[static_cast<int>(Id::Kill)].pool[0].base.frameCount, 4410u) << "resampled to 44100 Hz";
}

// Shot is bank slot 0, so the synthesised shot sounds on the first alias of gBank[0].
TEST_F(Bank, AMissingFolderLeavesOnlyTheSynthesisedSounds) {
    LogCapture log;
    sfx::detail::initFrom((dir / "nowhere").c_str());
    ASSERT_TRUE(sfx::detail::gReady);
    EXPECT_EQ(sfx::recordings(Id::Shot), 0);
    EXPECT_TRUE(log.has("SFX: no recorded gunshots in assets/sfx, using the synthesised shot"));
    EXPECT_TRUE(log.has("SFX: no music in assets/music"));
    sfx::play(Id::Shot);
    EXPECT_TRUE(IsSoundPlaying(gBank[0].alias[0]));
}

// A missing .wav falls back to the .mp3 of the same stem (a.mp3). An existing .wav is read as it
// is, and 0.1 s gives 4410 frames. When neither file exists, or the path is a bare extension, a
// folder or null, the result is an empty recording.
TEST_F(Bank, LoadRecordingFallsBackToMp3OnlyForAMissingWav) {
    ASSERT_TRUE(writeMp3(dir / "a.mp3", ping(440.0f, 0.1f)));
    ASSERT_TRUE(writeWav(dir / "b.wav", ping(440.0f, 0.1f)));
    EXPECT_FALSE(sfx::detail::loadRecording((dir / "a.wav").c_str()).empty());
    EXPECT_EQ(sfx::detail::loadRecording((dir / "b.wav").c_str()).size(), 4410u);
    EXPECT_TRUE(sfx::detail::loadRecording((dir / "c.wav").c_str()).empty());
    EXPECT_TRUE(sfx::detail::loadRecording(".wav").empty());
    EXPECT_TRUE(sfx::detail::loadRecording(dir.c_str()).empty()) << "a folder is no recording";
    EXPECT_TRUE(sfx::detail::loadRecording(nullptr).empty());
}

// The file hurt_4 is still within the numbers scanned (unlike wahoop_9 in the scan test), and it
// becomes the single Hurt variant, index 0.
TEST_F(Bank, VariantsNeverRepeatAndTheFirstPickIsNeverTheFirstVariant) {
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(writeWav(dir / "sfx" / ("hit_" + std::to_string(n) + ".wav"), ping(200.0f * n, 0.05f)));
    ASSERT_TRUE(writeWav(dir / "sfx" / "hurt_4.wav", ping(300.0f, 0.05f)));
    sfx::detail::initFrom(dir.c_str());
    ASSERT_EQ(sfx::recordings(Id::Hit), 3);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SetRandomSeed(seed);
        // Setting last to -1 makes each seed a fresh first pick, so all 20 seeds test the rule
        // that the first pick avoids variant 0.
        gVar[static_cast<int>(Id::Hit)].last = -1;
        sfx::play(Id::Hit);
        EXPECT_NE(playingVariant(Id::Hit), 0);
        stopAll(Id::Hit);
    }
    std::set<int> seen;
    // Across 300 plays, no variant may follow itself, last must track the variant actually
    // sounding, and all three must turn up.
    int previous = gVar[static_cast<int>(Id::Hit)].last;
    for (int i = 0; i < 300; ++i) {
        sfx::play(Id::Hit);
        const int k = playingVariant(Id::Hit);
        ASSERT_NE(k, -1);
        EXPECT_NE(k, previous);
        EXPECT_EQ(gVar[static_cast<int>(Id::Hit)].last, k);
        seen.insert(k);
        previous = k;
        stopAll(Id::Hit);
    }
    EXPECT_EQ(seen.size(), 3u);
    // A single recording plays every time.
    for (int i = 0; i < 3; ++i) {
        sfx::play(Id::Hurt);
        EXPECT_EQ(playingVariant(Id::Hurt), 0);
        stopAll(Id::Hurt);
    }
}

// With three kill recordings, index 5 is clamped to 2 and -1 is clamped to 0. The volume, pan and
// pitch given go to the first alias of the chosen variant, and a clamped pick still updates last.
TEST_F(Bank, PlayVariantClampsAndFallsBackToTheSynthesisedSound) {
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(writeWav(dir / "sfx" / ("kill_" + std::to_string(n) + ".wav"), ping(200.0f * n, 0.05f)));
    sfx::detail::initFrom(dir.c_str());
    ASSERT_EQ(sfx::recordings(Id::Kill), 3);
    sfx::playVariant(Id::Kill, 5, 0.7f, 0.2f, 1.5f);
    EXPECT_EQ(playingVariant(Id::Kill), 2);
    const auto* v = voice(gVar[static_cast<int>(Id::Kill)].pool[2].alias[0]);
    EXPECT_FLOAT_EQ(v->volume, 0.7f);
    EXPECT_FLOAT_EQ(v->pan, 0.2f);
    EXPECT_FLOAT_EQ(v->pitch, 1.5f);
    stopAll(Id::Kill);
    sfx::playVariant(Id::Kill, -1, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(playingVariant(Id::Kill), 0);
    EXPECT_EQ(gVar[static_cast<int>(Id::Kill)].last, 0);
    // Headshot has no recordings: its synthesised sound plays.
    sfx::playVariant(Id::Headshot, 4, 1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(IsSoundPlaying(gBank[static_cast<int>(Id::Headshot)].alias[0]));
    sfx::playVariant(static_cast<Id>(29), 0, 1.0f, 0.5f, 1.0f);  // ignored
}

// Each play takes the next alias of the synthesised Step pool. After six plays all aliases sound,
// and mixing 1000 stereo frames carries each cursor past frame 999. The seventh play reuses alias
// 0 from frame 0, leaves alias 1 running, and moves next on to 1.
TEST_F(Bank, SixRapidPlaysOverlapAndTheSeventhRestartsTheFirst) {
    sfx::detail::initFrom(nullptr);
    const auto& pool = gBank[static_cast<int>(Id::Step)];
    for (int i = 0; i < 6; ++i) sfx::play(Id::Step, 1.0f, 0.5f, 1.0f);
    for (const Sound& a : pool.alias) EXPECT_TRUE(IsSoundPlaying(a));
    std::vector<float> out(2 * 1000);
    gamelib::audio::mix(out.data(), 1000);
    EXPECT_GT(voice(pool.alias[0])->cursor, 999.0);
    sfx::play(Id::Step, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(voice(pool.alias[0])->cursor, 0.0) << "restarted";
    EXPECT_GT(voice(pool.alias[1])->cursor, 999.0);
    EXPECT_EQ(pool.next, 1);
}

// The camera sits at (0,1,0) looking along +z. The expected volumes fit 1 / (1 + 0.1 × distance):
// a source 10 units away in any direction gives 0.5, one at the camera gives 1, and one 5 units
// away gives 1/1.5. A fully sideways source pans to 0.05 or 0.95, not to 0 or 1.
TEST_F(Bank, PlayAtSetsVolumeByDistanceAndPanBySide) {
    sfx::detail::initFrom(nullptr);
    const auto& pool = gBank[static_cast<int>(Id::Tick)];
    const Camera3D cam{{0, 1, 0}, {0, 1, 5}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    struct Case {
        const char* name;
        Vector3 at;
        Camera3D camera;
        float volume;
        float pan;
    };
    // This camera looks straight along its own up vector, so there is no side axis. The source is
    // still heard, at centre pan.
    const Camera3D upward{{0, 0, 0}, {0, 3, 0}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    const Case cases[] = {
        {"right", {-10, 1, 0}, cam, 0.5f, 0.05f},  // looking along +z, right is -x
        {"left", {10, 1, 0}, cam, 0.5f, 0.95f},
        {"ahead", {0, 1, 10}, cam, 0.5f, 0.5f},
        {"behind", {0, 1, -10}, cam, 0.5f, 0.5f},
        {"above", {0, 11, 0}, cam, 0.5f, 0.5f},
        {"at the camera", {0, 1, 0}, cam, 1.0f, 0.5f},
        {"forward along up", {5, 0, 0}, upward, 1.0f / 1.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alias to check is read before the call, because playAt takes pool.next and advances
        // it.
        const int a = pool.next;
        sfx::playAt(Id::Tick, c.at, c.camera, 1.0f, 1.25f, 0.1f);
        const auto* v = voice(pool.alias[a]);
        EXPECT_TRUE(v->playing);
        EXPECT_NEAR(v->volume, c.volume, 1e-6f);
        EXPECT_NEAR(v->pan, c.pan, 1e-6f);
        EXPECT_FLOAT_EQ(v->pitch, 1.25f);
    }
}

// Out-of-range ids must not touch the bank. After shutdown, a fresh mixer lets mix run, and 64
// frames pre-filled with 1.0 must come back as all zeros: nothing is left playing and music cannot
// be switched on.
TEST_F(Bank, UnknownIdsAndCallsAfterShutdownAreIgnored) {
    sfx::detail::initFrom(nullptr);
    sfx::play(static_cast<Id>(29));
    sfx::play(static_cast<Id>(-3));
    sfx::shutdown();
    gamelib::audio::openMixer(44100);
    EXPECT_FALSE(sfx::detail::gReady);
    sfx::play(Id::Shot);
    sfx::playAt(Id::Shot, {1, 0, 0}, Camera3D{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60.0f, 0});
    sfx::playVariant(Id::Kill, 0);
    sfx::musicToggle();
    EXPECT_FALSE(sfx::musicOn());
    std::vector<float> out(2 * 64, 1.0f);
    gamelib::audio::mix(out.data(), 64);
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

// No sound device: nothing is built, nothing about sounds is logged, every call does nothing.
TEST(BankWithoutDevice, EveryCallIsANoOpAndNothingIsLogged) {
    // This test has no fixture, so it resets the bank itself and never opens the mixer.
    sfx::detail::resetForTests();
    const fs::path dir = tempDir("nodevice");
    ASSERT_TRUE(writeWav(dir / "sfx" / "shot_1.wav", ping(300.0f, 0.1f)));
    ASSERT_TRUE(writeSound(dir / "music" / "arcade_break.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
        std::vector<float>(2000, 0.1f)));
    // An unknown SDL audio driver makes the device fail to open. The variable is cleared right
    // after initFrom so that later tests get the default driver.
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    {
        LogCapture log;
        sfx::detail::initFrom(dir.c_str());
        EXPECT_EQ(log.countStartingWith("SFX:"), 0);
    }
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(sfx::detail::gReady);
    EXPECT_FALSE(gBank[0].ready);
    EXPECT_EQ(sfx::recordings(Id::Shot), 0);
    sfx::play(Id::Shot);
    sfx::playVariant(Id::Shot, 0);
    sfx::playAt(Id::Shot, {1, 0, 0}, Camera3D{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60.0f, 0});
    sfx::musicStart();
    sfx::musicToggle();
    sfx::musicUpdate();
    EXPECT_FALSE(sfx::musicOn());
    EXPECT_FALSE(sfx::detail::musicLoaded());
    // Shutting down after a failed start must be harmless as well.
    sfx::shutdown();
    fs::remove_all(dir);
}

}  // namespace
