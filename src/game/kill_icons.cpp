// Kill icons (see kill_icons.h) and the game's buildKillIcons.
#include "game/kill_icons.h"

#include <algorithm>

#include "game/game.h"
#include "gfx/guns/gun_anchors.h"
#include "gfx/guns/gun_draw.h"
#include "gfx/guns/revolver.h"
#include "raymath.h"
#include "rlgl.h"

namespace game {

// Places the camera 2 units toward -x from the gun's middle, looking at it; for half-length L =
// 0.4, fovy = 2.5 × 0.4 × 512/768 ≈ 0.667, so the 768-wide view spans 1.0, i.e. 2.5 L.
Camera3D killIconCamera(int weapon) {
    const uint8_t w = static_cast<uint8_t>(weapon);
    const Vector3 c = gfx::gunMiddle(w);
    const Vector3 p = gfx::gunAnchor(w, "muzzle", Vector3{0.0f, 0.0f, 0.0f});
    // The floor keeps fovy above zero when the muzzle is not ahead of the middle on z.
    const float L = std::max(p.z - c.z, 0.05f);
    Camera3D cam{};
    cam.position = Vector3{c.x - 2.0f, c.y, c.z};
    cam.target = c;
    cam.up = Vector3{0.0f, 1.0f, 0.0f};
    cam.fovy = 2.0f * 1.25f * L * (float)kKillIconHeight / (float)kKillIconWidth;
    cam.projection = CAMERA_ORTHOGRAPHIC;
    return cam;
}

bool hardenKillIcon(Image& image) {
    if (!image.data || image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) return false;
    unsigned char* px = static_cast<unsigned char*>(image.data);
    const size_t n = (size_t)image.width * (size_t)image.height;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char* p = px + 4 * i;
        p[0] = p[1] = p[2] = 255;
        // Alpha 127 becomes 0 and 128 becomes 255; colour is set to white so only alpha carries
        // the shape.
        p[3] = p[3] >= 128 ? 255 : 0;
        any = any || p[3] != 0;
    }
    return any;
}

namespace {

// Writes the value into all four components of the lit shader's mask colour.
void setMask(gfx::Renderer& r, float value) {
    const float c[4] = {value, value, value, value};
    SetShaderValue(r.lit, r.locMaskCol, c, SHADER_UNIFORM_VEC4);
}

}  // namespace

// Weapons 1 to 8 get an icon each; a failed render target or an empty drawing leaves that
// killIcons entry as it was.
void Game::buildKillIcons() {
    for (int w = 1; w <= 8; ++w) {
        const Camera3D cam = killIconCamera(w);
        RenderTexture2D target = LoadRenderTexture(kKillIconWidth, kKillIconHeight);
        if (target.id == 0 || target.texture.id == 0) continue;  // left out of the feed
        BeginTextureMode(target);
        ClearBackground(Color{0, 0, 0, 0});
        BeginMode3D(cam);
        renderer.beginLit(cam);
        BeginShaderMode(renderer.lit);
        // Flushes pending geometry before noInk and the mask change, and again after drawing, so
        // only the gun is drawn with them.
        rlDrawRenderBatchActive();
        renderer.noInk = true;
        setMask(renderer, 1.0f);
        // Weapon 1 is the revolver, which has its own draw call; the rest go through drawGun.
        if (w == 1)
            gfx::drawRevolver(renderer, MatrixIdentity(), gfx::RevolverLook{});
        else
            gfx::drawGun(renderer, static_cast<uint8_t>(w), MatrixIdentity(), gfx::GunLook{});
        rlDrawRenderBatchActive();
        renderer.noInk = false;
        // Mask back to 0 and noInk off so later lit drawing is unaffected.
        setMask(renderer, 0.0f);
        EndShaderMode();
        EndMode3D();
        EndTextureMode();

        Image image = LoadImageFromTexture(target.texture);
        // The target is freed right after read-back, before any early continue.
        UnloadRenderTexture(target);
        if (!image.data) continue;
        ImageFlipVertical(&image);  // the target is stored bottom row first
        // Trims the transparent border at alpha 0.5, the same threshold hardenKillIcon uses, so
        // the silhouette fills the icon.
        ImageAlphaCrop(&image, 0.5f);
        // Converted to 8-bit RGBA because hardenKillIcon rejects any other format.
        ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (hardenKillIcon(image)) {
            killIcons[w] = LoadTextureFromImage(image);
            if (killIcons[w].id != 0) {
                // Mipmaps with trilinear filtering are made for drawing the icon smaller than its
                // pixel size.
                GenTextureMipmaps(&killIcons[w]);
                SetTextureFilter(killIcons[w], TEXTURE_FILTER_TRILINEAR);
                // Clamped, so filtering never pulls the opposite edge of the silhouette in.
                SetTextureWrap(killIcons[w], TEXTURE_WRAP_CLAMP);
            }
        } else {
            TraceLog(LOG_WARNING, "GAME: kill icon of gun %d drew nothing; the feed shows no icon for it", w);
        }
        // The image is freed on both branches once its pixels are uploaded.
        UnloadImage(image);
    }
}

}  // namespace game
