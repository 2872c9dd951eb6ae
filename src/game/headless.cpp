#include "game/headless.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include "game/autopilot.h"
#include "game/connect.h"

namespace game {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int sig) { stopSignal = sig; }

// Ctrl-C, a polite kill or the terminal that started the run closing (a hang-up) ends the run
// as --seconds would, leaving the room properly. The handlers reset themselves, so a second
// signal ends the program at once. A hang-up ignored at start (nohup) stays ignored.
class StopSignals {
public:
    StopSignals() {
        stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        sigaction(SIGHUP, nullptr, &oldHup);
        if (oldHup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int caught() const { return stopSignal; }

private:
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    struct sigaction oldHup {};
};

// The calling thread's own running time (CPU time), in seconds.
double runningSeconds() {
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

void HeadlessTally::countEvents(const net::Client& client) {
    for (const sim::ShotEvent& v : client.verdicts) {
        if (v.hit != 255) ++hits;
    }
    for (const sim::KillEvent& k : client.kills) {
        if (k.killer == client.myId) ++kills;
        if (k.victim == client.myId) ++deaths;
    }
}

void HeadlessTally::countShots(const net::Client& client) { shots += static_cast<int32_t>(client.ownShots.size()); }

RewindFigures rewindFigures(const std::deque<net::ShotRecord>& records) {
    RewindFigures f;
    for (const net::ShotRecord& r : records) {
        if (!(r.errorCm >= 0.0f)) continue;
        ++f.compared;
        if (r.errorCm < 0.01f) ++f.exact;
        if (r.errorCm > f.worst) f.worst = r.errorCm;
    }
    return f;
}

std::string statsLine(double t, const net::Client& client, const HeadlessTally& tally, const RewindFigures& rewinds) {
    const net::Client::Stats& s = client.stats;
    char line[512];
    std::snprintf(line, sizeof line,
                  "[%4.0fs] id %d  rtt %.0f ms  interp %.0f ms  jitter %.1f ms  snaps/s %d  in %.1f kB/s out %.1f kB/s  "
                  "acks %d corrections %d (worst %.1f cm)  shots %d hits %d  kills %d deaths %d  "
                  "rewinds exact %d/%d (worst %.2f cm)\n",
                  t, client.myId, static_cast<double>(s.rttMs), static_cast<double>(s.interpMs),
                  static_cast<double>(s.jitterMs), s.snapsPerSec, static_cast<double>(s.bytesInPerSec / 1000.0f),
                  static_cast<double>(s.bytesOutPerSec / 1000.0f), s.acks, s.corrections,
                  static_cast<double>(s.worstCorrectionCm), tally.shots, tally.hits, tally.kills, tally.deaths,
                  rewinds.exact, rewinds.compared, static_cast<double>(rewinds.worst));
    return line;
}

std::vector<ReportMark> reportMarks(double& next, double previous, double t, bool stopped) {
    std::vector<ReportMark> marks;
    // However soon after a mark a stop ends, the frames around it show nothing of that time, nor
    // does a frame that ends the gap right at the mark: one rule for every mark, whatever the
    // frame's time.
    const bool ran = !stopped && t - previous < 1.0;
    while (t >= next) {
        marks.push_back({next, ran});
        next += kReportSeconds;
    }
    return marks;
}

bool stoppedBetween(double gap, double ran, double asked) { return gap - ran - asked > kStoppedSeconds; }

std::string unmeasuredLine(double mark, double previous, double t) {
    char line[128];
    std::snprintf(line, sizeof line, "[%4.0fs] nothing measured: no frame between %.1f s and %.1f s\n", mark, previous,
                  t);
    return line;
}

int runHeadless(const Options& options) {
    // Declared before the client, which points to it, so it outlives the client.
    net::Conditions conditions;
    conditions.lagMs = options.lag;
    conditions.jitterMs = options.jitter;
    conditions.stallPercent = options.loss;
    return runHeadless(options, connect(options, &conditions));
}

int runHeadless(const Options& options, std::unique_ptr<net::Client> client) {
    using Clock = std::chrono::steady_clock;
    StopSignals signals;

    Autopilot pilot;
    const Clock::time_point start = Clock::now();
    Clock::time_point previous = start;
    double nextReport = kReportSeconds;
    double previousT = 0.0;
    double previousRan = runningSeconds();
    HeadlessTally tally;
    bool joined = false;
    constexpr auto kWait = std::chrono::milliseconds(4);
    double asked = 0.0;  // the wait asked for since the previous reading

    for (;;) {
        const Clock::time_point reading = Clock::now();
        const double ran = runningSeconds();
        const double t = std::chrono::duration<double>(reading - start).count();
        const auto dt = static_cast<float>(std::chrono::duration<double>(reading - previous).count());
        // Judged by this thread's own running time, not by where the stop fell: one that began in
        // the previous frame's work left that frame's wait as short as asked.
        const bool stopped = stoppedBetween(t - previousT, ran - previousRan, asked);

        uint16_t buttons = 0;
        float yaw = 0.0f, pitch = 0.0f;
        pilot.update(*client, dt, buttons, yaw, pitch);
        client->frame(t, dt, buttons, yaw, pitch);
        if (client->state == 1) joined = true;

        tally.countEvents(*client);
        if (client->state == 2 || client->state == 3) {
            std::printf("disconnected: %s\n", client->error().c_str());
            std::fflush(stdout);
            client.reset();
            return 1;
        }
        tally.countShots(*client);

        if (t >= nextReport) {
            for (const ReportMark& mark : reportMarks(nextReport, previousT, t, stopped)) {
                // Until the room lets us in there is no slot and nothing measured to report.
                if (!joined) continue;
                const std::string line = mark.measured
                                             ? statsLine(mark.at, *client, tally, rewindFigures(client->records))
                                             : unmeasuredLine(mark.at, previousT, t);
                std::fputs(line.c_str(), stdout);
            }
            std::fflush(stdout);
        }
        if (signals.caught() != 0) {
            const int sig = signals.caught();
            client.reset();  // closes the connection as a player who leaves
            // Ended by the signal as before, so a shell or script sees the run interrupted.
            signal(sig, SIG_DFL);
            raise(sig);
            return 128 + sig;
        }
        if (options.seconds > 0.0f && t >= static_cast<double>(options.seconds)) {
            if (!joined) {
                std::printf("never joined: no welcome from the room in %.0f s\n", static_cast<double>(options.seconds));
                std::fflush(stdout);
            }
            client.reset();
            return joined ? 0 : 1;
        }
        std::this_thread::sleep_for(kWait);
        asked = std::chrono::duration<double>(kWait).count();
        previous = reading;
        previousT = t;
        previousRan = ran;
    }
}

}  // namespace game
