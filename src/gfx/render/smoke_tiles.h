#pragma once
// The screen tiles the smoke's puffs can reach this frame. Outside them the smoke field stays
// empty and the composite would discard every pixel, so it is drawn over these tiles only: on
// software GL a full-screen pass of it costs several milliseconds even where there is no smoke.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raylib.h"

namespace gfx {

class SmokeTiles {
public:
    static constexpr int kTile = 16;  // render pixels; even, so 2x2 pixel quads never straddle tiles

    // Starts a frame of a w x h render target with no tile marked.
    void reset(int w, int h);
    // Marks the tiles touching the rectangle [x0, x1] x [y0, y1] in render pixels, y down.
    void markRect(float x0, float y0, float x1, float y1);
    void markAll();
    // Marks the tiles a camera-facing billboard can reach in the field: a quad of the library's
    // DrawBillboard (upright, width x height, centred on `position`) under a perspective
    // camera drawn into a fieldW x fieldH target that is stretched over the render target; the
    // margin covers the field's bilinear footprint. A quad that reaches behind the eye marks all.
    void markBillboard(const Camera3D& camera, Vector3 position, float width, float height, int fieldW, int fieldH);

    bool any() const { return count_ > 0; }
    bool all() const { return count_ == cols_ * rows_ && count_ > 0; }
    bool marked(int col, int row) const { return tiles_[(size_t)(row * cols_ + col)] != 0; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // The rectangle of all marked tiles in render pixels (y down, clipped to the target); false
    // when none is marked.
    bool extent(int* x0, int* y0, int* x1, int* y1) const;

    // The marked tiles as rectangles in render pixels (y down), each a run of marked tiles in a
    // row, clipped to the target; runs of equal extent in neighbouring rows are joined.
    void spans(std::vector<Rectangle>& out) const;

private:
    int w_ = 0, h_ = 0, cols_ = 0, rows_ = 0, count_ = 0;
    std::vector<uint8_t> tiles_;
};

}  // namespace gfx
