// The frame loop: input, the client's frame, the map-change reaction, camera, events,
// visuals, drawing, and the end-of-frame exit checks; and the profiler's boundaries.
#include <epoxy/gl.h>

#include <cstdio>

#include "game/controls.h"
#include "game/frame_exit.h"
#include "game/game.h"
#include "game/window_setup.h"
#include "rlgl.h"
#include "sfx/sfx.h"
#include "window_status.h"

namespace game {

int Game::run() {
    if (!windowProblem.empty()) return 1;  // construction stopped without a window
    startRun();
    while (frame()) {
    }
    if (!targetProblem.empty()) {
        std::fputs(targetProblem.c_str(), stderr);
        return 1;
    }
    if (profilingRun(options)) profileReport();
    // A run that ends refused, cut off or without its picture did not do what it was asked.
    return disconnectReported || screenshotFailed ? 1 : 0;
}

void Game::startRun() {
    runStart = GetTime();
    firstFrameDrawn = false;
    firstWorldFrameDrawn = false;
}

bool Game::frame() {
    if (WindowShouldClose()) return false;
    if (!targetsReady()) return false;
    const double frameStart = GetTime();
    profiler.frameStart(profilingRun(options), frameStart - runStart, frameStart, rlGetTrianglesDrawn(),
                        threadCpuSeconds());

    float dt = GetFrameTime();
    if (!(dt <= kMaxFrameSeconds)) dt = kMaxFrameSeconds;
    if (dt < 0.0f) dt = 0.0f;
    clock += dt;
    input(dt);

    uint16_t buttons = 0;
    frameInput(dt, buttons);
    if (scoped && scope > 0.5f) buttons |= sim::Button::Scoped;
    float sentYaw = yaw, sentPitch = pitch;
    punchedAim(yaw, pitch, punch.y, punch.x, sentYaw, sentPitch);
    client->frame(GetTime(), dt, buttons, sentYaw, sentPitch);
    reportDisconnect();
    if (client->mapChanged) {
        client->mapChanged = false;
        mapChanged();
    }
    stage(kStageInput);

    mapClock += dt;
    if (!spawnYawTaken && client->state == 1 && client->myId >= 0 && (client->own.flags & sim::PlayerFlag::Alive)) {
        spawnYawTaken = true;
        yaw = client->own.yaw;
    }
    if (!options.say.empty() && clock > 1.0f && client->state == 1) {
        client->sendChat(options.say);
        options.say.clear();
        if (options.chatOpen) {
            chatOpen = true;
            chatLine = "gg, rematch on castle peak?";
        }
    }
    if (dead) {
        if (deadTime >= 0.0f) deadTime += dt;
    } else {
        deadTime = -1.0f;
    }
    updateReplay(dt);
    placeCamera(dt);
    handleEvents();
    stage(kStageCamera);

    updateVisuals(dt);
    stage(kStageVisuals);

    // Set before drawing: presenting the frame is where the wait happens.
    gamelib::setIdleFrameTime(idleFrameSeconds(client->state));
    // The first frame, and a world's first (on each new map too), compile and upload what they
    // draw with: known long work, which the connection is told of, so it is no sign of a hang.
    const bool world = client->state == 1;
    const bool firstOfItsKind = !firstFrameDrawn || (world && (!firstWorldFrameDrawn || !newMapDrawn));
    if (firstOfItsKind)
        client->transport->busy(true, world ? "drawing the map's first frame" : "drawing its first frame");
    render();
    if (firstOfItsKind) client->transport->busy(false);
    if (world) newMapDrawn = true;
    // The run's clock starts once the first frame is on screen, and again once the first frame
    // of the world is (the first frames show the connection screen): those frames compile the
    // shaders, which takes seconds with a cold shader cache on software OpenGL, and a run timed
    // from before them could end (or leave its profile) without a measured frame.
    if (!firstFrameDrawn || (world && !firstWorldFrameDrawn)) {
        firstFrameDrawn = true;
        firstWorldFrameDrawn = world;
        runStart = GetTime();
    }
    exitChecks(GetTime() - runStart);
    return !quit;
}

// The buttons of this frame: the autopilot's, the keys' while the player steers, or none.
void Game::frameInput(float dt, uint16_t& buttons) {
    buttons = 0;
    if (options.autopilot) {
        autopilot.update(*client, dt, buttons, yaw, pitch);
        return;
    }
    if (!mouseCaptured || chatOpen) return;
    MoveKeys held, pressed;
    held.forward = IsKeyDown(KEY_W);
    held.back = IsKeyDown(KEY_S);
    held.left = IsKeyDown(KEY_A);
    held.right = IsKeyDown(KEY_D);
    held.jump = IsKeyDown(KEY_SPACE);
    held.slide = IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_C);
    held.fire = IsMouseButtonDown(MOUSE_BUTTON_LEFT);
    held.altFire = IsMouseButtonDown(MOUSE_BUTTON_RIGHT);
    held.reload = IsKeyDown(KEY_R);
    held.toss = IsKeyDown(KEY_G);
    pressed.jump = IsKeyPressed(KEY_SPACE);
    pressed.slide = IsKeyPressed(KEY_LEFT_SHIFT) || IsKeyPressed(KEY_LEFT_CONTROL) || IsKeyPressed(KEY_C);
    pressed.fire = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
    pressed.altFire = IsMouseButtonPressed(MOUSE_BUTTON_RIGHT);
    pressed.toss = IsKeyPressed(KEY_G);
    const TickButtons b = tickButtons(held, pressed);
    buttons = b.held;
    client->pressLatch |= b.latched;

    if (pressed.fire) {
        const sim::PlayerState& own = client->own;
        if ((own.flags & sim::PlayerFlag::Alive) && own.gun != 0 && own.ammo == 0 && dryFireWait <= 0.0f) {
            sfx::play(sfx::Id::DryFire, 0.8f, 0.5f, dryFirePitch(own.gun));
            dryFireWait = 0.12f;
            viewmodel.dipVel -= 0.4f;
        }
    }
}

void Game::exitChecks(double elapsed) {
    ExitFacts facts;
    facts.elapsed = elapsed;
    for (const Round& r : rounds)
        if (roundInShotWindow(r.travelled)) facts.roundInWindow = true;
    facts.replaying = replaying;
    facts.replayFinal = replayFinal;
    facts.replayProgress = replayProgress();
    switch (exitAction(options, facts)) {
    case FrameExit::Continue: return;
    case FrameExit::Screenshot: screenshot(); break;
    case FrameExit::KillcamScreenshot:
        screenshot();
        std::fputs(killcamLine(facts.replayProgress, replayStart, replayEnd, replayKillTick, replayLag,
                               shownName(Named::ReplayKiller), replayKiller)
                       .c_str(),
                   stdout);
        std::fflush(stdout);
        break;
    case FrameExit::End: break;
    }
    quit = true;
}

// The connection screen shows why the room is gone; the terminal is told once as well.
void Game::reportDisconnect() {
    if (disconnectReported || (client->state != 2 && client->state != 3)) return;
    disconnectReported = true;
    const std::string why = client->error();
    std::fprintf(stderr, "disconnected: %s\n", why.empty() ? "the server turned us away" : why.c_str());
    std::fflush(stderr);
}

void Game::screenshot() {
    const std::string failure = takeScreenshot(options.screenshot);
    screenshotFailed = !failure.empty();
    std::fputs(screenshotLine(options.screenshot, failure, GetRenderWidth(), GetRenderHeight()).c_str(), stderr);
    std::fflush(stderr);
}

void Game::mapChanged() {
    // The new map's meshes and lights, seconds of work on a slow machine: no sign of a hang.
    client->transport->busy(true, "loading the map for drawing");
    renderer.loadMap(client->map);
    ragdolls.clear();
    pixels.clear();
    thrown.clear();
    seenItems.clear();
    items.clear();
    for (gfx::GunPadLook& look : padLooks) look = gfx::GunPadLook{};
    effects.clear();
    ownRagdoll = gfx::Ragdoll{};
    mapClock = 0.0f;
    if (dressing) startDressing();
    client->transport->busy(false);
    newMapDrawn = false;
}

void Game::stage(const char* label) {
    if (!profiler.profiling) return;
    rlDrawRenderBatchActive();
    if (options.vsync) glFinish();
    profiler.stage(label, GetTime(), rlGetTrianglesDrawn(), threadCpuSeconds());
}

void Game::profileReport() {
    ProfileFacts f;
    f.mapName = client->map.name;
    for (const net::RosterEntry& e : client->roster)
        if (e.present) ++f.players;
    f.solids = client->map.solidCount;
    f.renderWidth = GetRenderWidth();
    f.renderHeight = GetRenderHeight();
    f.noPost = !options.post;
    f.lowDpi = options.lowdpi;
    for (const gfx::Effects::Particle& p : effects.particles) {
        int kind = p.kind < 0 ? 0 : (p.kind > 4 ? 4 : p.kind);
        ++f.particleKinds[kind];
    }
    f.mapLights = static_cast<int>(renderer.statics.size());
    f.lightsInView = lightsInView;
    f.splats = effects.holes.size();
    f.casings = effects.casings.size();
    f.particles = effects.particles.size();
    f.nosync = !options.vsync;
    std::fputs(profiler.report(f).c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace game
