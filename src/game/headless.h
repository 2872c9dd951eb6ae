// The --bot mode: a client without window, audio or drawing, steered by the autopilot,
// that prints a statistics line every 5 seconds until its time is over or it disconnects.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/options.h"
#include "net/client.h"

namespace game {

// Returns the exit code: 0 when `seconds` is over, 1 when the connection ends or the time
// ran out before the room ever welcomed the client.
int runHeadless(const Options& options);
// The same run with a client made already (connect()'s, or a test's over a transport of its
// own); the client is gone when this returns.
int runHeadless(const Options& options, std::unique_ptr<net::Client> client);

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

// The statistics lines are due one at each 5 s mark of the run, each mark once and in order,
// from the first frame at or after it. A mark is judged by whether the game ran when it passed:
// one that passed while the process was stopped, or between frames a second or more apart (a
// frame held up), had nothing measured at it, and its line says so, however soon the next frame came,
// right at the mark included.
struct ReportMark {
    double at;      // seconds since the start: 5, 10, ...
    bool measured;  // false: no frame ran at the mark
};
constexpr double kReportSeconds = 5.0;
// Time between two frames that the main thread neither ran nor spent in the wait it asked for
// was time the process did not run (stopped, or starved as long), wherever it fell: in a frame's
// work as in its wait. Over this much of it is a stop, as the connection's thread tells one from
// its own waits; both count on the steady clock.
constexpr double kStoppedSeconds = 0.4;
// Of `gap` seconds between two frames' readings, in which the main thread ran `ran` seconds (its
// own running time) and asked to wait `asked`: whether the process did not run for a stop's time.
bool stoppedBetween(double gap, double ran, double asked);
// The marks a frame starting at `t` reaches, passed since the frame that started at `previous`;
// `stopped`: the process did not run for a while between the two. `next` is the next mark due,
// and is moved past those returned.
std::vector<ReportMark> reportMarks(double& next, double previous, double t, bool stopped);
// The line of a mark no frame ran at, between frames that started at `previous` and `t`,
// newline included.
std::string unmeasuredLine(double mark, double previous, double t);

}  // namespace game
