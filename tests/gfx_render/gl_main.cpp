// Entry point of the renderer's windowed tests: one hidden window and one renderer for the run.
#include <cstring>

#include "gl_fixture.h"

namespace rtest {

// Shared by every RendererTest: made in SetUpTestSuite, then freed and nulled in
// TearDownTestSuite.
gfx::Renderer* RendererTest::r = nullptr;
sim::Map* RendererTest::map = nullptr;

// Zero-fills the whole Map first, so every field other than sky and killY reads as zero.
std::unique_ptr<sim::Map> emptyMap(uint8_t sky) {
    auto m = std::make_unique<sim::Map>();
    std::memset(m.get(), 0, sizeof(sim::Map));
    m->sky = sky;
    m->killY = -50.0f;
    return m;
}

// Sum of the three channels, from 0 to 765; alpha is ignored. For example, {200, 120, 60} gives
// 380.
int brightness(Color c) { return (int)c.r + (int)c.g + (int)c.b; }

Camera3D camera(Vector3 pos, Vector3 target) { return picture::lookAt(pos, target, 45.0f); }

void RendererTest::SetUpTestSuite() {
    map = emptyMap().release();
    r = new gfx::Renderer();
    r->init(*map);
    // A cleared shadow map: nothing casts a shadow until a test draws a shadow pass.
    r->beginShadow({0, 0, 0});
    r->endShadow();
}

// This runs before the global environment's CloseWindow, so the GL context is still there when
// shutdown releases the renderer's objects; shutdown must come before delete.
void RendererTest::TearDownTestSuite() {
    r->shutdown();
    delete r;
    delete map;
    r = nullptr;
    map = nullptr;
}

void RendererTest::SetUp() {
    ASSERT_TRUE(IsWindowReady());
    target = LoadRenderTexture(kWindowW, kWindowH);
    ASSERT_TRUE(IsRenderTextureValid(target));
}

void RendererTest::TearDown() { UnloadRenderTexture(target); }

// Order matters: the target is bound and cleared before the 3D matrices are set and the lit
// program is given the camera.
void RendererTest::beginScene(const Camera3D& cam, Color clear) {
    BeginTextureMode(target);
    ClearBackground(clear);
    BeginMode3D(cam);
    r->beginLit(cam);
}

void RendererTest::endScene() {
    rlDrawRenderBatchActive();
    EndMode3D();
    EndTextureMode();
}

}  // namespace rtest

namespace {
class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Config flags must be set before InitWindow, which reads them when it creates the window.
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_WINDOW_HIDDEN);
        InitWindow(rtest::kWindowW, rtest::kWindowH, "renderer tests");
    }
    void TearDown() override { CloseWindow(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment());
    return RUN_ALL_TESTS();
}
