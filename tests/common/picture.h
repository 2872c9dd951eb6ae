// Shared by the windowed tests and the picture programs (the *_shots executables): a
// perspective camera, the hidden window, the output folder, and reading pixels back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "raylib.h"

namespace picture {

// A perspective camera at pos looking at target, +y up.
inline Camera3D lookAt(Vector3 pos, Vector3 target, float fovy) {
    return Camera3D{pos, target, Vector3{0.0f, 1.0f, 0.0f}, fovy, CAMERA_PERSPECTIVE};
}

// Opens a hidden window (log quiet below warnings); false when none could be opened.
inline bool openHiddenWindow(int width, int height, const char* title, unsigned extraFlags = 0) {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN | extraFlags);
    InitWindow(width, height, title);
    return IsWindowReady();
}

// The folder given on the command line, or the fallback; made (with its parents) when missing.
// A folder that cannot be made ends the program with one line and code 1.
inline std::string outFolder(const char* given, const char* fallback) {
    std::string dir = given ? given : fallback;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "cannot make the picture folder %s: %s\n", dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        std::exit(1);
    }
    return dir;
}

// Pictures that could not be written so far; a picture program ends with code 1 when any failed.
inline int& failedWrites() {
    static int failed = 0;
    return failed;
}

// Counts a write's outcome; returns it.
inline bool counted(bool written) {
    if (!written) ++failedWrites();
    return written;
}

// Pixel of an image read back from a render texture (bottom row first), addressed from the top
// like the 2D drawing coordinates.
inline Color pixelFromTop(const Image& img, int x, int y) {
    const unsigned char* p = (const unsigned char*)img.data + ((size_t)(img.height - 1 - y) * img.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

// Reads the whole colour texture of rt and returns the pixel at (x, y) from the top.
inline Color readPixel(RenderTexture2D rt, int x, int y) {
    Image img = LoadImageFromTexture(rt.texture);
    Color c = pixelFromTop(img, x, y);
    UnloadImage(img);
    return c;
}

// Writes the colour texture of rt to a PNG, top row first.
inline bool savePng(RenderTexture2D rt, const std::string& path) {
    Image img = LoadImageFromTexture(rt.texture);
    ImageFlipVertical(&img);
    bool ok = ExportImage(img, path.c_str());
    UnloadImage(img);
    return counted(ok);
}

}  // namespace picture
