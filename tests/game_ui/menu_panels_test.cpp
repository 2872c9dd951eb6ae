// The scoreboard, map picker, round banner, chat, network indicator and debug panel: their rules
// as tables, their screens through the recording back end; and the kill icons' hardening.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/banner.h"
#include "game/chat_view.h"
#include "game/hud_lettering.h"
#include "game/kill_icons.h"
#include "game/leaderboard.h"
#include "game/map_names.h"
#include "game/net_indicator.h"
#include "hud_recording.h"

using namespace hudtest;

namespace {

// Checks the HUD panels in two ways. Pure rule functions are called directly, often from tables of
// cases. Drawing functions run inside record(), and the draw calls it returns are searched with
// findText, findCall and withColour for text, shapes and colours, which are then checked against
// positions worked out from each panel's margins and pitches. Small builders make the inputs:
// player fills a present roster slot, lines makes chat entries, calm gives quiet network numbers
// and shot fills a shot record.
net::RosterEntry player(const char* name, int kills, int deaths, bool bot = false, uint8_t color = 0) {
    net::RosterEntry e;
    e.present = true;
    e.name = name;
    e.kills = (uint16_t)kills;
    e.deaths = (uint16_t)deaths;
    e.bot = bot;
    e.color = color;
    return e;
}

// The untouched slots are left out, so five rows come back. c leads with 7 kills. b and d tie at 4
// kills and 2 deaths, so the lower slot 2 goes before 5. a's 5 deaths put it after them, and e
// with no kills is last.
TEST(Leaderboard, MostKillsThenFewestDeathsThenLowerSlot) {
    net::RosterEntry roster[net::kSlots];
    roster[0] = player("a", 4, 5);
    roster[2] = player("b", 4, 2);
    roster[3] = player("c", 7, 9);
    roster[5] = player("d", 4, 2);
    roster[7] = player("e", 0, 0);
    int order[net::kSlots];
    const int n = game::leaderboardOrder(roster, net::kSlots, order);
    ASSERT_EQ(n, 5);
    const int want[] = {3, 2, 5, 0, 7};
    for (int i = 0; i < n; ++i) EXPECT_EQ(order[i], want[i]) << i;
}

TEST(Leaderboard, LongNamesEndInDotsWithinTheirRoom) {
    const Font f = ui();  // 0.5 size per character
    // A name that already fits in the room comes back unchanged.
    EXPECT_EQ(game::shortenName(f, "Ann", 20, 0, 100), "Ann");
    const std::string s = game::shortenName(f, "Bartholomew the Magnificent", 20, 0, 100);  // 10 characters fit
    // The ten characters that fit are eight letters plus the two dots, so the dots count against
    // the room.
    EXPECT_EQ(s, "Bartholo..");
    EXPECT_EQ(game::shortenName(f, "Bartholomew", 20, 0, 5), "B..") << "one character is left, even if too wide";
}

// Vex out-kills Ann, so the own slot 0 lands on the second row. The empty name is drawn as
// someone, and the long bot name loses its BOT tag to make room.
TEST(Leaderboard, CardRowsTagsAndSubtitle) {
    net::RosterEntry roster[net::kSlots];
    roster[0] = player("Ann", 3, 1, false, 2);
    roster[1] = player("Vex", 5, 0, true, 4);
    roster[2] = player("Maximilian Longname-Smythe the Third", 1, 1, true, 5);
    roster[4] = player("", 0, 2);
    const Rectangle r{100, 100, 320, 446};
    const Records calls = record([&] { game::drawLeaderboard(ui(), r, 1.0f, roster, net::kSlots, 0, false); });
    EXPECT_EQ(findText(calls, "SCOREBOARD").size(), 1u);
    EXPECT_EQ(findText(calls, "FIRST TO 10 KILLS").size(), 1u);
    EXPECT_EQ(findText(calls, "someone").size(), 1u);
    ASSERT_EQ(findText(calls, "BOT").size(), 1u) << "only the short bot name has room for the tag";
    // Rows: pitch 30, first row 26 below the column heads at y + 66.
    const auto vex = findText(calls, "Vex");
    ASSERT_EQ(vex.size(), 1u);
    // t is the name's font size, 0.56 of the 30 pitch = 16.8, centred in a 27-high row: (27 −
    // 16.8) / 2 = 5.1, so Vex sits at y 197.1.
    const float t = 0.56f * 30.0f;
    EXPECT_FLOAT_EQ(vex[0]->rect.y, 100 + 66 + 26 + (27 - t) / 2);
    // The own row (rank 2) is brass with an ink bar.
    const auto brass = withColour(calls, DrawCall::DrawRectangleRec, game::kBrass);
    ASSERT_EQ(brass.size(), 1u);
    // The single brass fill is the top of the second row: 100 + 66 + 26 + 30 = 222.
    EXPECT_FLOAT_EQ(brass[0]->rect.y, 100 + 66 + 26 + 30);
    // No name runs into the kills column.
    const float killsX = r.x + r.width - 14 - 62;
    for (const DrawRecord& d : calls)
        if (d.call == DrawCall::DrawTextEx && d.text.find("..") != std::string::npos) {
            EXPECT_LE(d.rect.x + d.rect.width, killsX - 22) << d.text;
        }

    // With the last flag set, the card also carries the THE RANGE subtitle.
    const Records range = record([&] { game::drawLeaderboard(ui(), r, 1.0f, roster, net::kSlots, 0, true); });
    EXPECT_EQ(findText(range, "THE RANGE").size(), 1u);
}

// A card only 300 high, with no own slot (-1), first empty and then with every slot filled.
TEST(Leaderboard, EmptyRoomAndAFullRoomInAShortCard) {
    net::RosterEntry roster[net::kSlots];
    const Rectangle r{0, 0, 320, 300};
    const Records empty = record([&] { game::drawLeaderboard(ui(), r, 1.0f, roster, net::kSlots, -1, false); });
    // With no players the column heads still draw, but no rank numbers do.
    EXPECT_EQ(findText(empty, "K").size(), 1u);
    EXPECT_EQ(findText(empty, "1").size(), 0u) << "no rows";
    for (int i = 0; i < net::kSlots; ++i) roster[i] = player("P", i, 0);
    const Records full = record([&] { game::drawLeaderboard(ui(), r, 1.0f, roster, net::kSlots, -1, false); });
    const auto last = findText(full, "12");
    ASSERT_EQ(last.size(), 1u);
    // Twelve rows share the height left after the 14 margin and the 92 of heading: (300 − 14 − 92)
    // / 12 ≈ 16.2, below the usual 30. The pitch shrinks instead of letting rows run off the card.
    const float p = (300.0f - 14.0f - (66.0f + 26.0f)) / 12.0f;
    EXPECT_LT(p, 30.0f);
    // The twelfth row's text bottom must stay inside the bottom margin, at 286.
    EXPECT_LE(last[0]->rect.y + last[0]->fontSize, 300.0f - 14.0f);
}

TEST(RoundBanner, TitleStrengthAndNextLine) {
    // The title ramps in, reaching 0.3 at 0.1 s and full strength by 0.5 s. It is 0.15 at 3.4 s
    // and gone at 3.5 s. The winner line is full at 2 s, 0.3 at 5.9 s and gone at 6 s.
    EXPECT_FLOAT_EQ(game::titleStrength(0.5f), 1.0f);
    EXPECT_NEAR(game::titleStrength(3.4f), 0.15f, 1e-5);
    EXPECT_FLOAT_EQ(game::titleStrength(3.5f), 0.0f);
    EXPECT_FLOAT_EQ(game::titleStrength(0.1f), 0.3f);
    EXPECT_FLOAT_EQ(game::titleStrength(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(game::winnerStrength(6.0f), 0.0f);
    EXPECT_NEAR(game::winnerStrength(5.9f), 0.3f, 1e-5);
    EXPECT_FLOAT_EQ(game::winnerStrength(2.0f), 1.0f);
    // The line names the map after the first argument (11 names map 12, 0 names map 1) and turns
    // the second argument into a count: 138 shows 3, 360 shows 6, and 1 still shows 1.
    EXPECT_EQ(game::nextMapLine(14, 138), "NEXT: THE HALL IN 3");
    EXPECT_EQ(game::nextMapLine(11, 360), std::string("NEXT: ") + game::mapName(12) + " IN 6");
    EXPECT_EQ(game::nextMapLine(0, 1), std::string("NEXT: ") + game::mapName(1) + " IN 1");
}

TEST(RoundBanner, TitleAndWinnerPlateLayout) {
    const Records title = record([] { game::drawMapTitle(ui(), 1600, 900, "THE HALL", false, 1.0f); });
    const auto name = findText(title, "THE HALL");
    ASSERT_EQ(name.size(), 10u) << "ink outline, shadow and the text";
    // The last of the ten copies is the text itself. Its top is at 0.18 × 900 = 162, and it is
    // centred on the 800 midline.
    EXPECT_FLOAT_EQ(name.back()->rect.y, 0.18f * 900);
    EXPECT_FLOAT_EQ(name.back()->rect.x + name.back()->rect.width / 2, 800.0f);
    EXPECT_EQ(findText(title, "FIRST TO 10 KILLS")[0]->rect.y, 0.18f * 900 + 66);
    const Records range = record([] { game::drawMapTitle(ui(), 1600, 900, "FIRING RANGE", true, 1.0f); });
    EXPECT_EQ(findText(range, "WALK OVER A GUN TO SWAP TO IT").size(), 1u);
    // At 3.5 s the title strength is 0, so nothing at all is drawn.
    EXPECT_TRUE(record([] { game::drawMapTitle(ui(), 1600, 900, "THE HALL", false, 3.5f); }).empty());

    const Records plateCalls =
        record([] { game::drawWinnerPlate(ui(), 1600, 900, "YOU WIN", Color{10, 200, 30, 255}, 14, 138); });
    const auto next = findText(plateCalls, "NEXT: THE HALL IN 3");
    ASSERT_EQ(next.size(), 1u);
    // The next-map line sits 124 below the plate's 0.2 × 900 = 180 anchor, at 304.
    EXPECT_FLOAT_EQ(next[0]->rect.y, 0.2f * 900 + 124);
    const auto fill = findCall(plateCalls, DrawCall::DrawRectangleRec);
    ASSERT_GE(fill.size(), 2u);
    EXPECT_FLOAT_EQ(fill[0]->rect.width, 560.0f) << "a short headline keeps the plate 560 wide";
    // Centred on 800, the 560-wide plate starts at 520.
    EXPECT_FLOAT_EQ(fill[0]->rect.x, 800.0f - 280.0f);
    EXPECT_EQ(fill[1]->color.g, 200) << "the winner's colour bar";
    EXPECT_FLOAT_EQ(fill[1]->rect.width, 8.0f);
}

TEST(MapPicker, RowsClickAndCurrentMap) {
    const Rectangle r{1000, 100, 320, 446};
    const game::PickerLayout l = game::pickerLayout(r, 1.0f);
    // The picker's 16 rows share the card below a 72 heading and above a 14 margin: (446 − 14 −
    // 72) / 16 = 22.5 pitch. The first row is at 100 + 72 = 172.
    EXPECT_FLOAT_EQ(l.pitch, (446.0f - 14.0f - 72.0f) / 16.0f);
    EXPECT_FLOAT_EQ(l.rows[0].y, 172.0f);
    // Row 15 stands for map 200, the firing range, while row 4 is map 4.
    EXPECT_EQ(game::pickerRowMap(15), 200);
    EXPECT_EQ(game::pickerRowMap(4), 4);
    const Vector2 onRow3{l.rows[3].x + 20, l.rows[3].y + 5};
    int picked = -2;
    // Map 200 is current and the mouse sits on row 3 with the click flag set, so row 3 is
    // returned.
    const Records calls = record([&] { picked = game::drawMapPicker(ui(), r, 1.0f, 200, onRow3, true); });
    EXPECT_EQ(picked, 3);
    const auto current = withColour(calls, DrawCall::DrawRectangleRec, game::kBrass);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_FLOAT_EQ(current[0]->rect.y, l.rows[15].y) << "the firing range is the current map";
    EXPECT_EQ(findText(calls, "-").size(), 1u);
    EXPECT_EQ(findText(calls, "FIRING RANGE").size(), 1u);
    EXPECT_EQ(findText(calls, "CLICK TO SWITCH EVERYONE").size(), 1u);
    // The hovered row gets one faint ink fill at alpha 25.
    EXPECT_EQ(withColour(calls, DrawCall::DrawRectangleRec, game::alphaByte(game::kInk, 25)).size(), 1u) << "hover";
    // Without the click the hover still draws, but -1 comes back.
    record([&] { picked = game::drawMapPicker(ui(), r, 1.0f, 200, onRow3, false); });
    EXPECT_EQ(picked, -1);
}

TEST(Chat, StrengthFadesAfterElevenAndAThirdSeconds) {
    // The fade runs from 11⅓ s to 12 s. At 11.8 s, 0.7 of it has passed, which leaves 0.3, and
    // 11.3 s is still before it starts. The second flag, the box being open, keeps full strength
    // at any age.
    EXPECT_FLOAT_EQ(game::chatStrength(0.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(game::chatStrength(11.3f, false), 1.0f);
    EXPECT_NEAR(game::chatStrength(11.8f, false), 0.3f, 1e-5);
    EXPECT_LE(game::chatStrength(12.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(game::chatStrength(20.0f, true), 1.0f);
}

std::vector<game::ChatShown> lines(int n, float age) {
    std::vector<game::ChatShown> out;
    for (int i = 0; i < n; ++i) out.push_back(game::ChatShown{"Vex", Color{200, 40, 40, 255}, "line " + std::to_string(i), age});
    return out;
}

TEST(Chat, LinesShownNewestAtTheBottom) {
    // B is the bottom of the chat area: 900 − 36 − 150 = 714.
    const float B = 900 - 36 - 150;
    auto seven = lines(7, 1.0f);
    seven.back().label = "you";
    const Records closed = record([&] { game::drawChatView(ui(), 900, false, "", 0.2f, seven.data(), 7); });
    EXPECT_EQ(findText(closed, "line 0").size(), 0u) << "six lines while the box is closed";
    ASSERT_EQ(findText(closed, "line 6").size(), 1u);
    // The newest line's text top is 714 − 6 − 27 + 4 = 685, and each older line sits 30 higher.
    EXPECT_FLOAT_EQ(findText(closed, "line 6")[0]->rect.y, B - 6 - 27 + 4);
    EXPECT_FLOAT_EQ(findText(closed, "line 5")[0]->rect.y, B - 6 - 27 + 4 - 30);
    EXPECT_EQ(findText(closed, "you:").size(), 1u);
    EXPECT_EQ(findText(closed, "Vex:").size(), 5u);

    auto old = lines(2, 20.0f);
    // Lines twenty seconds old are fully faded while the box is closed, so nothing draws.
    EXPECT_TRUE(record([&] { game::drawChatView(ui(), 900, false, "", 0.2f, old.data(), 2); }).empty());
    const Records open = record([&] { game::drawChatView(ui(), 900, true, "", 0.2f, old.data(), 2); });
    EXPECT_EQ(findText(open, "line 0").size(), 1u) << "full strength while typing";
    EXPECT_EQ(findText(open, "line 0")[0]->color.a, 255);

    auto longLine = lines(1, 0.0f);
    // 200 characters cannot fit, so the line must end in dots no further right than 36 + 620 + 20
    // = 676.
    longLine[0].text = std::string(200, 'x');
    const Records cut = record([&] { game::drawChatView(ui(), 900, false, "", 0.2f, longLine.data(), 1); });
    bool dotted = false;
    for (const DrawRecord& d : cut)
        if (d.call == DrawCall::DrawTextEx && d.text.size() > 2 && d.text.compare(d.text.size() - 2, 2, "..") == 0) {
            dotted = true;
            EXPECT_LE(d.rect.x + d.rect.width, 36 + 620 + 20);
        }
    EXPECT_TRUE(dotted);
}

TEST(Chat, EntryBoxCaretWidthAndScrolling) {
    const float B = 900 - 36 - 150;
    // An open box with no text and no lines at all.
    const Records empty = record([] { game::drawChatView(ui(), 900, true, "", 0.2f, nullptr, 0); });
    const auto box = findCall(empty, DrawCall::DrawRectangleRec);
    ASSERT_FALSE(box.empty());
    EXPECT_FLOAT_EQ(box[0]->rect.width, 372.0f) << "the minimum width";
    // The box top sits 4 above B, at 710.
    EXPECT_FLOAT_EQ(box[0]->rect.y, B - 4);
    EXPECT_EQ(findText(empty, "_").size(), 1u);
    // At 3.7 s the fraction 0.7 lies in that last 0.45, so a space replaces the caret.
    const Records blink = record([] { game::drawChatView(ui(), 900, true, "", 3.7f, nullptr, 0); });
    EXPECT_EQ(findText(blink, " ").size(), 1u) << "a space for the last 0.45 s of each second";
    EXPECT_EQ(findText(blink, "ENTER TO SEND  -  ESC TO CANCEL").size(), 1u);

    // The shown text keeps its tail and the caret, drops the start, and stays inside 36 + 620 =
    // 656.
    const std::string typed = "the start of this long line scrolls out of view while the end stays " + std::string(40, 'z');
    const Records longer = record([&] { game::drawChatView(ui(), 900, true, typed, 0.2f, nullptr, 0); });
    bool found = false;
    for (const DrawRecord& d : longer)
        if (d.call == DrawCall::DrawTextEx && d.text.size() > 10 && d.text.back() == '_') {
            found = true;
            EXPECT_NE(d.text.substr(0, 9), "the start");
            EXPECT_LE(d.rect.x + d.rect.width, 36 + 620);
        }
    EXPECT_TRUE(found);
}

// Quiet numbers that sit under every limit seen in the table below.
game::NetNumbers calm() {
    game::NetNumbers n;
    n.rtt = 40;
    n.jitter = 3;
    n.snapGap = 33;
    n.pongGap = 500;
    return n;
}

TEST(NetIndicator, LevelsAndDiagnoses) {
    struct Case {
        float rtt, jitter, gap, pong;
        int level;
        const char* text;
    };
    // Each limit lies between the last row's value and the lowest row that trips it. Ping lies
    // between 130 and 140, jitter between 20 and 25, snapshot gap between 200 and 300 (700
    // stalls), and pong gap between 3000 and 3100. Ping 260 and jitter 60 reach level 2.
    const Case cases[] = {
        {40, 3, 33, 500, 0, "NETWORK OK"},
        {140, 3, 33, 500, 1, "HIGH PING 140 MS"},
        {260, 3, 33, 500, 2, "HIGH PING 260 MS"},
        {40, 25, 33, 500, 1, "UNSTABLE 25 MS JITTER"},
        {40, 60, 33, 500, 2, "UNSTABLE 60 MS JITTER"},
        {40, 3, 700, 500, 2, "CONNECTION STALLED"},
        {40, 3, 33, 3100, 2, "CONNECTION STALLED"},
        {40, 3, 300, 500, 1, "NETWORK HICCUP"},
        {130, 20, 200, 3000, 0, "NETWORK OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const game::NetNumbers n{c.rtt, c.jitter, c.gap, c.pong};
        EXPECT_EQ(game::measureNetLevel(n), c.level);
        EXPECT_EQ(game::netDiagnosis(c.level, n), c.text);
    }
    // netDiagnosis goes by the level it is given, so level 2 with calm numbers names no single
    // cause.
    EXPECT_EQ(game::netDiagnosis(2, calm()), "CONNECTION TROUBLE") << "held at 2 once the numbers calm down";
}

TEST(NetIndicator, RisesAtOnceAndHoldsThreeSeconds) {
    int level = 0;
    double hold = 0.0;
    // A rise takes effect at once and sets the hold to now + 3 (2 + 3 = 5). Lower readings are
    // ignored until that time is reached.
    game::holdNetLevel(0, 1.0, level, hold);
    EXPECT_EQ(level, 0);
    game::holdNetLevel(2, 2.0, level, hold);  // one 700 ms gap
    EXPECT_EQ(level, 2);
    EXPECT_DOUBLE_EQ(hold, 5.0);
    game::holdNetLevel(0, 2.1, level, hold);  // snapshots resume
    EXPECT_EQ(level, 2);
    game::holdNetLevel(0, 4.99, level, hold);
    EXPECT_EQ(level, 2);
    game::holdNetLevel(1, 5.0, level, hold);  // falling to 1 restarts the hold at 1
    EXPECT_EQ(level, 1);
    EXPECT_DOUBLE_EQ(hold, 8.0);
    // At 7.0 the hold to 8.0 still keeps level 1.
    game::holdNetLevel(0, 7.0, level, hold);
    EXPECT_EQ(level, 1);
    game::holdNetLevel(0, 8.0, level, hold);
    EXPECT_EQ(level, 0);
    EXPECT_DOUBLE_EQ(hold, 8.0) << "a fall to 0 leaves the hold alone";
    // With these numbers a sample is due 0.1 after the second argument: 1.1 is due, 1.05 is not.
    EXPECT_TRUE(game::netSampleDue(1.1, 1.0));
    EXPECT_FALSE(game::netSampleDue(1.05, 1.0));
}

TEST(NetIndicator, DrawsLightDiagnosisGraphAndCaption) {
    game::NetPoint ring[game::kNetSamples] = {};
    // Only slot 5 holds a sample, a level 2 one. Passing 5 as the ring position makes it the
    // oldest.
    ring[5] = game::NetPoint{140, 3, 700, 2};  // the oldest sample is slot 5
    const game::NetNumbers n{140, 3, 33, 500};
    const Records calls = record([&] { game::drawNetIndicator(ui(), 1600.0f, 1.0f, 36.0f, 0.0f, 1, 0.0, n, ring, 5); });
    ASSERT_EQ(findText(calls, "HIGH PING 140 MS").size(), 1u);
    // Level 1 draws the diagnosis in amber.
    EXPECT_TRUE(same(findText(calls, "HIGH PING 140 MS")[0]->color, Color{255, 176, 32, 255}));
    EXPECT_EQ(findText(calls, "140 ms  jit 3").size(), 1u);
    const auto light = findCall(calls, DrawCall::DrawCircleV);
    ASSERT_EQ(light.size(), 2u);
    // The light sits at the 36 margin plus its radius of 9, at x 45.
    EXPECT_FLOAT_EQ(light[0]->points[0].x, 45.0f);
    // The level 2 sample gets a translucent red bar in the graph.
    const auto red = withColour(calls, DrawCall::DrawRectangleRec, Color{226, 52, 44, 56});
    ASSERT_EQ(red.size(), 1u);
    EXPECT_FLOAT_EQ(red[0]->rect.x, 36.0f) << "the oldest sample at the left edge";
    EXPECT_EQ(findCall(calls, DrawCall::DrawLineEx).size(), 119u);
}

TEST(NetIndicator, KeepsItsMarginBelowTheTopEdgeAndShrinksOnlyToFit) {
    // The fixed-advance font: "UNSTABLE 29 MS JITTER" is 21 characters, 0.5 size each, spacing 0.22 size.
    const char* text = "UNSTABLE 29 MS JITTER";
    // 21 × 6.5 + 20 × 2.86 = 193.7 at size 13.
    const float textUnits = 21 * 0.5f * 13 + 20 * 0.22f * 13;  // at scale 1
    const game::NetIndicatorLayout top = game::netIndicatorLayout(ui(), text, 1600, 1, 36, 0);
    EXPECT_FLOAT_EQ(top.s, 1);
    EXPECT_FLOAT_EQ(top.light.x, 45);
    EXPECT_FLOAT_EQ(top.light.y, 45);
    EXPECT_FLOAT_EQ(top.lightRadius, 9);
    // The diagnosis starts 26 past the margin, at 62, and is one size (13) tall.
    EXPECT_FLOAT_EQ(top.diagnosis.x, 62);
    EXPECT_FLOAT_EQ(top.diagnosis.y, 39);
    EXPECT_FLOAT_EQ(top.diagnosis.width, textUnits);
    EXPECT_FLOAT_EQ(top.diagnosis.height, 13);
    EXPECT_FLOAT_EQ(top.card.y, 62);
    EXPECT_FLOAT_EQ(top.card.width, 240);

    const game::NetIndicatorLayout below = game::netIndicatorLayout(ui(), text, 1600, 1, 36, 90);
    EXPECT_FLOAT_EQ(below.light.y, 90 + 45) << "the margin is kept from the bar's bottom edge";
    EXPECT_FLOAT_EQ(below.diagnosis.y, 90 + 39);
    EXPECT_FLOAT_EQ(below.card.y, 90 + 62);
    EXPECT_FLOAT_EQ(below.light.x, 45);

    // A screen 200 wide at scale 1 has 128 between the margins: the card (240) is the widest part.
    const game::NetIndicatorLayout narrow = game::netIndicatorLayout(ui(), text, 200, 1, 36, 0);
    // Width 200 leaves 200 − 72 = 128. The 240 card is wider than 26 + 193.7, so the scale is 128
    // / 240 ≈ 0.533 and the card ends at 164.
    EXPECT_FLOAT_EQ(narrow.s, 128.0f / 240.0f);
    EXPECT_FLOAT_EQ(narrow.card.x + narrow.card.width, 200 - 36);
    EXPECT_LE(narrow.diagnosis.x + narrow.diagnosis.width, 200 - 36);
    // A line wider than the card sets the width instead.
    const char* longer = "UNSTABLE 29 MS JITTER AND MORE";  // 30 characters
    const float longerUnits = 30 * 0.5f * 13 + 29 * 0.22f * 13;
    const game::NetIndicatorLayout wide = game::netIndicatorLayout(ui(), longer, 200, 1, 36, 0);
    // The longer line is 30 × 6.5 + 29 × 2.86 = 277.94. With the 26 lead-in it needs 303.94, more
    // than the card, so the scale is 128 / 303.94 ≈ 0.421.
    EXPECT_FLOAT_EQ(wide.s, 128 / (26 + longerUnits));
    EXPECT_NEAR(wide.diagnosis.x + wide.diagnosis.width, 200 - 36, 1e-3f);
}

// Every record is shot 812, judged 96.4 ms back. It counts as judged (3) when it hit or came late,
// and only then carries a 1.25 cm rewind error; otherwise the error is −1.
net::ShotRecord shot(int predicted, int hit, uint8_t part, bool late, bool clamped) {
    net::ShotRecord r{};
    r.seq = 812;
    r.predicted = predicted;
    r.hit = hit;
    r.part = part;
    r.judged = hit >= 0 || late ? 3 : -1;
    r.late = late;
    r.clamped = clamped;
    r.behindMs = 96.4f;
    r.errorCm = r.judged >= 0 ? 1.25f : -1.0f;
    return r;
}

TEST(DebugPanel, ShotLinesVerdictsAndAgreement) {
    struct Case {
        net::ShotRecord r;
        const char* text;
        bool agreed;
    };
    // The verdict word comes from late first, then head (part 2), then hit, then miss. The ending
    // comes from late, then clamped, then whether what you saw matched the hit. An unjudged record
    // shows 0.00 cm, 96.4 ms shows as 96, and a late shot counts as agreed only when you saw a
    // hit.
    const Case cases[] = {
        {shot(3, -1, 0, true, false),
         "#812 LATE  you saw a hit   judged 96 ms back  rewind error 1.25 cm  they were already dead", true},
        {shot(-1, -1, 0, false, false), "#812 MISS  you saw a miss  judged 96 ms back  rewind error 0.00 cm  agreed",
         true},
        {shot(3, -1, 0, false, false), "#812 MISS  you saw a hit   judged 96 ms back  rewind error 0.00 cm  disagreed",
         false},
        {shot(-1, 3, 1, false, false), "#812 HIT   you saw a miss  judged 96 ms back  rewind error 1.25 cm  disagreed",
         false},
        {shot(3, 3, 2, false, false), "#812 HEAD  you saw a hit   judged 96 ms back  rewind error 1.25 cm  agreed", true},
        {shot(3, 3, 1, false, true),
         "#812 HIT   you saw a hit   judged 96 ms back  rewind error 1.25 cm  past the rewind limit", true},
        {shot(-1, -1, 0, true, false),
         "#812 LATE  you saw a miss  judged 96 ms back  rewind error 1.25 cm  they were already dead", false},
    };
    for (const Case& c : cases) {
        const game::DebugShotLine line = game::debugShotLine(c.r);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.agreed, c.agreed) << c.text;
    }
}

TEST(DebugPanel, LinesLegendAndShotColours) {
    game::DebugInfo d;
    d.ownId = 2;
    d.serverTick = 1200;
    d.renderTick = 1194;
    d.lag = 300;
    const net::ShotRecord agreed = shot(3, -1, 0, true, false), disagreed = shot(3, -1, 0, false, false);
    const net::ShotRecord* records[] = {&agreed, &disagreed};
    const Records calls = record([&] { game::drawDebugPanel(ui(), 1600, 900, d, records, 2); });
    // Six ticks behind 1200 is shown as 100 ms.
    EXPECT_EQ(findText(calls, "you #2   server tick 1200   drawing others at 1194.0 (100 ms behind)").size(), 1u);
    const auto legend = findText(calls, game::debugHitboxLegend(false));
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_NE(legend[0]->text.find("yellow what you saw, green what the room rewound"), std::string::npos);
    const auto heading = findText(calls, "YOUR LAST SHOTS (what you saw vs what the room judged)");
    ASSERT_EQ(heading.size(), 1u);
    // The heading follows seven 21-high lines from the top at 18, plus a 6 gap: 18 + 147 + 6 =
    // 171.
    EXPECT_FLOAT_EQ(heading[0]->rect.y, 18 + 7 * 21 + 6);
    const auto first = findText(calls, game::debugShotLine(agreed).text);
    ASSERT_EQ(first.size(), 1u);
    // An agreed shot is tinted green and a disagreed one red, each on its own 21-high line.
    EXPECT_TRUE(same(first[0]->color, Color{200, 255, 200, 255}));
    const auto second = findText(calls, game::debugShotLine(disagreed).text);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(same(second[0]->color, Color{255, 150, 150, 255}));
    EXPECT_FLOAT_EQ(second[0]->rect.y - first[0]->rect.y, 21.0f);
    d.server = "wss://example.org";
    d.room = "saloon";
    // The room line puts the room name first, then the server after an @.
    EXPECT_EQ(game::debugRoomLine(d), "ROOM saloon @ wss://example.org");
}

TEST(KillIcons, HardenedToWhiteWithBinaryAlpha) {
    unsigned char px[5 * 4] = {10, 20, 30, 0, 1, 2, 3, 127, 9, 9, 9, 128, 0, 0, 0, 255, 50, 60, 70, 200};
    Image image{px, 5, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    ASSERT_TRUE(game::hardenKillIcon(image));
    // Every pixel turns white. Alpha 127 and below becomes 0, and 128 and up becomes 255, so the
    // third pixel's 128 passes while the second's 127 does not.
    const unsigned char alpha[] = {0, 0, 255, 255, 255};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(px[4 * i], 255);
        EXPECT_EQ(px[4 * i + 1], 255);
        EXPECT_EQ(px[4 * i + 2], 255);
        EXPECT_EQ(px[4 * i + 3], alpha[i]) << i;
    }
    // Both blank pixels have alpha under 128, so nothing stays opaque and hardenKillIcon returns
    // false.
    unsigned char blank[2 * 4] = {255, 255, 255, 100, 0, 0, 0, 0};
    Image empty{blank, 2, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    EXPECT_FALSE(game::hardenKillIcon(empty)) << "nothing drawn: left out of the feed";
}

}  // namespace
