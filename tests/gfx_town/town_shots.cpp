// Renders town meshes to PNG files for people to look at (not a test): the hall at night, the
// citadel, the training ground, the tower and castle peak by day, and a sheet of every prop,
// solid paint and decor kind on synthetic solids, by day and at night.
// Usage: gfx_town_shots [output folder] (default /tmp/shots-town). Run it on a display, e.g.
// through tests/gamelib/run_with_xvfb.sh.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "../common/picture.h"
#include "gfx/render/renderer.h"
#include "raymath.h"
#include "scene_util.h"
#include "sim/map.h"

namespace {

constexpr int kW = 960;
constexpr int kH = 540;
std::string outDir;

Camera3D cam(Vector3 pos, Vector3 target, float fovy = 60.0f) { return picture::lookAt(pos, target, fovy); }

void shot(gfx::Renderer& r, const sim::Map& map, const Camera3D& c, RenderTexture2D rt, const std::string& name) {
    rtest::renderFrame(r, map, c, rt, 1.0f, false);
    const std::string path = outDir + "/" + name + ".png";
    std::printf("shots: %s %s (%d vertices)\n", path.c_str(), picture::savePng(rt, path) ? "written" : "FAILED",
                r.town.vertexCount);
}

// A camera over one corner of the map's visible solids, looking at their middle.
Camera3D overview(const sim::Map& map, float side, float height) {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < map.solidCount; ++i) {
        const sim::Solid& s = map.solids[i];
        if (s.paint <= 2) continue;
        lo = Vector3{std::min(lo.x, s.min.x), std::min(lo.y, s.min.y), std::min(lo.z, s.min.z)};
        hi = Vector3{std::max(hi.x, s.max.x), std::max(hi.y, s.max.y), std::max(hi.z, s.max.z)};
    }
    const Vector3 mid{(lo.x + hi.x) * 0.5f, std::max(lo.y, 0.0f), (lo.z + hi.z) * 0.5f};
    const float span = std::max(hi.x - lo.x, hi.z - lo.z);
    return cam({mid.x + side * span * 0.45f, mid.y + height * span, mid.z - span * 0.6f}, mid);
}

sim::Solid solid(float x0, float y0, float z0, float x1, float y1, float z1, uint8_t paint, uint8_t ramp = 0) {
    return sim::Solid{{x0, y0, z0}, {x1, y1, z1}, ramp, paint};
}

void decor(sim::Map& m, uint8_t kind, uint8_t facing, uint8_t variant, uint8_t paint, sim::V3 pos, sim::V3 size) {
    sim::addDecor(m, sim::Decor{kind, facing, variant, paint, pos, size});
}

// Every prop, every paint and every decor kind laid out in rows on a checker floor.
void buildSheet(sim::Map& m, uint8_t sky) {
    m = sim::Map{};
    m.sky = sky;
    m.killY = -50.0f;
    sim::addSolid(m, solid(-44, -1, -34, 44, 0, 34, sim::Paint::Checker));
    // Row of props along z = -22.
    float x = -40.0f;
    auto prop = [&](float w, float h, float d, uint8_t paint, float y0 = 0.0f) {
        sim::addSolid(m, solid(x, y0, -23.0f, x + w, y0 + h, -23.0f + d, paint));
        x += w + 2.6f;
    };
    prop(2.5f, 0.3f, 2.0f, sim::Paint::PlankDeck);
    prop(1.2f, 1.6f, 1.2f, sim::Paint::Barrel);
    prop(1.6f, 1.0f, 1.0f, sim::Paint::Hay);
    prop(2.4f, 0.8f, 1.0f, sim::Paint::Trough);
    prop(2.0f, 3.0f, 3.5f, sim::Paint::Canvas);
    prop(1.0f, 0.8f, 1.6f, sim::Paint::Table);
    prop(3.0f, 1.1f, 0.6f, sim::Paint::BrassRail);
    prop(0.6f, 1.3f, 1.6f, sim::Paint::Piano);
    prop(2.4f, 3.0f, 2.4f, sim::Paint::WaterTank, 1.5f);
    prop(2.0f, 0.9f, 2.0f, sim::Paint::Well);
    prop(4.0f, 1.0f, 0.1f, sim::Paint::Fence);
    prop(1.2f, 2.2f, 1.2f, sim::Paint::Privy);
    prop(1.2f, 1.2f, 1.2f, sim::Paint::Crate);
    prop(4.0f, 1.6f, 2.0f, sim::Paint::WagonBed);
    // A boxcar and a wagon turned along z behind the row.
    sim::addSolid(m, solid(-40, 0, -31, -30, 4, -28, sim::Paint::Boxcar));
    sim::addSolid(m, solid(-24, 0, -32, -22, 1.6f, -28, sim::Paint::WagonBed));
    sim::addSolid(m, solid(-16, 0, -32, -13.5f, 3.2f, -28, sim::Paint::Canvas));

    // Row of painted boxes along z = -14, flat and ramped.
    x = -40.0f;
    auto box = [&](uint8_t paint, uint8_t ramp = 0, float h = 1.6f) {
        sim::addSolid(m, solid(x, 0, -15.0f, x + 2.0f, h, -12.5f, paint, ramp));
        x += 2.8f;
    };
    for (uint8_t p : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 32, 33, 34, 35, 37}) box(p);
    box(sim::Paint::Stone, sim::Ramp::RisePosX, 1.8f);
    box(sim::Paint::DarkWood, sim::Ramp::RisePosZ, 1.8f);
    box(sim::Paint::Floorboards, sim::Ramp::RiseNegX, 1.8f);
    box(sim::Paint::Shingles, sim::Ramp::RiseNegZ, 1.8f);
    box(sim::Paint::Checker, sim::Ramp::RisePosX, 1.8f);
    box(sim::Paint::Checker, 0, 1.8f);
    box(41);

    // A clapboard facade along x at z 2..3 with wall pieces on its -z face and crowns on top.
    // The facade leaves an opening at x -18 .. -16.2 for the swing-door leaves, which stand in it.
    sim::addSolid(m, solid(-40, 0, 2, -18.1f, 5, 3, sim::Paint::ClapboardWhite));
    sim::addSolid(m, solid(-16.1f, 0, 2, 20, 5, 3, sim::Paint::ClapboardWhite));
    sim::addSolid(m, solid(-18.1f, 2.4f, 2, -16.1f, 5, 3, sim::Paint::ClapboardWhite));
    const uint8_t negZ = sim::Facing::NegZ;
    float u = -38.0f;
    auto wall = [&](uint8_t kind, uint8_t variant, float y, sim::V3 size, float step) {
        decor(m, kind, negZ, variant, 6, {u + size.x * 0.5f, y, 2.0f}, size);
        u += step;
    };
    for (uint8_t v = 0; v < 4; ++v) wall(sim::DecorKind::Window, v, 3.0f, {2.0f, 1.5f, 0.1f}, 3.2f);
    wall(sim::DecorKind::Doorway, 0, 1.1f, {1.4f, 2.2f, 0.1f}, 2.4f);
    wall(sim::DecorKind::Door, 0, 1.1f, {1.2f, 2.2f, 0.1f}, 2.2f);
    wall(sim::DecorKind::Door, 1, 1.1f, {1.6f, 2.2f, 0.1f}, 2.6f);
    decor(m, sim::DecorKind::Doorway, negZ, 0, 6, {-17.1f, 1.2f, 2.0f}, {2.0f, 2.4f, 0.1f});
    wall(sim::DecorKind::Leaves, 0, 1.2f, {1.6f, 1.8f, 0.1f}, 2.6f);
    wall(sim::DecorKind::Sign, 0, 3.8f, {3.0f, 0.7f, 0.08f}, 4.0f);
    wall(sim::DecorKind::Lantern, 0, 2.6f, {1, 1, 1}, 1.6f);
    wall(sim::DecorKind::Banister, 0, 0.0f, {2.4f, 1.2f, 0.1f}, 3.2f);
    wall(sim::DecorKind::CrossBoard, 0, 1.5f, {1.0f, 2.0f, 0.1f}, 2.0f);
    wall(sim::DecorKind::Wheel, 0, 1.0f, {1.4f, 1.4f, 0.1f}, 2.2f);
    wall(sim::DecorKind::PostBeam, 0, 0.0f, {3.0f, 3.0f, 0.2f}, 4.0f);
    wall(sim::DecorKind::Lantern, 0, 2.6f, {1, 1, 1}, 1.6f);
    for (uint8_t v = 0; v < 5; ++v) {
        decor(m, sim::DecorKind::Crown, negZ, v, static_cast<uint8_t>(v == 1 ? 13 : v == 2 ? 5 : 6),
              {-32.0f + 8.0f * v, 5.0f, 2.5f}, {5.0f, 1.5f, 0.6f});
    }

    // Free-standing pieces behind the facade's far side, seen over it from the -z side in
    // their own shot: trestle, plinth, pines, boulders and railings.
    decor(m, sim::DecorKind::Trestle, sim::Facing::PosX, 0, 0, {-36, 0, 12}, {1, 1.2f, 1});
    decor(m, sim::DecorKind::Plinth, 0, 0, 0, {-31, 0, 12}, {1.2f, 1.4f, 1.2f});
    // The urn sits in a niche behind its wall's face: a thin wall with the urn standing proud.
    decor(m, sim::DecorKind::BrassUrn, sim::Facing::PosZ, 0, 0, {-29, 1.0f, 12.6f}, {1.2f, 2.0f, 0.6f});
    decor(m, sim::DecorKind::Pine, 0, 0, 0, {-25, 0, 12}, {2.2f, 7.0f, 2.2f});
    decor(m, sim::DecorKind::Pine, 0, 1, 0, {-19, 0, 12}, {1.8f, 5.5f, 1.8f});
    for (uint8_t v = 0; v < 3; ++v) decor(m, sim::DecorKind::Boulder, 0, v, 0, {-14.0f + 3.2f * v, 0, 12}, {2.2f, 2.0f, 1.8f});
    decor(m, sim::DecorKind::Railing, 0, 0, 5, {2, 0, 12}, {5, 1.1f, 4});
    decor(m, sim::DecorKind::Railing, 0, 0, 13, {10, 0, 12}, {5, 1.1f, 4});
    sim::addSolid(m, solid(10.5f, 0, 9.3f, 11.8f, 2.5f, 10.6f, sim::Paint::Stone));  // cuts a gap
    decor(m, sim::DecorKind::Railing, 0, 0, 12, {18, 0, 12}, {4, 1.1f, 4});
    // Night dressing: a tall metal wall and a thin high tread-plate slab facing the centre.
    sim::addSolid(m, solid(24, 0, 8, 40, 12, 10, sim::Paint::MetalPanels));
    sim::addSolid(m, solid(26, 4, -4, 34, 4.4f, -1, sim::Paint::TreadPlate));
}

}  // namespace

int main(int argc, char** argv) {
    outDir = picture::outFolder(argc > 1 ? argv[1] : nullptr, "/tmp/shots-town");
    if (!picture::openHiddenWindow(kW, kH, "town shots")) return 1;
    RenderTexture2D rt = LoadRenderTexture(kW, kH);

    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, sim::MapId::Tulmo);
    map->sky = sim::Sky::Night;
    gfx::Renderer r;
    r.init(*map);
    shot(r, *map, overview(*map, 1.0f, 0.35f), rt, "hall-night");
    shot(r, *map, cam({-6.0f, 3.0f, -20.0f}, {4.0f, 2.0f, 0.0f}), rt, "hall-night-street");

    struct Named {
        int id;
        const char* name;
    };
    for (const Named& n : {Named{sim::MapId::Citadel, "citadel"}, Named{sim::MapId::Training, "training"},
                           Named{sim::MapId::Tower, "tower"}, Named{sim::MapId::Mountain, "castle-peak"}}) {
        sim::buildMap(*map, n.id);
        map->sky = sim::Sky::Day;
        r.loadMap(*map);
        if (map->terrain.n >= 2) {
            // Inside the valley: over the ground between the middle and one side of the grid.
            const sim::Terrain& t = map->terrain;
            const float half = 0.5f * (t.n - 1) * t.cell;
            const Vector3 mid{t.originX + half, 0, t.originZ + half};
            const float y = sim::terrainHeight(t, mid.x, mid.z);
            const Vector3 eye{mid.x + 0.15f * half, 0, mid.z - 0.45f * half};
            shot(r, *map, cam({eye.x, sim::terrainHeight(t, eye.x, eye.z) + 25, eye.z}, {mid.x, y, mid.z}), rt,
                 std::string(n.name) + "-day");
            const float yl = sim::terrainHeight(t, mid.x - 0.3f * half, mid.z - 0.3f * half);
            shot(r, *map, cam({mid.x - 0.3f * half, yl + 6, mid.z - 0.3f * half}, {mid.x, y + 4, mid.z}), rt,
                 std::string(n.name) + "-day-low");
            continue;
        }
        shot(r, *map, overview(*map, 1.0f, 0.35f), rt, std::string(n.name) + "-day");
        shot(r, *map, overview(*map, -1.0f, 0.12f), rt, std::string(n.name) + "-day-low");
    }

    for (uint8_t sky : {sim::Sky::Day, sim::Sky::Night}) {
        buildSheet(*map, sky);
        r.loadMap(*map);
        const std::string s = sky == sim::Sky::Day ? "day" : "night";
        shot(r, *map, cam({0, 30, -60}, {0, 0, -6}), rt, "sheet-" + s + "-overview");
        const float propsAt[] = {-35, -23, -11, 1, 13, 21};
        for (int i = 0; i < 6; ++i) {
            shot(r, *map, cam({propsAt[i], 3.5f, -27.0f}, {propsAt[i], 0.8f, -21}, 65), rt,
                 "sheet-" + s + "-props-" + std::to_string(i + 1));
        }
        shot(r, *map, cam({-20, 6, -42}, {-22, 1, -29}, 60), rt, "sheet-" + s + "-boxcar");
        const float paintsAt[] = {-34, -22, -10, 2, 14, 27};
        for (int i = 0; i < 6; ++i) {
            shot(r, *map, cam({paintsAt[i], 3.5f, -19.0f}, {paintsAt[i], 0.8f, -13}, 65), rt,
                 "sheet-" + s + "-paints-" + std::to_string(i + 1));
        }
        const float wallAt[] = {-33, -22, -11, -2};
        for (int i = 0; i < 4; ++i) {
            shot(r, *map, cam({wallAt[i], 3.0f, -5.0f}, {wallAt[i], 2.5f, 2}, 65), rt,
                 "sheet-" + s + "-wall-" + std::to_string(i + 1));
        }
        shot(r, *map, cam({-18, 9, -2}, {-18, 6, 2}, 70), rt, "sheet-" + s + "-crowns");
        shot(r, *map, cam({-24, 6, 22}, {-24, 1, 12}, 60), rt, "sheet-" + s + "-free");
        shot(r, *map, cam({10, 7, 24}, {10, 1, 11}, 60), rt, "sheet-" + s + "-railings");
        shot(r, *map, cam({30, 3, -12}, {32, 5, 8}, 70), rt, "sheet-" + s + "-dressing");
    }

    UnloadRenderTexture(rt);
    r.shutdown();
    CloseWindow();
    return picture::failedWrites() > 0 ? 1 : 0;
}
