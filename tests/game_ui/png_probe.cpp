// png_probe FILE WIDTH HEIGHT [--colours N] [--pixel X Y R G B TOLERANCE]...
// Checks a screenshot: its size, at least N distinct colours (not one flat picture), and the
// colour at chosen points. Prints what it found; exit 0 when every check holds.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: png_probe FILE WIDTH HEIGHT [--colours N] [--pixel X Y R G B TOL]...\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    // Asking stbi_load for 4 components expands every file to RGBA, so each pixel below is 4 bytes
    // whatever channel count n reports.
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 4);
    if (!px) {
        std::printf("png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    // The sizes are compared as integers, so a non-numeric WIDTH or HEIGHT reads as 0 and fails. A
    // wrong size marks failure but the colour and pixel checks still run.
    if (w != std::atoi(argv[2]) || h != std::atoi(argv[3])) {
        std::printf("png_probe: size %dx%d, wanted %sx%s\n", w, h, argv[2], argv[3]);
        status = 1;
    }
    std::set<unsigned> colours;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = px + 4 * i;
        // Alpha is left out: R, G and B are packed into 24 bits, so (255, 128, 0) becomes
        // 0xFF8000, and the set's size is the number of distinct opaque colours.
        colours.insert((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
    }
    std::printf("png_probe: %dx%d, %zu distinct colours\n", w, h, colours.size());
    // Options are read left to right, and each consumes its own values. An option without enough
    // values after it falls through to the unknown-argument branch.
    for (int a = 4; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--colours") && a + 1 < argc) {
            const size_t want = std::strtoul(argv[++a], nullptr, 10);
            if (colours.size() < want) {
                std::printf("png_probe: fewer than %zu colours\n", want);
                status = 1;
            }
        } else if (!std::strcmp(argv[a], "--pixel") && a + 6 < argc) {
            const int x = std::atoi(argv[a + 1]), y = std::atoi(argv[a + 2]);
            const int want[3] = {std::atoi(argv[a + 3]), std::atoi(argv[a + 4]), std::atoi(argv[a + 5])};
            const int tol = std::atoi(argv[a + 6]);
            a += 6;
            // A point outside the picture fails without being compared, and continue moves on to
            // the next option.
            if (x < 0 || y < 0 || x >= w || y >= h) {
                std::printf("png_probe: pixel %d,%d outside the picture\n", x, y);
                status = 1;
                continue;
            }
            // Pixels are stored row-major, so in an 800-wide picture point (3, 2) starts at byte 4
            // * (2 * 800 + 3) = 6412.
            const unsigned char* p = px + 4 * (y * w + x);
            bool ok = true;
            // Each channel must lie within tol inclusive: a wanted 200 with tolerance 5 accepts
            // 195 to 205.
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(int(p[c]) - want[c]) <= tol;
            std::printf("png_probe: pixel %d,%d is %d %d %d%s\n", x, y, p[0], p[1], p[2], ok ? "" : " (unexpected)");
            if (!ok) status = 1;
        } else {
            std::printf("png_probe: unknown argument %s\n", argv[a]);
            status = 2;
        }
    }
    stbi_image_free(px);
    return status;
}
