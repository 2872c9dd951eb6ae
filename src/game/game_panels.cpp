// The game's side of the pause menu's cards, the chat, the round banner, the network indicator
// and the debug panel: gathers what they read from the game and its client and draws them (the
// layouts live in leaderboard.cpp, banner.cpp, chat_view.cpp and net_indicator.cpp).
#include <vector>

#include "game/banner.h"
#include "game/chat_view.h"
#include "game/game.h"
#include "game/leaderboard.h"
#include "game/net_indicator.h"
#include "gfx/render/colors.h"

namespace game {

namespace {

// Copies the client's round-trip, jitter and the two since-last gaps (snapshot and pong) into the
// NetNumbers that measureNetLevel and drawNetIndicator both read.
NetNumbers netNumbers(const net::Client& c) {
    NetNumbers n;
    n.rtt = c.stats.rttMs;
    n.jitter = c.stats.jitterMs;
    n.snapGap = c.stats.sinceSnapMs;
    n.pongGap = c.stats.sincePongMs;
    return n;
}

}  // namespace

void Game::leaderboard(Rectangle rect, float s) {
    drawLeaderboard(uiFont, rect, s, client->roster, net::kSlots, client->myId, client->map.range);
}

void Game::mapPicker(Rectangle rect, float s) {
    // The picker's rectangle is kept every frame it is drawn, before any click is handled.
    pickerRect = rect;
    const int picked = drawMapPicker(uiFont, rect, s, client->mapId, GetMousePosition(),
                                     IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    // A negative result means nothing was clicked this frame: no message is sent and the cursor
    // stays free.
    if (picked < 0) return;
    // Clicking the map already playing sends nothing, but still closes the picker's use of the
    // cursor by capturing the mouse again.
    if (picked != client->mapId) client->sendMap(static_cast<uint8_t>(picked));
    DisableCursor();
    mouseCaptured = true;
}

void Game::drawChat() {
    // Being static, the buffer is shared by every Game and reused across calls, which holds only
    // while drawing stays on one thread.
    static std::vector<ChatShown> lines;  // kept between frames: no allocation per frame
    lines.clear();
    const int limit = chatLinesShown(chatOpen);
    // Keeps the newest `limit` entries; with 10 entries and a limit of 6, first is 4 and entries 4
    // to 9 are shown, oldest first.
    const size_t first = chat.size() > (size_t)limit ? chat.size() - (size_t)limit : 0;
    for (size_t i = first; i < chat.size(); ++i) {
        const ChatEntry& e = chat[i];
        ChatShown line;
        // The label comes from the notice's own label first, then "you" for the local player, then
        // the sender's name.
        line.label = !e.label.empty() ? e.label : e.from == client->myId ? std::string("you") : nameOf(e.from);
        line.color = colorOf(e.from);
        line.text = e.text;
        line.age = e.age;
        lines.push_back(std::move(line));
    }
    drawChatView(uiFont, (float)GetScreenHeight(), chatOpen, chatLine, (float)GetTime(), lines.data(),
                 (int)lines.size());
}

void Game::roundBanner() {
    const float sw = (float)GetScreenWidth(), sh = (float)GetScreenHeight();
    const int winner = client->winner;
    // 255 means no winner yet: the map title shows instead, except in the dressing room.
    if (winner == 255) {
        if (!dressing) drawMapTitle(uiFont, sw, sh, client->map.name, client->map.range, mapClock);
        return;
    }
    // While the final replay runs, the winner plate is not drawn.
    if (replayFinal) return;
    const std::string headline = winner == client->myId ? std::string("YOU WIN") : shownName(Named::Winner) + " WINS";
    const Color color = shownColor(Named::Winner);
    drawWinnerPlate(uiFont, sw, sh, headline.c_str(), color, client->mapId, client->countdown);
}

void Game::netIndicator(float s, float m, float top) {
    const NetNumbers n = netNumbers(*client);
    const double now = GetTime();
    const int measured = measureNetLevel(n);
    // The shown level passes through holdNetLevel, with netLevel and netHoldUntil as its state,
    // while each sample keeps the raw measured level.
    holdNetLevel(measured, now, netLevel, netHoldUntil);
    if (netSampleDue(now, netSampleTime)) {
        NetSample& p = netSamples[netSampleNext];
        p.rtt = n.rtt;
        p.jitter = n.jitter;
        p.gap = n.snapGap;
        p.level = static_cast<uint8_t>(measured);
        // The samples form a ring: netSampleNext wraps to 0 after the last slot and always marks
        // the slot written next, so it is the oldest one.
        netSampleNext = (netSampleNext + 1) % kNetSamples;
        netSampleTime = now;
    }
    // Sampling above goes on while nothing is drawn, so the graph has history as soon as it is
    // shown.
    if (netLevel <= 0 && !showNetGraph) return;
    NetPoint ring[kNetSamples];
    for (int i = 0; i < kNetSamples; ++i)
        ring[i] = NetPoint{netSamples[i].rtt, netSamples[i].jitter, netSamples[i].gap, netSamples[i].level};
    drawNetIndicator(uiFont, (float)GetScreenWidth(), s, m, top, netLevel, now, n, ring, netSampleNext);
}

void Game::debugPanel() {
    const net::Client& c = *client;
    DebugInfo d;
    d.server = options.server;
    d.room = options.room;
    d.ownId = c.myId;
    d.serverTick = c.serverTick;
    d.renderTick = c.renderTick;
    d.rtt = c.stats.rttMs;
    d.jitter = c.stats.jitterMs;
    d.interp = c.stats.interpMs;
    // A negative interpolation delay setting means the delay is adaptive.
    d.interpAdaptive = c.interpDelayMs < 0.0f;
    d.snapsPerSec = c.stats.snapsPerSec;
    d.bytesIn = c.stats.bytesInPerSec;
    d.bytesOut = c.stats.bytesOutPerSec;
    d.inFlight = c.stats.unacked;
    d.acks = c.stats.acks;
    d.corrections = c.stats.corrections;
    d.worstCorrection = c.stats.worstCorrectionCm;
    d.lag = conditions.lagMs;
    d.jitterSetting = conditions.jitterMs;
    d.stalls = conditions.stallPercent;
    d.hitboxes = showHitboxes;
    // Passes at most the first 12 records in the client's order, as pointers that are valid only
    // during this call.
    const net::ShotRecord* records[12];
    int count = 0;
    for (const net::ShotRecord& r : c.records) {
        if (count == 12) break;
        records[count++] = &r;
    }
    drawDebugPanel(uiFont, (float)GetScreenWidth(), (float)GetScreenHeight(), d, records, count);
}

}  // namespace game
