// The death and killcam overlay through the recording back end: bars, text timing, titles and
// bottom lines for each kind of death, the killcam's parts and the respawn line.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud_lettering.h"
#include "game/hud_overlay.h"
#include "hud_recording.h"

using namespace hudtest;

namespace {

// Builds a dead player whose own id is 3, with a killer named ALICE and 90 respawn ticks.
game::OverlayInput died(float deadTime, int killer) {
    game::OverlayInput in;
    in.dead = true;
    in.deadTime = deadTime;
    in.killerId = killer;
    in.ownId = 3;
    in.killerName = "ALICE";
    in.killerColor = Color{200, 40, 40, 255};
    in.ui = ui();
    in.respawnTicks = 90;
    return in;
}

// Draws at clock time now; the respawn span output is thrown away.
Records draw(const game::OverlayInput& in, float now = 0.25f) {
    float span = 0.0f;
    return record([&] { game::drawOverlay(screen(1600, 900, now), in, span); });
}

TEST(Overlay, BarsEaseInAndTextFollows) {
    const Records early = draw(died(0.1f, 5));
    ASSERT_GE(early.size(), 3u);
    // At 0.1 s the bars are ceil(90 × (1 − (2/3)²)) = 50 of their 90 pixels.
    EXPECT_NEAR(early[0].rect.height, std::ceil(90.0f * (1.0f - (2.0f / 3.0f) * (2.0f / 3.0f))), 1e-3f);
    EXPECT_EQ(early.size(), 3u);  // two bars and the respawn line: no text yet
    const Records full = draw(died(0.4f, 5));
    EXPECT_EQ(full[0].rect.height, 90.0f);
    auto title = gamelib::findText(full, "KILLED");
    ASSERT_EQ(title.size(), 1u);
    // Once the text is in, the title is drawn at 0.85 opacity: (int)(0.85 × 255) = 216.
    EXPECT_EQ(title[0]->color.a, (unsigned char)(int)(0.85f * 255.0f));
    game::OverlayInput quarter = died(0.2f, 5);
    EXPECT_NEAR(game::overlayTextOpacity(quarter), 0.2f, 1e-5f);
    // A negative death time gives an ease of 1, fully in.
    EXPECT_FLOAT_EQ(game::overlayEase(died(-1.0f, 5)), 1.0f);
}

struct TitleCase {
    const char* name;
    int killer;
    const char* title;
    const char* bottom;
};

TEST(Overlay, TitleAndBottomLineByKiller) {
    // Only killer 5 gives KILLED and ALICE. The world (255), the player itself (3), -1 and 12 all
    // give DEAD and YOU DIED.
    const TitleCase cases[] = {
        {"another player", 5, "KILLED", "KILLED BY"},
        {"the world", 255, "DEAD", "YOU DIED"},
        {"oneself", 3, "DEAD", "YOU DIED"},
        {"nobody", -1, "DEAD", "YOU DIED"},
        {"slot 12", 12, "DEAD", "YOU DIED"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const game::OverlayInput in = died(1.0f, c.killer);
        EXPECT_STREQ(game::overlayTitle(in), c.title);
        const Records calls = draw(in);
        EXPECT_EQ(gamelib::findText(calls, c.title).size(), 1u);
        EXPECT_FALSE(gamelib::findText(calls, c.bottom).empty());
        EXPECT_EQ(gamelib::findText(calls, "ALICE").empty(), c.killer != 5);
    }
}

TEST(Overlay, KillerHealthShowsOnlyWhileTheKillerLives) {
    game::OverlayInput in = died(1.0f, 5);
    // Without killerHealthKnown neither the label nor the value is drawn.
    EXPECT_TRUE(gamelib::findText(draw(in), "THEIR HEALTH").empty());
    in.killerHealthKnown = true;
    in.killerHealth = 45;
    const Records calls = draw(in);
    auto health = gamelib::findText(calls, "45");
    ASSERT_EQ(health.size(), 10u);
    // The value ends 36 from the right edge, and its label ends 16 left of the value.
    EXPECT_FLOAT_EQ(health[9]->rect.x + health[9]->rect.width, 1600.0f - 36.0f);
    auto label = gamelib::findText(calls, "THEIR HEALTH");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_FLOAT_EQ(label[0]->rect.x + label[0]->rect.width, health[9]->rect.x - 16.0f);
}

TEST(Overlay, KillcamAndFinalKillcam) {
    game::OverlayInput cam = died(1.0f, 5);
    cam.replaying = true;
    cam.replayKillerName = "ALICE";
    cam.replayProgress = 0.5f;
    cam.replayTick = 10;
    cam.replaySlowFrom = 5;
    cam.replaySlowTo = 20;
    const Records calls = draw(cam);
    EXPECT_EQ(gamelib::findText(calls, "KILLCAM").size(), 1u);
    EXPECT_EQ(gamelib::findText(calls, "REPLAY  -  AS").size(), 1u);
    EXPECT_EQ(gamelib::findText(calls, "CLICK OR SPACE TO SKIP").size(), 1u);
    // SLOW MOTION shows because tick 10 lies inside the slow span from 5 to 20.
    EXPECT_EQ(gamelib::findText(calls, "SLOW MOTION").size(), 1u);
    // The progress bar is 0.5 × 1600 = 800 wide, in blood red.
    auto progress = withColour(calls, DrawCall::DrawRectangleRec, game::withAlpha(game::kBlood, 0.9f));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_FLOAT_EQ(progress[0]->rect.width, 800.0f);
    EXPECT_EQ(gamelib::findCall(calls, DrawCall::DrawRing).size(), 1u);  // the reticle

    game::OverlayInput fin;
    fin.replaying = true;
    fin.replayFinal = true;
    fin.replayClock = 1.0f;
    fin.replayProgress = 0.25f;
    fin.ownId = 3;
    fin.winner = 3;
    fin.winnerIsMe = true;
    fin.winnerName = "ME";
    fin.nextMapName = "THE TOWER";
    fin.countdownTicks = 301;
    fin.ui = ui();
    // The final killcam drops the skip hint. It names the winner as YOU through inkText, in 10
    // records, and 301 countdown ticks read as 6.
    const Records final = draw(fin);
    EXPECT_EQ(gamelib::findText(final, "FINAL KILLCAM").size(), 1u);
    EXPECT_TRUE(gamelib::findText(final, "CLICK OR SPACE TO SKIP").empty());
    EXPECT_EQ(gamelib::findText(final, "ROUND WON BY").size(), 1u);
    EXPECT_EQ(gamelib::findText(final, "YOU").size(), 10u);
    EXPECT_EQ(gamelib::findText(final, "NEXT: THE TOWER IN 6").size(), 1u);
    auto line = withColour(final, DrawCall::DrawRectangleRec, game::withAlpha(game::kBrass, 0.9f));
    ASSERT_EQ(line.size(), 1u);
    // The brass line is 0.25 × 1600 = 400 wide.
    EXPECT_FLOAT_EQ(line[0]->rect.width, 400.0f);
}

TEST(Overlay, VictimArrowOnlyInFrontAndAlive) {
    game::OverlayInput cam = died(1.0f, 5);
    cam.replaying = true;
    cam.victimShown = true;
    cam.victimAlive = true;
    cam.victimIsMe = true;
    cam.victimPos = Vector3{0, 0, 10};
    cam.victimCrouch = 1.6f;
    cam.camera.position = Vector3{0, 2, 0};
    cam.camera.target = Vector3{0, 2, 1};
    cam.camera.up = Vector3{0, 1, 0};
    cam.camera.fovy = 60.0f;
    // The victim arrow is two triangles with a YOU label. It disappears when the victim is behind
    // the camera or no longer alive.
    EXPECT_EQ(gamelib::findCall(draw(cam), DrawCall::DrawTriangle).size(), 2u);
    EXPECT_EQ(gamelib::findText(draw(cam), "YOU").size(), 10u);
    game::OverlayInput behind = cam;
    behind.victimPos = Vector3{0, 0, -10};
    EXPECT_TRUE(gamelib::findCall(draw(behind), DrawCall::DrawTriangle).empty());
    game::OverlayInput gone = cam;
    gone.victimAlive = false;
    EXPECT_TRUE(gamelib::findCall(draw(gone), DrawCall::DrawTriangle).empty());
}

TEST(Overlay, RedDotBlinksAndTheRespawnLineFills) {
    const game::OverlayInput in = died(1.0f, 5);
    // The red dot shows at clock 3.5 and is hidden at 3.7.
    EXPECT_EQ(gamelib::findCall(draw(in, 3.5f), DrawCall::DrawCircleV).size(), 1u);
    EXPECT_TRUE(gamelib::findCall(draw(in, 3.7f), DrawCall::DrawCircleV).empty());

    float span = 0.0f;
    game::OverlayInput r = died(1.0f, 255);
    const game::HudScreen s = screen();
    for (int ticks : {120, 60, 0}) {
        r.respawnTicks = ticks;
        const Records calls = record([&] { game::drawOverlay(s, r, span); });
        EXPECT_FLOAT_EQ(span, 2.0f);
        // span comes back 2 for every tick count, and the respawn line fills as the ticks fall
        // from 120: 60 ticks gives 800 pixels.
        EXPECT_FLOAT_EQ(calls.back().rect.width, 1600.0f * (1.0f - ticks / 120.0f));
    }
}

}  // namespace
