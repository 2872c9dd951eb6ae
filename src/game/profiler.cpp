/*
 * Frame times and per-stage wall time, triangles and CPU time are collected only for frames after
 * the warm-up. frameStart decides whether a frame is measured and resets the marks. Each stage()
 * call charges everything since the previous mark to its label's slot and moves the marks on, so
 * stages must be called in frame order after frameStart. report sorts the frame times for
 * percentiles and averages every stage total over the number of frame times.
 */
#include "game/profiler.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace game {

// This is the POSIX per-thread CPU clock; 0.0 is returned when it cannot be read.
double threadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Profiler::frameStart(bool enabled, double sinceStart, double now, unsigned long long triangles, double cpuNow) {
    // This is decided afresh each frame. A frame before the warm-up ends, or with profiling off,
    // leaves every mark and total untouched.
    profiling = enabled && sinceStart >= kProfileWarmup;
    if (!profiling) return;
    // A frame time is start to start, so the first measured frame only sets frameMark and adds no
    // sample.
    if (frameMark > 0.0) frameMs.push_back(static_cast<float>((now - frameMark) * 1000.0));
    stageMark = now;
    frameMark = now;
    triangleMark = triangles;
    cpuMark = cpuNow;
}

void Profiler::stage(const char* label, double now, unsigned long long triangles, double cpuNow) {
    if (!profiling) return;
    int slot = -1;
    // Labels are matched by pointer, not by text, in a linear search over the slots used so far.
    for (int i = 0; i < stageCount; ++i)
        if (stageNames[i] == label) {
            slot = i;
            break;
        }
    // Beyond kMaxStages distinct labels the slot stays -1 and that stage's time is dropped. The
    // marks below still advance, so the next stage does not absorb it.
    if (slot < 0 && stageCount < kMaxStages) {
        slot = stageCount++;
        stageNames[slot] = label;
    }
    if (slot >= 0) {
        stageSeconds[slot] += now - stageMark;
        // A total that went back (a counter another run reset) counts as nothing drawn.
        if (triangles >= triangleMark) stageTriangles[slot] += static_cast<double>(triangles - triangleMark);
        // The same guard applies to the CPU clock, for example when threadCpuSeconds falls back to
        // 0.0 after a real reading.
        if (cpuNow >= cpuMark) stageCpuSeconds[slot] += cpuNow - cpuMark;
    }
    stageMark = now;
    triangleMark = triangles;
    cpuMark = cpuNow;
}

namespace {

// Each line is formatted into 256 bytes; snprintf cuts anything longer to 255 characters.
void append(std::string& out, const char* format, auto... values) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, values...);
    out += buf;
}

}  // namespace

std::string Profiler::report(const ProfileFacts& facts) const {
    if (frameMs.empty()) return "profile: no frames\n";
    std::vector<float> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    double sum = 0.0;
    for (float ms : sorted) sum += ms;
    const double avg = sum / static_cast<double>(n);
    // The index is floor(share * n), clamped to the last one. With n = 200, 0.95 picks index 190
    // and 0.99 picks index 198.
    auto at = [&](double share) {
        size_t i = static_cast<size_t>(share * static_cast<double>(n));
        return static_cast<double>(sorted[std::min(i, n - 1)]);
    };
    std::string out;
    append(out, "\nprofile: %s, %d players, %d solids, framebuffer %dx%d%s%s\n", facts.mapName.c_str(),
           facts.players, facts.solids, facts.renderWidth, facts.renderHeight, facts.noPost ? ", no post" : "",
           facts.lowDpi ? ", low dpi" : "");
    append(out, "  particles by kind: flash %d, smoke %d, chips %d, gun smoke %d, blood drops %d\n",
           facts.particleKinds[0], facts.particleKinds[1], facts.particleKinds[2], facts.particleKinds[3],
           facts.particleKinds[4]);
    append(out, "  map lights %d (in view last frame: %d), splats %zu, casings %zu, particles %zu\n", facts.mapLights,
           facts.lightsInView, facts.splats, facts.casings, facts.particles);
    // The frame rate comes from the mean time: an average of 16.67 ms prints 60 fps.
    append(out, "  %zu frames: avg %.2f ms (%.0f fps), median %.2f, 95%% %.2f, 99%% %.2f, worst %.2f\n", n, avg,
           1000.0 / avg, at(0.5), at(0.95), at(0.99), static_cast<double>(sorted.back()));
    out += facts.nosync ? "  (no GPU sync: the frame times are true, the stages only show CPU time)\n"
                        : "  (each stage waits for the GPU, so these add up to the frame; --nosync for the true "
                          "frame rate)\n";
    double total = 0.0;
    for (int i = 0; i < stageCount; ++i) total += stageSeconds[i];
    // This floor keeps the percentages finite when no stage time was recorded.
    total = std::max(total, 1e-9);
    // Times, triangles and CPU are per frame (totals divided by the n frame times); the percentage
    // is the stage's share of all stage time.
    for (int i = 0; i < stageCount; ++i)
        append(out, "  %-22s %7.2f ms  %5.1f%%  %9.0f triangles  %6.2f ms cpu\n", stageNames[i],
               stageSeconds[i] * 1000.0 / static_cast<double>(n), stageSeconds[i] * 100.0 / total,
               stageTriangles[i] / static_cast<double>(n), stageCpuSeconds[i] * 1000.0 / static_cast<double>(n));
    return out;
}

}  // namespace game
