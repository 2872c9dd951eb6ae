// Writes every synthesised sound effect as a 16-bit mono 44100 Hz WAV file, for listening to
// them and measuring them (sox <file> -n stat).
//   tulmo_sfx_dump <folder>
#include "sfx/synth.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Writes v as four little-endian bytes, the byte order WAV headers use, whatever the host's byte
// order.
void put32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

bool writeWav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // Each 16-bit sample takes two bytes.
    const auto bytes = static_cast<uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // A 16-byte fmt chunk: format 1 (PCM), one channel, the sample rate, a byte rate of twice the
    // sample rate, block align 2 and 16 bits per sample.
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, sfx::synth::kRate);
    put32(f, sfx::synth::kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    // Casting to uint16_t keeps the two's-complement bits, so negative samples are written
    // unchanged.
    for (int16_t s : pcm) put16(f, static_cast<uint16_t>(s));
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program exits with 2 on wrong usage and with 1 when a file can't be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    // A failure to create the folder is held in ec and not reported here. A folder that cannot be
    // written to shows up below as a failed open.
    std::filesystem::create_directories(argv[1], ec);
    const auto all = sfx::synth::buildAll();
    for (int i = 0; i < sfx::kIdCount; ++i) {
        char name[64];
        // The two-digit index comes first, so a folder listing sorts the files in Id order.
        std::snprintf(name, sizeof name, "%02d_%s.wav", i, sfx::synth::name(static_cast<sfx::Id>(i)));
        const std::string path = (std::filesystem::path(argv[1]) / name).string();
        if (!writeWav(path, all[static_cast<size_t>(i)])) {
            std::fprintf(stderr, "couldn't write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
