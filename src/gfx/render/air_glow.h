#pragma once
// The lights' glow in the haze drawn as a pass of its own after the opaque scene: one screen
// rectangle per light (the bounds of its sphere on screen), each pixel integrating that light
// along the view ray up to the depth already drawn there. Its cost follows the pixels each light
// covers, not every shaded sample times every light in view. The glow is smooth except where the
// depth jumps, so it is worked out at every other pixel each way (a quarter of the pixels) into a
// float target, and added to the frame once, each pixel blending the glow of the texels around it
// that lie at its own depth: no glow bleeds across the edge of a nearer surface, and many faint
// glows are not each rounded to the frame's 8 bits.

#include <vector>

#include "gfx/render/lights.h"
#include "gfx/render/target_failure.h"
#include "raylib.h"

namespace gfx {

// A screen rectangle in normalised device coordinates (-1 … 1).
struct NdcRect {
    float x0 = 1.0f, y0 = 1.0f, x1 = -1.0f, y1 = -1.0f;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Where a light's sphere (xyz centre, w radius) can show on screen, clipped to the screen: the
// rays from the eye that meet the sphere all pass through it. Empty when none can.
NdcRect sphereOnScreen(const LightView& view, Vector4 light);

// A rectangle of whole pixels: [x0, x1) × [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The pixels of the union of `rects` as rectangles that do not overlap, into `out`.
void disjointRects(const std::vector<PixelRect>& rects, std::vector<PixelRect>& out);

// How far from a light's centre a view ray may pass and still gather at least `least` of its glow
// in the air, for a light of that radius and strength (its brightest colour channel times haze
// weight, haze density and the glow strength). 0 when no ray gathers that much; at most the radius.
float glowReach(float radius, float strength, float least);

class AirGlowPass {
public:
    // False when the framebuffer bound for drawing cannot be read back for its depth (the glow
    // then stays in the lit shader).
    bool prepare();
    // Makes the targets for a size of the framebuffer bound for drawing now (prepare would on
    // its first frame at that size); false, with targetFailure telling why, when they cannot be
    // made. A driver that refuses the depth copy between them is no failure: the glow then stays
    // in the lit shader.
    bool makeTargets(int w, int h);
    // The targets ensureTargets could not make last, if any.
    TargetFailure targetFailure;
    // Adds the glow of every light with a haze weight to the frame bound for drawing. The
    // camera is the one the frame was drawn with; `lights`/`colors` as gathered for the shader.
    void draw(const Camera3D& camera, const Vector4* lights, const Vector4* colors, int count, Vector3 haze,
              float airGlow);
    void shutdown();

private:
    bool ensureTargets(int w, int h);
    bool compile();
    void releaseTargets();

    Shader glow_{}, halve_{}, add_{};
    int locDepth_ = -1, locInvVP_ = -1, locCamPos_ = -1, locSize_ = -1, locHalfSize_ = -1, locGlowBias_ = -1;
    int locHalveDepth_ = -1, locHalveBias_ = -1;
    int locAccum_ = -1, locAddDepth_ = -1, locOrigin_ = -1, locLastTexel_ = -1, locDepthBias_ = -1;
    unsigned int vao_ = 0, vbo_ = 0;
    unsigned int depthFbo_ = 0, depthTex_ = 0, accumFbo_ = 0, accumTex_ = 0, accumDepth_ = 0;
    int width_ = 0, height_ = 0;
    int sourceFormat_ = -1;   // depth format it was made for (-1: none yet)
    bool broken_ = false;     // programs failed to compile
    std::vector<float> vertices_, rectVertices_;
    std::vector<PixelRect> lightRects_, addRects_;
};

}  // namespace gfx
