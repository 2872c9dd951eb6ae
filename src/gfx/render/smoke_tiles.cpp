#include "gfx/render/smoke_tiles.h"

#include <algorithm>
#include <cmath>

#include "raymath.h"
#include "rlgl.h"

namespace gfx {

void SmokeTiles::reset(int w, int h) {
    w_ = std::max(w, 1);
    h_ = std::max(h, 1);
    cols_ = (w_ + kTile - 1) / kTile;
    rows_ = (h_ + kTile - 1) / kTile;
    tiles_.assign((size_t)(cols_ * rows_), 0);
    count_ = 0;
}

void SmokeTiles::markAll() {
    std::fill(tiles_.begin(), tiles_.end(), (uint8_t)1);
    count_ = cols_ * rows_;
}

void SmokeTiles::markRect(float x0, float y0, float x1, float y1) {
    if (!(x1 >= 0.0f && y1 >= 0.0f && x0 <= (float)w_ && y0 <= (float)h_)) return;  // also NaN
    const int c0 = std::max((int)std::floor(std::max(x0, 0.0f)) / kTile, 0);
    const int r0 = std::max((int)std::floor(std::max(y0, 0.0f)) / kTile, 0);
    const int c1 = std::min((int)std::floor(std::min(x1, (float)w_)) / kTile, cols_ - 1);
    const int r1 = std::min((int)std::floor(std::min(y1, (float)h_)) / kTile, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            uint8_t& t = tiles_[(size_t)(r * cols_ + c)];
            count_ += t == 0;
            t = 1;
        }
}

void SmokeTiles::markBillboard(const Camera3D& camera, Vector3 position, float width, float height, int fieldW,
                               int fieldH) {
    if (count_ == cols_ * rows_) return;
    if (camera.projection != CAMERA_PERSPECTIVE || fieldW <= 0 || fieldH <= 0) {
        markAll();
        return;
    }
    // The view basis of MatrixLookAt: the quad spans its x axis and the world's up.
    const Vector3 back = Vector3Normalize(Vector3Subtract(camera.position, camera.target));
    const Vector3 right = Vector3Normalize(Vector3CrossProduct(camera.up, back));
    const Vector3 up = Vector3CrossProduct(back, right);
    const float halfW = 0.5f * std::fabs(width), halfH = 0.5f * std::fabs(height);
    const float ty = std::tan(camera.fovy * DEG2RAD * 0.5f);
    const float tx = ty * (float)fieldW / (float)fieldH;
    const Vector3 d = Vector3Subtract(position, camera.position);
    const float cx = Vector3DotProduct(d, right), cy = Vector3DotProduct(d, up), cz = -Vector3DotProduct(d, back);
    // The quad's half extents in view space: the camera's right is exactly view x; world up has
    // parts along view y and view depth.
    const float uy = up.y * halfH, uz = -back.y * halfH;
    // The quad's corners in view space (x right, y up, depth forward), round its edge.
    float vx[4], vy[4], vz[4];
    for (int k = 0; k < 4; ++k) {
        const float sx = (k == 1 || k == 2) ? halfW : -halfW, su = k >= 2 ? 1.0f : -1.0f;
        vx[k] = cx + sx;
        vy[k] = cy + su * uy;
        vz[k] = cz + su * uz;
    }
    // What is in front of the near plane: the corners there and the points where edges cross it.
    const float nearZ = (float)rlGetCullDistanceNear();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool seen = false;
    auto add = [&](float x, float y, float z) {
        const float px = (x / (z * tx) * 0.5f + 0.5f) * (float)fieldW;
        const float py = (0.5f - y / (z * ty) * 0.5f) * (float)fieldH;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
        seen = true;
    };
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) & 3;
        if (vz[k] >= nearZ) add(vx[k], vy[k], vz[k]);
        if ((vz[k] < nearZ) != (vz[j] < nearZ)) {
            const float t = (nearZ - vz[k]) / (vz[j] - vz[k]);
            add(vx[k] + (vx[j] - vx[k]) * t, vy[k] + (vy[j] - vy[k]) * t, nearZ);
        }
    }
    if (!seen) return;
    // Field texels whose centres the quad covers reach one texel further through bilinear
    // filtering; two for rounding.
    const float margin = 2.0f, sx = (float)w_ / (float)fieldW, sy = (float)h_ / (float)fieldH;
    markRect((x0 - margin) * sx, (y0 - margin) * sy, (x1 + margin) * sx, (y1 + margin) * sy);
}

bool SmokeTiles::extent(int* x0, int* y0, int* x1, int* y1) const {
    if (count_ == 0) return false;
    int c0 = cols_, r0 = rows_, c1 = -1, r1 = -1;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (marked(c, r)) {
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
            }
    *x0 = c0 * kTile;
    *y0 = r0 * kTile;
    *x1 = std::min((c1 + 1) * kTile, w_);
    *y1 = std::min((r1 + 1) * kTile, h_);
    return true;
}

void SmokeTiles::spans(std::vector<Rectangle>& out) const {
    out.clear();
    for (int r = 0; r < rows_; ++r) {
        const float y = (float)(r * kTile), h = (float)std::min(kTile, h_ - r * kTile);
        for (int c = 0; c < cols_;) {
            if (!marked(c, r)) {
                ++c;
                continue;
            }
            int e = c;
            while (e < cols_ && marked(e, r)) ++e;
            const float x = (float)(c * kTile), w = (float)(std::min(e * kTile, w_) - c * kTile);
            // A span of the same extent that ended at the row above grows instead.
            bool joined = false;
            for (Rectangle& above : out)
                if (above.x == x && above.width == w && above.y + above.height == y) {
                    above.height += h;
                    joined = true;
                    break;
                }
            if (!joined) out.push_back(Rectangle{x, y, w, h});
            c = e;
        }
    }
}

}  // namespace gfx
