// The --bot mode: a client without window, audio or drawing, steered by the autopilot,
// that prints a statistics line every 5 seconds until its time is over or it disconnects.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "game/options.h"
#include "net/client.h"

namespace game {

// Returns the exit code: 0 when `seconds` is over, 1 when the connection ends or the time
// ran out before the room ever welcomed the client.
int runHeadless(const Options& options);

// Totals since the start of a headless run.
struct HeadlessTally {
    int32_t shots = 0;   // own predicted pellets
    int32_t hits = 0;    // verdicts on own shots that hit somebody
    int32_t kills = 0;
    int32_t deaths = 0;

    // Hits, kills and deaths from this frame's lists.
    void countEvents(const net::Client& client);
    void countShots(const net::Client& client);
};

// Judged shot records (error 0 or more), those within 0.01 cm, and the largest error.
struct RewindFigures {
    int32_t exact = 0;
    int32_t compared = 0;
    float worst = 0.0f;
};
RewindFigures rewindFigures(const std::deque<net::ShotRecord>& records);

// One statistics line, newline included.
std::string statsLine(double t, const net::Client& client, const HeadlessTally& tally, const RewindFigures& rewinds);

}  // namespace game
