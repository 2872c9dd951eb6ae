#pragma once
// Post-processing of the finished 3D view: the frame (drawn into the scene target from
// beginFrame on, else a copy of the window), a bloom over a chain of four ever smaller targets from
// a quarter of the frame's size, vignette, film grain, the optional rush smear and jolt colour
// split, and an edge filter for a frame drawn without multisampling.

#include <cstdint>

#include "gfx/render/target_failure.h"
#include "raylib.h"

namespace gfx {

class Post {
public:
    struct Target {  // framebuffer with one colour texture; fbo 0 when missing
        unsigned int fbo = 0;
        unsigned int tex = 0;
        int width = 0, height = 0;
    };
    static constexpr int kLevels = 4;

    bool enabled = true;
    float bloom = 0.32f;
    float threshold = 0.78f;
    float grain = 0.045f;
    float vignette = 0.16f;
    float jolt = 0.0f;
    float rush = 0.0f;
    // Anti-alias edges in the composite (for a frame drawn without multisampling).
    bool edgeFilter = false;

    Shader thresholdShader{}, downShader{}, upShader{};
    int locThresholdTexel = -1, locThreshold = -1, locThresholdScale = -1, locUpTexel = -1;

    // The composite comes in variants, one program each: a software rasteriser runs both sides of
    // every branch, so the edge filter, the rush smear and the jolt split are compiled in only
    // when they are on. Bits of a variant's index:
    static constexpr int kEdgeFilter = 1, kRush = 2, kJolt = 4, kVariants = 8;
    struct CompositeLocs {
        int bloomTex = -1, bloom = -1, time = -1, grain = -1, vignette = -1, grainPx = -1, aspect = -1;
        int jolt = -1, rush = -1, texel = -1;
    };
    Shader composites[kVariants]{};  // made on first use; [0] at init
    CompositeLocs compositeLocs[kVariants]{};
    static CompositeLocs compositeLocsOf(Shader s);
    // The variant for the current settings (edge filter, rush and jolt above 0.001).
    int compositeVariant() const;

    // The frame: drawn into directly after beginFrame (it then has a depth buffer like the
    // window's), else a copy of the window.
    Target scene;
    Target levels[kLevels];
    int width = 0, height = 0;

    // The target resize could not make last, if any.
    TargetFailure targetFailure;

    void init();
    // Makes the targets for a render size (a frame would make them when first drawn at it);
    // false, with targetFailure telling which, when one cannot be made. Nothing for a pass that
    // is off.
    bool makeTargets(int w, int h);
    void resize(int w, int h);
    void release();
    void shutdown();
    // Makes the scene target the screen (rlSetScreenFramebuffer) for the rest of the frame, when
    // the pass is on and the window is not multisampled: reading the window back costs a software
    // renderer far more than drawing elsewhere, and so do the depth copies other passes take from
    // the screen. False (the window stays the screen) otherwise. apply() ends it.
    bool beginFrame();
    // Puts the window back as the screen and draws the pass into it, from the scene target or a
    // copy of the window.
    void apply(float time);

    // Size of bloom level i for a render size: a quarter of it for level 0, half as much for each
    // next one, at least 1 x 1.
    static void levelSize(int w, int h, int i, int* lw, int* lh);
    // Grain cell size in pixels for a render height.
    static int grainPx(int h);
    // The grain term before its amplitude: triangular noise in -1..1 of a window pixel
    // (origin bottom left) at a time, as the composite shader computes it.
    static float grainNoise(int x, int y, float time, int cellPx);
    // The three-word PCG hash the grain uses.
    static uint32_t pcgHash(uint32_t x, uint32_t y, uint32_t z);

private:
    // The composite program of a variant, compiled when first asked for; a variant that fails
    // falls back to one with fewer parts (the plain one at the end).
    int usableVariant(int variant);
    // Compiles and draws once each composite variant of the current edge setting.
    void warmVariants();
    // Copies the window's colour into `scene`.
    void copyScreen(int w, int h);
    // Makes the targets for a render size when it changed; false when they cannot be had.
    bool targetsReady(int w, int h);
    // The window the screen again; whether the frame had been drawn into the scene target.
    bool endScene();

    bool warned_ = false;
    bool failed_[kVariants]{};
    bool warmed_[2]{};  // the variants without and with the edge filter
    bool windowMultisampled_ = false;
    bool sceneHasDepth_ = false;
    bool drawingIntoScene_ = false;
};

}  // namespace gfx
