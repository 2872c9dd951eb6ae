#pragma once
// Post-processing of the finished 3D view: a copy of the frame, a bloom over a chain of five ever
// smaller targets, vignette, film grain, and the optional rush smear and jolt colour split.

#include <cstdint>

#include "raylib.h"

namespace gfx {

class Post {
public:
    struct Target {  // framebuffer with one colour texture; fbo 0 when missing
        unsigned int fbo = 0;
        unsigned int tex = 0;
        int width = 0, height = 0;
    };
    static constexpr int kLevels = 5;

    bool enabled = true;
    float bloom = 0.32f;
    float threshold = 0.78f;
    float grain = 0.045f;
    float vignette = 0.16f;
    float jolt = 0.0f;
    float rush = 0.0f;
    // Anti-alias edges in the composite (for a frame drawn without multisampling).
    bool edgeFilter = false;

    Shader thresholdShader{}, downShader{}, upShader{}, compositeShader{};
    int locThresholdTexel = -1, locThreshold = -1, locDownTexel = -1, locUpTexel = -1;
    int locBloomTex = -1, locBloom = -1, locTime = -1, locGrain = -1, locVignette = -1;
    int locGrainPx = -1, locAspect = -1, locJolt = -1, locRush = -1;

    // Uniform locations of one composite program.
    struct CompositeLocs {
        int bloomTex = -1, bloom = -1, time = -1, grain = -1, vignette = -1, grainPx = -1, aspect = -1;
        int jolt = -1, rush = -1, texel = -1;
    };
    Shader edgeCompositeShader{};  // the composite with the edge filter
    CompositeLocs plainLocs{}, edgeLocs{};
    static CompositeLocs compositeLocsOf(Shader s);

    Target scene;
    Target levels[kLevels];
    int width = 0, height = 0;

    void init();
    void resize(int w, int h);
    void release();
    void shutdown();
    void apply(float time);

    // Size of bloom level i for a render size.
    static void levelSize(int w, int h, int i, int* lw, int* lh);
    // Grain cell size in pixels for a render height.
    static int grainPx(int h);
    // The grain term before its amplitude: triangular noise in -1..1 of a window pixel
    // (origin bottom left) at a time, as the composite shader computes it.
    static float grainNoise(int x, int y, float time, int cellPx);
    // The three-word PCG hash the grain uses.
    static uint32_t pcgHash(uint32_t x, uint32_t y, uint32_t z);

private:
    bool warned_ = false;
};

}  // namespace gfx
