// The window and its OpenGL context (SDL2), frames, render targets, 3D mode and screenshots.
#include <SDL.h>
#include <epoxy/gl.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"
#include "window_status.h"

namespace {

struct WindowState {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
    unsigned int flags = 0;  // ConfigFlags given before InitWindow, updated with the real state
    bool shouldClose = false;
    bool resized = false;
    int screenW = 0, screenH = 0;      // window size in screen coordinates
    int renderW = 0, renderH = 0;      // framebuffer size in pixels
    int fboW = 0, fboH = 0;            // size of the current render target
    bool usingFbo = false;
    int windowedW = 0, windowedH = 0;  // place to restore when leaving borderless full screen
    int windowedX = 0, windowedY = 0;
    Matrix screenScale = MatrixIdentity();
    double previousFrameEnd = 0.0;
    double frameTime = 0.0;
    bool framed = false;  // at least one frame ended
    double targetFrameTime = 0.0;
    double idleFrameTime = 0.0;
    std::vector<void (*)()> closeHooks;
};

WindowState W;
int gMsaaSamples = 4;  // samples asked for with FLAG_MSAA_4X_HINT
std::string gWindowFailure;  // why the last InitWindow made no window

// Keeps the window system's reason for the caller and logs it.
void windowFailed(const char *what, const std::string &reason) {
    gWindowFailure = reason;
    TraceLog(LOG_WARNING, "%s: %s", what, reason.c_str());
}

void updateSizes() {
    SDL_GetWindowSize(W.window, &W.screenW, &W.screenH);
    SDL_GL_GetDrawableSize(W.window, &W.renderW, &W.renderH);
    if (W.screenW <= 0) W.screenW = 1;
    if (W.screenH <= 0) W.screenH = 1;
    if (W.renderW <= 0) W.renderW = W.screenW;
    if (W.renderH <= 0) W.renderH = W.screenH;
    W.screenScale = MatrixScale((float)W.renderW / (float)W.screenW, (float)W.renderH / (float)W.screenH, 1.0f);
}

// Viewport and 2D projection of the given target size; the modelview is reset (to the screen scale
// for the window, so 2D drawing stays in screen coordinates).
void setupViewport(int width, int height, bool window) {
    rlViewport(0, 0, width, height);
    rlMatrixMode(RL_PROJECTION);
    rlLoadIdentity();
    rlOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    if (window) rlMultMatrixf(MatrixToFloat(W.screenScale));
    rlSetFramebufferWidth(width);
    rlSetFramebufferHeight(height);
    W.fboW = width;
    W.fboH = height;
}

void setGlAttributes(bool msaa) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa ? gMsaaSamples : 0);
}

bool createWindow(int width, int height, const char *title, bool msaa, bool hidden) {
    setGlAttributes(msaa);
    Uint32 sdlFlags = SDL_WINDOW_OPENGL;
    if (W.flags & FLAG_WINDOW_RESIZABLE) sdlFlags |= SDL_WINDOW_RESIZABLE;
    sdlFlags |= hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (W.flags & FLAG_WINDOW_HIGHDPI) sdlFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (W.flags & FLAG_WINDOW_UNDECORATED) sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (W.flags & FLAG_FULLSCREEN_MODE) sdlFlags |= SDL_WINDOW_FULLSCREEN;
    if (W.flags & FLAG_WINDOW_MAXIMIZED) sdlFlags |= SDL_WINDOW_MAXIMIZED;
    W.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, sdlFlags);
    if (!W.window) return false;
    W.context = SDL_GL_CreateContext(W.window);
    // Every GL call needs the context current: a window without one is no window.
    if (!W.context || SDL_GL_MakeCurrent(W.window, W.context) != 0) {
        if (W.context) SDL_GL_DeleteContext(W.context);
        SDL_DestroyWindow(W.window);
        W.context = nullptr;
        W.window = nullptr;
        return false;
    }
    return true;
}

void destroyWindow() {
    SDL_GL_DeleteContext(W.context);
    SDL_DestroyWindow(W.window);
    W.context = nullptr;
    W.window = nullptr;
}

}  // namespace

namespace gamelib {

std::string windowSystems(const char *display, const char *waylandDisplay) {
    const bool x11 = display != nullptr && display[0] != '\0';
    const bool wayland = waylandDisplay != nullptr && waylandDisplay[0] != '\0';
    if (x11 && !wayland) return "x11";
    if (wayland && !x11) return "wayland";
    return "x11,wayland";
}

bool showsWindows(const char *videoDriver) {
    return videoDriver != nullptr && (std::strcmp(videoDriver, "x11") == 0 || std::strcmp(videoDriver, "wayland") == 0);
}

const char *windowFailure() { return gWindowFailure.c_str(); }

void setIdleFrameTime(double seconds) { W.idleFrameTime = seconds > 0.0 ? seconds : 0.0; }

bool softwareRenderer(const char *renderer) {
    if (renderer == nullptr) return false;
    const std::string name(renderer);
    for (const char *soft : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

void onCloseWindow(void (*fn)()) { W.closeHooks.push_back(fn); }

void setMsaaSamples(int samples) { gMsaaSamples = samples; }

void requestClose() { W.shouldClose = true; }

namespace {
volatile sig_atomic_t gHangUp = 0;
extern "C" void onHangUp(int) { gHangUp = 1; }
}  // namespace

void watchHangUp() {
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool hungUp() { return gHangUp != 0; }

void windowResized() {
    if (!W.ready) return;
    updateSizes();
    W.resized = true;
    if (!W.usingFbo) setupViewport(W.renderW, W.renderH, true);
}

void clearResizedFlag() { W.resized = false; }

}  // namespace gamelib

// ---------------------------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------------------------
void SetConfigFlags(unsigned int flags) { W.flags |= flags; }

// Creates the window with an OpenGL 3.3 core context. 4x MSAA is tried first when asked for, then
// dropped if the driver refuses; a vsync failure is ignored.
void InitWindow(int width, int height, const char *title) {
    if (W.ready) return;
    gWindowFailure.clear();
    // Only drivers whose windows a player sees; SDL would otherwise fall back to an off-screen
    // one. SDL_VIDEODRIVER in the environment still wins over this.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                gamelib::windowSystems(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")).c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        windowFailed("SYSTEM: Failed to initialize video", SDL_GetError());
        return;
    }
    gamelib::watchHangUp();
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!gamelib::showsWindows(driver)) {
        windowFailed("SYSTEM: Failed to initialize video",
                     std::string("the video driver ") + (driver ? driver : "(none)") + " shows no window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    bool msaa = (W.flags & FLAG_MSAA_4X_HINT) != 0;
    const bool hidden = (W.flags & FLAG_WINDOW_HIDDEN) != 0;
    // Which renderer serves the window is known only once a context exists, and a window's
    // multisampling is fixed when it is made: so the window that may have to go is made hidden,
    // asked, and made again without multisampling on a software rasteriser.
    const bool probe = msaa && (W.flags & FLAG_MSAA_HARDWARE_ONLY_HINT) != 0;
    bool created = createWindow(width, height, title, msaa, hidden || probe);
    if (!created && msaa) {
        TraceLog(LOG_WARNING, "DISPLAY: 4x MSAA not available, retrying without it (%s)", SDL_GetError());
        msaa = false;
        W.flags &= ~(unsigned)FLAG_MSAA_4X_HINT;
        created = createWindow(width, height, title, false, hidden);
    } else if (created && probe) {
        const char *renderer = (const char *)glGetString(GL_RENDERER);
        if (gamelib::softwareRenderer(renderer)) {
            TraceLog(LOG_INFO, "DISPLAY: %s is a software renderer, no multisampling", renderer);
            destroyWindow();
            msaa = false;
            W.flags &= ~(unsigned)FLAG_MSAA_4X_HINT;
            created = createWindow(width, height, title, false, hidden);
        } else if (!hidden) {
            SDL_ShowWindow(W.window);
        }
    }
    if (!created) {
        windowFailed("DISPLAY: Failed to create the window", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    if (W.flags & FLAG_VSYNC_HINT) {
        if (SDL_GL_SetSwapInterval(1) != 0) TraceLog(LOG_INFO, "DISPLAY: Vsync not available");
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    if (msaa) glEnable(GL_MULTISAMPLE);

    updateSizes();
    W.windowedW = width;
    W.windowedH = height;
    SDL_GetWindowPosition(W.window, &W.windowedX, &W.windowedY);
    rlglInit(W.renderW, W.renderH);
    setupViewport(W.renderW, W.renderH, true);
    W.usingFbo = false;
    W.shouldClose = false;
    W.framed = false;
    W.frameTime = 0.0;
    SDL_StartTextInput();
    W.ready = true;
    if (W.flags & FLAG_BORDERLESS_WINDOWED_MODE) {
        W.flags &= ~(unsigned)FLAG_BORDERLESS_WINDOWED_MODE;
        ToggleBorderlessWindowed();
    }
    gamelib::resetClock();
    W.previousFrameEnd = 0.0;
    TraceLog(LOG_INFO, "DISPLAY: Window %d x %d (render %d x %d), GL %s", W.screenW, W.screenH, W.renderW,
             W.renderH, (const char *)glGetString(GL_VERSION));
}

// Call after every GL resource of the caller is released.
void CloseWindow(void) {
    if (!W.ready) return;
    for (auto fn : W.closeHooks) fn();
    W.closeHooks.clear();
    rlglClose();
    SDL_StopTextInput();
    SDL_GL_DeleteContext(W.context);
    SDL_DestroyWindow(W.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    W = WindowState();
}

bool WindowShouldClose(void) { return W.ready ? W.shouldClose : true; }
bool IsWindowReady(void) { return W.ready; }
bool IsWindowFullscreen(void) {
    return W.ready && (SDL_GetWindowFlags(W.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}
bool IsWindowHidden(void) { return W.ready && (SDL_GetWindowFlags(W.window) & SDL_WINDOW_HIDDEN) != 0; }
bool IsWindowFocused(void) { return W.ready && (SDL_GetWindowFlags(W.window) & SDL_WINDOW_INPUT_FOCUS) != 0; }
bool IsWindowResized(void) { return W.resized; }
bool IsWindowState(unsigned int flag) { return (W.flags & flag) == flag; }

// Borderless windowed full screen: the window loses its decorations and covers its whole monitor
// at the desktop resolution; the next call gives back the decorated window at its old place.
void ToggleBorderlessWindowed(void) {
    if (!W.ready) return;
    rlDrawRenderBatchActive();
    if (W.flags & FLAG_BORDERLESS_WINDOWED_MODE) {
        SDL_SetWindowBordered(W.window, SDL_TRUE);
        SDL_SetWindowSize(W.window, W.windowedW, W.windowedH);
        SDL_SetWindowPosition(W.window, W.windowedX, W.windowedY);
        W.flags &= ~(unsigned)FLAG_BORDERLESS_WINDOWED_MODE;
    } else {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(GetCurrentMonitor(), &bounds) != 0) {
            TraceLog(LOG_WARNING, "DISPLAY: Borderless full screen failed: %s", SDL_GetError());
            return;
        }
        SDL_GetWindowSize(W.window, &W.windowedW, &W.windowedH);
        SDL_GetWindowPosition(W.window, &W.windowedX, &W.windowedY);
        SDL_SetWindowBordered(W.window, SDL_FALSE);
        SDL_SetWindowPosition(W.window, bounds.x, bounds.y);
        SDL_SetWindowSize(W.window, bounds.w, bounds.h);
        W.flags |= FLAG_BORDERLESS_WINDOWED_MODE;
    }
    gamelib::windowResized();
}

void SetWindowTitle(const char *title) {
    if (W.ready) SDL_SetWindowTitle(W.window, title ? title : "");
}

void SetWindowSize(int width, int height) {
    if (!W.ready) return;
    SDL_SetWindowSize(W.window, width, height);
    gamelib::windowResized();
}

int GetScreenWidth(void) { return W.screenW; }
int GetScreenHeight(void) { return W.screenH; }
int GetRenderWidth(void) { return W.renderW; }
int GetRenderHeight(void) { return W.renderH; }

int GetCurrentMonitor(void) {
    int i = W.ready ? SDL_GetWindowDisplayIndex(W.window) : 0;
    return i < 0 ? 0 : i;
}

int GetMonitorWidth(int monitor) {
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(monitor, &mode) == 0 ? mode.w : 0;
}

int GetMonitorHeight(int monitor) {
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(monitor, &mode) == 0 ? mode.h : 0;
}

// ---------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------
void ClearBackground(Color color) {
    rlClearColor(color.r, color.g, color.b, color.a);
    rlClearScreenBuffers();
}

void BeginDrawing(void) {
    rlLoadIdentity();
    rlMultMatrixf(MatrixToFloat(W.screenScale));
}

void SwapScreenBuffer(void) {
    if (W.ready) SDL_GL_SwapWindow(W.window);
}

// Flush, present, frame timing, then the input of the frame to come.
void EndDrawing(void) {
    rlDrawRenderBatchActive();
    SwapScreenBuffer();
    double now = GetTime();
    if (W.targetFrameTime > 0.0 && now - W.previousFrameEnd < W.targetFrameTime) {
        WaitTime(W.targetFrameTime - (now - W.previousFrameEnd));
        now = GetTime();
    }
    const double idle = W.idleFrameTime - (now - W.previousFrameEnd);
    if (W.ready && W.framed && idle > 0.0) {
        // Waits without taking the event: the poll below reads it as any other. The wait leaves
        // SDL's end-of-poll marker (event type 0x7F00 since SDL 2.0.18) ahead of what arrived, and
        // the poll would stop there before reading it (fixed in SDL 2.28).
        SDL_WaitEventTimeout(nullptr, (int)std::ceil(idle * 1000.0));
        SDL_FlushEvent(0x7F00);
        now = GetTime();
    }
    W.frameTime = now - W.previousFrameEnd;
    W.previousFrameEnd = now;
    W.framed = true;
    PollInputEvents();
}

void SetTargetFPS(int fps) { W.targetFrameTime = fps > 0 ? 1.0 / fps : 0.0; }
float GetFrameTime(void) { return W.framed ? (float)W.frameTime : 0.0f; }
int GetFPS(void) { return W.framed && W.frameTime > 0.0 ? (int)std::lround(1.0 / W.frameTime) : 0; }

void BeginTextureMode(RenderTexture2D target) {
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(target.id);
    // The viewport comes from the texture fields, so a depth-only target sets them by hand.
    setupViewport(target.texture.width, target.texture.height, false);
    W.usingFbo = true;
}

void EndTextureMode(void) {
    rlDrawRenderBatchActive();
    rlDisableFramebuffer();
    setupViewport(W.renderW, W.renderH, true);
    W.usingFbo = false;
}

// Perspective (vertical fovy in degrees) or orthographic (fovy = view height) projection with near
// 0.01 and far 1000 and the aspect of the current target; view from the camera; depth test on.
void BeginMode3D(Camera3D camera) {
    rlDrawRenderBatchActive();
    rlMatrixMode(RL_PROJECTION);
    rlPushMatrix();
    rlLoadIdentity();
    double aspect = W.fboH > 0 ? (double)W.fboW / (double)W.fboH : 1.0;
    double nearPlane = rlGetCullDistanceNear(), farPlane = rlGetCullDistanceFar();
    if (camera.projection == CAMERA_ORTHOGRAPHIC) {
        double top = camera.fovy / 2.0;
        double right = top * aspect;
        rlOrtho(-right, right, -top, top, nearPlane, farPlane);
    } else {
        double top = nearPlane * std::tan(camera.fovy * 0.5 * (double)DEG2RAD);
        double right = top * aspect;
        rlFrustum(-right, right, -top, top, nearPlane, farPlane);
    }
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    Matrix view = MatrixLookAt(camera.position, camera.target, camera.up);
    rlMultMatrixf(MatrixToFloat(view));
    rlEnableDepthTest();
}

// Restores the projection pushed by BeginMode3D and an identity (screen-scaled) modelview.
void EndMode3D(void) {
    rlDrawRenderBatchActive();
    rlMatrixMode(RL_PROJECTION);
    rlPopMatrix();
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    if (!W.usingFbo) rlMultMatrixf(MatrixToFloat(W.screenScale));
    rlDisableDepthTest();
}

void BeginScissorMode(int x, int y, int width, int height) {
    rlDrawRenderBatchActive();
    rlEnableScissorTest();
    if (!W.usingFbo) {
        float sx = W.screenScale.m0, sy = W.screenScale.m5;
        rlScissor((int)((float)x * sx), (int)((float)W.fboH - (float)(y + height) * sy), (int)((float)width * sx),
                  (int)((float)height * sy));
    } else {
        rlScissor(x, W.fboH - (y + height), width, height);
    }
}

void EndScissorMode(void) {
    rlDrawRenderBatchActive();
    rlDisableScissorTest();
}

Vector2 GetWorldToScreen(Vector3 position, Camera camera) {
    return GetWorldToScreenEx(position, camera, W.screenW, W.screenH);
}

// ---------------------------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------------------------
Image LoadImageFromScreen(void) {
    Image image{};
    if (!W.ready) return image;
    image.data = rlReadScreenPixels(W.renderW, W.renderH);
    if (!image.data) return image;
    image.width = W.renderW;
    image.height = W.renderH;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    return image;
}

// Reads the back buffer (call after EndDrawing: it still holds the frame just shown) at render size
// and writes a PNG to the path as given.
void TakeScreenshot(const char *fileName) {
    Image image = LoadImageFromScreen();
    if (!image.data) {
        TraceLog(LOG_WARNING, "SYSTEM: Screenshot failed: no window");
        return;
    }
    if (ExportImage(image, fileName)) TraceLog(LOG_INFO, "SYSTEM: [%s] Screenshot taken successfully", fileName);
    UnloadImage(image);
}
