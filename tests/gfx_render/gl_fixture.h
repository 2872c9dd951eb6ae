// Shared by the renderer's windowed tests: one hidden window per run, a small render target and
// pixel readback.
#ifndef TESTS_GFX_RENDER_GL_FIXTURE_H
#define TESTS_GFX_RENDER_GL_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "../common/color_near.h"
#include "../common/picture.h"
#include "gfx/render/renderer.h"
#include "raylib.h"
#include "rlgl.h"
#include "sim/map.h"

namespace rtest {

constexpr int kWindowW = 160;
constexpr int kWindowH = 100;

// An empty night map with one floor slab (paint 0 keeps the extent at 0 unless given).
std::unique_ptr<sim::Map> emptyMap(uint8_t sky = sim::Sky::Night);

using picture::colorNear;
using picture::readPixel;  // pixel (x, y) from the top of a render texture

// Channel sum, for darker/brighter comparisons.
int brightness(Color c);

// A camera at `pos` looking at `target`, 45 degrees vertical field of view.
Camera3D camera(Vector3 pos, Vector3 target);

// Draws through the renderer into a render target of its own size.
class RendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Begins drawing into `target` with the camera and the lit pass (sky not drawn).
    void beginScene(const Camera3D& cam, Color clear = BLACK);
    void endScene();

    static gfx::Renderer* r;
    static sim::Map* map;
    RenderTexture2D target{};
};

}  // namespace rtest

#endif
