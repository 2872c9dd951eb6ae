// The windowed game's profiler: frame times and the split of each frame into named stages,
// measured after a warm-up and printed once as a report. Times are handed in, so the
// arithmetic is testable without a window; the game adds the GPU wait at each boundary.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace game {

// The stage labels, in the order a frame meets them. They are told apart by address, so
// every boundary must pass these very objects, never an equal text.
inline constexpr char kStageInput[] = "input, net, sim";
inline constexpr char kStageCamera[] = "camera, events";
inline constexpr char kStageVisuals[] = "update visuals";
inline constexpr char kStageShadow[] = "shadow map";
// The lit world pass in parts: sky and the town's depth, the town, pads and items (and ragdolls),
// the glow in the air, the players, then effects and rounds.
inline constexpr char kStageSky[] = "world: sky";
inline constexpr char kStageTown[] = "world: town";
inline constexpr char kStagePads[] = "world: pads, items";
inline constexpr char kStageAirGlow[] = "world: air glow";
inline constexpr char kStageBodies[] = "world: bodies";
inline constexpr char kStageWorld[] = "world: effects";
inline constexpr char kStageOutlineMask[] = "outline mask";
inline constexpr char kStageSmoke[] = "smoke (depth + puffs)";
inline constexpr char kStageGlows[] = "glows, fx, pixels";
inline constexpr char kStageOutlines[] = "outlines";
inline constexpr char kStageViewmodel[] = "viewmodel";
inline constexpr char kStagePost[] = "post (bloom, grain)";
inline constexpr char kStageHud[] = "hud";
inline constexpr char kStagePresent[] = "present";
inline constexpr int kStageLabelCount = 18;
inline constexpr int kMaxStages = 24;
// Seconds at the start of a profiled run that are never measured.
inline constexpr double kProfileWarmup = 2.0;

// What the report says about the run besides the times.
struct ProfileFacts {
    std::string mapName;
    int players = 0;
    int solids = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    bool noPost = false;
    bool lowDpi = false;
    int particleKinds[5] = {0, 0, 0, 0, 0};  // flash, smoke, chips, gun smoke, blood drops
    int mapLights = 0;
    int lightsInView = 0;
    size_t splats = 0;
    size_t casings = 0;
    size_t particles = 0;
    bool nosync = false;
};

struct Profiler {
    const char* stageNames[kMaxStages] = {};
    double stageSeconds[kMaxStages] = {};
    double stageTriangles[kMaxStages] = {};  // triangles drawn in each stage, all frames together
    // The drawing thread's own CPU time in each stage: with a GPU wait at each boundary, the rest
    // of the stage is spent waiting for the (software) rasteriser.
    double stageCpuSeconds[kMaxStages] = {};
    double cpuMark = 0.0;
    int stageCount = 0;
    double stageMark = 0.0;
    unsigned long long triangleMark = 0;  // the running triangle total at the last boundary
    bool profiling = false;
    std::vector<float> frameMs;
    double frameMark = 0.0;

    // Start of a frame: `sinceStart` is the time since the frame loop began, `now` the clock and
    // `triangles` the running total of triangles drawn.
    // `cpuNow` is the drawing thread's CPU clock.
    void frameStart(bool enabled, double sinceStart, double now, unsigned long long triangles = 0,
                    double cpuNow = 0.0);
    // Closes the stage that ends at `now` with `triangles` drawn in all; does nothing unless this
    // frame is measured.
    void stage(const char* label, double now, unsigned long long triangles = 0, double cpuNow = 0.0);
    std::string report(const ProfileFacts& facts) const;
};

// CPU seconds used so far by the calling thread.
double threadCpuSeconds();

}  // namespace game
