// The dressing room, the pause menu's map picker, the chat, the network indicator and the debug panel of
// the real game in a visible window, driven through XTEST (xdotool) like a player; and the kill
// icons the game built. Pictures of each screen go to shots/ beside the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "draw_record.h"
#include "game/banner.h"
#include "driven.h"
#include "game/game.h"
#include "game/hud_markers.h"
#include "game/hud_screens.h"
#include "game/map_names.h"

namespace {

using driven::play;
using driven::playUntil;
using driven::recordFrame;
using driven::xdotool;

bool hasTextStarting(const std::vector<gamelib::DrawRecord>& calls, const std::string& start) {
    for (const gamelib::DrawRecord& r : calls)
        if (r.call == gamelib::DrawCall::DrawTextEx && r.text.compare(0, start.size(), start) == 0) return true;
    return false;
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void shot(game::Game& g, const char* name) {
    g.frame();
    TakeScreenshot((std::string("shots/") + name).c_str());
}

TEST(DrivenPanels, DressingMapPickerNetworkAndDebugViews) {
    ASSERT_TRUE(xdotool("version")) << "xdotool is missing (scripts/deps.sh installs it)";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tulmo-look-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    { std::ofstream(home / ".tulmo-look") << "3 2\n"; }
    setenv("HOME", home.c_str(), 1);
    std::filesystem::create_directories("shots");

    game::Options o;
    o.server.clear();
    o.bots = 0;
    o.width = 320;  // small: software GL draws it quickly
    o.height = 180;
    // A larger window for pictures to look at: TULMO_DRIVEN_SIZE=960x540.
    if (const char* size = std::getenv("TULMO_DRIVEN_SIZE")) std::sscanf(size, "%dx%d", &o.width, &o.height);
    o.msaa = false;
    o.mute = true;
    o.dress = true;
    game::Game g(o);
    EXPECT_TRUE(g.dressing);
    EXPECT_FALSE(g.mouseCaptured);
    EXPECT_EQ(g.lookColor, 3);
    EXPECT_EQ(g.lookHat, 2);

    // Kill icons: guns 1-8 rendered as white silhouettes with hard alpha, none for "no gun".
    EXPECT_EQ(g.killIcons[0].id, 0u);
    for (int w = 1; w <= 8; ++w) {
        SCOPED_TRACE(w);
        const Texture& icon = g.killIcons[w];
        ASSERT_NE(icon.id, 0u);
        EXPECT_LE(icon.width, 768);
        EXPECT_LE(icon.height, 512);
        EXPECT_GT(icon.width, icon.height) << "a gun seen from the side is long";
        Image image = LoadImageFromTexture(icon);
        ASSERT_NE(image.data, nullptr);
        const unsigned char* px = static_cast<const unsigned char*>(image.data);
        int opaque = 0, other = 0;
        for (int i = 0; i < image.width * image.height; ++i) {
            const unsigned char a = px[4 * i + 3];
            if (a == 255) ++opaque;
            if (a != 0 && a != 255) ++other;
            if (a == 255 && (px[4 * i] != 255 || px[4 * i + 1] != 255 || px[4 * i + 2] != 255)) ++other;
        }
        EXPECT_EQ(other, 0) << "binary alpha, white";
        EXPECT_GT(opaque, image.width * image.height / 10);
        UnloadImage(image);
    }
    // A picture of the eight icons on the feed's dark backing, two rows of four.
    BeginDrawing();
    ClearBackground(Color{30, 30, 36, 255});
    const float cellW = GetScreenWidth() / 4.0f, cellH = GetScreenHeight() / 2.0f;
    for (int w = 1; w <= 8; ++w) {
        const Texture& icon = g.killIcons[w];
        const float k = std::min((cellW - 16) / icon.width, (cellH - 16) / icon.height);
        const Rectangle dst{((w - 1) % 4) * cellW + 8, ((w - 1) / 4) * cellH + 8, icon.width * k, icon.height * k};
        DrawTexturePro(icon, Rectangle{0, 0, (float)icon.width, (float)icon.height}, dst, Vector2{0, 0}, 0.0f, WHITE);
    }
    EndDrawing();
    TakeScreenshot("shots/driven_kill_icons.png");

    // The dressing room: Right steps to the next colour, Enter closes it and writes the file.
    g.startRun();
    ASSERT_TRUE(playUntil(g, [&] { return g.client->state == 1 && g.client->myId >= 0; }));
    ASSERT_TRUE(play(g, 0.3f));
    shot(g, "driven_dressing.png");
    EXPECT_TRUE(g.dressing);
    ASSERT_TRUE(xdotool("key Right"));
    ASSERT_TRUE(playUntil(g, [&] { return g.lookColor != 3; }, 20.0));
    EXPECT_EQ(g.lookColor, 4);
    EXPECT_EQ(fileText(home / ".tulmo-look"), "3 2\n") << "written only when the room closes";
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(playUntil(g, [&] { return !g.dressing; }, 20.0));
    EXPECT_EQ(fileText(home / ".tulmo-look"), "4 2\n");
    EXPECT_TRUE(g.mouseCaptured);
    ASSERT_TRUE(playUntil(g, [&] { return g.client->roster[g.client->myId].color == 4; }, 20.0))
        << "the room took the look";

    // The pause menu: Tab frees the cursor, a click on the map picker's row 3 switches the room.
    g.options.menu = true;
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(playUntil(g, [&] { return !g.mouseCaptured; }, 20.0));
    ASSERT_TRUE(play(g, 0.2f));
    shot(g, "driven_menu.png");
    const game::HudScreen s = game::hudScreen((float)GetScreenWidth(), (float)GetScreenHeight(), 0, 0);
    const game::PauseCards cards = game::pauseCards(s);
    const game::PickerLayout rows = game::pickerLayout(cards.picker, cards.scale);
    const Rectangle row = rows.rows[3];
    const int x = (int)(row.x + row.width / 2), y = (int)(row.y + row.height / 2);
    ASSERT_NE(g.client->mapId, 3);
    ASSERT_TRUE(xdotool("search --onlyvisible --name '^tulmo$' mousemove --window %1 " + std::to_string(x) + " " +
                        std::to_string(y)));
    ASSERT_TRUE(play(g, 0.2f));
    ASSERT_TRUE(xdotool("click 1"));
    ASSERT_TRUE(playUntil(g, [&] { return g.client->mapId == 3; }, 30.0)) << "the room moved to map 3";
    EXPECT_TRUE(g.mouseCaptured) << "a click in the picker returns to play";
    g.options.menu = false;
    ASSERT_TRUE(playUntil(g, [&] { return g.mapClock > 0.5f; }, 20.0));
    const auto title = recordFrame(g);
    EXPECT_FALSE(gamelib::findText(title, game::mapName(3)).empty()) << "the new map's title shows";
    shot(g, "driven_map_title.png");

    // --say hello: the room echoes the line, shown as "you: hello" above the chat's entry row.
    g.options.say = "hello";
    ASSERT_TRUE(playUntil(g, [&] { return !g.chat.empty(); }, 30.0)) << "the chat line came back";
    EXPECT_EQ(g.chat.back().text, "hello");
    EXPECT_EQ(g.chat.back().from, g.client->myId);
    const auto chat = recordFrame(g);
    const auto label = gamelib::findText(chat, "you:");
    const auto line = gamelib::findText(chat, "hello");
    ASSERT_EQ(label.size(), 1u);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FLOAT_EQ(line[0]->rect.y, label[0]->rect.y);
    EXPECT_GT(line[0]->rect.x, label[0]->rect.x + label[0]->rect.width);
    shot(g, "driven_chat.png");

    // F3: the network graph; a 300 ms simulated lag reads "HIGH PING".
    ASSERT_TRUE(xdotool("key F3"));
    ASSERT_TRUE(playUntil(g, [&] { return g.showNetGraph; }, 20.0));
    g.conditions.lagMs = 300.0f;
    ASSERT_TRUE(playUntil(g, [&] { return g.client->stats.rttMs > 250.0f; }, 40.0));
    // A stall (a long snapshot gap or an unanswered ping) would be named before the lag: wait
    // for a frame without one.
    std::vector<gamelib::DrawRecord> graph;
    const double until = GetTime() + 30.0;
    do graph = recordFrame(g);
    while (!hasTextStarting(graph, "HIGH PING ") && GetTime() < until);
    EXPECT_TRUE(hasTextStarting(graph, "HIGH PING ")) << "the indicator names the lag";
    EXPECT_FALSE(gamelib::findCall(graph, gamelib::DrawCall::DrawLineEx).empty()) << "the graph's round-trip line";
    shot(g, "driven_net_graph.png");

    // F1: the debug panel replaces the indicator.
    ASSERT_TRUE(xdotool("key F1"));
    ASSERT_TRUE(playUntil(g, [&] { return g.showDebug; }, 20.0));
    const auto debug = recordFrame(g);
    EXPECT_TRUE(hasTextStarting(debug, "fake network: lag 300 ms [1/2]"));
    EXPECT_TRUE(hasTextStarting(debug, "PRACTICE ROOM"));
    EXPECT_TRUE(hasTextStarting(debug, "YOUR LAST SHOTS"));
    EXPECT_FALSE(hasTextStarting(debug, "HIGH PING ")) << "no indicator under the panel";
    shot(g, "driven_debug.png");

    // Pictures only: the chat entry box open over the game, and a winner plate on its own.
    g.chatOpen = true;
    g.chatLine = "gg, rematch on castle peak?";
    shot(g, "driven_chat_entry.png");
    g.chatOpen = false;
    BeginDrawing();
    ClearBackground(Color{60, 50, 44, 255});
    game::drawWinnerPlate(g.uiFont, (float)GetScreenWidth(), (float)GetScreenHeight(), "YOU WIN",
                          Color{80, 200, 90, 255}, 14, 138);
    EndDrawing();
    TakeScreenshot("shots/driven_winner_plate.png");

    std::filesystem::remove_all(home);
}

}  // namespace
