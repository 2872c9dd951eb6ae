/*
 * Tests game::Profiler by feeding it hand-picked clock readings. frameStart begins each frame, and
 * each stage call charges the span since the previous mark to its label's slot. Optional
 * cumulative triangle and CPU-time counters are split the same way. The first measured frameStart
 * only sets the marks, so N+1 frame starts yield N frame times. report turns the accumulators and
 * a ProfileFacts into text, and the tests read that text back by exact substrings or a regex.
 */
#include "game/profiler.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

// Runs `frames` measured frames of 10 ms each after the warm-up: every stage takes an equal
// share of the frame, except that frame i lasts (10 + i) ms.
game::Profiler profiled(int frames) {
    // The first call, at 1.0, falls in the warm-up, and later calls at 3.0 and beyond are
    // measured.
    game::Profiler p;
    const char* const labels[] = {game::kStageInput, game::kStageCamera, game::kStageVisuals};
    p.frameStart(true, 1.0, 1.0);  // still warming up
    EXPECT_FALSE(p.profiling);
    double now = 10.0;
    // This loops frames + 1 times because the first measured start only sets marks. The recorded
    // frame times are the gaps between starts: 10, 11, ... up to 9 + frames ms. The last frame is
    // staged but never timed.
    for (int i = 0; i <= frames; ++i) {
        p.frameStart(true, 3.0 + i, now);
        const double length = (10.0 + i) / 1000.0;
        // The third stage ends exactly at now + length, so the three stages cover the whole frame
        // in equal thirds and their shares add up to 100%.
        for (int s = 0; s < 3; ++s) p.stage(labels[s], now + length * (s + 1) / 3.0);
        now += length;
    }
    return p;
}

// These fixed facts are echoed in the report's header line, which the tests match verbatim.
game::ProfileFacts facts() {
    game::ProfileFacts f;
    f.mapName = "THE HALL";
    f.players = 6;
    f.solids = 120;
    f.renderWidth = 800;
    f.renderHeight = 450;
    return f;
}

TEST(Profiler, NoFramesSaysSo) {
    game::Profiler p;
    // At 0.5 the profiler is still warming up, so this frame and its stage record nothing.
    p.frameStart(true, 0.5, 0.5);
    p.stage(game::kStageInput, 0.6);
    EXPECT_EQ(p.report(facts()), "profile: no frames\n");
    // The first measured frame only sets the marks.
    p.frameStart(true, 2.0, 2.0);
    EXPECT_TRUE(p.frameMs.empty());
    EXPECT_EQ(p.report(facts()), "profile: no frames\n");
}

TEST(Profiler, TenFramesPercentilesAndShares) {
    const game::Profiler p = profiled(10);
    ASSERT_EQ(p.frameMs.size(), 10u);
    EXPECT_EQ(p.stageCount, 3);
    // Average is (10 + ... + 19) / 10 = 14.5 ms, and 1000 / 14.5 ≈ 68.97, printed as 69 fps.
    const std::string r = p.report(facts());
    // Frames of 10..19 ms: median index 5 (15 ms); 95% and 99% both the largest.
    EXPECT_NE(r.find("  10 frames: avg 14.50 ms (69 fps), median 15.00, 95% 19.00, 99% 19.00, worst 19.00\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("\nprofile: THE HALL, 6 players, 120 solids, framebuffer 800x450\n"), std::string::npos) << r;
    EXPECT_NE(r.find("each stage waits for the GPU"), std::string::npos);
    std::istringstream lines(r);
    std::string line;
    // A stage row has a 22-character label, ms with two decimals, a share with one decimal, a
    // triangle count and CPU ms. Because each share is rounded to 0.1, their sum is checked only
    // to within 0.2.
    const std::regex stageLine("^  (.{22}) +([0-9]+\\.[0-9]{2}) ms  +([0-9]+\\.[0-9])%  +([0-9]+) triangles  +([0-9]+\\.[0-9]{2}) ms cpu$");
    double share = 0.0;
    int stages = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, stageLine)) {
            share += std::stod(m[3]);
            ++stages;
        }
    }
    EXPECT_EQ(stages, 3);
    EXPECT_NEAR(share, 100.0, 0.2);
}

// Each stage gets the triangles drawn and the drawing thread's CPU time spent between its
// boundaries, reported per frame.
TEST(Profiler, TrianglesAndCpuTimePerFrameByStage) {
    game::Profiler p;
    unsigned long long drawn = 5000;  // drawn before the measured frames
    double now = 10.0;
    double cpu = 4.0;
    for (int i = 0; i <= 4; ++i) {
        // The triangle count and CPU seconds are running totals, and the profiler charges each
        // stage the difference since the previous boundary.
        p.frameStart(true, 3.0 + i, now, drawn, cpu);
        drawn += 100;  // input: no drawing of its own, but a stray flush
        p.stage(game::kStageInput, now + 0.001, drawn, cpu + 0.0002);
        drawn += 42000 + 1000 * i;
        p.stage(game::kStageShadow, now + 0.002, drawn, cpu + 0.0006);
        drawn += 30000;
        p.stage(game::kStageWorld, now + 0.003, drawn, cpu + 0.0008);
        now += 0.01;
        cpu += 0.001;
    }
    ASSERT_EQ(p.frameMs.size(), 4u);
    // Input gets the stray 100 triangles in each of the five staged frames: 5 × 100 = 500.
    EXPECT_DOUBLE_EQ(p.stageTriangles[0], 500.0);
    EXPECT_DOUBLE_EQ(p.stageTriangles[1], 42000.0 * 5 + 1000.0 * (0 + 1 + 2 + 3 + 4));
    EXPECT_DOUBLE_EQ(p.stageTriangles[2], 150000.0);
    const std::string r = p.report(facts());
    // Sums over the five frames staged, divided by the four frames timed, as the times are.
    EXPECT_NE(r.find("  shadow map                1.25 ms   33.3%      55000 triangles    0.50 ms cpu\n"), std::string::npos)
        << r;
    EXPECT_NE(r.find("  world: effects            1.25 ms   33.3%      37500 triangles    0.25 ms cpu\n"), std::string::npos)
        << r;
}

// The copy has the same text as the input label but a different address, so it gets a slot of its
// own. The second input call adds another 0.1 s to slot 0, giving 0.2.
TEST(Profiler, LabelsAreToldApartByAddress) {
    game::Profiler p;
    p.frameStart(true, 2.0, 1.0);
    static const char copy[] = "input, net, sim";
    p.stage(game::kStageInput, 1.1);
    p.stage(copy, 1.2);
    p.stage(game::kStageInput, 1.3);
    EXPECT_EQ(p.stageCount, 2);
    EXPECT_NEAR(p.stageSeconds[0], 0.2, 1e-9);
}

TEST(Profiler, ALabelPastTheLastSlotIsIgnored) {
    game::Profiler p;
    p.frameStart(true, 2.0, 0.0);
    constexpr int n = game::kMaxStages + 1;
    static char labels[n][8];
    // Each of the kMaxStages + 1 arrays has its own address, so each would need a new slot. Every
    // stage closes 1 ms after the one before.
    for (int i = 0; i < n; ++i) p.stage(labels[i], 0.001 * (i + 1));
    EXPECT_EQ(p.stageCount, game::kMaxStages);
    double sum = 0.0;
    for (int i = 0; i < p.stageCount; ++i) sum += p.stageSeconds[i];
    EXPECT_NEAR(sum, 0.001 * game::kMaxStages, 1e-9);  // the last millisecond went nowhere
    // The dropped label's span still moves the mark forward, so the next stage measures from its
    // end.
    EXPECT_DOUBLE_EQ(p.stageMark, 0.001 * n);
}

TEST(Profiler, NotProfilingAddsNothing) {
    game::Profiler p;
    // With profiling off, nothing is recorded at all, not even the first frame's marks.
    p.frameStart(false, 5.0, 5.0);
    p.stage(game::kStageInput, 6.0);
    EXPECT_EQ(p.stageCount, 0);
    EXPECT_TRUE(p.frameMs.empty());
}

TEST(Profiler, NoteLinesAndFlags) {
    const game::Profiler p = profiled(4);
    game::ProfileFacts f = facts();
    f.nosync = true;
    f.noPost = true;
    f.lowDpi = true;
    // Slot 1 of particleKinds prints as "smoke", the second name in the by-kind line.
    f.particleKinds[1] = 7;
    f.casings = 3;
    const std::string r = p.report(f);
    EXPECT_NE(r.find("  (no GPU sync: the frame times are true, the stages only show CPU time)\n"), std::string::npos);
    EXPECT_NE(r.find("framebuffer 800x450, no post, low dpi\n"), std::string::npos);
    EXPECT_NE(r.find("  particles by kind: flash 0, smoke 7, chips 0, gun smoke 0, blood drops 0\n"), std::string::npos);
    EXPECT_NE(r.find("  map lights 0 (in view last frame: 0), splats 0, casings 3, particles 0\n"), std::string::npos);
    EXPECT_NE(r.find("  input, net, sim          "), std::string::npos) << r;
}

TEST(Profiler, EveryLabelFitsItsColumn) {
    const char* const all[] = {game::kStageInput,  game::kStageCamera,      game::kStageVisuals,  game::kStageShadow,
                               game::kStageSky,    game::kStageTown,        game::kStagePads,     game::kStageAirGlow,
                               game::kStageBodies,
                               game::kStageWorld,  game::kStageOutlineMask, game::kStageSmoke,    game::kStageGlows,
                               game::kStageOutlines, game::kStageViewmodel, game::kStagePost,     game::kStageHud,
                               game::kStagePresent};
    // The static_assert keeps this list in step with the label count. Each label is checked
    // against the 22-character column that the report regex expects.
    static_assert(sizeof all / sizeof all[0] == game::kStageLabelCount);
    for (const char* label : all) EXPECT_LE(std::string(label).size(), 22u) << label;
}

}  // namespace
