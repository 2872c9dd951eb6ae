// Renders a scene with every effect to PNG for people to look at: tracers, bullet holes, casings,
// chips, merged smoke, a pixel burst with its glow lights, outlines and bloom.
// Usage: effects_shots [folder]   (default /tmp/shots-effects); run it on a display
// (tests/gamelib/run_with_xvfb.sh effects_shots).
#include <cmath>
#include <memory>
#include <cstdio>
#include <string>

#include "../common/picture.h"
#include "gfx/render/colors.h"
#include "gfx/render/effects.h"
#include "gfx/render/metaballs.h"
#include "gfx/render/outline.h"
#include "gfx/render/pixels.h"
#include "gfx/render/post.h"
#include "gfx/render/renderer.h"
#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"
#include "test_map.h"

namespace {

// The window is opened at this size and save reads back exactly kW by kH pixels, so the two must
// match.
constexpr int kW = 640, kH = 400;

// Flushes the pending batch first so the last draws are on the screen before it is read back.
// Every fourth byte of each RGBA pixel is then forced to 255 (pixel 10 is data[43]), so the PNG is
// opaque whatever the passes left in alpha. The export result is passed through picture::counted,
// and main returns 1 when picture::failedWrites() is above zero.
void save(const std::string& path) {
    rlDrawRenderBatchActive();
    unsigned char* data = rlReadScreenPixels(kW, kH);
    Image img{data, kW, kH, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    for (int i = 0; i < kW * kH; ++i) data[i * 4 + 3] = 255;
    const bool written = picture::counted(ExportImage(img, path.c_str()));
    MemFree(data);
    std::printf("effects_shots: %s %s\n", written ? "wrote" : "FAILED to write", path.c_str());
}

// A standing "player" stand-in: pelvis, chest and head balls.
void drawBody(gfx::Renderer& r, Vector3 at, Color c) {
    // Three balls stacked above the feet point: pelvis at 0.9, chest at 1.25, head at 1.62. The
    // chest sits near the y of 1.3 that simulate uses for the hit puff and the blood.
    r.ball(Vector3Add(at, {0, 0.9f, 0}), 0.32f, c, 0.0f);
    r.ball(Vector3Add(at, {0, 1.25f, 0}), 0.3f, c, 0.0f);
    r.ball(Vector3Add(at, {0, 1.62f, 0}), 0.24f, c, 0.0f);
}

// The floor and the wall as boxes, standing in for the town mesh while it is empty.
void drawStage(gfx::Renderer& r) {
    // Only an empty town mesh gets these boxes. raymath's MatrixMultiply(scale, translate) scales
    // first and then moves, so the offsets are in world units. The floor is 40 by 1 by 40, lowered
    // by half its height.
    if (r.town.vertexCount > 0) return;
    r.boxXf(MatrixMultiply(MatrixScale(40, 1, 40), MatrixTranslate(0, -0.5f, 0)), Color{150, 120, 90, 255}, 0.0f);
    // The wall is 12 by 3 by 1, centred at z 4.5. This is the same extent as the solid that main
    // puts in map->solids[1] (x from -6 to 6, y from 0 to 3, z from 4 to 5).
    r.boxXf(MatrixMultiply(MatrixScale(12, 3, 1), MatrixTranslate(0, 1.5f, 4.5f)), Color{170, 160, 150, 255}, 0.0f);
}

// main builds one Scene for each sky. It fills map before r.init, and it shuts down the passes in
// reverse order of their init.
struct Scene {
    std::unique_ptr<sim::Map> map;
    gfx::Renderer r;
    gfx::Effects fx;
    gfx::Pixels px;
    gfx::Post post;
    gfx::Outline outline;
    gfx::Metaballs smoke;
    Camera3D cam{};
    Vector3 player{-1.6f, 0, 2.0f};
    // Simulated time, advanced by simulate and copied into the renderer's time by drawFrame.
    float t = 0;
};

// Advances the effects to a fixed state that every picture then shares. Six impacts land on the
// wall and six casings are ejected. 50 frames at 60 Hz (about 0.83 s) let chips and casings fall.
// A burst follows, with muzzle, dust and pad at frame 10 and floor impact, hit puff and blood at
// frame 16. Those are 14 and 8 frames old when drawn.
void simulate(Scene& s) {
    const float dt = 1.0f / 60;
    const sim::Map& m = *s.map;
    for (int i = 0; i < 6; ++i) {
        // x runs from -2.5 to 2.0 in steps of 0.9, and y cycles through 0.6, 0.95 and 1.3. z is
        // 3.99, just in front of the wall's face at z = 4.
        Vector3 hit{-2.5f + (float)i * 0.9f, 0.6f + 0.35f * (float)(i % 3), 3.99f};
        s.fx.impact(hit, {0, 0, -1}, gfx::paintColor(14));
    }
    s.fx.eject({0.6f, 1.3f, -2.5f}, {1.5f, 1.5f, 0.5f}, 6);
    for (int f = 0; f < 50; ++f) {
        s.t += dt;
        s.fx.update(m, dt);
        s.px.update(m, dt, s.cam, s.t);
    }
    s.px.burst(fxtest::standingPose(2.0f, 1.5f), {-0.3f, 0.1f, 1.0f}, false, {0, 0, 0});
    for (int f = 0; f < 24; ++f) {
        s.t += dt;
        if (f == 10) {
            s.fx.muzzle({0.4f, 1.35f, -2.2f}, Vector3Normalize({0.2f, 0.0f, 1.0f}), false, {0, 0, 0});
            s.fx.dust({-0.5f, 0, 0.5f}, 8, 1.0f);
            s.fx.padBurst({1.2f, 0, -0.5f});
        }
        if (f == 16) {
            s.fx.impact({0.8f, 0.0f, 1.0f}, {0, 1, 0}, gfx::paintColor(3));
            s.fx.hitPuff({-1.6f, 1.3f, 2.0f}, {0, 0, 1}, RED, 6);
            s.fx.blood({-1.6f, 1.3f, 2.0f}, {0, 0.2f, 1}, 1.5f);
        }
        s.fx.update(m, dt);
        s.px.update(m, dt, s.cam, s.t);
    }
    // The second tracer ends at the player's chest.
    s.fx.tracer({0.4f, 1.35f, -2.2f}, {1.4f, 1.1f, 3.99f}, Color{255, 220, 150, 255});
    s.fx.tracer({-0.4f, 1.5f, -2.0f}, {-1.5f, 1.3f, 2.0f}, Color{255, 200, 120, 255});
    // No tracer exists before these two, so they are indices 0 and 1. Their ages are set by hand
    // because tracers are removed once they age past a short life. effects_test shows one
    // surviving 0.1 s but not 0.21 s.
    s.fx.tracers[0].age = 0.05f;
    s.fx.tracers[1].age = 0.02f;
}

// Writes only the depth of the scenery, with colour masked off, so the outline mask and the smoke
// puffs drawn next are hidden behind walls. The batch is flushed before depthOnly and the colour
// mask are restored. Otherwise the queued geometry would be drawn with colour on.
void depthWorld(Scene& s) {
    rlColorMask(false, false, false, false);
    s.r.depthOnly = true;
    s.r.world(*s.map, s.t);
    drawStage(s.r);
    rlDrawRenderBatchActive();
    s.r.depthOnly = false;
    rlColorMask(true, true, true, true);
}

void drawFrame(Scene& s, bool passes) {
    gfx::Renderer& r = s.r;
    r.time = s.t;
    // The lights are rebuilt from the pixel glows each frame. Clearing first keeps earlier frames'
    // glows from piling up.
    r.dynamics.clear();
    for (const gfx::Pixels::Glow& g : s.px.glows)
        r.dynamics.push_back(gfx::PointLight{g.pos, g.radius, {g.r, g.g, g.b}, false, 0.3f});

    // The scene is only drawn into the shadow map when beginShadow turned shadowPass on.
    r.beginShadow(s.cam.position);
    if (r.shadowPass) {
        r.world(*s.map, s.t);
        drawStage(r);
        drawBody(r, s.player, WHITE);
    }
    r.endShadow();

    // The outline mask: the body is drawn with a mask colour whose red carries the width factor
    // from Outline::scale. From the wide camera the player is about 6.7 units away, which gives
    // 255 and so 1.0. The mask colour is set back to zero after the flush, so the later lit draws
    // leave the mask alone.
    if (passes) {
        s.outline.begin();
        BeginMode3D(s.cam);
        r.beginLit(s.cam);
        depthWorld(s);
        float mask[4] = {1, 0, 0, 1};
        Color sc = gfx::Outline::scale(Vector3Distance(s.cam.position, s.player));
        mask[0] = sc.r / 255.0f;
        SetShaderValue(r.lit, r.locMaskCol, mask, SHADER_UNIFORM_VEC4);
        drawBody(r, s.player, WHITE);
        rlDrawRenderBatchActive();
        float none[4] = {0, 0, 0, 0};
        SetShaderValue(r.lit, r.locMaskCol, none, SHADER_UNIFORM_VEC4);
        EndMode3D();
        s.outline.end();
    }

    // The main frame starts only after the off-screen mask pass. The caller must call EndDrawing
    // after reading the result, as main does after save.
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode3D(s.cam);
    r.beginLit(s.cam);
    r.sky();
    r.world(*s.map, s.t);
    drawStage(r);
    drawBody(r, s.player, gfx::playerColor(3));
    s.fx.drawSolid(r);
    // Flushed inside 3D mode so the solid effects use this camera's matrices.
    rlDrawRenderBatchActive();
    EndMode3D();

    // The smoke target gets the scenery's depth first so walls hide puffs. It is then composited
    // over the frame, lit from the renderer's sun direction.
    if (passes) {
        s.smoke.begin();
        BeginMode3D(s.cam);
        r.beginLit(s.cam);
        depthWorld(s);
        s.smoke.beginPuffs();
        s.fx.drawPuffs(r, s.smoke, s.cam, true, true);
        s.smoke.endPuffs();
        EndMode3D();
        s.smoke.end();
        s.smoke.composite(s.cam, r.sunDir);
    }

    // Sprites and pixel quads come after the smoke composite so they are drawn over it. The
    // outline and then the post pass come last, so the post pass also processes the outline.
    BeginMode3D(s.cam);
    s.fx.drawSprites(r, s.cam);
    s.px.draw(r);
    EndMode3D();
    if (passes) {
        s.outline.apply();
        s.post.apply(s.t);
    }
}

}  // namespace

// For each sky (0 night, 1 day) this writes the full picture, a raw one without the screen passes,
// and two close-ups. It then prints casing positions and counts as a text check. It returns 1 if
// the window cannot be opened or any PNG failed to write.
int main(int argc, char** argv) {
    const std::string dir = picture::outFolder(argc > 1 ? argv[1] : nullptr, "/tmp/shots-effects");
    if (!picture::openHiddenWindow(kW, kH, "effects shots", FLAG_MSAA_4X_HINT)) return 1;
    for (int sky : {0, 1}) {
        const std::string name = sky == 0 ? "night" : "day";
        Scene s;
        s.map = fxtest::floorAndWall();
        // The wall's near face is at z = 4, where simulate's impacts at z 3.99 land.
        s.map->solids[1] = sim::Solid{{-6, 0, 4}, {6, 3, 5}, 0, 14};  // the wall faces the camera
        s.map->sky = (uint8_t)sky;
        s.cam = picture::lookAt({0.2f, 1.7f, -4.2f}, {0.0f, 1.0f, 2.0f}, 60);
        s.r.init(*s.map);
        s.post.init();
        s.outline.init();
        s.smoke.init();
        simulate(s);
        drawFrame(s, true);
        save(dir + "/effects_" + name + ".png");
        // EndDrawing comes after save because save reads the back buffer before the swap.
        EndDrawing();
        // drawFrame changes no effect state, so the raw picture shows the same moment.
        drawFrame(s, false);
        save(dir + "/effects_" + name + "_raw.png");
        EndDrawing();
        // Close-ups: the casings on the floor, and the holes and chips by the wall.
        const Camera3D wide = s.cam;
        struct Close {
            const char* name;
            Vector3 pos, target;
        } closes[] = {{"casings", {0.9f, 0.35f, -2.75f}, {1.35f, 0.0f, -2.2f}},
                      {"holes", {-0.6f, 1.1f, 2.3f}, {-0.4f, 0.8f, 4.0f}}};
        for (const Close& c : closes) {
            s.cam.position = c.pos;
            s.cam.target = c.target;
            s.cam.fovy = 50;
            // A zero time step turns the pixel quads toward the close-up camera without advancing
            // them.
            s.px.update(s.map.get(), 0.0f, s.cam, s.t);  // quads facing this camera
            s.px.collect();
            drawFrame(s, true);
            save(dir + "/effects_" + name + "_" + c.name + ".png");
            EndDrawing();
        }
        // The wide camera is restored after the close-ups.
        s.cam = wide;
        for (const gfx::Effects::Casing& c : s.fx.casings)
            std::printf("effects_shots: casing at (%.2f, %.2f, %.2f)%s\n", c.pos.x, c.pos.y, c.pos.z,
                        c.resting ? " resting" : "");
        std::printf("effects_shots: %zu particles, %zu holes, %zu casings, %zu glows\n", s.fx.particles.size(),
                    s.fx.holes.size(), s.fx.casings.size(), s.px.glows.size());
        // The passes are shut down in reverse order of their init.
        s.smoke.shutdown();
        s.outline.shutdown();
        s.post.shutdown();
        s.r.shutdown();
    }
    CloseWindow();
    return picture::failedWrites() > 0 ? 1 : 0;
}
