// Killcam pacing and the triggers of both killcams on a client with a hand-made replay buffer.
#include <gtest/gtest.h>

#include "game/replay.h"
#include "gfx/render/colors.h"
#include "game_rig.h"

namespace {

using testutil::GameRig;

TEST(GameReplayPace, LeadInFitsTheTimeLeft) {
    // A respawn due in 1.5 s, 0.35 s after the death: 24 ticks of lead-in.
    const game::ReplayPlan p = game::planReplay(0.0f, 500.0f, 1.5f - 0.15f, false);
    ASSERT_TRUE(p.fits);
    EXPECT_NEAR(p.start, 500.0f - 10.0f - 24.0f, 1e-3f);
    EXPECT_EQ(p.end, 500.0f + 8.0f + 12.0f);
    EXPECT_EQ(p.slowFrom, 490.0f);
    EXPECT_EQ(p.slowTo, 508.0f);
    EXPECT_FLOAT_EQ(p.slow, 0.4f);
    // Too short: under 18 ticks of lead-in.
    EXPECT_FALSE(game::planReplay(0.0f, 500.0f, 0.95f + 17.0f / 60.0f, false).fits);
    // The lead-in is capped, and the start never lies before the buffer.
    EXPECT_EQ(game::planReplay(0.0f, 500.0f, 100.0f, false).start, 500.0f - 10.0f - 96.0f);
    EXPECT_EQ(game::planReplay(450.0f, 500.0f, 100.0f, false).start, 450.0f);
    const game::ReplayPlan f = game::planReplay(0.0f, 500.0f, 100.0f, true);
    EXPECT_EQ(f.start, 500.0f - 24.0f - 120.0f);
    EXPECT_EQ(f.end, 500.0f + 18.0f + 24.0f);
}

TEST(GameReplayPace, SlowWindowIsStrictAndTheClockWaitsForSnapshots) {
    game::ReplayPlan p;
    p.slowFrom = 100.0f;
    p.slowTo = 110.0f;
    p.slow = 0.4f;
    EXPECT_FLOAT_EQ(game::replayAdvance(100.0f, 0.1f, p, 1000.0f), 106.0f);  // on the bound: full speed
    EXPECT_FLOAT_EQ(game::replayAdvance(101.0f, 0.1f, p, 1000.0f), 103.4f);
    EXPECT_FLOAT_EQ(game::replayAdvance(110.0f, 0.1f, p, 1000.0f), 116.0f);
    EXPECT_FLOAT_EQ(game::replayAdvance(50.0f, 0.1f, p, 53.0f), 53.0f);
    EXPECT_FLOAT_EQ(game::replayAdvance(60.0f, 0.1f, p, 53.0f), 60.0f);  // never backwards
}

// A rig whose replay buffer covers ticks 0..600 with players 0 (the local one), 1 and 2.
struct ReplayRig : GameRig {
    ReplayRig() {
        for (uint32_t t = 0; t <= 600; t += 3) addSnap(client->replaySnaps, t, {0, 1, 2});
    }
    void kill(uint32_t tick, uint8_t killer, uint8_t victim) {
        net::Client::ReplayEvent e{};
        e.tick = tick;
        e.kind = 1;
        e.kill.killer = killer;
        e.kill.victim = victim;
        e.kill.dir = {0, 0, 1};
        e.kill.part = sim::HitPart::Body;
        client->replayEvents.push_back(e);
    }
};

TEST(GameReplay, NormalKillcamStartsAfterTheDeathAndOnlyOnce) {
    ReplayRig rig;
    game::Game& g = rig.g();
    g.dead = true;
    g.killerId = 2;
    g.startKillcam();
    rig.client->deathTick = 500;
    rig.client->respawnTimer = 90;  // 1.5 s
    g.deadTime = 0.3f;
    g.updateReplay(0.016f);
    EXPECT_FALSE(g.replaying);
    g.deadTime = 0.35f;
    g.updateReplay(0.0f);
    ASSERT_TRUE(g.replaying);
    EXPECT_FALSE(g.replayFinal);
    EXPECT_EQ(g.replayKiller, 2);
    EXPECT_EQ(g.replayVictim, 0);
    EXPECT_NEAR(g.replayStart, 500.0f - 10.0f - 24.0f, 1e-3f);
    EXPECT_EQ(rig.client->replayClock, g.replayStart);
    for (int s : g.seenShots) EXPECT_EQ(s, -1);
    // A click ends it and counts it shown; no second try for this death.
    g.killcamSkip = true;
    g.updateReplay(0.016f);
    EXPECT_FALSE(g.replaying);
    EXPECT_TRUE(g.killcamShown);
    EXPECT_EQ(rig.client->replayClock, -1.0f);
    g.killcamSkip = false;
    g.updateReplay(0.016f);
    EXPECT_FALSE(g.replaying);
}

TEST(GameReplay, TooShortOrKillerlessDeathGivesNoKillcam) {
    for (int killer : {2, 255, -1}) {
        ReplayRig rig;
        game::Game& g = rig.g();
        g.dead = true;
        g.killerId = killer;
        g.startKillcam();
        rig.client->deathTick = 500;
        rig.client->respawnTimer = killer == 2 ? 60 : 90;  // 1 s left: too short
        g.deadTime = 0.4f;
        g.updateReplay(0.016f);
        EXPECT_FALSE(g.replaying) << killer;
        EXPECT_TRUE(g.killcamShown) << killer;
    }
}

TEST(GameReplay, PlaybackBurstsTheVictimAndEndsAtTheRespawn) {
    ReplayRig rig;
    game::Game& g = rig.g();
    rig.kill(500, 2, 0);
    g.dead = true;
    g.killerId = 2;
    g.startKillcam();
    rig.client->deathTick = 500;
    rig.client->respawnTimer = 90;
    g.deadTime = 0.35f;
    g.updateReplay(0.0f);
    ASSERT_TRUE(g.replaying);
    rig.sounds.clear();
    int frames = 0;
    while (g.replaying && !g.replayVictimGone && frames < 200) {
        g.updateReplay(0.05f);
        ++frames;
    }
    EXPECT_TRUE(g.replayVictimGone);
    EXPECT_EQ(rig.of(sfx::Id::Burst).size(), 1u);  // the victim was read before it went
    EXPECT_EQ(rig.of(sfx::Id::Thump).size(), 1u);
    EXPECT_GE(g.jolt, 0.5f);
    sim::RemoteState s{};
    EXPECT_FALSE(g.shown(0, &s));
    EXPECT_FALSE(g.shown(2, &s));  // seen through the killer's eyes
    // The respawn is 0.1 s away: the killcam ends.
    rig.client->respawnTimer = 6;
    g.updateReplay(0.016f);
    EXPECT_FALSE(g.replaying);
    EXPECT_TRUE(g.killcamShown);
}

TEST(GameReplay, FinalKillcamReplaysTheWinnersLatestKillOnce) {
    ReplayRig rig;
    game::Game& g = rig.g();
    rig.kill(300, 1, 2);
    rig.kill(500, 1, 0);
    rig.kill(520, 2, 0);
    rig.client->winner = 1;
    rig.client->countdown = 600;
    g.updateReplay(0.2f);
    EXPECT_FALSE(g.replaying);
    EXPECT_GT(g.finalDelay, 0.0f);
    g.updateReplay(0.2f);
    EXPECT_FALSE(g.replaying);
    g.updateReplay(0.2f);
    ASSERT_TRUE(g.replaying);
    EXPECT_TRUE(g.replayFinal);
    EXPECT_EQ(g.replayKillTick, 500.0f);
    EXPECT_EQ(g.replayVictim, 0);
    EXPECT_EQ(g.finalDelay, 0.0f);
    // A click does not end it.
    g.killcamSkip = true;
    g.updateReplay(0.016f);
    EXPECT_TRUE(g.replaying);
    // Ended by hand, it does not start again while the same winner stands.
    g.stopReplay();
    for (int i = 0; i < 5; ++i) g.updateReplay(0.2f);
    EXPECT_FALSE(g.replaying);
    // A new match ends a final replay.
    g.updateReplay(0.0f);
    rig.client->winner = 255;
    g.updateReplay(0.016f);
    EXPECT_EQ(g.seenWinner, 255);
}

// A player who joins as a match ends sits in the dressing room: no killcam (and its
// first-person gun) takes the screen from it.
TEST(GameReplay, NoKillcamPlaysInTheDressingRoom) {
    ReplayRig rig;
    game::Game& g = rig.g();
    g.dressing = true;
    rig.kill(500, 1, 0);
    rig.client->winner = 1;
    rig.client->countdown = 600;
    for (int i = 0; i < 5; ++i) g.updateReplay(0.2f);
    EXPECT_FALSE(g.replaying);
    EXPECT_FALSE(g.startReplay(1, 0, 500.0f, 5.0f, false));
    g.dressing = false;
    EXPECT_TRUE(g.startReplay(1, 0, 500.0f, 5.0f, false));
}

TEST(GameReplay, WinnerGoneDuringTheCountdownCancelsIt) {
    ReplayRig rig;
    game::Game& g = rig.g();
    rig.kill(500, 1, 0);
    rig.client->winner = 1;
    rig.client->countdown = 600;
    g.updateReplay(0.2f);
    rig.client->winner = 255;
    g.updateReplay(0.2f);
    EXPECT_EQ(g.finalDelay, 0.0f);
    EXPECT_FALSE(g.finalPending);
    for (int i = 0; i < 5; ++i) g.updateReplay(0.2f);
    EXPECT_FALSE(g.replaying);
    // Normal killcams work again.
    g.dead = true;
    g.killerId = 1;
    g.startKillcam();
    rig.client->deathTick = 500;
    rig.client->respawnTimer = 90;
    g.deadTime = 0.4f;
    g.updateReplay(0.016f);
    EXPECT_TRUE(g.replaying);
    EXPECT_FALSE(g.replayFinal);
}

TEST(GameReplay, TheOwnDeathEndsANormalReplayUnshownButKeepsAFinalOne) {
    ReplayRig rig;
    game::Game& g = rig.g();
    ASSERT_TRUE(g.startReplay(1, 2, 400.0f, 3.0f, false));
    g.startKillcam();
    EXPECT_FALSE(g.replaying);
    EXPECT_FALSE(g.killcamShown);
    ASSERT_TRUE(g.startReplay(1, 2, 400.0f, 5.0f, true));
    g.startKillcam();
    EXPECT_TRUE(g.replaying);
    EXPECT_FALSE(g.startReplay(1, 1, 400.0f, 5.0f, true));   // same slot
    EXPECT_FALSE(g.startReplay(1, 7, 400.0f, 5.0f, true));   // not in the buffer
    EXPECT_FALSE(g.startReplay(1, 2, 900.0f, 5.0f, true));   // beyond the buffer
}

// The roster of the replay rig: the local player and two others, each with a name and colour.
void seat(net::Client& c, int slot, const char* name, uint8_t color) {
    c.roster[slot].present = true;
    c.roster[slot].name = name;
    c.roster[slot].color = color;
}

TEST(GameReplay, PlayersWhoLeaveKeepTheirNamesWhileTheyAreShown) {
    ReplayRig rig;
    game::Game& g = rig.g();
    net::Client& c = *rig.client;
    seat(c, 0, "Player", 2);
    seat(c, 1, "Rook", 5);
    seat(c, 2, "Vex", 8);
    rig.kill(500, 1, 2);
    c.winner = 1;
    c.countdown = 600;
    for (int i = 0; i < 3; ++i) g.updateReplay(0.2f);
    ASSERT_TRUE(g.replaying);
    ASSERT_TRUE(g.replayFinal);

    // The winner and the victim leave during the final killcam; someone new takes the winner's slot.
    c.roster[1].present = false;
    c.roster[2].present = false;
    g.updateReplay(0.016f);
    EXPECT_EQ(g.nameOf(1), "someone");
    EXPECT_EQ(g.shownName(game::Named::Winner), "Rook");
    EXPECT_EQ(g.shownName(game::Named::ReplayKiller), "Rook");
    EXPECT_EQ(g.shownName(game::Named::ReplayVictim), "Vex");
    seat(c, 1, "Newcomer", 9);
    g.updateReplay(0.016f);
    EXPECT_EQ(g.shownName(game::Named::Winner), "Rook");
    EXPECT_EQ(g.shownName(game::Named::ReplayKiller), "Rook");
    const Color rook = gfx::playerColor(5);
    EXPECT_EQ(g.shownColor(game::Named::Winner).r, rook.r);
    EXPECT_EQ(g.shownColor(game::Named::Winner).g, rook.g);
    EXPECT_EQ(g.shownColor(game::Named::Winner).b, rook.b);

    // After the killcam the winner plate still names them, until the next match begins.
    g.stopReplay();
    g.updateReplay(0.016f);
    EXPECT_EQ(g.shownName(game::Named::Winner), "Rook");
    c.winner = 255;
    g.updateReplay(0.016f);
    c.winner = 1;  // the newcomer wins the next match
    g.updateReplay(0.016f);
    EXPECT_EQ(g.shownName(game::Named::Winner), "Newcomer");

    // Killed by a player who then leaves: "KILLED BY" keeps the killer's name.
    seat(c, 2, "Vex", 8);
    g.dead = true;
    g.killerId = 2;
    g.startKillcam();
    c.roster[2].present = false;
    g.updateReplay(0.016f);
    EXPECT_EQ(g.shownName(game::Named::Killer), "Vex");
    // A name never kept falls back to the roster's answer.
    g.killerId = 255;
    EXPECT_EQ(g.shownName(game::Named::Killer), "the desert");
}

}  // namespace
