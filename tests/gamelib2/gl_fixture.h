// Shared set-up of the windowed tests: one hidden window per test binary, and render-target readback.
#pragma once

#include "raylib.h"

#include <gtest/gtest.h>

#include <functional>

namespace gl2test {

// Opens a hidden window once for the whole binary (needs a display: CTest runs these under Xvfb).
class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_WINDOW_HIDDEN);
        InitWindow(320, 200, "gamelib2 tests");
        ASSERT_TRUE(IsWindowReady()) << "no OpenGL window: these tests need an X display";
    }
    void TearDown() override {
        if (IsWindowReady()) CloseWindow();
    }
};

// Pixels of a render target, addressed top-left first like the screen.
struct Frame {
    Image image{};  // as read back: bottom row first
    ~Frame() { UnloadImage(image); }
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    int width() const { return image.width; }
    int height() const { return image.height; }
    Color at(int x, int y) const { return ((const Color*)image.data)[(image.height - 1 - y) * image.width + x]; }
    bool covered(int x, int y) const { return at(x, y).a > 0; }
    int coveredCount() const {
        int n = 0;
        for (int y = 0; y < height(); y++)
            for (int x = 0; x < width(); x++) n += covered(x, y) ? 1 : 0;
        return n;
    }
};

// Draws `draw` into a fresh transparent w x h target and reads it back into `out`.
inline void render(int w, int h, const std::function<void()>& draw, Frame& out) {
    RenderTexture2D rt = LoadRenderTexture(w, h);
    ASSERT_NE(rt.id, 0u);
    BeginTextureMode(rt);
    ClearBackground(BLANK);
    draw();
    EndTextureMode();
    out.image = LoadImageFromTexture(rt.texture);
    UnloadRenderTexture(rt);
    ASSERT_NE(out.image.data, nullptr);
    ASSERT_EQ(out.image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
}

}  // namespace gl2test
