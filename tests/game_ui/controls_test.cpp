/*
 * Checks the input helpers: chat typing and sending, the network-condition keys and their limits,
 * scoped mouse sensitivity and look clamping, packing keys into tick buttons, and aim punch. Each
 * helper works only on values the test passes in, so no window is needed.
 */
#include "game/controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/player.h"

namespace {

TEST(Controls, ChatLineTakesPrintableAsciiUpTo96) {
    std::string line;
    for (int i = 0; i < 95; ++i) game::chatType(line, 'a');
    game::chatType(line, 'b');  // the 96th
    EXPECT_EQ(line.size(), 96u);
    EXPECT_EQ(line.back(), 'b');
    game::chatType(line, 'c');  // a 97th is not
    EXPECT_EQ(line.size(), 96u);
    std::string other;
    // Only printable ASCII from space to tilde is taken; tab, 31, 127 and code points above 127
    // are dropped.
    for (int c : {int('\t'), 31, 127, 0xE9, 0x263A, int(' '), int('~')}) game::chatType(other, c);
    EXPECT_EQ(other, " ~");
    game::chatBackspace(other);
    game::chatBackspace(other);
    // A backspace on an empty line leaves it empty.
    game::chatBackspace(other);
    EXPECT_EQ(other, "");
}

TEST(Controls, ChatSendDropsLeadingSpaces) {
    EXPECT_EQ(game::chatToSend("   "), "");
    EXPECT_EQ(game::chatToSend(""), "");
    // Only leading spaces go; trailing ones are sent as typed.
    EXPECT_EQ(game::chatToSend("  gg wp  "), "gg wp  ");
}

TEST(Controls, NetworkKeys) {
    net::Conditions c;
    float interp = -1.0f;
    game::networkKey(1, c, interp);
    game::networkKey(3, c, interp);
    game::networkKey(5, c, interp);
    // Lag, jitter and stalls never go below zero.
    EXPECT_EQ(c.lagMs, 0.0f);
    EXPECT_EQ(c.jitterMs, 0.0f);
    EXPECT_EQ(c.stallPercent, 0.0f);
    game::networkKey(2, c, interp);
    game::networkKey(2, c, interp);
    game::networkKey(4, c, interp);
    game::networkKey(6, c, interp);
    game::networkKey(1, c, interp);
    // Steps are 20 ms of lag, 5 ms of jitter and 1 percent of stalls, so two raises and one lower
    // leave 20 ms.
    EXPECT_EQ(c.lagMs, 20.0f);
    EXPECT_EQ(c.jitterMs, 5.0f);
    EXPECT_EQ(c.stallPercent, 1.0f);
    interp = 15.0f;
    game::networkKey(7, c, interp);
    // Key 7 lowers the value by 10. From 5 it falls to -1, the starting value, and stays there.
    EXPECT_EQ(interp, 5.0f);
    game::networkKey(7, c, interp);
    EXPECT_EQ(interp, -1.0f);
    game::networkKey(7, c, interp);
    EXPECT_EQ(interp, -1.0f);
    game::networkKey(8, c, interp);
    // Key 8 jumps from -1 to 50, then raises by 10.
    EXPECT_EQ(interp, 50.0f);
    game::networkKey(8, c, interp);
    EXPECT_EQ(interp, 60.0f);
}

// The keys stop where the options do, so a join still gets through at the worst setting.
TEST(Controls, NetworkKeysStopAtTheOptionsLimits) {
    net::Conditions c;
    float interp = -1.0f;
    for (int i = 0; i < 1000; ++i) {
        game::networkKey(2, c, interp);
        game::networkKey(4, c, interp);
        game::networkKey(6, c, interp);
    }
    // The caps are 2000 ms, 500 ms and 100 percent, and one lower from the lag cap gives 1980.
    EXPECT_EQ(c.lagMs, 2000.0f);
    EXPECT_EQ(c.jitterMs, 500.0f);
    EXPECT_EQ(c.stallPercent, 100.0f);
    game::networkKey(1, c, interp);
    EXPECT_EQ(c.lagMs, 1980.0f);
}

TEST(Controls, ScopeSensitivity) {
    EXPECT_FLOAT_EQ(game::scopeLookFactor(0.0f, 66.0f), 1.0f);
    // At full scope the rate is that of a 22-degree view: tan(11) / tan(fov / 2).
    EXPECT_NEAR(game::scopeLookFactor(1.0f, 66.0f), std::tan(11.0 * M_PI / 180.0) / std::tan(33.0 * M_PI / 180.0), 1e-6);
    const float half = game::scopeLookFactor(0.5f, 66.0f);
    EXPECT_NEAR(half, 0.5f * (1.0f + game::scopeLookFactor(1.0f, 66.0f)), 1e-6);

    float yaw = 0.0f, pitch = 0.0f, dy = 0.0f, dp = 0.0f;
    game::mouseLook(yaw, pitch, 100.0f, -1000.0f, 0.0022f, 1.0f, dy, dp);
    // 100 counts times 0.0022 is 0.22, applied as negative yaw. The -1000 vertical count drives
    // pitch past its clamp.
    EXPECT_FLOAT_EQ(dy, 0.22f);
    EXPECT_FLOAT_EQ(yaw, -0.22f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);  // clamped
    yaw = 3.1f;
    game::mouseLook(yaw, pitch, -100.0f, 0.0f, 0.0022f, 1.0f, dy, dp);
    // 3.1 + 0.22 = 3.32 passes pi and wraps by 2 pi to about -2.96.
    EXPECT_LT(yaw, 0.0f);  // wrapped past pi
}

TEST(Controls, TickButtonsAndLatches) {
    game::MoveKeys held, pressed;
    held.forward = held.right = held.fire = held.reload = true;
    pressed.fire = true;
    pressed.jump = true;
    const game::TickButtons b = game::tickButtons(held, pressed);
    EXPECT_EQ(b.held, sim::Button::Forward | sim::Button::Right | sim::Button::Fire | sim::Button::Reload);
    // Only jump, slide, fire, alt fire and throw latch; other pressed keys show only as held.
    EXPECT_EQ(b.latched, sim::Button::Fire | sim::Button::Jump);
    game::MoveKeys all;
    all.forward = all.back = all.left = all.right = all.jump = all.slide = all.fire = all.altFire = all.reload =
        all.toss = true;
    const game::TickButtons a = game::tickButtons(all, all);
    // Ten keys fill the ten low bits.
    EXPECT_EQ(a.held, 0x3FF);
    EXPECT_EQ(a.latched, sim::Button::Jump | sim::Button::Slide | sim::Button::Fire | sim::Button::AltFire |
                             sim::Button::Throw);
}

TEST(Controls, PunchedAimAndDryFirePitch) {
    float y = 0.0f, p = 0.0f;
    game::punchedAim(3.0f, 1.4f, 0.3f, 0.2f, y, p);
    // 1.4 + 0.2 clamps at 1.5, and 3.0 + 0.3 wraps to 3.3 - 2 pi.
    EXPECT_FLOAT_EQ(p, 1.5f);
    EXPECT_NEAR(y, 3.3f - 2.0f * static_cast<float>(M_PI), 1e-5);
    EXPECT_FLOAT_EQ(game::dryFirePitch(4), 1.2f);
    EXPECT_FLOAT_EQ(game::dryFirePitch(7), 1.2f);
    EXPECT_FLOAT_EQ(game::dryFirePitch(8), 1.2f);
    EXPECT_FLOAT_EQ(game::dryFirePitch(1), 1.0f);
    EXPECT_FLOAT_EQ(game::dryFirePitch(3), 1.0f);
}

}  // namespace
