#pragma once
// Screen-space outlines round the other players and the guns waiting on pads: the game draws a mask
// between begin and end; apply lays a dark line, a distance-scaled coloured band and a white line
// round pad guns over the screen.

#include "raylib.h"

namespace gfx {

class Outline {
public:
    bool enabled = true;
    float width = 3.0f;  // band, pixels at 900 rows
    float gap = 1.5f;    // dark line, pixels at 900 rows
    Color color{235, 45, 40, 255};

    Shader shader{};
    int locTexel = -1, locWidth = -1, locGap = -1, locColor = -1;
    RenderTexture2D mask{};
    int maskWidth = 0, maskHeight = 0;

    // When set, the ring pass runs only inside the screen rectangle of the boxes marked since
    // begin (grown by the band), and not at all when none was marked: the caller marks a box
    // round everything it draws into the mask.
    bool useBounds = false;
    bool marked = false;
    float boundX0 = 0, boundY0 = 0, boundX1 = 0, boundY1 = 0;  // render pixels, origin bottom left

    void init();
    // Adds a world box that holds something drawn into the mask.
    void markBox(const Camera3D& camera, Vector3 lo, Vector3 hi);
    // The pixel rectangle (origin bottom left) the ring pass covers for a render size: the
    // marked area grown by the band and the dark line, clipped to the screen; false when empty.
    bool ringRect(int w, int h, int* x, int* y, int* rw, int* rh) const;
    // Makes sure the mask exists at the render size.
    void ensureMask();
    // During the lit pass, after the scenery and before anything to be outlined: keeps the
    // screen's depth (the scenery's) as the mask's depth, so the mask pass need not draw the
    // scenery again. False when it cannot (a multisampled window, another depth format).
    bool captureDepth();
    // The same, copying only the screen rectangle of the boxes `area` marked: everything the
    // mask pass draws must lie in them. Nothing marked: nothing to copy, and true.
    bool captureDepth(const Outline& area);
    // The mask's depth already holds the scenery for this frame's mask pass.
    bool depthCaptured() const { return depthCaptured_; }
    // Binds the mask and clears it (its colour only when the depth was captured).
    void begin();
    void end();
    void apply();
    void shutdown();

    // Mask colour of a player at a distance from the camera: red carries the band's width factor.
    static Color scale(float distance);
    // The band and the dark line in pixels for a mask height.
    float bandPixels(int rows) const { return (float)rows * width / 900.0f; }
    float gapPixels(int rows) const { return (float)rows * gap / 900.0f; }

private:
    bool capture(const Outline* area);
    bool depthCaptured_ = false;
    bool captureFailed_ = false;
};

}  // namespace gfx
