// Entry point of the windowed tests: one hidden window for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gl_util.h"

namespace gltest {

// Opens a hidden window with the size and flags from gl_util.h, which every windowed test draws
// through.
void openWindow() { picture::openHiddenWindow(kWindowW, kWindowH, "gamelib tests", kWindowFlags); }

// Submits one rectangle in immediate mode at depth z. The corners go (x,y), (x,y+h), (x+w,y+h),
// (x+w,y), each with its corner's texture coordinate, in the vertex colour c.
void quad(float x, float y, float w, float h, Color c, float z) {
    rlBegin(RL_QUADS);
    rlColor4ub(c.r, c.g, c.b, c.a);
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex3f(x, y, z);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex3f(x, y + h, z);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex3f(x + w, y + h, z);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex3f(x + w, y, z);
    rlEnd();
}

// Opens the window once before the first test and closes it after the last, so all tests share one
// GL context.
class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override { openWindow(); }
    void TearDown() override { CloseWindow(); }
};

}  // namespace gltest

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new gltest::WindowEnvironment());
    return RUN_ALL_TESTS();
}
