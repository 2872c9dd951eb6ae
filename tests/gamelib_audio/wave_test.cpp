// Waves: decoding WAV and MP3 files written here with libsndfile, and format conversion.
#include "audio_test_util.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes interleaved float samples in the given libsndfile format.
bool writeFile(const fs::path& path, int format, int rate, int channels, const std::vector<float>& samples) {
    // Returns false if libsndfile cannot open the file or writes fewer frames than asked. Integer
    // division drops any trailing partial frame.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// The first channel: a 440 Hz sine at 0.5; any others: silence.
std::vector<float> toneLeft(unsigned frames, unsigned rate, unsigned channels = 2) {
    // Only index channels × i of each frame gets the tone; the other channels stay 0.
    std::vector<float> s(static_cast<size_t>(channels) * frames, 0.0f);
    for (unsigned i = 0; i < frames; ++i) {
        s[static_cast<size_t>(channels) * i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / rate));
    }
    return s;
}

// Reads the i-th interleaved sample as a float. 8-bit data is unsigned with 128 as zero, so a byte
// of 192 reads as 0.5. 16-bit data is scaled by 1/32768, and any other size is read as float.
float sampleOf(const Wave& w, size_t i) {
    switch (w.sampleSize) {
    case 8: return (static_cast<const uint8_t*>(w.data)[i] - 128) / 128.0f;
    case 16: return static_cast<const int16_t*>(w.data)[i] / 32768.0f;
    default: return static_cast<const float*>(w.data)[i];
    }
}

class WaveFiles : public ::testing::Test {
protected:
    // Parameterized test names contain '/', which tempDir turns into '_'. The directory is made
    // when the fixture is built and removed in TearDown.
    fs::path dir = audiotest::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    void TearDown() override { fs::remove_all(dir); }
};

// One file to write with libsndfile and the wave LoadWave must produce from it.
struct FileCase {
    const char* name;
    const char* file;
    int format;
    unsigned rate, channels, frames;
    unsigned sampleSize;  // expected after loading
    float tolerance;      // per sample; 0 for a lossy format, checked by its energy instead
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class WaveFileTable : public WaveFiles, public ::testing::WithParamInterface<FileCase> {};

// Writes the left-channel tone, loads it, and checks frame count, rate, sample size and channels
// exactly.
TEST_P(WaveFileTable, LoadsEveryFrame) {
    const FileCase& c = GetParam();
    const auto samples = toneLeft(c.frames, c.rate, c.channels);
    const auto path = dir / c.file;
    ASSERT_TRUE(writeFile(path, c.format, static_cast<int>(c.rate), static_cast<int>(c.channels), samples));
    Wave w = LoadWave(path.c_str());
    ASSERT_TRUE(IsWaveValid(w));
    EXPECT_EQ(w.frameCount, c.frames);
    EXPECT_EQ(w.sampleRate, c.rate);
    EXPECT_EQ(w.sampleSize, c.sampleSize);
    ASSERT_EQ(w.channels, c.channels);
    const size_t n = static_cast<size_t>(w.frameCount) * w.channels;
    if (c.tolerance > 0.0f) {
        // For 16-bit data the tolerance of 1/16384 allows two quantisation steps.
        for (size_t i = 0; i < n; ++i) ASSERT_NEAR(sampleOf(w, i), samples[i], c.tolerance) << i;
    } else {
        // Lossy, but the tone keeps its level and stays on the left.
        double left = 0.0, right = 0.0;
        for (size_t i = 0; i < n; i += c.channels) {
            left += sampleOf(w, i) * sampleOf(w, i);
            if (c.channels > 1) right += sampleOf(w, i + 1) * sampleOf(w, i + 1);
        }
        // A 0.5 sine has mean square 0.5² / 2 = 0.125, so the decoded left channel must keep its
        // level. The right must stay below a thousandth of the left's energy.
        EXPECT_NEAR(left / w.frameCount, 0.125, 0.01);
        EXPECT_LT(right, left * 1e-3);
    }
    UnloadWave(w);
}

// WAV keeps its stored sample size (16 or 32) and MP3 decodes to 32-bit float. Even lossy MP3 must
// return the exact frame count: 88200 is two seconds at 44100 Hz.
INSTANTIATE_TEST_SUITE_P(
    Table, WaveFileTable,
    ::testing::Values(
        FileCase{"Wav16BitStereo", "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 1000, 16, 1.0f / 16384.0f},
        FileCase{"WavFloatMono", "mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, 500, 32, 1e-7f},
        FileCase{"Mp3Stereo", "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 88200, 32, 0.0f},
        FileCase{"Mp3Mono", "mono.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 44100, 32, 0.0f},
        // Opened by content: WAV bytes under an .mp3 name load.
        FileCase{"WavNamedMp3", "really_a_wav.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 300, 16,
                 1.0f / 16384.0f}));

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WaveFiles, MissingOrCorruptFilesAreInvalid) {
    const auto wav = dir / "good.wav";
    ASSERT_TRUE(writeFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toneLeft(100, 44100)));
    const std::string good = readBytes(wav);
    // The file must be longer than 44 bytes so that the header_only case is a real prefix.
    ASSERT_GT(good.size(), 44u);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.wav", ""},
        {"text.wav", "this is not a sound file, only some words that fill a few bytes\n"},
        {"garbage.mp3", std::string(4000, '\x5a')},
        {"cut_in_header.wav", good.substr(0, 20)},
        {"header_only.wav", good.substr(0, 44)},
    };
    // Every bad file must give an invalid wave with null data, and UnloadWave must accept that
    // wave.
    for (const auto& [name, bytes] : cases) {
        writeBytes(dir / name, bytes);
        Wave w = LoadWave((dir / name).c_str());
        EXPECT_FALSE(IsWaveValid(w)) << name;
        EXPECT_EQ(w.data, nullptr) << name;
        UnloadWave(w);
    }
    Wave missing = LoadWave((dir / "no_such_file.wav").c_str());
    EXPECT_FALSE(IsWaveValid(missing));
    // A null path is rejected the same way as a missing file.
    Wave none = LoadWave(nullptr);
    EXPECT_FALSE(IsWaveValid(none));
}

// A file cut short keeps the frames it still holds, whatever its header claims.
TEST_F(WaveFiles, TruncatedWavYieldsOnlyTheFramesPresent) {
    const auto samples = toneLeft(10000, 44100);
    const auto path = dir / "long.wav";
    ASSERT_TRUE(writeFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
    const std::string full = readBytes(path);
    // 10000 stereo 16-bit frames take 4 bytes each, so the bytes before them are the header.
    const size_t header = full.size() - 10000 * 4;
    // Keeping 1001 × 4 + 2 bytes leaves 1001 whole frames plus the left sample of the next. The
    // loader may keep either 1001 or 1002 frames, and only the first 1001 are compared.
    writeBytes(path, full.substr(0, header + 1001 * 4 + 2));  // 1001 frames and half of one
    Wave w = LoadWave(path.c_str());
    ASSERT_TRUE(IsWaveValid(w));
    EXPECT_LE(w.frameCount, 1002u);
    EXPECT_GE(w.frameCount, 1001u);
    const auto* pcm = static_cast<const int16_t*>(w.data);
    for (unsigned i = 0; i < 1001; ++i) ASSERT_NEAR(pcm[2 * i] / 32768.0f, samples[2 * i], 1.0f / 16384.0f) << i;
    UnloadWave(w);
}

TEST_F(WaveFiles, TruncatedMp3YieldsAShorterWave) {
    const auto path = dir / "cut.mp3";
    ASSERT_TRUE(writeFile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, toneLeft(44100, 44100)));
    const std::string full = readBytes(path);
    // Half of a one-second MP3 should give roughly 22050 frames; the bounds are wide because MP3
    // frame sizes and decoder delay vary.
    writeBytes(path, full.substr(0, full.size() / 2 + 7));
    Wave w = LoadWave(path.c_str());
    ASSERT_TRUE(IsWaveValid(w));
    EXPECT_GT(w.frameCount, 10000u);
    EXPECT_LT(w.frameCount, 34000u);
    UnloadWave(w);
}

// ---- WaveFormat ----

struct FormatCase {
    const char* name;
    std::vector<float> in;  // interleaved
    unsigned inRate, inChannels;
    // Target rate, sample size and channels, passed straight to WaveFormat.
    int rate, size, channels;
    unsigned frames;               // expected frame count
    std::vector<float> expected;   // the first samples, as float
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class WaveFormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveFormatTable, Converts) {
    const FormatCase& c = GetParam();
    Wave w = audiotest::floatWave(c.in, c.inRate, c.inChannels);
    WaveFormat(&w, c.rate, c.size, c.channels);
    ASSERT_TRUE(IsWaveValid(w));
    EXPECT_EQ(w.sampleRate, static_cast<unsigned>(c.rate));
    EXPECT_EQ(w.sampleSize, static_cast<unsigned>(c.size));
    EXPECT_EQ(w.channels, static_cast<unsigned>(c.channels));
    EXPECT_EQ(w.frameCount, c.frames);
    // Allows one quantisation step of the target size. Only the listed leading samples are
    // compared.
    const float tolerance = c.size == 8 ? 1.0f / 128.0f : 1.0f / 32768.0f;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(sampleOf(w, i), c.expected[i], tolerance) << i;
    UnloadWave(w);
}

// Stereo to mono averages each frame: (0.5 + 0.1) / 2 = 0.3 and (−0.2 − 0.4) / 2 = −0.3. Float to
// 16-bit clips 1.0 and 2.0 to 32767 but maps −1.0 to −32768. Going from 22050 to 44100 Hz doubles
// three frames to six, interpolating the midpoints and holding the last value.
INSTANTIATE_TEST_SUITE_P(
    Table, WaveFormatTable,
    ::testing::Values(
        FormatCase{"StereoToMonoAverages", {0.5f, 0.1f, -0.2f, -0.4f}, 44100, 2, 44100, 32, 1, 2, {0.3f, -0.3f}},
        FormatCase{"MonoToStereoDuplicates", {0.5f, -0.25f}, 44100, 1, 44100, 32, 2, 2, {0.5f, 0.5f, -0.25f, -0.25f}},
        FormatCase{"FloatTo16Bit", {0.5f, -0.5f, 1.0f, -1.0f, 2.0f}, 44100, 1, 44100, 16, 1, 5,
                   {0.5f, -0.5f, 32767.0f / 32768.0f, -1.0f, 32767.0f / 32768.0f}},
        FormatCase{"FloatTo8Bit", {0.5f, -0.5f, 0.0f}, 44100, 1, 44100, 8, 1, 3, {0.5f, -0.5f, 0.0f}},
        FormatCase{"Rate48000To44100", std::vector<float>(48000, 0.25f), 48000, 1, 44100, 32, 1, 44100, {0.25f, 0.25f}},
        FormatCase{"Rate22050To44100Interpolates", {0.0f, 0.5f, 1.0f}, 22050, 1, 44100, 32, 1, 6,
                   {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},
        FormatCase{"AllAtOnce", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 22050, 2, 44100, 16, 1, 8, {0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFormat, SixteenBitRoundTripsThroughFloat) {
    std::vector<float> ramp;
    // A ramp in steps of 97 covers 676 values spread across the whole 16-bit range.
    for (int v = -32768; v < 32768; v += 97) ramp.push_back(static_cast<float>(v) / 32768.0f);
    Wave w = audiotest::floatWave(ramp, 44100, 1);
    WaveFormat(&w, 44100, 16, 1);
    // Converting the copy to float and back must restore every 16-bit value exactly.
    Wave copy = WaveCopy(w);
    WaveFormat(&copy, 44100, 32, 1);
    WaveFormat(&copy, 44100, 16, 1);
    ASSERT_EQ(copy.frameCount, w.frameCount);
    for (unsigned i = 0; i < w.frameCount; ++i) {
        ASSERT_EQ(static_cast<int16_t*>(copy.data)[i], static_cast<int16_t*>(w.data)[i]);
    }
    UnloadWave(copy);
    UnloadWave(w);
}

TEST(WaveFormat, InvalidTargetsAndWavesAreLeftAlone) {
    Wave w = audiotest::floatWave({0.1f, 0.2f}, 44100, 1);
    void* data = w.data;
    // A zero rate, 24-bit samples and zero channels are each rejected without touching the wave.
    // The data pointer and the 32-bit size stay as they were.
    WaveFormat(&w, 0, 16, 1);
    WaveFormat(&w, 44100, 24, 1);
    WaveFormat(&w, 44100, 16, 0);
    EXPECT_EQ(w.data, data);
    EXPECT_EQ(w.sampleSize, 32u);
    UnloadWave(w);

    Wave empty{};
    WaveFormat(&empty, 44100, 16, 1);
    EXPECT_FALSE(IsWaveValid(empty));
    // A null wave pointer must simply return.
    WaveFormat(nullptr, 44100, 16, 1);
}

TEST(WaveValid, NeedsEveryField) {
    float sample = 0.0f;
    // Aggregate order is frameCount, sampleRate, sampleSize, channels, data.
    const Wave good{1, 44100, 32, 1, &sample};
    EXPECT_TRUE(IsWaveValid(good));
    // Zeroes each unsigned field of a copy in turn; any single zero must make the wave invalid.
    for (unsigned Wave::*field : {&Wave::frameCount, &Wave::sampleRate, &Wave::sampleSize, &Wave::channels}) {
        Wave w = good;
        w.*field = 0;
        EXPECT_FALSE(IsWaveValid(w));
    }
    Wave w = good;
    w.data = nullptr;
    EXPECT_FALSE(IsWaveValid(w));
}

}  // namespace
