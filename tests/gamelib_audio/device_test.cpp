// The real device path through SDL: its disk driver records the mix to a file; a driver
// that cannot open leaves the library harmlessly silent.
#include "audio_test_util.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<float> tone(float hz, float seconds, float level) {
    std::vector<float> s(static_cast<size_t>(seconds * 44100.0f));
    for (size_t i = 0; i < s.size(); ++i) s[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * i / 44100.0));
    return s;
}

TEST(AudioDevice, DiskDriverRecordsALeftPannedToneInTheLeftChannel) {
    const fs::path dir = audiotest::tempDir("disk");
    const fs::path raw = dir / "mix.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

    InitAudioDevice();
    ASSERT_TRUE(IsAudioDeviceReady());
    Sound s = audiotest::monoSound(tone(1000.0f, 0.1f, 0.5f));
    ASSERT_TRUE(IsSoundValid(s));
    SetSoundPan(s, 1.0f);
    PlaySound(s);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (IsSoundPlaying(s) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(IsSoundPlaying(s));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    UnloadSound(s);
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    // The file holds the raw device stream: interleaved 32-bit float stereo.
    std::vector<float> pcm(fs::file_size(raw) / sizeof(float));
    std::ifstream(raw, std::ios::binary)
        .read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(float)));
    ASSERT_GE(pcm.size() / 2, 4410u) << "the whole tone was played";

    double left = 0.0, right = 0.0;
    float peak = 0.0f;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        left += pcm[i] * pcm[i];
        right += pcm[i + 1] * pcm[i + 1];
        peak = std::max(peak, std::fabs(pcm[i]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_NEAR(left, 4410 * 0.125, 4410 * 0.125 * 0.02);  // the whole tone, at full gain
    EXPECT_LT(right, 1e-9);
    fs::remove_all(dir);
}

TEST(AudioDevice, WithoutAUsableDeviceEveryCallIsHarmless) {
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    InitAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
    unsetenv("SDL_AUDIODRIVER");

    // Waves still load and convert; nothing that plays can be made.
    Wave w = audiotest::floatWave(tone(440.0f, 0.05f, 0.5f), 44100, 1);
    WaveFormat(&w, 22050, 16, 2);
    EXPECT_TRUE(IsWaveValid(w));
    Sound s = LoadSoundFromWave(w);
    UnloadWave(w);
    EXPECT_FALSE(IsSoundValid(s));
    Sound alias = LoadSoundAlias(s);
    EXPECT_FALSE(IsSoundValid(alias));
    SetSoundVolume(alias, 2.0f);
    SetSoundPan(alias, 1.0f);
    SetSoundPitch(alias, 2.0f);
    PlaySound(alias);
    EXPECT_FALSE(IsSoundPlaying(alias));
    PauseSound(s);
    ResumeSound(s);
    StopSound(s);
    UnloadSoundAlias(alias);
    UnloadSound(s);
    EXPECT_FALSE(IsSoundValid(LoadSound("no_such_file.wav")));

    AudioStream st = LoadAudioStream(44100, 16, 2);
    EXPECT_FALSE(IsAudioStreamValid(st));
    SetAudioStreamCallback(st, [](void*, unsigned) { FAIL() << "never called"; });
    SetAudioStreamVolume(st, 1.0f);
    SetAudioStreamPan(st, 0.5f);
    SetAudioStreamPitch(st, 1.0f);
    PlayAudioStream(st);
    PauseAudioStream(st);
    ResumeAudioStream(st);
    EXPECT_FALSE(IsAudioStreamPlaying(st));
    StopAudioStream(st);
    UnloadAudioStream(st);
    CloseAudioDevice();
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
}

// Standard error of the calls `run` makes, caught through a temporary file.
template <typename Run>
std::string standardErrorOf(Run run) {
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(caught), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(caught);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, caught)) > 0) text.append(buf, n);
    std::fclose(caught);
    return text;
}

// ALSA prints every failed step of opening a device through its own error handler; the
// probe keeps it quiet (our one warning says what came of it), and ALSA's handler is back
// for anyone else afterwards.
TEST(AudioDevice, AFailedAlsaProbePrintsNothingOfALSAs) {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) GTEST_SKIP() << "no ALSA library here";
    using PcmOpen = int (*)(void**, const char*, int, int);
    const auto pcmOpen = reinterpret_cast<PcmOpen>(dlsym(alsa, "snd_pcm_open"));
    ASSERT_NE(pcmOpen, nullptr);
    // A device name no machine has, so the probe fails with or without a sound card.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "tulmo_no_such_device", 1);

    const std::string probe = standardErrorOf([] { InitAudioDevice(); });
    EXPECT_FALSE(IsAudioDeviceReady());
    EXPECT_EQ(probe.find("ALSA lib"), std::string::npos) << probe;

    const std::string later = standardErrorOf([&] {
        void* pcm = nullptr;
        EXPECT_LT(pcmOpen(&pcm, "tulmo_no_such_device", 0, 0), 0);
    });
    EXPECT_NE(later.find("ALSA lib"), std::string::npos) << "ALSA's own handler is back";

    CloseAudioDevice();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("AUDIODEV");
    dlclose(alsa);
}

}  // namespace
