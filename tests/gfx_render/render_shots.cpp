// Renders the renderer's scenes to PNG files for people to look at (not a test): the hall and castle
// peak under night, day and void skies, a swatch of every surface pattern on tops and walls, and the
// hall's jump pads with their glows. Usage: gfx_render_shots [output folder] (default
// /tmp/shots-render). Run it on a display, e.g. through tests/gamelib/run_with_xvfb.sh.
#include <cstdio>
#include <memory>
#include <string>

#include "../common/picture.h"
#include "gfx/render/pattern.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "rlgl.h"
#include "scene_util.h"

namespace {

constexpr int kW = 960;
constexpr int kH = 540;

Camera3D cam(Vector3 pos, Vector3 target) { return picture::lookAt(pos, target, 60.0f); }

std::string outDir;

void shot(gfx::Renderer& r, const sim::Map& map, const Camera3D& c, RenderTexture2D rt, const char* name,
          float time = 1.0f) {
    rtest::renderFrame(r, map, c, rt, time, r.town.vertexCount == 0);
    std::string path = outDir + "/" + name + ".png";
    std::printf("shots: %s %s\n", path.c_str(), picture::savePng(rt, path) ? "written" : "FAILED");
}

// Every pattern id on a box whose top and two walls face the camera, with a plain 29th box.
void patternSwatch(gfx::Renderer& r, RenderTexture2D rt) {
    auto map = std::make_unique<sim::Map>();
    *map = sim::Map{};
    map->sky = sim::Sky::Day;
    map->jumpPadCount = 0;
    r.loadMap(*map);
    const Color bases[] = {{200, 180, 160, 255}, {228, 216, 192, 255}, {146, 110, 78, 255}, {164, 78, 54, 255},
                           {118, 108, 98, 255},  {86, 88, 92, 255},    {214, 176, 130, 255}, {84, 160, 70, 255}};
    Mesh boxes[30];
    for (int id = 0; id < 30; id++) {
        int col = id % 6, row = id / 6;
        Vector3 lo{-9.0f + col * 3.2f, 0.0f, -6.0f + row * 3.2f};
        Color base = bases[id % 8];
        if (id == gfx::Pattern::GroundPaint) base = {214, 176, 130, 255};
        if (id == gfx::Pattern::TerrainPaint) base = {84, 160, 70, 255};
        boxes[id] = rtest::patternBox(lo, Vector3Add(lo, {2.2f, 1.4f + 0.1f * (id % 3), 2.2f}),
                                      gfx::withPattern(base, id));
    }
    Camera3D c = cam({-9.0f, 7.5f, -11.0f}, {-0.5f, 0.0f, 2.0f});
    r.time = 2.0f;
    r.beginShadow(c.position);
    if (r.shadowPass) {
        for (Mesh& m : boxes) r.draw(m, MatrixIdentity(), WHITE, 0.0f);
        r.endShadow();
    }
    BeginTextureMode(rt);
    ClearBackground(BLACK);
    BeginMode3D(c);
    r.beginLit(c);
    r.sky();
    for (Mesh& m : boxes) r.draw(m, MatrixIdentity(), WHITE, 0.0f);
    EndMode3D();
    EndTextureMode();
    std::string path = outDir + "/patterns.png";
    std::printf("shots: %s %s\n", path.c_str(), picture::savePng(rt, path) ? "written" : "FAILED");
    for (Mesh& m : boxes) UnloadMesh(m);
}

}  // namespace

int main(int argc, char** argv) {
    outDir = picture::outFolder(argc > 1 ? argv[1] : nullptr, "/tmp/shots-render");
    if (!picture::openHiddenWindow(kW, kH, "renderer shots")) return 1;
    RenderTexture2D rt = LoadRenderTexture(kW, kH);

    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, sim::MapId::Tulmo);
    gfx::Renderer r;
    r.init(*map);

    const char* skyNames[] = {"night", "day", "void"};
    for (uint8_t sky = 0; sky < 3; sky++) {
        map->sky = sky;
        r.loadMap(*map);
        shot(r, *map, cam({-12.0f, 9.0f, -26.0f}, {2.0f, 0.0f, 8.0f}), rt, (std::string("hall-") + skyNames[sky]).c_str());
    }
    // The hall's jump pads close up, with their glows and the lanterns'.
    map->sky = sim::Sky::Night;
    r.loadMap(*map);
    shot(r, *map, cam({4.0f, 3.2f, 29.0f}, {0.0f, 1.5f, 20.5f}), rt, "pads-night", 0.3f);
    shot(r, *map, cam({4.0f, 3.2f, 29.0f}, {0.0f, 1.5f, 20.5f}), rt, "pads-night-later", 1.1f);

    sim::buildMap(*map, sim::MapId::Mountain);
    for (uint8_t sky = 0; sky < 3; sky++) {
        map->sky = sky;
        r.loadMap(*map);
        shot(r, *map, cam({60.0f, 45.0f, 90.0f}, {0.0f, 10.0f, 0.0f}), rt, (std::string("castle-") + skyNames[sky]).c_str());
    }
    // The same day view without the shadow map, for comparison.
    map->sky = sim::Sky::Day;
    r.loadMap(*map);
    unsigned int shadowFbo = r.shadowTarget.id;
    r.shadowTarget.id = 0;
    shot(r, *map, cam({60.0f, 45.0f, 90.0f}, {0.0f, 10.0f, 0.0f}), rt, "castle-day-noshadows");
    r.shadowTarget.id = shadowFbo;
    // On the ground near the castle.
    shot(r, *map, cam({18.0f, 12.0f, 40.0f}, {0.0f, 8.0f, 0.0f}), rt, "castle-day-near");

    patternSwatch(r, rt);

    UnloadRenderTexture(rt);
    r.shutdown();
    CloseWindow();
    return picture::failedWrites() > 0 ? 1 : 0;
}
