#pragma once
// Screen-space smoke: puffs are splatted additively into a half-resolution field that carries dome
// normals and a tint; the composite cuts the field at a threshold, shades it in two tones from the
// sun and lays it over the screen at most 60 % opaque.

#include <vector>

#include "gfx/render/smoke_tiles.h"
#include "gfx/render/target_failure.h"
#include "raylib.h"

namespace gfx {

class Metaballs {
public:
    Shader splat{}, compositeShader{};
    int locTexel = -1, locSunView = -1;
    RenderTexture2D target{};
    int targetWidth = 0, targetHeight = 0;
    // The composite is drawn over the tiles the puffs reached only; off, over the whole screen.
    bool useTiles = true;

    // The target makeTarget could not make last, if any.
    TargetFailure targetFailure;

    void init();
    // Makes the target for a render size (begin would on its first frame at that size); false,
    // with targetFailure telling why, when it cannot be made (then the pass is off at that size).
    bool makeTarget(int w, int h);
    void begin();
    // After begin: fills the target's depth from the screen's, scaled down, instead of the caller
    // drawing the world again. False (and the caller draws) when the screen is multisampled or
    // the driver refuses the copy (its depth format differs from the target's).
    bool depthFromScreen();
    // The same, once the world's puffs have been told by reach(): only where they reach, and
    // nothing (true) when none does.
    bool depthFromScreenReached();
    void beginPuffs();
    void endPuffs();
    // One puff; draws nothing for weight <= 0.01 or radius <= 0.001. `camera` is the one the
    // puffs are drawn with.
    void puff(const Camera3D& camera, Texture2D texture, Vector3 position, float radius, Color color, float weight);
    // Marks where that puff reaches without drawing it (puff marks it too).
    void reach(const Camera3D& camera, Texture2D texture, Vector3 position, float radius, float weight);
    void end();
    void composite(const Camera3D& camera, Vector3 sunDir);
    void shutdown();

    // Half the render size, at least 1 in each direction.
    static void targetSize(int w, int h, int* tw, int* th);
    // Alpha a puff of a weight is drawn with; -1 when the puff draws nothing.
    static int puffAlpha(float weight, float radius);
    // The sun direction in the camera's view space.
    static Vector3 sunView(const Camera3D& camera, Vector3 sunDir);
    // The screen tiles this frame's puffs can reach (in render pixels); the composite covers only these.
    const SmokeTiles& tiles() const { return tiles_; }

private:
    bool active_ = false;  // begin bound the target
    bool failed_ = false;  // the target could not be made at this size: the pass is off
    bool warned_ = false;
    bool screenDepthFailed_ = false;  // the screen's depth cannot be copied: stop trying
    SmokeTiles tiles_;
    int tilesWidth_ = 0, tilesHeight_ = 0;  // the render size the tiles were laid over
    std::vector<Rectangle> spans_;
};

}  // namespace gfx
