// The game started with --menu in a visible window, driven through XTEST (xdotool) like a player:
// the menu is up with the cursor free, the round banner keeps off its cards, and a click on a map
// in the picker switches the room and returns to play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draw_record.h"
#include "game/banner.h"
#include "driven.h"
#include "game/game.h"
#include "game/hud_markers.h"
#include "game/hud_screens.h"
#include "game/map_names.h"

namespace {

using driven::playUntil;
using driven::recordFrame;
using driven::xdotool;

size_t countText(const std::vector<gamelib::DrawRecord>& calls, const char* text) {
    return gamelib::findText(calls, text).size();
}

TEST(DrivenMenu, StartedInTheMenuAClickOnAMapSwitchesTheRoom) {
    ASSERT_TRUE(xdotool("version")) << "xdotool is missing (scripts/deps.sh installs it)";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tulmo-menu-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);

    game::Options o;
    o.server.clear();
    o.bots = 0;
    o.width = 640;  // small: software GL draws it quickly, and the picker's rows stay clickable
    o.height = 360;
    o.msaa = false;
    o.mute = true;
    o.color = 3;
    o.hat = 2;
    o.menu = true;
    game::Game g(o);
    ASSERT_FALSE(g.dressing);
    EXPECT_FALSE(g.mouseCaptured) << "a menu on screen leaves the cursor free";

    g.startRun();
    ASSERT_TRUE(playUntil(g, [&] { return g.client->state == 1 && g.client->myId >= 0 && g.client->haveOwn; }));
    ASSERT_TRUE(playUntil(g, [&] { return g.mapClock > 0.3f; }, 20.0));
    const auto menu = recordFrame(g);
    EXPECT_EQ(countText(menu, "PAUSED"), 1u);
    EXPECT_EQ(countText(menu, "CLICK TO SWITCH EVERYONE"), 1u);
    // The map's title is due (its first 3.5 s) but waits: the goal shows once, on the scoreboard card.
    ASSERT_LT(g.mapClock, 3.5f);
    EXPECT_EQ(countText(menu, "FIRST TO 10 KILLS"), 1u);

    // A click on the picker's row 3, where a player would put the pointer.
    const game::HudScreen s = game::hudScreen((float)GetScreenWidth(), (float)GetScreenHeight(), 0, 0);
    const game::PauseCards cards = game::pauseCards(s);
    const Rectangle row = game::pickerLayout(cards.picker, cards.scale).rows[3];
    const int x = (int)(row.x + row.width / 2), y = (int)(row.y + row.height / 2);
    ASSERT_NE(g.client->mapId, 3);
    ASSERT_TRUE(xdotool("search --onlyvisible --name '^tulmo$' mousemove --window %1 " + std::to_string(x) + " " +
                        std::to_string(y)));
    ASSERT_TRUE(playUntil(g, [&] {
        const Vector2 m = GetMousePosition();
        return (int)m.x == x && (int)m.y == y;
    }, 20.0)) << "the pointer reached the row";
    ASSERT_TRUE(xdotool("click 1"));
    ASSERT_TRUE(playUntil(g, [&] { return g.client->mapId == 3; }, 30.0)) << "the room moved to map 3";
    EXPECT_TRUE(g.mouseCaptured) << "a click in the picker returns to play";

    // Back in play: no menu, and the new map's title with its goal.
    ASSERT_TRUE(playUntil(g, [&] { return g.mapClock > 0.5f; }, 20.0));
    ASSERT_LT(g.mapClock, 3.5f);
    const auto play = recordFrame(g);
    EXPECT_EQ(countText(play, "PAUSED"), 0u);
    EXPECT_GT(countText(play, game::mapName(3)), 0u) << "the new map's title shows";
    EXPECT_EQ(countText(play, "FIRST TO 10 KILLS"), 1u);

    std::filesystem::remove_all(home);
}

}  // namespace
