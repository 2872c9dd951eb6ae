// The game object in a window on the virtual display, fed synthetic key events: start-up
// decisions, the chat line, Escape and the network keys of the debug view.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "../net/scripted_server.h"
#include "../net/wire_builders.h"
#include "game/frame_exit.h"
#include "game/game.h"

namespace {

game::Options small() {
    game::Options o;
    o.server.clear();
    o.bots = 0;
    o.width = 320;  // the smallest window: software GL draws it quickly
    o.height = 200;
    o.msaa = false;
    o.color = 2;
    o.hat = 1;
    o.mute = true;
    return o;
}

void pushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

void tap(SDL_Scancode sc) {
    pushKey(sc, true);
    pushKey(sc, false);
}

void typeText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

// Events pushed now are polled at the end of the next frame and read by the one after.
bool settle(game::Game& g) { return g.frame() && g.frame(); }

void joined(game::Game& g) {
    g.startRun();
    const double until = GetTime() + 60.0;
    while (GetTime() < until && g.client->state != 1) ASSERT_TRUE(g.frame());
    ASSERT_EQ(g.client->state, 1);
}

TEST(GameObject, ScreenshotRunIsHiddenSilentAndFree) {
    game::Options o = small();
    o.screenshot = "/tmp/unused.png";
    o.mute = false;
    game::Game g(o);
    EXPECT_TRUE(IsWindowHidden());
    EXPECT_FALSE(g.mouseCaptured);
    EXPECT_FALSE(g.dressing);
    EXPECT_EQ(g.client->color, 2);
    EXPECT_EQ(g.client->hat, 1);
    EXPECT_EQ(g.client->dress, 0);
    EXPECT_EQ(g.camera.fovy, 66.0f);
    EXPECT_EQ(g.camera.up.y, 1.0f);
}

// A slow first frame (cold shader cache) does not use up the run's time: the clock starts once
// it is on screen, so a short run still draws frames after it.
TEST(GameObject, RunTimeCountsFromTheFirstDrawnFrame) {
    game::Options o = small();
    o.seconds = 3.0f;
    game::Game g(o);
    g.startRun();
    std::this_thread::sleep_for(std::chrono::seconds(4));  // longer than the whole run
    ASSERT_TRUE(g.frame()) << "the first frame ends nothing";
    EXPECT_TRUE(g.frame()) << "nor does the next one, straight after it";
    const double until = GetTime() + 60.0;
    while (GetTime() < until && g.frame()) {
    }
    EXPECT_LT(GetTime(), until) << "the run ends once its 3 s are up";
}

// Once the room is gone its still screen is drawn no faster than the still rate, where it
// would otherwise be drawn as fast as the machine can; Escape still ends the run.
TEST(GameObject, DisconnectedScreenIsDrawnSlowlyAndEscapeQuits) {
    game::Options o = small();
    o.server = "ws://127.0.0.1:1";  // nothing listens: refused at once
    game::Game g(o);
    g.startRun();
    const double until = GetTime() + 60.0;
    while (GetTime() < until && g.client->state == 0) ASSERT_TRUE(g.frame());
    ASSERT_TRUE(g.client->state == 2 || g.client->state == 3);
    ASSERT_TRUE(g.frame());
    const int frames = 5;
    const double start = GetTime();
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(g.frame());
    EXPECT_GE(GetTime() - start, frames * game::kStillFrameSeconds * 0.99);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(g.frame());
    EXPECT_FALSE(g.frame());
    EXPECT_TRUE(g.quit);
}

// A render target the frames need and cannot have ends the run before another frame, with one
// line naming it and code 1: one the game asks for at a new render size, or one a pass could not
// make while drawing.
// The least width the driver refuses for a texture or a renderbuffer (with a window open).
int tooWide() {
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    return std::max(maxTexture, maxRenderbuffer) + 1;
}

TEST(GameObject, ARenderTargetThatCannotBeMadeEndsTheRun) {
    game::Options o = small();
    o.seconds = 60.0f;  // a run that goes on all the same still ends
    {
        game::Game g(o);
        const std::string size = std::to_string(tooWide()) + "x200";
        g.startRun();
        ASSERT_TRUE(g.frame());
        EXPECT_EQ(g.targetProblem, "");
        EXPECT_FALSE(g.makeTargets(tooWide(), 200));
        EXPECT_EQ(g.targetProblem,
                  "tulmo: the render target for post-processing cannot be made at " + size +
                      ": larger than the driver allows\n");
        EXPECT_FALSE(g.frame());
        EXPECT_EQ(g.run(), 1);
    }
    {
        game::Game g(o);
        const std::string size = std::to_string(tooWide()) + "x200";
        g.startRun();
        ASSERT_TRUE(g.frame());
        EXPECT_FALSE(g.smoke.makeTarget(2 * tooWide(), 400));
        EXPECT_FALSE(g.frame());
        EXPECT_EQ(g.targetProblem,
                  "tulmo: the render target for smoke cannot be made at " + size + ": larger than the driver allows\n");
    }
}

TEST(GameObject, ChatLineEscapeAndQuit) {
    game::Game g(small());
    joined(g);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(settle(g));
    ASSERT_TRUE(g.chatOpen);
    typeText("hi there");
    tap(SDL_SCANCODE_BACKSPACE);
    ASSERT_TRUE(settle(g));
    EXPECT_EQ(g.chatLine, "hi ther");
    pushKey(SDL_SCANCODE_W, true);  // no movement while typing
    const sim::V3 before = g.client->own.pos;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(g.frame());
    EXPECT_NEAR(g.client->own.pos.x, before.x, 1e-4);
    EXPECT_NEAR(g.client->own.pos.z, before.z, 1e-4);
    pushKey(SDL_SCANCODE_W, false);
    tap(SDL_SCANCODE_ESCAPE);  // closes the line, does not quit
    ASSERT_TRUE(settle(g));
    EXPECT_FALSE(g.chatOpen);
    EXPECT_EQ(g.chatLine, "");
    EXPECT_FALSE(g.quit);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(g.frame());
    EXPECT_FALSE(g.frame());
    EXPECT_TRUE(g.quit);
}

TEST(GameObject, NetworkKeysOnlyInTheDebugView) {
    game::Game g(small());
    joined(g);
    tap(SDL_SCANCODE_2);
    ASSERT_TRUE(settle(g));
    EXPECT_EQ(g.conditions.lagMs, 0.0f);
    tap(SDL_SCANCODE_F1);
    ASSERT_TRUE(settle(g));
    ASSERT_TRUE(g.showDebug);
    tap(SDL_SCANCODE_2);
    tap(SDL_SCANCODE_8);
    ASSERT_TRUE(settle(g));
    EXPECT_EQ(g.conditions.lagMs, 20.0f);
    EXPECT_EQ(g.client->interpDelayMs, 50.0f);
    tap(SDL_SCANCODE_EQUALS);
    ASSERT_TRUE(settle(g));
    EXPECT_NEAR(g.sensitivity, 0.0022f * 1.1f, 1e-7);
}

}  // namespace

namespace {

// A raised sniper scope: the gun is hidden and the lens overlay blacks out everything outside
// a circle of radius 0.46 H, with the dark reticle through the middle.
TEST(GameObject, RaisedScopeShowsTheLens) {
    game::Options o = small();
    o.weapon = 3;
    o.screenshot = "shots/scope.png";  // hidden window; the test takes the picture itself
    o.seconds = 600.0f;                // not the 10 s limit of a screenshot run
    game::Game g(o);
    joined(g);
    const double until = GetTime() + 30.0;
    while (GetTime() < until && !(g.client->own.gun == 3 && (g.client->own.flags & sim::PlayerFlag::Alive)))
        ASSERT_TRUE(g.frame());
    ASSERT_EQ(g.client->own.gun, 3);
    g.scoped = true;
    for (int i = 0; i < 200 && g.scope < 0.97f; ++i) ASSERT_TRUE(g.frame());
    ASSERT_GE(g.scope, 0.97f);
    EXPECT_TRUE(g.scoped);
    TakeScreenshot(o.screenshot.c_str());
    Image shot = LoadImageFromScreen();
    ASSERT_NE(shot.data, nullptr);
    auto lum = [&](int x, int y) {
        const Color c = GetImageColor(shot, x, y);
        return (c.r + c.g + c.b) / 3;
    };
    EXPECT_LT(lum(5, 5), 20);  // outside the lens (radius 92 round the centre)
    EXPECT_LT(lum(315, 195), 20);
    EXPECT_LT(lum(160, 100), 40);  // the crosshair's centre
    int bright = 0;  // the picture inside the lens, between the reticle lines
    for (int y = 55; y < 95; y += 4)
        for (int x = 120; x < 156; x += 4) bright += lum(x, y) > 30 ? 1 : 0;
    EXPECT_GT(bright, 20);
    UnloadImage(shot);
    // Lowered, the overlay fades and snaps off.
    g.scoped = false;
    for (int i = 0; i < 400 && g.scope > 0.0f; ++i) ASSERT_TRUE(g.frame());
    EXPECT_EQ(g.scope, 0.0f);
}

}  // namespace

namespace {

// The room moves to another map: the game reloads the renderer's map and empties its per-map
// state in the frame the client reports it.
TEST(GameObject, MapChangeReloadsAndResets) {
    game::Game g(small());
    joined(g);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(g.frame());
    g.effects.tracer({0, 1, 0}, {5, 1, 0}, {255, 255, 255, 255});
    g.padLooks[0].wait = 3.0f;
    g.padLooks[0].age = 50.0f;
    const float clockBefore = g.mapClock;
    ASSERT_GT(clockBefore, 0.0f);
    g.client->sendMap(12);
    const double until = GetTime() + 30.0;
    while (GetTime() < until && g.client->mapId != 12) ASSERT_TRUE(g.frame());
    ASSERT_EQ(g.client->mapId, 12);
    EXPECT_FALSE(g.client->mapChanged);  // cleared by the frame loop
    EXPECT_LT(g.mapClock, clockBefore);
    EXPECT_TRUE(g.effects.tracers.empty());
    EXPECT_EQ(g.padLooks[0].wait, 0.0f);
    // Reset to 10, then aged by the same frame's visual update (at most the 0.1 s frame cap).
    EXPECT_GE(g.padLooks[0].age, 10.0f);
    EXPECT_LE(g.padLooks[0].age, 10.1f + 1e-4f);
    ASSERT_TRUE(g.frame());  // and the next frame draws the new map
}

}  // namespace

// A room waits only so long for a new connection's Hello, while a slow machine may take longer
// than that to load and draw its first frame: the game loads before it connects and the Hello
// leaves when the WebSocket opens, so holding the first frame back past the room's limit
// still joins. The room here gives 3 s, and the first frame waits 6 s.
TEST(GameObject, AFirstFrameHeldPastTheHelloLimitStillJoins) {
    constexpr double kHelloLimit = 3.0;
    std::atomic<double> helloAfter{-1.0};
    nettest::ScriptedServer server([&](int fd, const std::string& request) {
        nettest::ScriptedServer::upgrade(fd, request);
        const auto opened = std::chrono::steady_clock::now();
        timeval limit{static_cast<time_t>(kHelloLimit), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        uint8_t op = 0;
        std::string payload;
        if (!nettest::readClientFrame(fd, op, payload) || op != 2 || payload.empty() || payload[0] != 1) {
            nettest::sendAll(fd, nettest::frame(0x88, std::string("\x03\xF0", 2) + "no hello"));
            return;
        }
        helloAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        timeval forever{0, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
        const net::Bytes welcome = nettest::welcome(0);
        nettest::sendAll(fd, nettest::frame(0x82, std::string(welcome.begin(), welcome.end())));
    });
    game::Options o = small();
    o.server = "ws://127.0.0.1:" + std::to_string(server.port);
    game::Game g(o);
    std::this_thread::sleep_for(std::chrono::duration<double>(2.0 * kHelloLimit));
    joined(g);
    EXPECT_GE(helloAfter.load(), 0.0);
    EXPECT_LT(helloAfter.load(), kHelloLimit);
}
