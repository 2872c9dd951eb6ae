// The windowed game in a visible window, driven through XTEST (xdotool) like a player: keys
// move the player, the mouse turns the view, Tab frees the cursor, Escape quits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "driven.h"
#include "game/game.h"

namespace {

using driven::play;
using driven::xdotool;

TEST(DrivenGame, KeysMoveMouseTurnsTabFreesEscapeQuits) {
    ASSERT_TRUE(xdotool("version")) << "xdotool is missing (scripts/deps.sh installs it)";
    game::Options o;
    o.server.clear();
    o.bots = 0;
    o.width = 320;  // the smallest window: software GL draws it quickly
    o.height = 200;
    o.msaa = false;
    o.color = 3;
    o.hat = 1;
    o.mute = true;
    game::Game g(o);
    ASSERT_TRUE(g.mouseCaptured);
    g.startRun();
    const double joinBy = GetTime() + 60.0;
    while (GetTime() < joinBy && !(g.client->state == 1 && (g.client->own.flags & sim::PlayerFlag::Alive)))
        ASSERT_TRUE(g.frame());
    ASSERT_EQ(g.client->state, 1);
    ASSERT_TRUE(play(g, 0.3));

    const sim::V3 start = g.client->own.pos;
    const float startYaw = g.yaw;
    ASSERT_TRUE(xdotool("keydown w"));
    const bool running = play(g, 0.8);
    xdotool("keyup w");
    ASSERT_TRUE(running);
    const float dx = g.client->own.pos.x - start.x, dz = g.client->own.pos.z - start.z;
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 1.0f) << "W did not move the player";

    for (int i = 0; i < 5; ++i) {
        xdotool("mousemove_relative -- 40 0");
        ASSERT_TRUE(g.frame());
        ASSERT_TRUE(g.frame());
    }
    ASSERT_TRUE(play(g, 0.2));
    EXPECT_GT(std::fabs(g.yaw - startYaw), 0.05f) << "the mouse did not turn the view";

    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(play(g, 0.3));
    EXPECT_FALSE(g.mouseCaptured) << "Tab did not free the cursor";

    ASSERT_TRUE(xdotool("key Escape"));
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) ended = !g.frame();
    EXPECT_TRUE(ended) << "Escape did not end the run";
    EXPECT_TRUE(g.quit);
}

}  // namespace
