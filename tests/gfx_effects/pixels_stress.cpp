// The pixel worker under load, built with ThreadSanitizer: bursts at random moments, jobs on a
// real map, collects, clears, reads of the worker's results between collect and update, and
// objects destroyed while a job runs or waits. Any race report ends the run with a failure.
#include <cstdio>
#include <memory>

#include "gfx/render/pixels.h"
#include "sim/map.h"
#include "test_map.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "pixels_stress: %s\n", what);
        ++failures;
    }
}

uint32_t state = 12345;
uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Camera3D camera() {
    Camera3D c{};
    c.position = {0, 2, -8};
    c.target = {0, 1, 0};
    c.up = {0, 1, 0};
    c.fovy = 70;
    return c;
}

}  // namespace

int main() {
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, 0);
    const Camera3D cam = camera();

    // A long run of frames with everything the game does.
    {
        gfx::Pixels px;
        float time = 0;
        for (int frame = 0; frame < 400; ++frame) {
            uint32_t r = next();
            if (r % 7 == 0) px.burst(fxtest::standingPose((float)(r % 9), 0), {1, 0, 0.5f}, r % 2, {0, 0, 1});
            px.update(map.get(), 1.0f / 60, cam, time);
            if (r % 5 == 0) px.burst(fxtest::standingPose(), {0, 0, 0}, false, {0, 0, 0});  // while it runs
            if (r % 53 == 0) px.clear();
            px.collect();
            check(px.pixels.size() <= 6000, "more than 6000 live pixels");
            check(px.glowQuads.size() == px.coreQuads.size(), "halo and core lists differ");
            size_t quads = px.glowQuads.size();  // read the worker's output while it is idle
            (void)quads;
            time += 1.0f / 60;
        }
    }

    // Destruction with a job running, a job waiting, and a burst pending.
    for (int i = 0; i < 60; ++i) {
        auto px = std::make_unique<gfx::Pixels>();
        for (int b = 0; b < 3; ++b) px->burst(fxtest::standingPose((float)b, 0), {1, 0, 0}, false, {0, 0, 0});
        px->update(map.get(), 1.0f / 60, cam, 0);
        if (i % 2) px->burst(fxtest::standingPose(), {0, 1, 0}, true, {0, 0, 0});
        if (i % 3 == 0) px->update(nullptr, 1.0f / 60, cam, 0);
        px.reset();
    }

    // An object that is never given a job.
    { gfx::Pixels idle; }

    if (failures) return 1;
    std::printf("pixels_stress: ok\n");
    return 0;
}
