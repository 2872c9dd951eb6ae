// Outlines: a ring shader over the mask the game drew of the other players and the pad guns.
#include "gfx/render/outline.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "gfx/render/screen_pass.h"
#include "raymath.h"
#include "rlgl.h"

namespace gfx {

namespace {

// Every sample is taken before the one discard at the end, and the choice between the lines is
// made by arithmetic: some drivers compile branches round texture samples wrongly, and
// derivatives (implicit texture LOD) are undefined after a discard.
const char* kRingFS = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
uniform float width;
uniform float gap;
uniform vec4 color;

vec4 ring(vec2 uv, float r, float spin, out float gun) {
    vec3 sum = vec3(0.0);
    float ps = 0.0;
    float cov = 0.0;
    gun = 0.0;
    for (int i = 0; i < 16; ++i) {
        float a = float(i) * 0.392699 + spin;
        vec4 s = texture(texture0, uv + vec2(cos(a), sin(a)) * r * texel);
        float p = s.a * (1.0 - s.g);
        sum += s.rgb * p;
        ps += p;
        cov = max(cov, p);
        gun = max(gun, s.a * s.g);
    }
    return vec4(sum / max(ps, 0.0001), cov);
}

void main() {
    vec2 uv = fragTexCoord;
    float own = texture(texture0, uv).a;
    float g1, g2, ga, gb, gc;
    float edge = ring(uv, gap, 0.0, g1).a;
    ring(uv, gap * 0.5, 0.2, g2);
    float gun = max(g1, g2);
    vec4 a = ring(uv, gap + width / 3.0, 0.13, ga);
    vec4 b = ring(uv, gap + width * 2.0 / 3.0, 0.26, gb);
    vec4 c = ring(uv, gap + width, 0.39, gc);
    float f = (a.r * a.a + b.r * b.a + c.r * c.a) / max(a.a + b.a + c.a, 0.0001);
    float kb = b.a * clamp(3.0 * f - 1.0, 0.0, 1.0);
    float kc = c.a * clamp(3.0 * f - 2.0, 0.0, 1.0) * 0.45;
    float cover = max(a.a, max(kb, kc));
    vec4 o = vec4(color.rgb, cover);
    o = mix(o, vec4(1.0, 1.0, 1.0, 0.95), step(0.5, gun));
    o = mix(o, vec4(0.05, 0.04, 0.06, 0.9), step(0.5, edge));
    if (own > 0.5 || o.a < 0.01) discard;
    finalColor = o;
}
)";

// The ring program's vertex stage for the tiles: each tile's four corners carry its index in
// their colour, and a tile the tile map does not want collapses to a point outside the screen.
const char* kTileVS = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
out vec2 fragTexCoord;
out vec4 fragColor;
uniform mat4 mvp;
uniform sampler2D tileMap;
void main() {
    ivec2 tile = ivec2(round(vertexColor.rg * 255.0 + vertexColor.ba * 65280.0));
    vec2 t = texelFetch(tileMap, tile, 0).rg;
    fragTexCoord = vertexTexCoord;
    fragColor = vec4(1.0);
    gl_Position = (t.r > 0.5 && t.g < 0.5) ? mvp * vec4(vertexPosition, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
)";

// The first step of the tile map: one texel per 4x4 mask pixels, red when any of them is in
// the mask, green when all are. Each bilinear sample taken on a corner between four texels reads
// all four at once; the mask's pixels are opaque or empty, so a non-zero average means a mask
// pixel and a full one four.
const char* kQuarterFS = R"(#version 330
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
#define AT(x, y) textureLod(texture0, (o + vec2(x, y)) * texel, 0.0).a
void main() {
    vec2 o = floor(gl_FragCoord.xy) * 4.0;
    float a = AT(1.0, 1.0), b = AT(3.0, 1.0), c = AT(1.0, 3.0), d = AT(3.0, 3.0);
    finalColor = vec4(step(0.5 / 255.0, max(max(a, b), max(c, d))), step(254.5 / 255.0, min(min(a, b), min(c, d))), 0.0, 1.0);
}
)";

// The quarter texels round a tile's own two that hold every pixel within `reach` of it.
int quartersRound(int reach) { return (reach + 3) / 4; }

// The tile map's program for a reach, over the quarter map: one texel per tile, red when a mask
// pixel lies within `reach` pixels of the tile (looked for in whole quarter texels, so a little
// farther: a tile marked needlessly costs only its rings), green when every pixel of the tile is
// in the mask. The samples are written out one by one: loops round samples cost far more on a
// software rasteriser.
std::string tileMapSource(int reach) {
    static_assert(Outline::kTile == 8, "the tile map reads 2x2 quarter texels a tile");
    const int k = quartersRound(reach);
    std::string s = R"(#version 330
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 texel;
#define AT(x, y) textureLod(texture0, (o + vec2(x, y)) * texel, 0.0)
void main() {
    vec2 o = floor(gl_FragCoord.xy) * 2.0;
    float near = 0.0;
)";
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            s += "    near = max(near, AT(" + std::to_string(1 - k + 2 * i) + ".0, " + std::to_string(1 - k + 2 * j) + ".0).r);\n";
    s += R"(    float inside = AT(1.0, 1.0).g;
    finalColor = vec4(step(0.5 / 255.0, near), step(254.5 / 255.0, inside), 0.0, 1.0);
}
)";
    return s;
}

// One quad over each cell rectangle {x0, y0, x1, y1} (origin bottom left) of a target `rows`
// cells high, through the current program with `tex` as its texture. Whole rectangles, not runs
// of cells: a software rasteriser shades 4x4 blocks, so thin strips would cost as much as taller
// ones.
void drawRects(const std::vector<std::array<int, 4>>& rects, int rows, unsigned int tex) {
    rlSetTexture(tex);
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    for (const std::array<int, 4>& r : rects) {
        // The target's projection runs y down.
        const float left = (float)r[0], right = (float)r[2], top = (float)(rows - r[3]), bottom = (float)(rows - r[1]);
        rlVertex2f(left, top);
        rlVertex2f(left, bottom);
        rlVertex2f(right, bottom);
        rlVertex2f(right, top);
    }
    rlEnd();
    rlSetTexture(0);
}

}  // namespace

Color Outline::scale(float distance) {
    float f = std::clamp(10.0f / std::max(distance, 0.1f), 1.0f / 3.0f, 1.0f);
    return Color{(unsigned char)(int)(f * 255.0f + 0.5f), 0, 0, 255};
}

void Outline::init() {
    shader = LoadShaderFromMemory(nullptr, kRingFS);
    locTexel = GetShaderLocation(shader, "texel");
    locWidth = GetShaderLocation(shader, "width");
    locGap = GetShaderLocation(shader, "gap");
    locColor = GetShaderLocation(shader, "color");
    tileShader = LoadShaderFromMemory(kTileVS, kRingFS);
    tileLocTexel = GetShaderLocation(tileShader, "texel");
    tileLocWidth = GetShaderLocation(tileShader, "width");
    tileLocGap = GetShaderLocation(tileShader, "gap");
    tileLocColor = GetShaderLocation(tileShader, "color");
    tileLocMap = GetShaderLocation(tileShader, "tileMap");
}

int Outline::reachPixels(int rows) const {
    // A sample r pixels out from a pixel's centre lands at most floor(r + 0.5) pixels away;
    // a little more for the rounding of the interpolated texture coordinate.
    return (int)std::floor(gapPixels(rows) + bandPixels(rows) + 0.501f);
}

bool Outline::markBox(const Camera3D& camera, Vector3 lo, Vector3 hi) {
    const int w = std::max(GetRenderWidth(), 1), h = std::max(GetRenderHeight(), 1);
    // The camera's own basis; only directions matter, so no projection matrix is needed.
    const Vector3 f = Vector3Normalize(Vector3Subtract(camera.target, camera.position));
    const Vector3 rgt = Vector3Normalize(Vector3CrossProduct(f, camera.up));
    const Vector3 up = Vector3CrossProduct(rgt, f);
    const float ty = std::tan(camera.fovy * DEG2RAD * 0.5f), tx = ty * (float)w / (float)h;
    // Corners in view space: x right, y up, z forward.
    Vector3 v[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 d = Vector3Subtract(Vector3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z},
                                          camera.position);
        v[i] = Vector3{Vector3DotProduct(d, rgt), Vector3DotProduct(d, up), Vector3DotProduct(d, f)};
    }
    // The part of the box in front of a plane just before the eye is a convex solid whose corners
    // are the box's corners in front and the points where its edges cross the plane; the screen
    // rectangle of those bounds everything of the box that can be seen.
    const float nearZ = 0.01f;
    bool any = false;
    float r[4] = {0, 0, 0, 0};
    auto add = [&](Vector3 p) {
        const float px = (p.x / (p.z * tx) * 0.5f + 0.5f) * (float)w;
        const float py = (p.y / (p.z * ty) * 0.5f + 0.5f) * (float)h;
        if (!any) {
            r[0] = r[2] = px;
            r[1] = r[3] = py;
            any = true;
        }
        r[0] = std::min(r[0], px);
        r[1] = std::min(r[1], py);
        r[2] = std::max(r[2], px);
        r[3] = std::max(r[3], py);
    };
    for (int i = 0; i < 8; ++i) {
        if (v[i].z >= nearZ) add(v[i]);
        for (int bit = 1; bit < 8; bit <<= 1) {
            const int j = i | bit;
            if (j == i) continue;
            const Vector3 a = v[i], b = v[j];
            if ((a.z < nearZ) == (b.z < nearZ)) continue;
            const float t = (nearZ - a.z) / (b.z - a.z);
            add(Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, nearZ});
        }
    }
    // Wholly behind the eye or beside the screen: nothing of it can be in the mask.
    if (!any || r[2] < 0.0f || r[3] < 0.0f || r[0] > (float)w || r[1] > (float)h) return false;
    if (!marked) {
        boundX0 = r[0];
        boundY0 = r[1];
        boundX1 = r[2];
        boundY1 = r[3];
        marked = true;
    }
    boundX0 = std::min(boundX0, r[0]);
    boundY0 = std::min(boundY0, r[1]);
    boundX1 = std::max(boundX1, r[2]);
    boundY1 = std::max(boundY1, r[3]);
    if (boxCount < kMaxBoxes) std::copy(r, r + 4, boxes[boxCount]);
    boxCount = std::min(boxCount + 1, kMaxBoxes + 1);
    return true;
}

bool Outline::grownRect(const float* r, int w, int h, int* x, int* y, int* rw, int* rh) const {
    // Rings sample out to gap + width pixels; one more for rounding.
    const float grow = std::ceil(gapPixels(h) + bandPixels(h)) + 2.0f;
    auto limit = [](float v) { return std::clamp(v, -1e6f, 1e6f); };
    const int x0 = std::max((int)std::floor(limit(r[0] - grow)), 0);
    const int y0 = std::max((int)std::floor(limit(r[1] - grow)), 0);
    const int x1 = std::min((int)std::ceil(limit(r[2] + grow)), w);
    const int y1 = std::min((int)std::ceil(limit(r[3] + grow)), h);
    if (x1 <= x0 || y1 <= y0) return false;
    *x = x0;
    *y = y0;
    *rw = x1 - x0;
    *rh = y1 - y0;
    return true;
}

bool Outline::ringRect(int w, int h, int* x, int* y, int* rw, int* rh) const {
    if (!marked) return false;
    const float r[4] = {boundX0, boundY0, boundX1, boundY1};
    return grownRect(r, w, h, x, y, rw, rh);
}

void Outline::ensureMask() { makeMask(GetRenderWidth(), GetRenderHeight()); }

bool Outline::makeMask(int w, int h) {
    if (mask.id != 0 && w == maskWidth && h == maskHeight) return true;
    if (mask.id) UnloadRenderTexture(mask);
    mask = RenderTexture2D{};
    targetFailure = TargetFailure{};
    depthCaptured_ = false;
    captureFailed_ = false;
    maskWidth = w;
    maskHeight = h;
    // 8-bit colour and a depth buffer in the window's format, so the window's depth can be
    // copied in; the library's standard render texture when that cannot be made.
    takeGlError();
    unsigned int fbo = rlLoadFramebuffer();
    unsigned int tex = fbo ? rlLoadTexture(nullptr, w, h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1) : 0;
    unsigned int error = takeGlError();
    unsigned int depth = tex && error == 0 ? screen::attachScreenLikeDepth(fbo, w, h) : 0;
    if (depth) error = renderbufferStorageError(depth);
    unsigned int status = 0;
    if (depth && error == 0) {
        rlFramebufferAttach(fbo, tex, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
        if (rlFramebufferComplete(fbo)) {
            mask.id = fbo;
            mask.texture = Texture2D{tex, w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
            mask.depth = Texture2D{depth, w, h, 1, 19};
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
        rlDisableFramebuffer();
    }
    if (mask.id == 0) {
        if (fbo) rlUnloadFramebuffer(fbo);  // also frees an attached depth buffer
        if (tex) rlUnloadTexture(tex);
        // The same pixels again would not fit either.
        if (error != GL_OUT_OF_MEMORY) mask = LoadRenderTexture(w, h);
        captureFailed_ = true;
    }
    if (mask.id == 0) {
        targetFailure = TargetFailure{"outlines", w, h, targetProblem(error, status)};
        if (targetFailure.why.empty()) targetFailure.why = "no framebuffer";
        return false;
    }
    SetTextureFilter(mask.texture, TEXTURE_FILTER_POINT);
    SetTextureWrap(mask.texture, TEXTURE_WRAP_CLAMP);
    return true;
}

bool Outline::captureDepth() { return capture(nullptr); }

bool Outline::captureDepth(const Outline& area) { return capture(&area); }

bool Outline::capture(const Outline* area) {
    depthCaptured_ = false;
    if (!enabled || captureFailed_ || IsWindowState(FLAG_MSAA_4X_HINT)) return false;
    rlDrawRenderBatchActive();
    ensureMask();
    if (mask.id == 0 || captureFailed_) return false;
    int x = 0, y = 0, w = 0, h = 0;
    if (area == nullptr) {
        depthCaptured_ = screen::copyScreenDepth(mask.id, maskWidth, maskHeight, 0);
    } else if (!area->ringRect(maskWidth, maskHeight, &x, &y, &w, &h)) {
        depthCaptured_ = true;  // nothing will be drawn into the mask
    } else {
        depthCaptured_ = screen::copyScreenDepthRect(mask.id, x, y, w, h, 0);
    }
    if (!depthCaptured_) {
        captureFailed_ = true;
        TraceLog(LOG_INFO, "OUTLINE: the screen's depth cannot be copied; the scenery is drawn for the mask");
    }
    return depthCaptured_;
}

void Outline::begin() {
    marked = false;
    boundX0 = boundY0 = boundX1 = boundY1 = 0.0f;
    boxCount = 0;
    const int w = GetRenderWidth(), h = GetRenderHeight();
    // A captured depth is only good for the size it was taken at.
    if (w != maskWidth || h != maskHeight) depthCaptured_ = false;
    ensureMask();
    if (mask.id == 0) return;  // nothing to draw into: apply draws nothing either
    BeginTextureMode(mask);
    if (depthCaptured_) {
        rlClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        ClearBackground(Color{0, 0, 0, 0});
    }
}

void Outline::end() {
    if (mask.id != 0) EndTextureMode();
    depthCaptured_ = false;
}

void Outline::releaseTileTargets() {
    if (tileFbo) rlUnloadFramebuffer(tileFbo);
    if (tileTex) rlUnloadTexture(tileTex);
    if (quarterFbo) rlUnloadFramebuffer(quarterFbo);
    if (quarterTex) rlUnloadTexture(quarterTex);
    tileFbo = tileTex = quarterFbo = quarterTex = 0;
    tilesX = tilesY = quartersX = quartersY = 0;
}

bool Outline::ensureTileMap() {
    const int tx = (maskWidth + kTile - 1) / kTile, ty = (maskHeight + kTile - 1) / kTile;
    if (tileFbo == 0 || tx != tilesX || ty != tilesY) {
        releaseTileTargets();
        const int qx = (maskWidth + 3) / 4, qy = (maskHeight + 3) / 4;
        if (!screen::makeColorTarget(tx, ty, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, &tileFbo, &tileTex)) return false;
        if (!screen::makeColorTarget(qx, qy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, &quarterFbo, &quarterTex)) return false;
        tilesX = tx;
        tilesY = ty;
        quartersX = qx;
        quartersY = qy;
    }
    if (quarterShader.id == 0) {
        quarterShader = LoadShaderFromMemory(nullptr, kQuarterFS);
        quarterLocTexel = GetShaderLocation(quarterShader, "texel");
    }
    const int reach = reachPixels(maskHeight);
    if (tileMapShader.id == 0 || reach != tileMapReach) {
        if (tileMapShader.id) UnloadShader(tileMapShader);
        tileMapShader = LoadShaderFromMemory(nullptr, tileMapSource(reach).c_str());
        tileMapLocTexel = GetShaderLocation(tileMapShader, "texel");
        tileMapReach = reach;
    }
    // The library gives back its default program when one does not build.
    auto built = [](const Shader& sh) { return sh.id != 0 && sh.id != rlGetShaderIdDefault(); };
    return built(tileShader) && built(tileMapShader) && built(quarterShader);
}

bool Outline::drawTiles(int x, int y, int w, int h, const float* texel, float band, float line, const float* col) {
    if (!ensureTileMap()) return false;
    const int tx0 = x / kTile, ty0 = y / kTile;
    const int tx1 = std::min((x + w + kTile - 1) / kTile, tilesX), ty1 = std::min((y + h + kTile - 1) / kTile, tilesY);

    // The tiles to send: those of a marked box's own rectangle (a union of far-apart boxes
    // holds many tiles the boxes do not), or all of the rectangle.
    tileWanted_.assign((size_t)tilesX * tilesY, 0);
    tileRects_.clear();
    auto want = [&](int x0, int y0, int rw, int rh) {
        const std::array<int, 4> r{x0 / kTile, y0 / kTile, std::min((x0 + rw + kTile - 1) / kTile, tilesX),
                                   std::min((y0 + rh + kTile - 1) / kTile, tilesY)};
        tileRects_.push_back(r);
        for (int j = r[1]; j < r[3]; ++j)
            for (int i = r[0]; i < r[2]; ++i) tileWanted_[(size_t)j * tilesX + i] = 1;
    };
    if (useBounds && boxCount <= kMaxBoxes) {
        for (int b = 0; b < boxCount; ++b) {
            int bx = 0, by = 0, bw = 0, bh = 0;
            if (grownRect(boxes[b], maskWidth, maskHeight, &bx, &by, &bw, &bh)) want(bx, by, bw, bh);
        }
    } else {
        want(x, y, w, h);
    }

    // Which of those tiles are near an edge of the mask, in two steps: which 4x4 blocks of the
    // mask hold a mask pixel (or only mask pixels), then which tiles have such a block within
    // the rings' reach. Each block is read once, not once for every tile near it, and only the
    // blocks round the wanted tiles.
    const int k = quartersRound(tileMapReach);
    auto around = [&](const std::array<int, 4>& r) {
        return std::array<int, 4>{std::max(2 * r[0] - k, 0), std::max(2 * r[1] - k, 0), std::min(2 * r[2] + k, quartersX),
                                  std::min(2 * r[3] + k, quartersY)};
    };
    auto area = [](const std::array<int, 4>& r) { return (long)(r[2] - r[0]) * (r[3] - r[1]); };
    quarterRects_.clear();
    long blocks = 0;
    for (const std::array<int, 4>& r : tileRects_) {
        quarterRects_.push_back(around(r));
        blocks += area(quarterRects_.back());
    }
    // Boxes overlapping so much that their rectangles hold more than the whole: the whole, once.
    const std::array<int, 4> all{tx0, ty0, tx1, ty1};
    if (blocks >= area(around(all))) {
        tileRects_.assign(1, all);
        quarterRects_.assign(1, around(all));
    }
    SetShaderValue(quarterShader, quarterLocTexel, texel, SHADER_UNIFORM_VEC2);
    SetTextureFilter(mask.texture, TEXTURE_FILTER_BILINEAR);  // for the tile map only: the rings read single pixels
    BeginTextureMode(screen::asRenderTexture(quarterFbo, quarterTex, quartersX, quartersY, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8));
    BeginShaderMode(quarterShader);
    drawRects(quarterRects_, quartersY, mask.texture.id);
    EndShaderMode();
    rlDrawRenderBatchActive();
    EndTextureMode();
    SetTextureFilter(mask.texture, TEXTURE_FILTER_POINT);

    const float quarterTexel[2] = {1.0f / (float)quartersX, 1.0f / (float)quartersY};
    SetShaderValue(tileMapShader, tileMapLocTexel, quarterTexel, SHADER_UNIFORM_VEC2);
    BeginTextureMode(screen::asRenderTexture(tileFbo, tileTex, tilesX, tilesY, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8));
    BeginShaderMode(tileMapShader);
    drawRects(tileRects_, tilesY, quarterTex);
    EndShaderMode();
    rlDrawRenderBatchActive();
    EndTextureMode();

    SetShaderValue(tileShader, tileLocTexel, texel, SHADER_UNIFORM_VEC2);
    SetShaderValue(tileShader, tileLocWidth, &band, SHADER_UNIFORM_FLOAT);
    SetShaderValue(tileShader, tileLocGap, &line, SHADER_UNIFORM_FLOAT);
    SetShaderValue(tileShader, tileLocColor, col, SHADER_UNIFORM_VEC4);
    rlDrawRenderBatchActive();
    rlEnableScissorTest();
    rlScissor(x, y, w, h);
    BeginShaderMode(tileShader);
    const Texture2D tileMap{tileTex, tilesX, tilesY, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    SetShaderValueTexture(tileShader, tileLocMap, tileMap);
    // Screen units per mask pixel; the screen's y runs down, the mask's up.
    const float sx = (float)GetScreenWidth() / (float)maskWidth, sy = (float)GetScreenHeight() / (float)maskHeight;
    const float fw = (float)maskWidth, fh = (float)maskHeight;
    rlSetTexture(mask.texture.id);
    rlBegin(RL_QUADS);
    int sent = 0;
    for (int j = ty0; j < ty1; ++j) {
        for (int i = tx0; i < tx1; ++i) {
            if (!tileWanted_[(size_t)j * tilesX + i]) continue;
            // A draw hands back its extra texture units; the tile map is bound again for the
            // next before the batch would fill.
            if (++sent % 4096 == 0) {
                rlEnd();
                rlDrawRenderBatchActive();
                SetShaderValueTexture(tileShader, tileLocMap, tileMap);
                rlBegin(RL_QUADS);
            }
            rlColor4ub((unsigned char)(i & 255), (unsigned char)(j & 255), (unsigned char)(i >> 8), (unsigned char)(j >> 8));
            const float x0 = (float)(i * kTile), x1 = (float)((i + 1) * kTile);
            const float y0 = (float)(j * kTile), y1 = (float)((j + 1) * kTile);
            rlTexCoord2f(x0 / fw, y1 / fh);
            rlVertex2f(x0 * sx, (fh - y1) * sy);
            rlTexCoord2f(x0 / fw, y0 / fh);
            rlVertex2f(x0 * sx, (fh - y0) * sy);
            rlTexCoord2f(x1 / fw, y0 / fh);
            rlVertex2f(x1 * sx, (fh - y0) * sy);
            rlTexCoord2f(x1 / fw, y1 / fh);
            rlVertex2f(x1 * sx, (fh - y1) * sy);
        }
    }
    rlEnd();
    rlSetTexture(0);
    EndShaderMode();
    rlDrawRenderBatchActive();
    rlDisableScissorTest();
    return true;
}

void Outline::apply() {
    if (!enabled || mask.id == 0) return;
    int sx = 0, sy = 0, sw = maskWidth, sh = maskHeight;
    // Outside the marked boxes the mask is empty, so every ring there would find nothing.
    if (useBounds && !ringRect(maskWidth, maskHeight, &sx, &sy, &sw, &sh)) return;
    float texel[2] = {1.0f / (float)maskWidth, 1.0f / (float)maskHeight};
    float band = bandPixels(maskHeight);
    float line = gapPixels(maskHeight);
    float col[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
    if (tiled && drawTiles(sx, sy, sw, sh, texel, band, line, col)) return;
    SetShaderValue(shader, locTexel, texel, SHADER_UNIFORM_VEC2);
    SetShaderValue(shader, locWidth, &band, SHADER_UNIFORM_FLOAT);
    SetShaderValue(shader, locGap, &line, SHADER_UNIFORM_FLOAT);
    SetShaderValue(shader, locColor, col, SHADER_UNIFORM_VEC4);
    if (useBounds) {
        rlDrawRenderBatchActive();
        rlEnableScissorTest();
        rlScissor(sx, sy, sw, sh);
    }
    BeginShaderMode(shader);
    screen::drawOverScreen(mask, maskWidth, maskHeight);
    EndShaderMode();
    if (useBounds) {
        rlDrawRenderBatchActive();
        rlDisableScissorTest();
    }
}

void Outline::shutdown() {
    if (mask.id) UnloadRenderTexture(mask);
    mask = RenderTexture2D{};
    maskWidth = maskHeight = 0;
    if (shader.id) UnloadShader(shader);
    shader = Shader{};
    if (tileShader.id) UnloadShader(tileShader);
    tileShader = Shader{};
    if (tileMapShader.id) UnloadShader(tileMapShader);
    tileMapShader = Shader{};
    tileMapReach = -1;
    if (quarterShader.id) UnloadShader(quarterShader);
    quarterShader = Shader{};
    releaseTileTargets();
}

}  // namespace gfx
