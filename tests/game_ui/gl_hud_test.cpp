// The heads-up display drawn by the game in a hidden window on the virtual display: a match with
// the full HUD, low health, unarmed, the sniper scope, the pause menu, the death view, the
// killcam and the final killcam. Each picture is written as a PNG (HUD_SHOTS, else ./shots) for
// people to look at and probed at a few points.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draw_record.h"
#include "game/game.h"
#include "sim/records.h"

namespace {

constexpr int kW = 640, kH = 360;
constexpr float kU = kH / 900.0f;

std::string shotPath(const char* name) {
    const char* dir = std::getenv("HUD_SHOTS");
    std::string folder = dir && dir[0] ? dir : "shots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// Draws one frame as it stands (no input, no network step) and keeps it as a picture.
Image shoot(game::Game& g, const char* name) {
    g.render();
    const std::string path = shotPath(name);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    TakeScreenshot(path.c_str());
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "could not write " << path;
    return LoadImageFromScreen();
}

Color at(const Image& img, int x, int y) { return GetImageColor(img, x, y); }

bool near(Color c, int r, int g, int b, int tolerance) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

game::Game::Feed entry(const char* killer, const char* victim, bool mine, bool onMe, uint8_t gun, uint8_t flags,
                       float age) {
    game::Game::Feed f;
    f.killerName = killer;
    f.victimName = victim;
    f.killerColor = Color{230, 80, 60, 255};
    f.victimColor = Color{70, 140, 230, 255};
    f.mine = mine;
    f.onMe = onMe;
    f.gun = gun;
    f.flags = flags;
    f.distance = 42;
    f.age = age;
    f.head = (flags & sim::KillFlag::Unscoped) != 0;
    return f;
}

TEST(HudPictures, MatchLowHealthScopePauseDeathAndKillcam) {
    game::Options o;
    o.server.clear();
    o.bots = 3;
    o.width = kW;
    o.height = kH;
    o.msaa = false;
    o.color = 3;
    o.hat = 1;
    o.mute = true;
    o.seconds = 600;
    o.screenshot = shotPath("unused.png");  // a hidden window, a free cursor, no pause menu
    const double t0 = GetTime();
    game::Game g(o);
    std::fprintf(stderr, "built in %.1f s\n", GetTime() - t0);
    g.startRun();
    const double until = GetTime() + 60.0;
    while (GetTime() < until && !(g.client->state == 1 && g.client->haveOwn)) ASSERT_TRUE(g.frame());
    ASSERT_EQ(g.client->state, 1);
    std::fprintf(stderr, "joined after %.1f s\n", GetTime() - t0);
    for (int i = 0; i < 5; i++) ASSERT_TRUE(g.frame());
    std::fprintf(stderr, "5 frames after %.1f s\n", GetTime() - t0);
    const int me = g.client->myId;
    const int bot = me == 0 ? 1 : 0;

    // The full HUD: feed, hit marker, hurt flash, damage numbers.
    g.feed.clear();
    g.feed.push_back(entry("YOU", "Bandit Bob", true, false, 1, sim::KillFlag::Unscoped, 0.5f));
    g.feed.push_back(entry("Dusty", "YOU", false, true, 2, sim::KillFlag::Airborne | sim::KillFlag::Volley, 1.0f));
    g.feed.push_back(entry("", "Slim", false, false, 0, 0, 1.5f));
    g.feed.push_back(entry("Hank", "Rosa", false, false, 3, sim::KillFlag::LongShot | sim::KillFlag::LastRound, 2.0f));
    g.feed.back().thrown = true;
    g.feed.push_back(entry("Rosa", "Dusty", false, false, 5, 0, 2.5f));
    g.hitMarker = 0.8f;
    g.hitMarkerKill = true;
    g.damageFlash = 0.6f;
    g.damageYaw = g.yaw + 2.2f;
    const Vector3 ahead{g.camera.position.x + 3.0f * (g.camera.target.x - g.camera.position.x),
                        g.camera.position.y + 3.0f * (g.camera.target.y - g.camera.position.y),
                        g.camera.position.z + 3.0f * (g.camera.target.z - g.camera.position.z)};
    g.damageNumbers.push_back(game::Game::DamageNumber{ahead, 55, false, 0.2f});
    Image full = shoot(g, "hud_full.png");
    ASSERT_NE(full.data, nullptr);
    // The top feed card is brass, the kill-of-me card bone: probe just left of the right margin.
    const int right = kW - (int)(0.7f * 36.0f * kU) - 3;
    EXPECT_TRUE(near(at(full, right, (int)((0.7f * 36.0f + 16.5f) * kU)), 255, 186, 64, 40));
    EXPECT_TRUE(near(at(full, right, (int)((0.7f * 36.0f + 41.0f + 16.5f) * kU)), 238, 238, 240, 30));
    UnloadImage(full);

    // Low health: the cells pulse between blood red and bone.
    g.feed.clear();
    g.hitMarker = 0.0f;
    g.damageFlash = 0.0f;
    g.damageNumbers.clear();
    g.client->own.health = 20;
    g.hudHealth = 20;  // past the hit: the red trail has drained
    g.hudHealthShown = 20.0f;
    Image low = shoot(g, "hud_low_health.png");
    UnloadImage(low);
    g.client->own.health = 100;

    // Unarmed: "NO WEAPON" pulses in the ammunition corner and a brass diamond leads to a pad.
    g.client->own.gun = 0;
    Image unarmed = shoot(g, "hud_unarmed.png");
    UnloadImage(unarmed);
    g.client->own.gun = 1;

    // The sniper scope: black outside the lens, no crosshair.
    g.client->own.gun = 3;
    g.viewmodel.setWeapon(3);
    g.scope = 1.0f;
    Image scope = shoot(g, "hud_scope.png");
    EXPECT_TRUE(near(at(scope, 5, 5), 0, 0, 0, 8));
    EXPECT_TRUE(near(at(scope, kW - 5, kH - 5), 0, 0, 0, 8));
    UnloadImage(scope);
    g.scope = 0.0f;
    g.client->own.gun = 1;
    g.viewmodel.setWeapon(1);

    // The pause menu: the help card is bone in the middle of the dimmed picture.
    g.options.menu = true;
    Image pause = shoot(g, "hud_pause.png");
    const float s = kU;  // the cards' scale: the window is wide enough
    EXPECT_TRUE(near(at(pause, (int)(kW / 2 - 320 * s + 8), (int)(kH / 2 - 223 * s + 6)), 238, 238, 240, 12));
    // The practice room has no network: its light stays off however slow the first frames
    // (with a cold shader cache the round trip once held their time: "HIGH PING 6228 MS").
    EXPECT_EQ(g.netLevel, 0) << "rtt " << g.client->stats.rttMs << " ms, jitter " << g.client->stats.jitterMs
                             << " ms, since the last snapshot " << g.client->stats.sinceSnapMs << " ms";
    UnloadImage(pause);
    g.options.menu = false;

    // The death view: letterbox bars in ink, "KILLED BY" a bot.
    g.dead = true;
    g.deadTime = 1.0f;
    g.killerId = bot;
    g.feed.push_back(entry("Bot", "YOU", false, true, 2, 0, 0.4f));
    Image death = shoot(g, "hud_death.png");
    EXPECT_TRUE(near(at(death, kW / 2, 3), 14, 14, 18, 24));
    EXPECT_TRUE(near(at(death, kW / 2, kH - 3), 14, 14, 18, 24));
    UnloadImage(death);

    // The killcam overlay: title, whose eyes, progress line, reticle.
    g.replaying = true;
    g.replayKiller = bot;
    g.replayVictim = me;
    g.replayStart = 0.0f;
    g.replayEnd = 100.0f;
    g.replayTick = 50.0f;
    g.replaySlowFrom = 40.0f;
    g.replaySlowTo = 60.0f;
    sim::RemoteState killer{};
    if (g.client->remote(bot, &killer)) {  // seen from the killer's eyes, as the replay camera would
        g.replayKillerView = true;
        g.camera.position = Vector3{killer.pos.x, killer.pos.y + 1.5f, killer.pos.z};
        g.camera.target = Vector3{g.client->own.pos.x, g.client->own.pos.y + 1.0f, g.client->own.pos.z};
    }
    Image killcam = shoot(g, "hud_killcam.png");
    EXPECT_TRUE(near(at(killcam, kW / 4, (int)(0.1f * kH - 1.5f * kU)), 226, 52, 44, 60));  // the red progress line
    UnloadImage(killcam);

    // The final killcam: the winner and the next map in the bottom bar.
    g.dead = false;
    g.deadTime = -1.0f;
    g.replayFinal = true;
    g.replayClock = 1.0f;
    g.client->winner = bot;
    g.client->countdown = 301;
    Image final = shoot(g, "hud_final_killcam.png");
    EXPECT_TRUE(near(at(final, kW / 2, kH - 3), 14, 14, 18, 24));
    UnloadImage(final);

    // The winner leaves while the final killcam plays: both bars and then the plate still name them.
    g.keepNames();  // as each frame's replay step does
    const std::string winner = g.client->roster[bot].name;
    ASSERT_FALSE(winner.empty());
    g.client->roster[bot].present = false;
    const auto named = [&](const char* picture, const char* text) {
        std::vector<gamelib::DrawRecord> calls;
        {
            gamelib::ScopedRecording rec(&calls, true);
            g.render();
        }
        TakeScreenshot(shotPath(picture).c_str());
        EXPECT_FALSE(gamelib::findText(calls, text).empty()) << picture;
        EXPECT_TRUE(gamelib::findText(calls, "someone").empty()) << picture;
        EXPECT_TRUE(gamelib::findText(calls, "someone WINS").empty()) << picture;
    };
    named("hud_final_killcam_winner_left.png", winner.c_str());
    g.replaying = false;
    g.replayFinal = false;
    named("hud_winner_plate_winner_left.png", (winner + " WINS").c_str());
    g.client->roster[bot].present = true;
    g.client->winner = 255;
}

}  // namespace
