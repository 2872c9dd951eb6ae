#pragma once
// Screen-space outlines round the other players and the guns waiting on pads: the game draws a mask
// between begin and end; apply lays a dark line, a distance-scaled coloured band and a white line
// round pad guns over the screen.

#include <array>
#include <vector>

#include "gfx/render/target_failure.h"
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
    // Each marked box's own rectangle, as the bounds above; past kMaxBoxes only the union counts.
    static constexpr int kMaxBoxes = 32;
    int boxCount = 0;
    float boxes[kMaxBoxes][4] = {};

    // When set, the ring pass covers only the tiles (kTile pixels square) of its rectangle that
    // have a mask pixel within the rings' reach (rounded up to whole 4x4 blocks) and are not
    // wholly inside the mask: two small passes over the mask (4x4 blocks, then tiles) mark them
    // in the tile map and the tiles' vertex program collapses the others, so the rings' many samples are not paid where they cannot find anything. A
    // software rasteriser runs every sample of a shader for every pixel it covers, discard or
    // not, so the pixels have to be left out before the fragment stage.
    bool tiled = true;
    static constexpr int kTile = 8;
    Shader tileShader{};  // the ring program with the tile-dropping vertex stage
    int tileLocTexel = -1, tileLocWidth = -1, tileLocGap = -1, tileLocColor = -1, tileLocMap = -1;
    Shader tileMapShader{};
    int tileMapReach = -1;  // the reach tileMapShader was made for
    int tileMapLocTexel = -1;
    unsigned int tileFbo = 0, tileTex = 0;
    int tilesX = 0, tilesY = 0;
    // The tile map's first step: one texel per 4x4 mask pixels, red when any is in the mask,
    // green when all are.
    Shader quarterShader{};
    int quarterLocTexel = -1;
    unsigned int quarterFbo = 0, quarterTex = 0;
    int quartersX = 0, quartersY = 0;

    void init();
    // Adds a world box that holds something drawn into the mask; false (nothing added) when no
    // part of the box is on the screen, so what it holds need not be drawn.
    bool markBox(const Camera3D& camera, Vector3 lo, Vector3 hi);
    // The pixel rectangle (origin bottom left) the ring pass covers for a render size: the
    // marked area grown by the band and the dark line, clipped to the screen; false when empty.
    bool ringRect(int w, int h, int* x, int* y, int* rw, int* rh) const;
    // Makes sure the mask exists at the render size.
    void ensureMask();
    // The same at a size; false, with targetFailure telling why, when it cannot be made.
    bool makeMask(int w, int h);
    // The mask makeMask could not make last, if any.
    TargetFailure targetFailure;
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
    // The farthest a ring sample lands from its pixel, in whole pixels, for a mask height.
    int reachPixels(int rows) const;

private:
    // A rectangle in render pixels grown by the rings' reach and clipped to w x h; false when
    // empty.
    bool grownRect(const float* r, int w, int h, int* x, int* y, int* rw, int* rh) const;
    // The tile map and its program for the mask's size; false when they cannot be made.
    bool ensureTileMap();
    // Frees the tile map's and the block map's targets.
    void releaseTileTargets();
    // Draws the rings over the wanted tiles of a rectangle; false (nothing drawn) when the
    // tiles cannot be used.
    bool drawTiles(int x, int y, int w, int h, const float* texel, float band, float line, const float* col);

    std::vector<unsigned char> tileWanted_;
    std::vector<std::array<int, 4>> tileRects_;     // the wanted tiles, rectangle by rectangle
    std::vector<std::array<int, 4>> quarterRects_;  // the 4x4 blocks round them
    bool capture(const Outline* area);
    bool depthCaptured_ = false;
    bool captureFailed_ = false;
};

}  // namespace gfx
