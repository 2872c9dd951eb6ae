// The game in a window on the virtual display: a killed bot bursts into pixels and its hat
// flies; an own throw flies with its trail, predicted at once.
// Frames go to TULMO_SHOTS (when set) for a look.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/game.h"

namespace {

game::Options sniper() {
    game::Options o;
    o.server.clear();
    o.bots = 3;
    o.skill = 0.0f;
    o.weapon = 3;
    o.autopilot = true;
    o.width = 480;
    o.height = 270;
    o.msaa = false;
    o.color = 2;
    o.hat = 1;
    o.mute = true;
    return o;
}

// With TULMO_SHOTS naming a folder (made when missing), the frame on screen is kept there.
void shot(const char* name) {
    const char* dir = std::getenv("TULMO_SHOTS");
    if (!dir || !*dir) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = std::string(dir) + "/" + name;
    std::filesystem::remove(path, ec);
    TakeScreenshot(path.c_str());
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "could not write " << path;
}

// Pixels of the frame on screen that differ from `before` by more than 60 in some channel.
int changedPixels(const Image& before) {
    Image now = LoadImageFromScreen();
    int changed = 0;
    for (int y = 0; y < now.height && y < before.height; ++y)
        for (int x = 0; x < now.width && x < before.width; ++x) {
            const Color a = GetImageColor(now, x, y), b = GetImageColor(before, x, y);
            if (std::abs(a.r - b.r) > 60 || std::abs(a.g - b.g) > 60 || std::abs(a.b - b.b) > 60) ++changed;
        }
    UnloadImage(now);
    return changed;
}

TEST(GameWorldEffects, KillBurstsIntoPixelsAndTheHatFlies) {
    game::Options o = sniper();
    o.autopilot = false;
    o.bots = 1;
    game::Game g(o);
    g.startRun();
    const double until = GetTime() + 60.0;
    sim::RemoteState bot{};
    int slot = -1;
    while (GetTime() < until && slot < 0) {
        ASSERT_TRUE(g.frame());
        for (int i = 0; i < 12 && slot < 0; ++i)
            if (i != g.client->myId && g.client->remote(i, &bot) && (bot.flags & sim::PlayerFlag::Alive)) slot = i;
    }
    ASSERT_GE(slot, 0) << "no bot shown";
    // A fixed camera behind and above the bot, looking at its chest.
    const Vector3 chest = {bot.pos.x, bot.pos.y + 1.1f, bot.pos.z};
    const Vector3 eye = {chest.x - 4.0f * std::sin(bot.yaw), chest.y + 1.2f, chest.z - 4.0f * std::cos(bot.yaw)};
    const float dx = chest.x - eye.x, dy = chest.y - eye.y, dz = chest.z - eye.z;
    g.options.view = true;
    g.options.viewPose[0] = eye.x;
    g.options.viewPose[1] = eye.y;
    g.options.viewPose[2] = eye.z;
    g.options.viewPose[3] = std::atan2(dx, dz) * 57.29578f;
    g.options.viewPose[4] = std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 57.29578f;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(g.frame());
    Image before = LoadImageFromScreen();
    shot("burst_before.png");
    // What the event handling does for a head kill of that bot.
    g.client->roster[slot].hat = 1;
    g.startRagdoll(slot, {std::sin(bot.yaw), 0.1f, std::cos(bot.yaw)}, sim::HitPart::Head);
    ASSERT_EQ(g.ragdolls.size(), 1u);
    EXPECT_TRUE(g.ragdolls[0].hidden);
    const Vector3 hat0 = g.ragdolls[0].hatPos;
    ASSERT_TRUE(g.frame());
    ASSERT_TRUE(g.frame());
    shot("burst.png");
    EXPECT_GT(changedPixels(before), 200);
    g.pixels.collect();
    EXPECT_GT(g.pixels.pixels.size(), 100u);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.frame());
    shot("burst_hat.png");
    const Vector3 hat1 = g.ragdolls[0].hatPos;
    const float moved = std::sqrt((hat1.x - hat0.x) * (hat1.x - hat0.x) + (hat1.y - hat0.y) * (hat1.y - hat0.y) +
                                  (hat1.z - hat0.z) * (hat1.z - hat0.z));
    EXPECT_GT(moved, 0.05f);
    EXPECT_FALSE(g.pixels.glows.empty());
    EXPECT_FALSE(g.renderer.dynamics.empty());  // the pixels light the world
    UnloadImage(before);
}

TEST(GameWorldEffects, OwnThrowIsPredictedAndTheRoomsCopyStaysHidden) {
    game::Options o = sniper();
    o.autopilot = false;
    o.bots = 0;
    game::Game g(o);
    g.startRun();
    const double until = GetTime() + 60.0;
    while (GetTime() < until && !(g.client->state == 1 && (g.client->own.flags & sim::PlayerFlag::Alive) &&
                                  g.client->own.fireCooldown == 0))
        ASSERT_TRUE(g.frame());
    ASSERT_TRUE(g.mouseCaptured);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(g.frame());
    Image before = LoadImageFromScreen();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_G;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    bool predicted = false, roomCopyShown = false;
    int framesSince = 0;  // a few frames of flight for the trail
    for (int i = 0; i < 40 && !(framesSince >= 3 && !g.items.empty()); ++i) {
        ASSERT_TRUE(g.frame());
        if (!g.thrown.empty()) predicted = true;
        if (predicted) ++framesSince;
        for (const sim::Item& it : g.items)
            if ((it.flags & sim::ItemFlag::Flying) && !g.thrown.empty() && !g.itemHidden(it)) roomCopyShown = true;
    }
    ASSERT_TRUE(predicted);
    EXPECT_FALSE(roomCopyShown);
    EXPECT_EQ(g.client->own.gun, 0);
    shot("own_throw.png");
    ASSERT_FALSE(g.thrown.empty());
    EXPECT_GT(g.thrown[0].trail.count, 1);
    EXPECT_GT(g.thrown[0].spin, 0.0f);
    EXPECT_GT(changedPixels(before), 50);  // the gun in the air, the empty hands
    UnloadImage(before);
}

}  // namespace
