// The window itself: screenshots of a hidden window, the multisampled back buffer, and input
// driven by synthetic SDL events.
#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gl_util.h"
#include "internal.h"
#include "raymath.h"
#include "window_status.h"

namespace {

using gltest::colorNear;
using gltest::GlTest;
using gltest::quad;

Color at(const unsigned char *px, int w, int x, int y) {
    const unsigned char *p = px + ((size_t)y * w + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

TEST_F(GlTest, ScreenshotOfHiddenWindowIsTopRowFirstPng) {
    const int w = GetScreenWidth(), h = GetScreenHeight();
    ASSERT_EQ(GetRenderWidth(), w);  // no scaling on X11
    BeginDrawing();
    ClearBackground(Color{0, 0, 255, 255});
    quad(0, 0, (float)w / 2, (float)h / 2, Color{255, 0, 0, 255});  // top-left quarter
    quad((float)w / 2, (float)h / 2, (float)w / 2, (float)h / 2, Color{0, 255, 0, 128});  // half transparent
    EndDrawing();
    std::string path = "/tmp/gamelib_shot_" + std::to_string(getpid()) + ".png";
    TakeScreenshot(path.c_str());
    int iw = 0, ih = 0, n = 0;
    unsigned char *px = stbi_load(path.c_str(), &iw, &ih, &n, 4);
    std::remove(path.c_str());
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(iw, GetRenderWidth());
    EXPECT_EQ(ih, GetRenderHeight());
    EXPECT_TRUE(colorNear(at(px, iw, 5, 5), Color{255, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(at(px, iw, iw - 5, 5), Color{0, 0, 255, 255}, 0));
    EXPECT_TRUE(colorNear(at(px, iw, 5, ih - 5), Color{0, 0, 255, 255}, 0));
    // Blended green over blue; the alpha channel is written as opaque.
    EXPECT_TRUE(colorNear(at(px, iw, iw - 5, ih - 5), Color{0, 128, 127, 255}, 1));
    stbi_image_free(px);
}

TEST_F(GlTest, MultisampledBackBufferBlitsIntoATexture) {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4) << "the test window asks for 4x MSAA";
    const int w = GetRenderWidth(), h = GetRenderHeight();
    RenderTexture2D scene = LoadRenderTexture(w, h);
    BeginDrawing();
    ClearBackground(Color{12, 34, 56, 255});
    rlDrawRenderBatchActive();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.id);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EndDrawing();
    EXPECT_TRUE(colorNear(gltest::readPixel(scene, w / 2, h / 2), Color{12, 34, 56, 255}, 0));
    UnloadRenderTexture(scene);
}

// Reopens the window: a multisample count no driver offers makes the first attempt fail, and the
// window comes up without MSAA.
TEST_F(GlTest, MsaaFallsBackToNoMultisampling) {
    CloseWindow();
    gamelib::setMsaaSamples(64);
    gltest::openWindow();
    gamelib::setMsaaSamples(4);
    ASSERT_TRUE(IsWindowReady());
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
    EXPECT_FALSE(IsWindowState(FLAG_MSAA_4X_HINT));
    BeginDrawing();
    ClearBackground(Color{1, 2, 3, 255});
    EndDrawing();
    Image shot = LoadImageFromScreen();
    EXPECT_TRUE(colorNear(at((const unsigned char *)shot.data, shot.width, 3, 3), Color{1, 2, 3, 255}, 0));
    UnloadImage(shot);
    CloseWindow();
    gltest::openWindow();
}

// Asked to multisample on hardware only, the window under Mesa's software rasteriser (the test
// display's) is made again without multisampling, and still draws.
TEST_F(GlTest, HardwareOnlyMsaaIsDroppedOnASoftwareRenderer) {
    CloseWindow();
    picture::openHiddenWindow(gltest::kWindowW, gltest::kWindowH, "gamelib tests",
                              gltest::kWindowFlags | FLAG_MSAA_HARDWARE_ONLY_HINT);
    ASSERT_TRUE(IsWindowReady());
    const bool software = gamelib::softwareRenderer((const char *)glGetString(GL_RENDERER));
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, software ? 0 : 4);
    EXPECT_EQ(IsWindowState(FLAG_MSAA_4X_HINT), !software);
    EXPECT_TRUE(IsWindowHidden());
    BeginDrawing();
    ClearBackground(Color{4, 5, 6, 255});
    EndDrawing();
    Image shot = LoadImageFromScreen();
    EXPECT_TRUE(colorNear(at((const unsigned char *)shot.data, shot.width, 3, 3), Color{4, 5, 6, 255}, 0));
    UnloadImage(shot);
    CloseWindow();
    gltest::openWindow();
}

// A window that cannot be made leaves no window and no GL context to call into, and says why in
// the window system's words: too large for it, or a video driver whose windows nobody sees. The
// next InitWindow starts afresh.
TEST_F(GlTest, RefusedWindowLeavesNoContextAndTellsWhy) {
    struct Case {
        const char *name;
        int width, height;
        const char *videoDriver;  // SDL_VIDEODRIVER during the attempt; null keeps the test's
        const char *reason;       // a piece of the reason
    };
    const Case cases[] = {
        {"too large", 100000, 100000, nullptr, "too large"},
        {"wide beyond the window system", 20000, 200, nullptr, "too large"},
        {"off-screen driver", 320, 200, "offscreen", "offscreen shows no window"},
        {"dummy driver", 320, 200, "dummy", "dummy shows no window"},
    };
    const char *given = std::getenv("SDL_VIDEODRIVER");
    const std::string testDriver = given ? given : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CloseWindow();
        if (c.videoDriver) setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
        picture::openHiddenWindow(c.width, c.height, "refused", gltest::kWindowFlags);
        if (given) {
            setenv("SDL_VIDEODRIVER", testDriver.c_str(), 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
        EXPECT_FALSE(IsWindowReady());
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        EXPECT_NE(std::string(gamelib::windowFailure()).find(c.reason), std::string::npos) << gamelib::windowFailure();
        Image image = GenImageColor(4, 4, RED);
        EXPECT_EQ(LoadTextureFromImage(image).id, 0u);  // refused without a GL call
        UnloadImage(image);
        gltest::openWindow();
        ASSERT_TRUE(IsWindowReady());
        EXPECT_STREQ(gamelib::windowFailure(), "");
    }
}

TEST(WindowSystems, OnlyThoseTheEnvironmentNamesAndOnlyOnesThatShowWindows) {
    struct Case {
        const char *display, *wayland, *drivers;
    };
    const Case cases[] = {
        {":0", nullptr, "x11"},       // no probe of Wayland, whose library prints when it is absent
        {":0", "", "x11"},
        {nullptr, "wayland-0", "wayland"},
        {"", "wayland-0", "wayland"},
        {":0", "wayland-0", "x11,wayland"},
        {nullptr, nullptr, "x11,wayland"},
        {"", "", "x11,wayland"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " | " + (c.wayland ? c.wayland : "(unset)"));
        EXPECT_EQ(gamelib::windowSystems(c.display, c.wayland), c.drivers);
    }
    for (const char *shown : {"x11", "wayland"}) EXPECT_TRUE(gamelib::showsWindows(shown)) << shown;
    for (const char *hidden : {"offscreen", "dummy", "", "x11,wayland"})
        EXPECT_FALSE(gamelib::showsWindows(hidden)) << hidden;
    EXPECT_FALSE(gamelib::showsWindows(nullptr));
}

TEST(SoftwareRenderer, MesaRasterisersAreNamed) {
    EXPECT_TRUE(gamelib::softwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(gamelib::softwareRenderer("softpipe"));
    EXPECT_TRUE(gamelib::softwareRenderer("Mesa X11 swrast"));
    EXPECT_FALSE(gamelib::softwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
    EXPECT_FALSE(gamelib::softwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(gamelib::softwareRenderer(nullptr));
}

// A Y-locked billboard seen from above at 45 degrees stays world-vertical: its screen height is
// shortened by cos 45, its width is not; texture v = 0 is at the top.
// A render texture the driver cannot make comes back empty (and counts as invalid), not as a
// framebuffer that cannot be drawn into; the next one of a possible size is made as before.
TEST_F(GlTest, RenderTextureTheDriverCannotMakeIsEmpty) {
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const int tooWide = (maxTexture > maxRenderbuffer ? maxTexture : maxRenderbuffer) + 1;
    RenderTexture2D refused = LoadRenderTexture(tooWide, 8);
    EXPECT_EQ(refused.id, 0u);
    EXPECT_FALSE(IsRenderTextureValid(refused));
    while (glGetError() != GL_NO_ERROR) {
    }
    RenderTexture2D made = LoadRenderTexture(16, 8);
    EXPECT_TRUE(IsRenderTextureValid(made));
    UnloadRenderTexture(made);
}

TEST_F(GlTest, BillboardSpansCameraRightAndWorldUp) {
    unsigned char px[2 * 4 * 4];  // 1 wide, 2 tall... as 2x2: top row red, bottom row green
    const unsigned char top[4] = {255, 0, 0, 255}, bottom[4] = {0, 255, 0, 255};
    for (int i = 0; i < 4; i++) std::memcpy(px + i * 4, i < 2 ? top : bottom, 4);
    unsigned int id = rlLoadTexture(px, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    Texture2D tex = {id, 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    RenderTexture2D rt = LoadRenderTexture(128, 128);
    Camera cam{};
    cam.position = Vector3{0.0f, 10.0f, 10.0f};
    cam.target = Vector3{0.0f, 0.0f, 0.0f};
    cam.up = Vector3{0.0f, 1.0f, 0.0f};
    cam.fovy = 8.0f;
    cam.projection = CAMERA_ORTHOGRAPHIC;  // 16 px per unit
    BeginTextureMode(rt);
    ClearBackground(BLACK);
    BeginMode3D(cam);
    DrawBillboard(cam, tex, Vector3{0.0f, 0.0f, 0.0f}, 4.0f, WHITE);
    EndMode3D();
    EndTextureMode();
    Image img = LoadImageFromTexture(rt.texture);
    int top_ = -1, bottomRow = -1, left = 128, right = -1;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            Color c = gltest::pixelFromTop(img, x, y);
            if (c.r == 0 && c.g == 0) continue;
            if (top_ < 0) top_ = y;
            bottomRow = y;
            left = x < left ? x : left;
            right = x > right ? x : right;
        }
    // 4 units wide = 64 px; 4 units tall seen at 45 degrees = 45.25 px.
    EXPECT_NEAR(right - left + 1, 64, 1);
    EXPECT_NEAR(bottomRow - top_ + 1, 45, 1);
    EXPECT_TRUE(colorNear(gltest::pixelFromTop(img, 64, top_ + 3), Color{255, 0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(gltest::pixelFromTop(img, 64, bottomRow - 3), Color{0, 255, 0, 255}, 0));
    UnloadImage(img);
    UnloadRenderTexture(rt);
    rlUnloadTexture(id);
}

// ---------------------------------------------------------------------------------------------
// Input from synthetic SDL events
// ---------------------------------------------------------------------------------------------
void pushKey(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

void pushText(const char *utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
}

void pushMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

void pushButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

class Input : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        PollInputEvents();  // drop whatever the window produced so far
    }
};

struct KeyCase {
    SDL_Scancode scancode;
    int key;
};

TEST_F(Input, KeysPressedDownRepeatReleased) {
    const KeyCase keys[] = {
        {SDL_SCANCODE_W, KEY_W},           {SDL_SCANCODE_SPACE, KEY_SPACE},     {SDL_SCANCODE_LSHIFT, KEY_LEFT_SHIFT},
        {SDL_SCANCODE_LCTRL, KEY_LEFT_CONTROL}, {SDL_SCANCODE_RETURN, KEY_ENTER}, {SDL_SCANCODE_KP_ENTER, KEY_KP_ENTER},
        {SDL_SCANCODE_TAB, KEY_TAB},       {SDL_SCANCODE_F3, KEY_F3},           {SDL_SCANCODE_EQUALS, KEY_EQUAL},
        {SDL_SCANCODE_MINUS, KEY_MINUS},   {SDL_SCANCODE_8, KEY_EIGHT},         {SDL_SCANCODE_1, KEY_ONE},
        {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE}, {SDL_SCANCODE_UP, KEY_UP},     {SDL_SCANCODE_LEFT, KEY_LEFT},
    };
    for (const KeyCase &k : keys) {
        SCOPED_TRACE(k.key);
        pushKey(k.scancode, true);
        PollInputEvents();
        EXPECT_TRUE(IsKeyPressed(k.key));
        EXPECT_TRUE(IsKeyDown(k.key));
        EXPECT_FALSE(IsKeyPressedRepeat(k.key));
        EXPECT_EQ(GetKeyPressed(), k.key);
        EXPECT_EQ(GetKeyPressed(), 0);
        pushKey(k.scancode, true, true);  // auto-repeat
        PollInputEvents();
        EXPECT_FALSE(IsKeyPressed(k.key));
        EXPECT_TRUE(IsKeyPressedRepeat(k.key));
        EXPECT_TRUE(IsKeyDown(k.key));
        PollInputEvents();
        EXPECT_FALSE(IsKeyPressedRepeat(k.key));
        EXPECT_TRUE(IsKeyDown(k.key));
        pushKey(k.scancode, false);
        PollInputEvents();
        EXPECT_TRUE(IsKeyReleased(k.key));
        EXPECT_FALSE(IsKeyDown(k.key));
        PollInputEvents();
        EXPECT_FALSE(IsKeyReleased(k.key));
    }
}

// A key or button that goes down and up again between two polls (a tap during a slow frame)
// still counts as pressed and released in that poll, and is not down.
TEST_F(Input, TapBetweenPollsIsPressedAndReleased) {
    pushKey(SDL_SCANCODE_TAB, true);
    pushKey(SDL_SCANCODE_TAB, false);
    pushButton(SDL_BUTTON_LEFT, true);
    pushButton(SDL_BUTTON_LEFT, false);
    PollInputEvents();
    EXPECT_TRUE(IsKeyPressed(KEY_TAB));
    EXPECT_TRUE(IsKeyReleased(KEY_TAB));
    EXPECT_FALSE(IsKeyDown(KEY_TAB));
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(IsMouseButtonReleased(MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(IsMouseButtonDown(MOUSE_BUTTON_LEFT));
    PollInputEvents();
    EXPECT_FALSE(IsKeyPressed(KEY_TAB));
    EXPECT_FALSE(IsKeyReleased(KEY_TAB));
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
}

TEST_F(Input, CharactersInOrderThenZero) {
    pushText("h\xC3\xA9");
    pushText("!");
    PollInputEvents();
    EXPECT_EQ(GetCharPressed(), 'h');
    EXPECT_EQ(GetCharPressed(), 0xE9);
    EXPECT_EQ(GetCharPressed(), '!');
    EXPECT_EQ(GetCharPressed(), 0);
    pushText("x");
    PollInputEvents();
    PollInputEvents();  // the queue holds one poll's characters only
    EXPECT_EQ(GetCharPressed(), 0);
}

TEST_F(Input, MouseButtonsAndCapturedDelta) {
    pushButton(SDL_BUTTON_LEFT, true);
    PollInputEvents();
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(IsMouseButtonDown(MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(IsMouseButtonDown(MOUSE_BUTTON_RIGHT));
    pushButton(SDL_BUTTON_RIGHT, true);
    PollInputEvents();
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_RIGHT));
    pushButton(SDL_BUTTON_LEFT, false);
    pushButton(SDL_BUTTON_RIGHT, false);
    PollInputEvents();
    EXPECT_TRUE(IsMouseButtonReleased(MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(IsMouseButtonReleased(MOUSE_BUTTON_RIGHT));

    DisableCursor();
    PollInputEvents();
    Vector2 start = GetMousePosition();
    pushMotion(5, -3);
    pushMotion(700, -2);  // captured: not bounded by the window
    PollInputEvents();
    Vector2 d = GetMouseDelta();
    EXPECT_EQ(d.x, 705.0f);
    EXPECT_EQ(d.y, -5.0f);
    EXPECT_EQ(GetMousePosition().x, start.x + 705.0f);
    PollInputEvents();
    d = GetMouseDelta();
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EnableCursor();
    PollInputEvents();
}

// Runs last in its process: it closes the window and opens it again.
TEST_F(Input, ExitKeyAndCloseRequest) {
    SetExitKey(KEY_NULL);
    pushKey(SDL_SCANCODE_ESCAPE, true);
    PollInputEvents();
    EXPECT_TRUE(IsKeyPressed(KEY_ESCAPE));
    EXPECT_FALSE(WindowShouldClose());
    pushKey(SDL_SCANCODE_ESCAPE, false);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PollInputEvents();
    EXPECT_TRUE(WindowShouldClose());

    CloseWindow();
    EXPECT_TRUE(WindowShouldClose());  // no window
    // Without a GL context, GPU resources come back empty instead of calling into GL.
    EXPECT_EQ(LoadRenderTexture(8, 8).id, 0u);
    EXPECT_EQ(LoadShaderFromMemory(nullptr, nullptr).id, 0u);
    Mesh cube = GenMeshCube(1, 1, 1);
    EXPECT_EQ(cube.vaoId, 0u);
    EXPECT_EQ(cube.vertexCount, 24);
    UnloadMesh(cube);
    rlBegin(RL_QUADS);
    rlVertex2f(0, 0);
    rlEnd();
    rlDrawRenderBatchActive();

    gltest::openWindow();
    ASSERT_TRUE(IsWindowReady());
    EXPECT_FALSE(WindowShouldClose());
    SetExitKey(KEY_ESCAPE);
    pushKey(SDL_SCANCODE_ESCAPE, true);
    PollInputEvents();
    EXPECT_TRUE(WindowShouldClose());
    pushKey(SDL_SCANCODE_ESCAPE, false);
    PollInputEvents();
    CloseWindow();
    gltest::openWindow();
}

// Waits (briefly) for the X server to apply a window change.
template <typename Pred>
bool settle(Pred done) {
    for (int i = 0; i < 200 && !done(); i++) {
        WaitTime(0.01);
        PollInputEvents();
    }
    return done();
}

TEST_F(GlTest, BorderlessFullScreenAndBack) {
    const int monitorW = GetMonitorWidth(GetCurrentMonitor()), monitorH = GetMonitorHeight(GetCurrentMonitor());
    ASSERT_GT(monitorW, gltest::kWindowW);
    ToggleBorderlessWindowed();
    EXPECT_TRUE(settle([&] { return GetScreenWidth() == monitorW && GetScreenHeight() == monitorH; }));
    EXPECT_TRUE(IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE));
    EXPECT_EQ(GetRenderWidth(), monitorW);
    // The 2D projection follows the new render size: a quad at the bottom-right corner lands there.
    // The driver resizes the back buffer at the first swap after the window change: draw twice.
    for (int frame = 0; frame < 2; frame++) {
        BeginDrawing();
        ClearBackground(BLACK);
        quad((float)monitorW - 10, (float)monitorH - 10, 10, 10, Color{255, 255, 0, 255});
        EndDrawing();
    }
    Image shot = LoadImageFromScreen();
    ASSERT_EQ(shot.width, monitorW);
    const unsigned char *px = (const unsigned char *)shot.data;
    EXPECT_TRUE(colorNear(at(px, shot.width, monitorW - 5, monitorH - 5), Color{255, 255, 0, 255}, 0));
    UnloadImage(shot);
    ToggleBorderlessWindowed();
    EXPECT_TRUE(settle([] { return GetScreenWidth() == gltest::kWindowW && GetScreenHeight() == gltest::kWindowH; }));
    EXPECT_FALSE(IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE));
}

// With an idle frame time a frame ends no sooner than that long after the last one, unless an
// event arrives: then at once, and the event is read by the poll as any other.
TEST_F(Input, IdleFrameTimeHoldsFramesUntilAnEventArrives) {
    BeginDrawing();
    EndDrawing();
    gamelib::setIdleFrameTime(0.2);
    for (int i = 0; i < 3; i++) {
        BeginDrawing();
        EndDrawing();
        EXPECT_GE(GetFrameTime(), 0.199f) << "frame " << i;
    }
    // Waits that only the event can end this side of the time limit.
    gamelib::setIdleFrameTime(60.0);
    pushKey(SDL_SCANCODE_Q, true);  // already waiting when the frame ends
    BeginDrawing();
    EndDrawing();
    EXPECT_LT(GetFrameTime(), 30.0f);
    EXPECT_TRUE(IsKeyPressed(KEY_Q));
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pushKey(SDL_SCANCODE_Q, false);  // arrives during the wait
    });
    BeginDrawing();
    EndDrawing();
    late.join();
    gamelib::setIdleFrameTime(0.0);
    EXPECT_TRUE(IsKeyReleased(KEY_Q));
    EXPECT_GE(GetFrameTime(), 0.29f);
    EXPECT_LT(GetFrameTime(), 30.0f);
    // Later polls still read what comes.
    for (int i = 0; i < 3; i++) {
        pushKey(SDL_SCANCODE_W, i % 2 == 0);
        BeginDrawing();
        EndDrawing();
        EXPECT_EQ(IsKeyDown(KEY_W), i % 2 == 0) << "frame " << i;
    }
}

TEST_F(GlTest, FrameTimeAndClock) {
    BeginDrawing();
    EndDrawing();
    double t0 = GetTime();
    BeginDrawing();
    WaitTime(0.01);
    EndDrawing();
    EXPECT_GE(GetFrameTime(), 0.0099f);
    EXPECT_GE(GetTime(), t0 + 0.01);
}

}  // namespace
