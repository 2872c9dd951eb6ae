// Network indicator and debug panel (see net_indicator.h).
#include "game/net_indicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/hud_lettering.h"
#include "game/panel_text.h"

namespace game {

// Level 2 as soon as any one of the four numbers passes its upper limit; level 0 only when
// snapGap, rtt and jitter are all within the lower limits (pongGap plays no part there); anything
// between is 1. Example: rtt 140, jitter 10, snapGap 100 gives 1, since 140 passes 130 but not
// 250.
int measureNetLevel(const NetNumbers& n) {
    if (n.snapGap > 600.0f || n.pongGap > 3000.0f || n.rtt > 250.0f || n.jitter > 50.0f) return 2;
    if (n.snapGap <= 200.0f && n.rtt <= 130.0f && n.jitter <= 20.0f) return 0;
    return 1;
}

// A worse or equal reading takes over at once, and a nonzero one restarts a 3-second hold; a
// better one is ignored until the hold runs out. Example: 2 at now 10 sets holdUntil 13, so a 0 at
// 11 is ignored and takes over at 13.
void holdNetLevel(int measured, double now, int& level, double& holdUntil) {
    if (measured >= level || now >= holdUntil) {
        level = measured;
        if (level > 0) holdUntil = now + 3.0;
    }
}

// Causes are tried in a fixed order: stall, then ping, then jitter. Because `level` may be a held
// level while the numbers have already recovered, the last line gives a generic text by level.
std::string netDiagnosis(int level, const NetNumbers& n) {
    char line[64];
    if (level == 0) return "NETWORK OK";
    if (n.snapGap > 600.0f || n.pongGap > 3000.0f) return "CONNECTION STALLED";
    if (n.rtt > 130.0f) {
        std::snprintf(line, sizeof line, "HIGH PING %.0f MS", n.rtt);
        return line;
    }
    if (n.jitter > 20.0f) {
        std::snprintf(line, sizeof line, "UNSTABLE %.0f MS JITTER", n.jitter);
        return line;
    }
    return level == 2 ? "CONNECTION TROUBLE" : "NETWORK HICCUP";
}

// Negative levels count as green and any level above 1 as red.
Color netLevelColor(int level) {
    if (level <= 0) return Color{120, 220, 130, 255};
    if (level == 1) return Color{255, 176, 32, 255};
    return Color{226, 52, 44, 255};
}

// One sample per tenth of a second, measured from the last sample taken rather than on a fixed
// grid.
bool netSampleDue(double now, double lastSample) { return now - lastSample >= 0.1; }

NetIndicatorLayout netIndicatorLayout(Font ui, const char* diagnosis, float screenWidth, float s, float m, float top) {
    // In layout units: the diagnosis starts 26 in, the card is 240 wide. Text widths grow in
    // proportion to the size (the letter spacing is a share of it), so one measure settles the fit.
    const float size = 13.0f * s;
    // Dividing by s turns the measured width back into layout units; with s at zero or below, the
    // text counts as zero wide and there is no division.
    const float textUnits = s > 0.0f ? widthOf(ui, diagnosis, size, 0.22f * size) / s : 0.0f;
    const float units = std::max(240.0f, 26.0f + textUnits);
    const float room = screenWidth - 2.0f * m;
    // Shrinks the scale so the wider of card and text fits between the margins. Example: 300 units
    // at s 2 with room 500 needs 600, so s becomes 500 / 300, about 1.67.
    if (units * s > room && room > 0.0f) s = room / units;
    NetIndicatorLayout l;
    l.s = s;
    const float y = top + m;
    l.light = Vector2{m + 9.0f * s, y + 9.0f * s};
    l.lightRadius = 9.0f * s;
    l.diagnosisSize = 13.0f * s;
    l.diagnosis = Rectangle{m + 26.0f * s, y + 3.0f * s,
                            widthOf(ui, diagnosis, l.diagnosisSize, 0.22f * l.diagnosisSize), l.diagnosisSize};
    l.card = Rectangle{m, y + 26.0f * s, 240.0f * s, 64.0f * s};
    return l;
}

void drawNetIndicator(Font ui, float screenWidth, float s, float m, float top, int level, double now,
                      const NetNumbers& n, const NetPoint* ring, int next) {
    const std::string diagnosis = netDiagnosis(level, n);
    const NetIndicatorLayout l = netIndicatorLayout(ui, diagnosis.c_str(), screenWidth, s, m, top);
    s = l.s;
    const Color c = netLevelColor(level);
    // At level 2 the light pulses between 0.2 and 1.0 opacity; the other levels draw it steady.
    const float strength = level == 2 ? 0.6f + 0.4f * std::sin(9.0f * (float)now) : 1.0f;
    DrawCircleV(l.light, l.lightRadius, kInk);
    DrawCircleV(l.light, 6.5f * s, withAlpha(c, strength));
    textLeft(ui, diagnosis.c_str(), l.diagnosis.x, l.diagnosis.y, l.diagnosisSize, 0.22f * l.diagnosisSize, c);

    const Rectangle card = l.card;
    plate(card, s, alphaByte(kInk, 178), alphaByte(kBone, 63), 1.0f);
    const float bottom = card.y + card.height;
    // Maps milliseconds, clamped to 0..300, to a height on the card, so the 100 and 200 ms guide
    // lines sit at a third and two thirds of its height.
    auto height = [&](float ms) { return std::min(std::max(ms, 0.0f), 300.0f) / 300.0f * card.height; };
    const float line = std::max(0.6f * s, 1.0f);
    DrawRectangleRec(Rectangle{card.x, bottom - height(100.0f), card.width, line}, alphaByte(kBone, 30));
    DrawRectangleRec(Rectangle{card.x, bottom - height(200.0f), card.width, line}, alphaByte(kBone, 30));
    // The card's 240 layout units split into 119 equal gaps between sample positions.
    const float step = 240.0f * s / 119.0f;
    for (int j = 0; j < kNetSamples; ++j) {
        // Reads the ring from `next` onward, wrapping, so the slot at `next` is drawn leftmost and
        // each following slot one step to the right.
        const NetPoint& p = ring[(next + j) % kNetSamples];
        const float x = card.x + (float)j * step;
        if (p.level != 0)
            DrawRectangleRec(Rectangle{x, card.y, step + 0.5f, card.height},
                             p.level >= 2 ? Color{226, 52, 44, 56} : Color{255, 176, 32, 56});
        // Gaps of 50 ms or less draw no bar.
        if (p.gap > 50.0f) {
            const float hgt = height(p.gap);
            DrawRectangleRec(Rectangle{x, bottom - hgt, std::max(step - 0.5f, 1.0f), hgt}, alphaByte(kBone, 89));
        }
    }
    const float width = std::max(1.6f * s, 1.5f);
    for (int j = 0; j + 1 < kNetSamples; ++j) {
        const NetPoint& a = ring[(next + j) % kNetSamples];
        const NetPoint& b = ring[(next + j + 1) % kNetSamples];
        DrawLineEx(Vector2{card.x + (float)j * step, bottom - height(a.rtt)},
                   Vector2{card.x + (float)(j + 1) * step, bottom - height(b.rtt)}, width, alphaByte(c, 242));
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.0f ms  jit %.0f", n.rtt, n.jitter);
    const float size = 13.0f * s, spacing = 0.04f * size;
    const float cw = widthOf(ui, caption, size, spacing);
    // The caption is right-aligned, 6 layout units in from the card's right edge.
    textLeft(ui, caption, card.x + card.width - 6.0f * s - cw, card.y + 4.0f * s, size, spacing, alphaByte(kBone, 216));
}

DebugShotLine debugShotLine(const net::ShotRecord& r) {
    const bool predictedHit = r.predicted >= 0;
    const bool judgedHit = r.hit >= 0;
    const bool late = r.late != 0;
    const char* verdict = judgedHit ? (r.part == 2 ? "HEAD" : "HIT ") : (late ? "LATE" : "MISS");
    DebugShotLine out;
    // On a judged hit, agreement means the prediction also hit. On a late miss it means the
    // prediction hit, since the target was already dead. On a plain miss it means the prediction
    // missed.
    out.agreed = judgedHit ? predictedHit : (late == predictedHit);
    // The rewind limit outranks the other notes, so a clamped shot never shows "agreed" or
    // "disagreed".
    const char* note = r.clamped ? "past the rewind limit"
                                 : (late ? "they were already dead" : (out.agreed ? "agreed" : "disagreed"));
    char line[200];
    std::snprintf(line, sizeof line, "#%u %s  you saw %s  judged %.0f ms back  rewind error %.2f cm  %s", r.seq,
                  verdict, predictedHit ? "a hit " : "a miss", r.behindMs, r.errorCm < 0.0f ? 0.0f : r.errorCm, note);
    out.text = line;
    return out;
}

std::string debugRoomLine(const DebugInfo& d) {
    // An empty server name means the room runs in this process.
    if (d.server.empty())
        return "PRACTICE ROOM: in this process, same simulation code as the room server";
    return "ROOM " + d.room + " @ " + d.server;
}

std::string debugHitboxLegend(bool on) {
    // The shot record's colours as the hitbox view draws them: yellow as seen, green as rewound.
    return std::string("F2 hitboxes: ") + (on ? "on" : "off") +
           "  (red newest snapshot, blue drawn, yellow what you saw, green what the room rewound)";
}

void drawDebugPanel(Font ui, float screenWidth, float screenHeight, const DebugInfo& d,
                    const net::ShotRecord* const* records, int count) {
    // All sizes scale from a 900-pixel-high screen.
    const float u = screenHeight / 900.0f;
    const Color amber{255, 200, 80, 255}, white{255, 255, 255, 235}, blue{180, 220, 255, 255};
    struct Line {
        std::string text;
        Color color;
        bool gapBefore;
    };
    std::vector<Line> lines;
    char line[256];
    lines.push_back({debugRoomLine(d), amber, false});
    // Ticks are turned into milliseconds at 60 per second: 6 ticks behind shows as 100 ms.
    std::snprintf(line, sizeof line, "you #%d   server tick %.0f   drawing others at %.1f (%.0f ms behind)", d.ownId,
                  d.serverTick, d.renderTick, (d.serverTick - d.renderTick) * 1000.0 / 60.0);
    lines.push_back({line, white, false});
    std::snprintf(line, sizeof line, "rtt %.0f ms   jitter %.1f ms   interp %.0f ms %s", d.rtt, d.jitter, d.interp,
                  d.interpAdaptive ? "(auto)" : "(fixed)");
    lines.push_back({line, white, false});
    std::snprintf(line, sizeof line, "snapshots %d/s   in %.1f kB/s   out %.1f kB/s   inputs in flight %d",
                  d.snapsPerSec, d.bytesIn / 1000.0f, d.bytesOut / 1000.0f, d.inFlight);
    lines.push_back({line, white, false});
    std::snprintf(line, sizeof line, "prediction: %d acks, %d corrections, worst %.1f cm (last 2 s)", d.acks,
                  d.corrections, d.worstCorrection);
    // Green only while the worst correction stays under 1 cm.
    lines.push_back({line, d.worstCorrection < 1.0f ? Color{120, 255, 140, 255} : Color{255, 120, 120, 255}, false});
    std::snprintf(line, sizeof line,
                  "fake network: lag %.0f ms [1/2]  jitter %.0f ms [3/4]  stalls %.0f%% [5/6]  interp [7/8]", d.lag,
                  d.jitterSetting, d.stalls);
    lines.push_back({line, blue, false});
    lines.push_back({debugHitboxLegend(d.hitboxes), blue, false});
    lines.push_back({"YOUR LAST SHOTS (what you saw vs what the room judged)", amber, true});
    // At most 12 shot records are listed, whatever `count` is.
    for (int i = 0; i < count && i < 12; ++i) {
        const DebugShotLine shot = debugShotLine(*records[i]);
        lines.push_back({shot.text, shot.agreed ? Color{200, 255, 200, 255} : Color{255, 150, 150, 255}, false});
    }

    // The widest line sets the panel's width; on a screen too narrow for it the text shrinks
    // (widths grow with the size, less the fixed letter spacing, so a few passes settle it).
    const float spacing = 0.5f, pad = 8.0f * u, left = 10.0f * u;
    const float room = std::max(screenWidth - 2.0f * left - 2.0f * pad, 1.0f);
    auto widest = [&](float size) {
        float w = 0.0f;
        for (const Line& l : lines) w = std::max(w, widthOf(ui, l.text.c_str(), size, spacing));
        return w;
    };
    float size = 17.0f * u;
    float w = widest(size);
    // Each pass scales the size by room / width. Because the letter spacing stays fixed, one pass
    // can leave the text slightly too wide, so up to four passes are made.
    for (int pass = 0; pass < 4 && w > room; ++pass) {
        size *= room / w;
        w = widest(size);
    }
    // The panel is at least 560 units wide, or wider to fit the text, but never wider than the
    // screen less both margins.
    const float width = std::min(std::max(560.0f * u, w + 2.0f * pad), screenWidth - 2.0f * left);
    // The backdrop's height is fixed at 520 units, whatever the number of lines.
    DrawRectangleRec(Rectangle{left, left, width, 520.0f * u}, alphaByte(kInk, 215));
    float y = 18.0f * u;
    for (const Line& l : lines) {
        if (l.gapBefore) y += 6.0f * u;
        textLeft(ui, l.text.c_str(), left + pad, y, size, spacing, l.color);
        y += 21.0f * u;
    }
}

}  // namespace game
