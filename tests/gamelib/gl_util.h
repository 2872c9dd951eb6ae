// Helpers shared by the windowed game-library tests: the hidden test window, render-texture
// readback and small batch primitives.
#ifndef TESTS_GAMELIB_GL_UTIL_H
#define TESTS_GAMELIB_GL_UTIL_H

#include <gtest/gtest.h>

#include "../common/color_near.h"
#include "../common/picture.h"
#include "raylib.h"
#include "rlgl.h"

namespace gltest {

constexpr int kWindowW = 320;
constexpr int kWindowH = 200;
constexpr unsigned kWindowFlags = FLAG_WINDOW_HIDDEN | FLAG_MSAA_4X_HINT;

// Opens the hidden test window (again, after a test closed it).
void openWindow();

using picture::pixelFromTop;
using picture::readPixel;

// An axis-aligned quad in the current 2D projection (counter-clockwise on screen), at depth z.
void quad(float x, float y, float w, float h, Color c, float z = 0.0f);

using picture::colorNear;

// Every windowed test needs the window.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(IsWindowReady()) << "the test window could not be opened"; }
};

}  // namespace gltest

#endif
