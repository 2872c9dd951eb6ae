/*
 * Computes the native step and room hashes, asks a node process for the same two hashes from the
 * WebAssembly build, then plays two matches over a conditioned local network and prints one line
 * per check. play drives a net::Client with an Autopilot on a fixed 1/144 s step, and tallyRecords
 * folds the client's kept shot records into PlayStats; the *Passed and *Line functions judge and
 * print those figures. wasmHashLine spawns the program with a pipe on its standard output and
 * reads one line under a deadline, and reap makes sure the child is gone before it returns.
 * runSelftest returns 0 only when all three checks passed.
 */
#include "game/selftest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "game/autopilot.h"
#include "net/client.h"
#include "sim/check.h"
#include "sim/room.h"

// Handed to posix_spawnp so the node child runs with this process's environment.
extern char** environ;

namespace game {

namespace {

// The native hashes and the inline script are both given these four numbers, so their hashes are
// comparable only while both use the same values.
constexpr uint32_t kStepSeed = 7;
constexpr int kStepCount = 20000;
constexpr uint32_t kRoomSeed = 42;
constexpr int kRoomTicks = 7200;
// Bounds both the wait for node's line and the wait for it to exit, since both use one deadline.
constexpr int kNodeTimeoutSeconds = 60;

using Clock = std::chrono::steady_clock;

// Lets the compiler check each call's arguments against its printf-style format.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Measures first with a null buffer, then writes into a string of exactly that length; a negative
// length (an encoding error) gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf consumes `args`, so the second call needs this untouched copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    // The size passed is one more than the string's length, so the terminating NUL lands in the
    // byte std::string keeps past its end.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

// Reads one hexadecimal number like "%x"; false (and `out` untouched) when none is there.
bool readHex(const char*& p, uint32_t& out) {
    char* end = nullptr;
    errno = 0;
    // strtoull skips leading whitespace, so the space between the two hashes is passed over on the
    // second call: "0a1b2c3d 11223344" gives 0x0a1b2c3d with `p` stopping at the space, then
    // 0x11223344.
    const unsigned long long v = std::strtoull(p, &end, 16);
    // No digits were consumed.
    if (end == p) return false;
    // Too large for 32 bits: keep a value that can never match a hash's digits.
    out = (errno == ERANGE || v > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    // Advances only after a successful read, so the next call starts right after this number.
    p = end;
    return true;
}

// Waits for the child until the deadline, then kills it; always reaps it.
void reap(pid_t pid, Clock::time_point deadline) {
    // Polls without blocking every 5 ms so the deadline can be honoured.
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Either the child was reaped, or waitpid failed for a reason other than a signal and
        // there is nothing left to wait for.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the blocking wait that follows ends once the child dies; it is
    // retried only on EINTR.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The one place the room of the room hash lives: far too large for the stack.
sim::Room& hashRoom() {
    // Allocated on the heap on the first call only; every later call returns the same room.
    static const std::unique_ptr<sim::Room> room = std::make_unique<sim::Room>();
    return *room;
}

}  // namespace

// Each record becomes one log line: the common fields first, then an ending chosen by whichever
// branch the record takes.
void tallyRecords(const std::deque<net::ShotRecord>& records, PlayStats& s, std::FILE* shotLog) {
    for (const net::ShotRecord& r : records) {
        if (shotLog) {
            std::fprintf(shotLog, "  seq %u pred %d victim %d checked %d behind %.0f ms%s", r.seq, r.predicted, r.hit,
                         r.judged, static_cast<double>(r.behindMs), r.late ? " LATE" : "");
        }
        // The negated test also catches NaN, so a negative or NaN error both count as nobody.
        if (!(r.errorCm >= 0.0f)) {  // the room judged it against nobody
            ++s.nobody;
            if (shotLog) std::fputs(" nobody near, not compared\n", shotLog);
            continue;
        }
        // Checked after the nobody case, so each record lands in exactly one of nobody, clamped or
        // compared.
        if (r.clamped) {
            ++s.clamped;
            if (shotLog) std::fputs(" past the rewind limit, not compared\n", shotLog);
            continue;
        }
        ++s.compared;
        if (r.errorCm < 0.01f) ++s.exact;
        // The room counted a hit when it named a victim or marked the shot late; a prediction of
        // -1 (miss) against a room hit on player 3 is a disagreement.
        const bool roomHit = r.hit >= 0 || r.late;
        if ((r.predicted >= 0) == roomHit) ++s.agreed;
        if (r.errorCm > s.worstError) s.worstError = r.errorCm;
        if (shotLog) {
            std::fprintf(shotLog, " err %.2f cm seen (%.2f %.2f %.2f) judged (%.2f %.2f %.2f)\n",
                         static_cast<double>(r.errorCm), static_cast<double>(r.seen.feet.x),
                         static_cast<double>(r.seen.feet.y), static_cast<double>(r.seen.feet.z),
                         static_cast<double>(r.rewound.feet.x), static_cast<double>(r.rewound.feet.y),
                         static_cast<double>(r.rewound.feet.z));
        }
    }
}

PlayStats play(int bots, float seconds, net::Conditions conditions, bool fire, std::FILE* shotLog) {
    PlayStats s;
    // `conditions` is this match's own copy; the conditioner points to it until the client goes.
    auto client = std::make_unique<net::Client>(net::condition(net::connectLocal(bots, 0.5f, 0, 0), &conditions),
                                                "selftest");
    Autopilot pilot;
    pilot.fire = fire;

    // Thirty seconds give 4320 frames and forty give 5760.
    const float step = 1.0f / 144.0f;
    const float frames = seconds / step;
    // A non-positive, NaN or huge duration gives no frames, which keeps the float-to-int
    // conversion in range.
    const int count = frames > 0.0f && frames < 1e9f ? static_cast<int>(frames) : 0;
    double clock = 0.0;
    for (int i = 0; i < count; ++i) {
        // The clock is simulated, advanced by the step rather than by wall time, so a match runs
        // as fast as the machine allows.
        clock += static_cast<double>(step);
        uint16_t buttons = 0;
        float yaw = 0.0f, pitch = 0.0f;
        // The autopilot fills buttons, yaw and pitch, and the client consumes them in the same
        // frame.
        pilot.update(*client, step, buttons, yaw, pitch);
        client->frame(clock, step, buttons, yaw, pitch);
        // Added after every frame, so shots and verdicts are running sums over the match.
        s.shots += static_cast<int32_t>(client->ownShots.size());
        s.verdicts += static_cast<int32_t>(client->verdicts.size());
        for (const sim::ShotEvent& v : client->verdicts) {
            // 255 is the room's value for a verdict that struck nobody.
            if (v.hit != 255) ++s.hits;
        }
        // Keeps the largest correction the client reported after any frame.
        if (client->stats.worstCorrectionCm > s.worstCorrection) s.worstCorrection = client->stats.worstCorrectionCm;
    }
    // Acks and corrections are read once, after the last frame, as the client's totals.
    s.acks = client->stats.acks;
    s.corrections = client->stats.corrections;
    // Only the records the client still holds at the end are tallied.
    tallyRecords(client->records, s, shotLog);
    return s;
}

// More than 800 acks over the match, and not one correction.
bool predictionPassed(const PlayStats& s) { return s.acks > 800 && s.corrections == 0; }

bool lagCompensationPassed(const PlayStats& s) {
    // Every compared record must be exact and agree, at least one must be compared, and more than
    // 20 verdicts are needed so a match with hardly any judged shots fails.
    return s.compared > 0 && s.exact == s.compared && s.agreed == s.compared && s.verdicts > 20;
}

// The settings in this label are fixed text matching what runSelftest passes; changing those
// settings means changing this text too. "%%" prints one percent sign.
std::string predictionLine(const PlayStats& s) {
    return format("prediction (alone, 120 ms, 25 ms jitter, 2%% stalls, 30 s): %d acks, %d corrections, "
                  "worst error %.2f cm  %s\n",
                  s.acks, s.corrections, static_cast<double>(s.worstCorrection),
                  predictionPassed(s) ? "OK" : "FAILED");
}

std::string lagCompensationLine(const PlayStats& s) {
    return format("lag compensation (7 bots, same network, 40 s): %d pellets predicted, %d judged by the room, "
                  "%d hits; the last %d judged: %d compared (%d exact, %d agreed hit/miss, worst %.2f cm), "
                  "%d past the rewind limit, %d with nobody near  %s\n",
                  s.shots, s.verdicts, s.hits, s.compared + s.clamped + s.nobody, s.compared, s.exact, s.agreed,
                  static_cast<double>(s.worstError), s.clamped, s.nobody, lagCompensationPassed(s) ? "OK" : "FAILED");
}

WasmSide wasmHashLine(const char* program, const std::string& wasmPath, int timeoutSeconds, std::string& line) {
    line.clear();
    struct stat st {};
    // With no file at the path, no process is started.
    if (stat(wasmPath.c_str(), &st) != 0) return WasmSide::Skipped;
    // The path reaches the script as its argument, never as program text. A module that does
    // not load or lacks the exports answers with a line beginning "error: ".
    const std::string script = format(
        "let e;"
        "try{e=new WebAssembly.Instance(new WebAssembly.Module(require('fs').readFileSync(process.argv[1])),{})"
        ".exports;}catch(x){console.log('error: '+String(x&&x.message||x).split('\\n')[0].replace(/^WebAssembly\\.\\w+\\(\\): /,''));process.exit(0);}"
        "if(typeof e.wp_step_hash!=='function'||typeof e.wp_room_hash!=='function'){"
        "console.log('error: no wp_step_hash or wp_room_hash export');process.exit(0);}"
        "const h=v=>(v>>>0).toString(16).padStart(8,'0');"
        "console.log(h(e.wp_step_hash(%u,%d))+' '+h(e.wp_room_hash(%u,%d)));",
        kStepSeed, kStepCount, kRoomSeed, kRoomTicks);

    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; the write end still reaches it as fd 1, because
    // dup2 clears that flag on the new descriptor.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        line = "cannot make a pipe";
        return WasmSide::Broken;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so the child never waits on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Writable copies, because posix_spawnp takes argv as non-const char pointers.
    std::string arg0 = program, dashE = "-e", body = script, dashes = "--", path = wasmPath;
    // "--" ends node's own options, so the path reaches the script only as an argument.
    char* argv[] = {arg0.data(), dashE.data(), body.data(), dashes.data(), path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH; any non-zero result, such as no node installed, counts as
    // Skipped.
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once, so read sees end-of-file as soon as the child exits
    // instead of waiting for the deadline.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return WasmSide::Skipped;
    }

    // Like fgets with 64 bytes: up to a newline, at most 63 characters.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    bool ended = false;
    // Reads one byte at a time, so nothing past the first newline is consumed; stops at a newline,
    // 63 characters, end-of-file or the deadline.
    while (!ended && line.size() < 63 && (line.empty() || line.back() != '\n')) {
        // The time left is recomputed every round and given to poll, so the total wait never
        // exceeds the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the deadline passed; any other negative result ends the read as well.
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
        } else {
            line += c;
        }
    }
    close(fds[0]);
    // The same deadline as the read, so a child still running after it is killed.
    reap(pid, deadline);
    if (line.empty()) {
        line = "no answer";
        return WasmSide::Broken;
    }
    // rfind at position 0 is a prefix test; the seven characters of "error: " are then dropped and
    // the line's ending trimmed.
    if (line.rfind("error: ", 0) == 0) {
        line.erase(0, 7);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return WasmSide::Broken;
    }
    return WasmSide::Answered;
}

std::string wasmResultLine(const std::string& output, uint32_t step, uint32_t room, bool& passed) {
    uint32_t wasmStep = 0, wasmRoom = 0;
    const char* p = output.c_str();
    // The room hash is read only after the step hash was found; any hash not read stays 0.
    if (readHex(p, wasmStep)) readHex(p, wasmRoom);
    passed = wasmStep == step && wasmRoom == room;
    return format("determinism: wasm   step %08x room %08x  %s\n", wasmStep, wasmRoom, passed ? "MATCH" : "MISMATCH");
}

}  // namespace game

int runSelftest(const std::string& wasmPath, bool pathGiven) {
    using namespace game;
    // Both native hashes are printed and flushed before node starts, so they show even when the
    // WebAssembly side is slow.
    const uint32_t step = sim::stepHash(kStepSeed, kStepCount);
    const uint32_t room = sim::roomHash(hashRoom(), kRoomSeed, kRoomTicks);
    std::printf("determinism: native step %08x room %08x\n", step, room);
    std::fflush(stdout);

    bool determinism = true;
    std::string output;
    struct stat st{};
    // Only an explicitly given path fails when missing; a default path that is missing leads to
    // Skipped inside wasmHashLine.
    if (pathGiven && stat(wasmPath.c_str(), &st) != 0) {
        std::printf("determinism: wasm   there is no %s (given with --wasm)  FAILED\n", wasmPath.c_str());
        determinism = false;
    } else {
        switch (wasmHashLine("node", wasmPath, kNodeTimeoutSeconds, output)) {
        case WasmSide::Skipped:
            std::printf("determinism: no node or no %s, wasm side skipped\n", wasmPath.c_str());
            break;
        case WasmSide::Broken:
            std::printf("determinism: wasm   %s is not a usable room module: %s  FAILED\n", wasmPath.c_str(),
                        output.c_str());
            determinism = false;
            break;
        case WasmSide::Answered:
            // wasmResultLine writes the determinism result into `determinism`.
            std::fputs(wasmResultLine(output, step, room, determinism).c_str(), stdout);
            break;
        }
    }
    std::fflush(stdout);

    // One set of conditions for both matches; play takes its own copy for each.
    net::Conditions conditions;
    conditions.lagMs = 120.0f;
    conditions.jitterMs = 25.0f;
    conditions.stallPercent = 2.0f;
    // Any value of WP_SHOTLOG sends every kept shot record to standard output.
    std::FILE* shotLog = std::getenv("WP_SHOTLOG") ? stdout : nullptr;

    // Alone and not firing, 30 s: only prediction is judged.
    const PlayStats alone = play(0, 30.0f, conditions, false, shotLog);
    std::fputs(predictionLine(alone).c_str(), stdout);
    std::fflush(stdout);

    // Seven bots and firing, 40 s: lag compensation is judged.
    const PlayStats crowd = play(7, 40.0f, conditions, true, shotLog);
    std::fputs(lagCompensationLine(crowd).c_str(), stdout);

    const bool ok = determinism && predictionPassed(alone) && lagCompensationPassed(crowd);
    std::fputs(ok ? "selftest OK\n" : "selftest FAILED\n", stdout);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
