// The network indicator (a light, a one-line diagnosis and a twelve-second graph, shown while the
// connection is in trouble or with F3) and the debug panel (F1): the connection's numbers, the
// simulated network's settings and keys, and the last own shots beside the room's verdicts.
#pragma once

#include <cstdint>
#include <string>

#include "net/client_records.h"
#include "raylib.h"

namespace game {

// The numbers the indicator reads, in milliseconds.
struct NetNumbers {
    float rtt = 0.0f;
    float jitter = 0.0f;
    float snapGap = 0.0f;  // since the last snapshot
    float pongGap = 0.0f;  // since the last pong
};

// One graph sample, as the game keeps 120 of them.
struct NetPoint {
    float rtt = 0.0f;
    float jitter = 0.0f;
    float gap = 0.0f;
    uint8_t level = 0;
};
inline constexpr int kNetSamples = 120;

// 0 good, 1 poor, 2 bad, from the numbers of this moment.
int measureNetLevel(const NetNumbers& n);
// The level shown: it rises at once and is held for 3 s before it may fall.
void holdNetLevel(int measured, double now, int& level, double& holdUntil);
// The diagnosis line for the level shown.
std::string netDiagnosis(int level, const NetNumbers& n);
// Level colours: green, amber, red.
Color netLevelColor(int level);
// True when a sample is due (0.1 s since the last); the caller then writes slot `next`.
bool netSampleDue(double now, double lastSample);

// Where the indicator's parts go. It sits m from the screen's left edge and m below `top`: the
// screen's top edge, or the bottom of the death overlay's top bar, so the killcam's title and the
// diagnosis never share a line. On a screen too narrow for the light, the measured diagnosis and
// the card, the whole indicator shrinks to fit between the margins.
struct NetIndicatorLayout {
    float s = 0.0f;             // pixels per layout unit, after any shrinking
    Vector2 light{};            // the light's centre
    float lightRadius = 0.0f;   // its ink disc's radius
    Rectangle diagnosis{};      // the diagnosis line's box, as measured
    float diagnosisSize = 0.0f;
    Rectangle card{};           // the graph card
};
NetIndicatorLayout netIndicatorLayout(Font ui, const char* diagnosis, float screenWidth, float s, float m, float top);

// Draws the light, the diagnosis, the graph card of the ring (oldest at `next`) and its caption,
// laid out by netIndicatorLayout.
void drawNetIndicator(Font ui, float screenWidth, float s, float m, float top, int level, double now,
                      const NetNumbers& n, const NetPoint* ring, int next);

// One line of the debug panel's shot list, and whether the prediction agreed with the room.
struct DebugShotLine {
    std::string text;
    bool agreed = false;
};
DebugShotLine debugShotLine(const net::ShotRecord& r);

// What the debug panel shows besides the shot records.
struct DebugInfo {
    std::string server, room;  // empty server: the practice room
    int ownId = -1;
    double serverTick = 0.0;
    float renderTick = 0.0f;
    float rtt = 0.0f, jitter = 0.0f, interp = 0.0f;
    bool interpAdaptive = true;
    int snapsPerSec = 0;
    float bytesIn = 0.0f, bytesOut = 0.0f;
    int inFlight = 0;
    int acks = 0, corrections = 0;
    float worstCorrection = 0.0f;
    float lag = 0.0f, jitterSetting = 0.0f, stalls = 0.0f;
    bool hitboxes = false;
};
// The panel's text lines before the shot list, in order.
std::string debugRoomLine(const DebugInfo& d);
std::string debugHitboxLegend(bool on);
// The panel is as wide as its widest line (at least 560 units of a 900-high screen); where the
// screen is too narrow for that, the lettering shrinks to fit.
void drawDebugPanel(Font ui, float screenWidth, float screenHeight, const DebugInfo& d,
                    const net::ShotRecord* const* records, int count);

}  // namespace game
