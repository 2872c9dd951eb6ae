// Writes the game's recorded sounds and its music into the asset folder, every sample computed
// here from fixed seeds, so the files are the same on every build:
//   sfx/twirl_N.wav, wahoop_N.wav, gun_drop_N.wav, throw_N.wav, kill_N.wav (16-bit mono WAV)
//   music/arcade_break.mp3 (stereo MP3, LAME through libsndfile)
// Usage: sfx_gen OUTPUT_FOLDER [effects|music]   (both when neither is named)
#include "sfx_gen/effects.h"
#include "sfx_gen/tune.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bank stores recordings at 0.9 x 32000; written at that peak they load unchanged.
constexpr double kRecordingPeak = 0.9 * 32000.0;

bool writeFile(const fs::path& path, int format, int channels, const void* data, sf_count_t frames, bool asFloat) {
    // Written beside the target and renamed, so a reader never sees half a file.
    const fs::path part = fs::path(path).concat(".part");
    SF_INFO info{};
    info.samplerate = sfxgen::kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(part.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "sfx_gen: cannot write %s: %s\n", part.c_str(), sf_strerror(nullptr));
        return false;
    }
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Constant 192 kbit/s: plenty for the tune, and the same bytes on every run.
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = 0.45;
        sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    const sf_count_t written = asFloat ? sf_writef_float(f, static_cast<const float*>(data), frames)
                                       : sf_writef_short(f, static_cast<const short*>(data), frames);
    const int closed = sf_close(f);
    std::error_code ec;
    if (written != frames || closed != 0) {
        std::fprintf(stderr, "sfx_gen: writing %s failed\n", part.c_str());
        fs::remove(part, ec);
        return false;
    }
    fs::rename(part, path, ec);
    if (ec) {
        std::fprintf(stderr, "sfx_gen: cannot rename %s: %s\n", part.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool writeEffects(const fs::path& folder) {
    for (const sfxgen::Recording& r : sfxgen::recordings()) {
        const auto pcm = sfxgen::toPcm16(r.samples, kRecordingPeak);
        const auto frames = static_cast<sf_count_t>(pcm.size());
        if (!writeFile(folder / r.file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, pcm.data(), frames, false)) return false;
    }
    return true;
}

bool writeMusic(const fs::path& folder) {
    const std::vector<float> track = sfxgen::arcadeBreak();
    return writeFile(folder / "arcade_break.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, track.data(),
                     static_cast<sf_count_t>(track.size() / 2), true);
}

}  // namespace

int main(int argc, char** argv) {
    const bool known = argc == 2 || (argc == 3 && (std::strcmp(argv[2], "effects") == 0 || std::strcmp(argv[2], "music") == 0));
    if (!known) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [effects|music]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const bool effects = argc == 2 || std::strcmp(argv[2], "effects") == 0;
    const bool music = argc == 2 || std::strcmp(argv[2], "music") == 0;
    std::error_code ec;
    for (const char* sub : {"sfx", "music"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            std::fprintf(stderr, "sfx_gen: cannot make %s: %s\n", (root / sub).c_str(), ec.message().c_str());
            return 1;
        }
    }
    if (effects && !writeEffects(root / "sfx")) return 1;
    if (music && !writeMusic(root / "music")) return 1;
    return 0;
}
