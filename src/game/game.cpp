// Construction and shut-down of the windowed game, and its entry point.
#include "game/game.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/connect.h"
#include "game/held_log.h"
#include "game/run_game.h"
#include "game/screenshot_file.h"
#include "game/window_setup.h"
#include "gfx/body/blob_body.h"
#include "gfx/body/blob_draw.h"
#include "gfx/body/hats.h"
#include "gfx/guns/gun_models.h"
#include "gfx/guns/revolver.h"
#include "sim/map.h"
#include "sfx/assets.h"
#include "sfx/sfx.h"
#include "window_status.h"

namespace game {

namespace {

// Loads the first of the font files whose texture loads, with mipmaps and trilinear filtering.
template <size_t N>
bool loadFirstFont(const char* const (&paths)[N], Font& out) {
    for (const char* path : paths) {
        if (!FileExists(path)) continue;
        Font font = LoadFontEx(path, kFontSize, nullptr, 0);
        if (font.texture.id == 0) continue;
        if (font.texture.id == GetFontDefault().texture.id) continue;  // the library's fallback
        GenTextureMipmaps(&font.texture);
        SetTextureFilter(font.texture, TEXTURE_FILTER_TRILINEAR);
        out = font;
        return true;
    }
    return false;
}

// A software rasteriser allocates and frees its vertex buffers (often hundreds of kilobytes)
// on every draw. With the allocator's defaults each of those is mapped afresh or the heap is
// trimmed and grown again, and every new page faults on first touch: a few hundred faults a
// frame on the drawing thread. Freed memory stays with the process instead.
void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace

Game::Game(const Options& opts) : options(opts) {
    conditions.lagMs = options.lag;
    conditions.jitterMs = options.jitter;
    conditions.stallPercent = options.loss;

    SetConfigFlags(windowFlags(options));
    SetTraceLogLevel(LOG_WARNING);
    {
        HeldLog held;
        InitWindow(options.width, options.height, "tulmo");
        if (!IsWindowReady()) {
            // Nothing below may run: every step after this one calls GL.
            held.drop();
            windowed = false;
            windowProblem = windowFailureMessage(gamelib::windowFailure(), std::getenv("DISPLAY"),
                                                 std::getenv("WAYLAND_DISPLAY"));
            return;
        }
    }
    if (options.fullscreen) ToggleBorderlessWindowed();
    SetExitKey(KEY_NULL);

    uiFontLoaded = loadFirstFont(kUiFontPaths, uiFont);
    if (!uiFontLoaded) uiFont = GetFontDefault();
    monoFontLoaded = loadFirstFont(kMonoFontPaths, monoFont);
    if (!monoFontLoaded) monoFont = uiFont;

    if (wantsAudio(options)) sfx::init();

    loadLook();
    dressing = opensDressingRoom(options);

    if (!dressing) sfx::musicStart();

    // Everything is loaded before the connection opens: a room waits only seconds for the
    // Hello, and a slow machine may take longer than that to load. Every client starts on
    // map 0 until the room says otherwise.
    {
        auto startMap = std::make_unique<sim::Map>();
        sim::buildMap(*startMap, 0);
        renderer.init(*startMap, uiFont);
    }
    // Every shadow pass draws the world, so the town's depth can be kept between frames.
    renderer.keepTownShadow = true;

    gfx::loadRevolverModel(assets::path("models/revolver.kgun"));
    gfx::loadGunModels();
    buildKillIcons();
    gfx::loadCharacters();

    smoke.init();
    post.init();
    outline.init();

    client = connect(options, &conditions, HelloLook{lookColor, lookHat, dressing}, GetTime());
    if (!dressing) colorAnswer.asked(lookColor, client->seq);
    // The mask pass marks a box round every body and pad gun it draws.
    outline.useBounds = true;
    post.enabled = options.post;
    // A window left without multisampling (a software renderer, or a driver without it) gets the
    // edge filter instead, unless multisampling was switched off on purpose.
    post.edgeFilter = options.msaa && !IsWindowState(FLAG_MSAA_4X_HINT);

    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = fov;
    camera.projection = CAMERA_PERSPECTIVE;
    showDebug = options.debug;

    if (dressing) {
        startDressing();
    } else if (capturesCursorAtStart(options, dressing)) {
        DisableCursor();
        mouseCaptured = true;
    }
}

Game::Game(const Options& opts, std::unique_ptr<net::Client> fake) : options(opts) {
    windowed = false;
    client = std::move(fake);
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = fov;
    camera.projection = CAMERA_PERSPECTIVE;
}

Game::~Game() {
    if (!windowed) return;
    smoke.shutdown();
    post.shutdown();
    outline.shutdown();
    for (Texture& icon : killIcons)
        if (icon.id != 0) UnloadTexture(icon);
    gfx::unloadRevolverModel();
    gfx::unloadGunModels();
    gfx::unloadBlobBodies();
    gfx::unloadHats();
    renderer.shutdown();
    if (uiFontLoaded) UnloadFont(uiFont);
    if (monoFontLoaded) UnloadFont(monoFont);
    sfx::shutdown();
    CloseWindow();
}

int runGame(const Options& options) {
    if (!options.screenshot.empty()) {
        // Found out now, not after the whole run.
        const std::string reason = unwritablePathReason(options.screenshot);
        if (!reason.empty()) {
            std::fputs(unwritableScreenshotLine(options.screenshot, reason).c_str(), stderr);
            return 1;
        }
    }
    const std::string missing = missingDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 1;
    }
    keepFreedMemory();
    // On the heap: the game holds every player's animation, ragdolls and the renderer's state.
    auto game = std::make_unique<Game>(options);
    if (!game->windowProblem.empty()) {
        const std::string problem = game->windowProblem;
        game.reset();  // stops the pixel worker; there is no window to close
        std::fputs(problem.c_str(), stderr);
        return 1;
    }
    const int code = game->run();
    game.reset();
    return code;
}

}  // namespace game
