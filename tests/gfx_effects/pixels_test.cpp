// Pixel bursts without a window: the burst, the hand-off with the worker, the physics step,
// the quad build and the glow clustering.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/picture.h"
#include "gfx/render/pixels.h"
#include "test_map.h"

namespace {

using gfx::Pixels;

// Builds cameras through picture::lookAt with a 70 degree view; kCamera sits at z = -6 looking at
// (0, 1, 0), so a pixel at z = -7 lies behind it.
Camera3D cameraAt(Vector3 pos, Vector3 target) { return picture::lookAt(pos, target, 70); }

const Camera3D kCamera = cameraAt({0, 1.5f, -6}, {0, 1, 0});

// Runs one job and waits for it.
void runJob(Pixels& px, const sim::Map* map, float dt, float time = 0.0f, Camera3D cam = kCamera) {
    // update posts the job and collect blocks until it is done and handed back, so after runJob
    // this job's pixels, quads and glows can be read on this thread.
    px.update(map, dt, cam, time);
    px.collect();
}

float length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A released, free pixel of burst 1 with a given position and velocity.
Pixels::Pixel freePixel(Vector3 pos, Vector3 vel) {
    // Zero-initialised first, so delay, age, carry and stuck all start at zero and the pixel can
    // move from its first step.
    Pixels::Pixel p{};
    p.pos = pos;
    p.vel = vel;
    p.size = 0.05f;
    p.life = 5.0f;
    // Gravity 9 pulls it down; the wall test sets 0 to keep its flight level.
    p.gravity = 9.0f;
    p.drag = 0.0f;
    p.phase = 1.0f;  // off its sparkle at time 0
    p.burst = 1;
    return p;
}

TEST(Rainbow, SectorsAndClamp) {
    // Hue wraps and value clamps: -30 reads as 330, 390 as 30 with value 2 cut to 1, and value -1
    // gives black; alpha is 255 in every case.
    struct Case {
        float hue, value;
        Color want;
    } cases[] = {
        {0, 1, {255, 0, 0, 255}},      {-30, 1, {255, 0, 127, 255}}, {60, 0.5f, {127, 127, 0, 255}},
        {120, 1, {0, 255, 0, 255}},    {240, 1, {0, 0, 255, 255}},  {390, 2, {255, 127, 0, 255}},
        {180, -1, {0, 0, 0, 255}},     {300, 1, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Color got = gfx::rainbow(c.hue, c.value);
        EXPECT_EQ(got.r, c.want.r) << c.hue;
        EXPECT_EQ(got.g, c.want.g) << c.hue;
        EXPECT_EQ(got.b, c.want.b) << c.hue;
        EXPECT_EQ(got.a, 255);
    }
}

TEST(PixelBurst, MakesItsPixelsAndReturnsTheMidpoint) {
    Pixels px;
    gfx::Pose pose = fxtest::standingPose(2, 3);
    // The returned midpoint lies halfway between joints 0 and 1 of the pose: x 2 from the offset,
    // y (0.92 + 1.3) / 2 = 1.11, z 3 + 0.04 / 2 = 3.02.
    Vector3 mid = px.burst(pose, {1, 0, 0}, false, {0, 0, 0});
    EXPECT_FLOAT_EQ(mid.x, 2.0f);
    EXPECT_FLOAT_EQ(mid.y, (0.92f + 1.3f) / 2);
    EXPECT_FLOAT_EQ(mid.z, 3.02f);
    // Burst ids start at 1, so one burst leaves nextId at 2.
    EXPECT_EQ(px.nextId, 2);
    runJob(px, nullptr, 0.016f);
    // The burst's 872 pixels and its burst record appear only once a job has taken the burst.
    ASSERT_EQ(px.pixels.size(), 872u);
    ASSERT_EQ(px.bursts.size(), 1u);
    int bright = 0, sparks = 0;
    for (const Pixels::Pixel& p : px.pixels) {
        EXPECT_EQ(p.burst, 1);
        EXPECT_GT(p.life, 2.5f);
        EXPECT_GE(p.delay, 0.0f);
        bright += p.bright;
        sparks += p.gravity < 0;
    }
    // About 6 % whitened and 14 % sparks.
    EXPECT_GT(bright, 20);
    // 6 % of 872 is about 52 bright pixels and 14 % about 122 sparks (pixels with negative
    // gravity), each well inside its bounds so the random draws cannot tip the test.
    EXPECT_LT(bright, 100);
    EXPECT_GT(sparks, 70);
    EXPECT_LT(sparks, 200);
}

TEST(PixelBurst, ZeroDirectionPushesAlongZ) {
    Pixels px;
    px.burst(fxtest::standingPose(), {0, 0, 0}, false, {0, 0, 0});
    runJob(px, nullptr, 0.016f);
    // With no map nothing moves, so the mean launch velocity shows the push: more than 5 along z
    // on average and under 1 either way along x.
    double sx = 0, sz = 0;
    for (const Pixels::Pixel& p : px.pixels) sx += p.vel.x, sz += p.vel.z;
    sx /= px.pixels.size();
    sz /= px.pixels.size();
    EXPECT_GT(sz, 5.0);
    EXPECT_LT(std::fabs(sx), 1.0);
}

TEST(PixelBurst, StrongBurstStartsAtTheHeadAndFliesFaster) {
    Pixels weak, strong;
    weak.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});
    strong.burst(fxtest::standingPose(), {1, 0, 0}, true, {0, 0, 0});
    // dt 0 with no map leaves the launch state untouched, so delays and velocities are compared as
    // the burst made them.
    runJob(weak, nullptr, 0);
    runJob(strong, nullptr, 0);
    // Same draws, so pixel i of both bursts sits at the same place; head pixels release first
    // in the strong one.
    double ws = 0, ss = 0, wv = 0, sv = 0;
    // Only the first 230 pixels are summed; over them the strong burst must give a smaller total
    // delay and a larger total push along +x.
    for (size_t i = 0; i < 230; ++i) {
        ws += weak.pixels[i].delay;
        ss += strong.pixels[i].delay;
        wv += weak.pixels[i].vel.x;
        sv += strong.pixels[i].vel.x;
    }
    EXPECT_LT(ss, ws);
    EXPECT_GT(sv, wv);
}

TEST(PixelWorker, BurstsTakenInOrderAndCappedAtTheTake) {
    Pixels px;
    for (int i = 0; i < 7; ++i) px.burst(fxtest::standingPose((float)i, 0), {1, 0, 0}, false, {0, 0, 0});
    runJob(px, nullptr, 0.016f);
    // Seven bursts make 7 × 872 = 6104 pixels; the take stops at the 6000 cap, and the 104 over it
    // all come out of burst 1, the oldest.
    ASSERT_EQ(px.pixels.size(), 6000u);
    ASSERT_EQ(px.bursts.size(), 7u);
    // Every burst keeps its record, ids 1 through 7 in the order burst was called, even the one
    // that lost pixels.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(px.bursts[i].id, i + 1);
    int first = 0;
    for (const Pixels::Pixel& p : px.pixels) first += p.burst == 1;
    EXPECT_EQ(first, 872 - 104);
    EXPECT_EQ(px.pixels.front().burst, 1);
    EXPECT_EQ(px.pixels.back().burst, 7);
}

TEST(PixelWorker, ClearDropsLiveAndPendingButKeepsLaterBursts) {
    Pixels px;
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});
    runJob(px, nullptr, 0.016f);
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});  // pending, dropped by the clear
    px.clear();
    EXPECT_TRUE(px.glows.empty());
    EXPECT_EQ(px.hits, 0);
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});  // after the clear: survives
    runJob(px, nullptr, 0.016f);
    ASSERT_EQ(px.pixels.size(), 872u);
    // Ids keep counting through a clear: the dropped pending burst used id 2, so the survivor is
    // 3.
    EXPECT_EQ(px.pixels.front().burst, 3);
    ASSERT_EQ(px.bursts.size(), 1u);
    EXPECT_EQ(px.bursts[0].id, 3);
}

TEST(PixelWorker, WithoutAMapNothingMovesButQuadsAndGlowsAreBuilt) {
    Pixels px;
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});
    // The first job takes the burst; the second, at time 1 with dt 0.5, must leave positions and
    // ages as they were because there is no map to step against.
    runJob(px, nullptr, 0.5f);
    std::vector<Pixels::Pixel> before = px.pixels;
    runJob(px, nullptr, 0.5f, 1.0f);
    ASSERT_EQ(px.pixels.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(px.pixels[i].pos.x, before[i].pos.x);
        EXPECT_EQ(px.pixels[i].age, before[i].age);
    }
    // Each of the 872 pixels gets four vertices in both the glow and the core list.
    EXPECT_EQ(px.glowQuads.size(), 4u * 872);
    EXPECT_EQ(px.coreQuads.size(), 4u * 872);
    EXPECT_FALSE(px.glows.empty());
    EXPECT_LE(px.glows.size(), 8u);
    // Glows come back sorted by falling r + g + b, at most 8 of them.
    for (size_t i = 1; i < px.glows.size(); ++i)
        EXPECT_GE(px.glows[i - 1].r + px.glows[i - 1].g + px.glows[i - 1].b,
                  px.glows[i].r + px.glows[i].g + px.glows[i].b);
    EXPECT_EQ(px.bursts[0].age, 0.0f);
}

TEST(PixelWorker, UpdateHandsBackThePreviousJob) {
    Pixels px;
    EXPECT_TRUE(px.glows.empty());
    px.burst(fxtest::standingPose(), {1, 0, 0}, false, {0, 0, 0});
    px.update(nullptr, 0.016f, kCamera, 0);
    EXPECT_TRUE(px.glows.empty());  // the first job is still out
    // The second update hands back the first job's glows while posting its own job, which the
    // collects below finish.
    px.update(nullptr, 0.016f, kCamera, 0);
    EXPECT_FALSE(px.glows.empty());
    px.collect();
    px.collect();  // nothing posted: returns at once
}

TEST(PixelStep, FallingPixelsDieBelowSixAndLifeEnds) {
    auto map = fxtest::emptyMap();
    Pixels px;
    // An empty job is run and collected first so no job is out when step, build or light are
    // called directly and the lists are written by hand.
    runJob(px, nullptr, 0);
    px.bursts = {{1, 0}};
    // The first falls about 0.2 in this 0.02 step and passes y = -6; the second reaches age 5.01,
    // past its life of 5; both are removed.
    px.pixels = {freePixel({0, -5.99f, 0}, {0, -10, 0}), freePixel({0, 5, 0}, {0, 0, 0})};
    px.pixels[1].age = 4.99f;
    px.step(*map, 0.02f);
    EXPECT_TRUE(px.pixels.empty());
}

TEST(PixelStep, CarriedUntilReleased) {
    auto map = fxtest::emptyMap();
    Pixels px;
    runJob(px, nullptr, 0);
    Pixels::Pixel p = freePixel({0, 1, 0}, {0, 0, 5});
    p.carry = {1, 0, 0};
    // Delay 0.5 outlasts the 0.1 step, so the pixel rides its carry (1, 0, 0) for 0.1 in x while
    // its own velocity (0, 0, 5) is kept but not applied.
    p.delay = 0.5f;
    px.bursts = {{1, 0}};
    px.pixels = {p};
    px.step(*map, 0.1f);
    EXPECT_NEAR(px.pixels[0].pos.x, 0.1f, 1e-6);
    EXPECT_EQ(px.pixels[0].pos.z, 0.0f);
    EXPECT_EQ(px.pixels[0].vel.z, 5.0f);
}

TEST(PixelStep, SlowFloorHitSticksAtOnce) {
    auto map = fxtest::floorAndWall();
    Pixels px;
    runJob(px, nullptr, 0);
    px.bursts = {{1, 0}};
    px.pixels = {freePixel({0, 0.02f, 0}, {0.5f, -1.0f, 0})};
    px.step(*map, 1.0f / 60);
    const Pixels::Pixel& p = px.pixels[0];
    EXPECT_TRUE(p.stuck);
    EXPECT_EQ(length(p.vel), 0.0f);
    EXPECT_GT(p.pos.y, 0.012f);  // 0.005 short of the floor along the move, then 0.012 off it
    EXPECT_LT(p.pos.y, 0.017f);
    EXPECT_EQ(px.workerHits, 0);  // below 1.6 into the floor is not a hard strike
    Vector3 at = p.pos;
    // A one second step: a free pixel would fall far, a stuck one stays put and only ages, 1/60
    // from the first step plus 1.
    px.step(*map, 1.0f);
    EXPECT_EQ(px.pixels[0].pos.x, at.x);  // stuck pixels stay put and keep ageing
    EXPECT_NEAR(px.pixels[0].age, 1.0f + 1.0f / 60, 1e-5);
}

TEST(PixelStep, WallHitsBounceOrStickAboutOneInFive) {
    auto map = fxtest::floorAndWall();
    Pixels px;
    runJob(px, nullptr, 0);
    px.bursts = {{1, 0}};
    px.pixels.clear();
    for (int i = 0; i < 400; ++i) {
        // 400 pixels 0.1 short of the wall face at x = 1, flying at 12 per second: 0.2 in one 1/60
        // step, so each one reaches the face.
        Pixels::Pixel p = freePixel({0.9f, 5, (float)i * 0.01f}, {12, 0, 0});
        p.gravity = 0;
        px.pixels.push_back(p);
    }
    px.step(*map, 1.0f / 60);
    int stuck = 0;
    for (const Pixels::Pixel& p : px.pixels) {
        EXPECT_LT(p.pos.x, 1.0f);
        if (p.stuck) {
            ++stuck;
        } else {
            EXPECT_LT(p.vel.x, 0.0f);  // bounced back off the wall
        }
    }
    // Every strike at this speed counts as a hit, and the reported hit position sits 0.012 off the
    // face.
    EXPECT_EQ(px.workerHits, 400);
    EXPECT_NEAR(px.workerHitPos.x, 1.0f - 0.012f, 0.01f);
    // One in five of 400 is 80; the bounds 40 to 110 leave room for the random choice.
    EXPECT_GT(stuck, 40);
    EXPECT_LT(stuck, 110);
}

TEST(PixelBuild, SquaresStreaksAndSkips) {
    Pixels px;
    runJob(px, nullptr, 0);
    px.bursts = {{1, 0}};
    Pixels::Pixel slow = freePixel({0, 1, 0}, {0.5f, 0, 0});
    Pixels::Pixel fast = freePixel({0, 1, 0}, {5, 0, 0});
    Pixels::Pixel atEye = freePixel(kCamera.position, {0, 0, 0});
    Pixels::Pixel behind = freePixel({0, 1.5f, -7}, {0, 0, 0});
    // Age 1 and delay 0 make each one released and fully faded in.
    for (Pixels::Pixel* p : {&slow, &fast, &atEye, &behind}) p->age = 1.0f, p->delay = 0.0f;
    px.pixels = {slow, fast, atEye, behind};
    px.build(kCamera, 0.0f);
    // Only slow and fast make quads: the pixel at the eye and the one behind the camera are
    // skipped, leaving 2 × 4 vertices.
    ASSERT_EQ(px.coreQuads.size(), 8u);
    ASSERT_EQ(px.glowQuads.size(), 8u);
    // Vertex 0 to vertex 2 is the quad's diagonal, so for a streak along x its x span is the full
    // length.
    auto span = [](const std::vector<Pixels::Vert>& q, int quad) {
        const Pixels::Vert& a = q[quad * 4];
        const Pixels::Vert& c = q[quad * 4 + 2];
        return Vector3{c.x - a.x, c.y - a.y, c.z - a.z};
    };
    // The slow one is a square of side 2 * half (fade 1, no sparkle at time 0 for this phase).
    float half = 0.05f * 0.5f;
    auto edge = [](const std::vector<Pixels::Vert>& q, int quad, int a, int b) {
        const Pixels::Vert& p = q[quad * 4 + a];
        const Pixels::Vert& r = q[quad * 4 + b];
        return length(Vector3{r.x - p.x, r.y - p.y, r.z - p.z});
    };
    EXPECT_NEAR(edge(px.coreQuads, 0, 0, 1), 2 * half, 1e-5);
    EXPECT_NEAR(edge(px.coreQuads, 0, 0, 3), 2 * half, 1e-5);
    // The fast one is stretched along its velocity: half + stretch behind, half in front.
    Vector3 f = span(px.coreQuads, 1);
    EXPECT_NEAR(f.x, 2 * half + 0.1f, 1e-5);
    Vector3 g = span(px.glowQuads, 1);
    // The glow is 5.5 times the core's half size: 2 × 5.5 × 0.025 = 0.275, plus a stretch of 0.06
    // against the core's 0.1.
    EXPECT_NEAR(g.x, 2 * 5.5f * half + 0.06f, 1e-5);
}

TEST(PixelLight, ThresholdOfAnOctant) {
    Pixels px;
    runJob(px, nullptr, 0);
    // Each call places n equal green pixels of burst 1 at one point and runs light at time 0 into
    // the worker's glow list.
    auto settle = [&](int n, bool stuck) {
        px.bursts = {{1, 0}};
        px.pixels.clear();
        for (int i = 0; i < n; ++i) {
            Pixels::Pixel p = freePixel({1, 2, 3}, {0, 0, 0});
            p.age = 1.0f;  // released long ago, full fade, no flash
            p.hue = 120;
            p.stuck = stuck;
            px.pixels.push_back(p);
        }
        px.light(0.0f);
    };
    settle(3, false);
    EXPECT_TRUE(px.workerGlows.empty());
    settle(4, false);
    ASSERT_EQ(px.workerGlows.size(), 1u);
    const Pixels::Glow& g = px.workerGlows[0];
    EXPECT_NEAR(g.pos.y, 2.0f, 1e-5);
    // Four pixels of 880 give radius 8 × sqrt(4/880) + 3 ≈ 3.54 and green 2 × 4/880 ≈ 0.0091; hue
    // 120 gives no red.
    EXPECT_NEAR(g.radius, 8 * std::sqrt(4.0f / 880) + 3, 1e-5);
    EXPECT_NEAR(g.g, 2 * 4.0f / 880, 1e-6);
    EXPECT_NEAR(g.r, 0.0f, 1e-6);
    settle(12, true);  // stuck pixels weigh 0.3: 3.6 passes, 11 would not
    EXPECT_EQ(px.workerGlows.size(), 1u);
    settle(11, true);
    EXPECT_TRUE(px.workerGlows.empty());
    // Pixels whose burst is gone feed no light.
    settle(100, false);
    // With the burst list emptied, even 100 pixels make no glow.
    px.bursts.clear();
    px.light(0.0f);
    EXPECT_TRUE(px.workerGlows.empty());
}

}  // namespace

namespace {

// Skipping the rays of pixels far from every solid changes nothing: the same bursts stepped with
// and without the skip on a map of many solids end bit for bit alike.
TEST(PixelStep, SkippingFarRaysChangesNothing) {
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, sim::MapId::Training);
    gfx::Pixels fast, full;
    // full casts every pixel's ray; fast keeps the default skip of rays far from solids.
    full.skipFarRays = false;
    const Camera3D cam = kCamera;
    for (gfx::Pixels* px : {&fast, &full}) {
        // Six bursts spread across the map, alternately weak and strong, start both runs with the
        // same draws.
        for (int i = 0; i < 6; ++i) px->burst(fxtest::standingPose(-30.0f + 11.0f * (float)i, -20.0f + 7.0f * (float)i),
                                             {0.5f, 0.3f, 1}, i % 2, {0, 0, 0});
        for (int f = 0; f < 150; ++f) {
            px->update(map.get(), 1.0f / 60, cam, (float)f / 60);
            px->collect();  // so the next burst joins the next job on both sides
            if (f % 50 == 0) px->burst(fxtest::standingPose((float)f * 0.2f, 5), {1, 0, 0}, true, {0, 0, 0});
        }
        px->collect();
    }
    // Positions, fall speed and stuck flags must match exactly, pixel for pixel, in the same
    // order.
    ASSERT_EQ(fast.pixels.size(), full.pixels.size());
    int stuck = 0;
    for (size_t i = 0; i < fast.pixels.size(); ++i) {
        const Pixels::Pixel& a = fast.pixels[i];
        const Pixels::Pixel& b = full.pixels[i];
        ASSERT_EQ(a.pos.x, b.pos.x) << i;
        ASSERT_EQ(a.pos.y, b.pos.y) << i;
        ASSERT_EQ(a.pos.z, b.pos.z) << i;
        ASSERT_EQ(a.vel.y, b.vel.y) << i;
        ASSERT_EQ(a.stuck, b.stuck) << i;
        stuck += a.stuck;
    }
    EXPECT_GT(stuck, 100);  // the bursts did meet the map
    EXPECT_EQ(fast.wrng, full.wrng);
}

}  // namespace
