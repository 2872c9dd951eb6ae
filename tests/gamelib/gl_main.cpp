// Entry point of the windowed tests: one hidden window for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gl_util.h"

namespace gltest {

void openWindow() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(kWindowFlags);
    InitWindow(kWindowW, kWindowH, "gamelib tests");
}

Color pixelFromTop(const Image &img, int x, int y) {
    const unsigned char *p = (const unsigned char *)img.data + ((size_t)(img.height - 1 - y) * img.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

Color readPixel(RenderTexture2D rt, int x, int y) {
    Image img = LoadImageFromTexture(rt.texture);
    Color c = pixelFromTop(img, x, y);
    UnloadImage(img);
    return c;
}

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

::testing::AssertionResult colorNear(Color got, Color want, int tol) {
    auto off = [&](int a, int b) { return a - b > tol || b - a > tol; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure() << "got (" << (int)got.r << "," << (int)got.g << "," << (int)got.b << ","
                                             << (int)got.a << ") want (" << (int)want.r << "," << (int)want.g << ","
                                             << (int)want.b << "," << (int)want.a << ")";
    return ::testing::AssertionSuccess();
}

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
