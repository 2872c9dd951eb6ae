// The single-purpose lit programs (one pattern, the sky alone, the town split by pattern, the
// cached town shadow) draw exactly what the general program draws.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/render/pattern.h"
#include "gl_fixture.h"
#include "raymath.h"
#include "scene_util.h"

namespace {

using rtest::colorNear;
using rtest::kWindowH;
using rtest::kWindowW;
using rtest::readPixel;

class Programs : public rtest::RendererTest {
protected:
    std::vector<Color> grid() {
        std::vector<Color> out;
        for (int y = 5; y < kWindowH; y += 10)
            for (int x = 5; x < kWindowW; x += 10) out.push_back(readPixel(target, x, y));
        return out;
    }
    // Share of the probes whose channels differ by more than 8: value noise hashes sin() of large
    // arguments, so a differently compiled program may flip single noisy pixels, never a surface.
    static double offShare(const std::vector<Color>& a, const std::vector<Color>& b) {
        int off = 0;
        for (size_t i = 0; i < a.size(); i++)
            if (std::abs(a[i].r - b[i].r) > 8 || std::abs(a[i].g - b[i].g) > 8 || std::abs(a[i].b - b[i].b) > 8) off++;
        return (double)off / (double)a.size();
    }
    // A copy of a box's arrays (not uploaded) with a far-away sliver of `pattern` added, which
    // sends the mesh to the general program; none for pattern -1.
    static Mesh withSliver(const Mesh& box, int pattern) {
        Mesh m{};
        m.vertexCount = box.vertexCount + (pattern >= 0 ? 3 : 0);
        m.triangleCount = m.vertexCount / 3;
        m.vertices = (float*)MemAlloc((unsigned)m.vertexCount * 3 * sizeof(float));
        m.normals = (float*)MemAlloc((unsigned)m.vertexCount * 3 * sizeof(float));
        m.colors = (unsigned char*)MemAlloc((unsigned)m.vertexCount * 4);
        std::memcpy(m.vertices, box.vertices, (size_t)box.vertexCount * 3 * sizeof(float));
        std::memcpy(m.normals, box.normals, (size_t)box.vertexCount * 3 * sizeof(float));
        std::memcpy(m.colors, box.colors, (size_t)box.vertexCount * 4);
        for (int v = box.vertexCount; v < m.vertexCount; v++) {
            m.vertices[v * 3 + 0] = 500.0f + (float)v;
            m.vertices[v * 3 + 2] = (float)(v % 2);
            m.normals[v * 3 + 1] = 1.0f;
            m.colors[v * 4 + 3] = (unsigned char)(255 - pattern);
        }
        return m;
    }
    static int worst(const std::vector<Color>& a, const std::vector<Color>& b) {
        int d = 0;
        for (size_t i = 0; i < a.size(); i++)
            d = std::max({d, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
        return d;
    }
};

// The same box once alone (its one pattern picks a program of its own) and once with an
// off-screen triangle of another pattern (the general program draws it).
TEST_F(Programs, OnePatternProgramMatchesTheGeneralOne) {
    Camera3D cam = rtest::camera({3, 4, 5}, {0, 0, 0});
    r->flashLight({1.5f, 1.0f, 1.5f}, 6, {1.0f, 0.6f, 0.3f}, 10, 0.5f);
    auto shade = [&](int id, bool toon, bool mixed) {
        Mesh box = rtest::patternBox({-1, -1, -1}, {1, 0.5f, 0.5f}, gfx::withPattern({180, 150, 120, 255}, id));
        Mesh m = box;
        if (mixed) {
            m = withSliver(box, id == 1 ? 2 : 1);
            UploadMesh(&m, false);
            UnloadMesh(box);
        }
        beginScene(cam);
        if (toon) r->drawToon(m, MatrixIdentity(), 0.0f);
        else r->draw(m, MatrixIdentity(), WHITE, 0.3f);
        endScene();
        UnloadMesh(m);
        return grid();
    };
    for (int id = 0; id < gfx::Pattern::Count; id++)
        for (bool toon : {false, true}) {
            std::vector<Color> own = shade(id, toon, false), general = shade(id, toon, true);
            EXPECT_LE(offShare(own, general), 0.02) << "pattern " << id << (toon ? " toon" : "");
            EXPECT_LE(worst(own, general), 32) << "pattern " << id << (toon ? " toon" : "");
        }
    r->tickFlashes(100.0f);
}

// A box whose triangles mix the guns' patterns (none, the three metals, wood), as the gun models
// do, gets the program made for that mix; with a far sliver of another pattern it goes through
// the general program. Both draw the same box, cel shaded and lit.
TEST_F(Programs, AMixOfGunPatternsMatchesTheGeneralProgram) {
    Camera3D cam = rtest::camera({2.5f, 2.0f, 3.0f}, {0, 0, 0});
    const int gunPatterns[] = {0, 16, 17, 18, 24};
    auto shade = [&](bool toon, bool withOther) {
        Mesh box = rtest::patternBoxArrays({-1, -1, -1}, {1, 0.5f, 0.5f}, {170, 120, 80, 255});
        for (int v = 0; v < box.vertexCount; v++) box.colors[v * 4 + 3] = (unsigned char)(255 - gunPatterns[(v / 6) % 5]);
        Mesh m = withSliver(box, withOther ? 1 : -1);
        UnloadMesh(box);
        UploadMesh(&m, false);
        beginScene(cam);
        if (toon) r->drawToon(m, MatrixIdentity(), 0.0f);
        else r->draw(m, MatrixIdentity(), WHITE, 0.0f);
        endScene();
        UnloadMesh(m);
        return grid();
    };
    for (bool toon : {false, true}) {
        const std::vector<Color> own = shade(toon, false), general = shade(toon, true);
        EXPECT_LE(offShare(own, general), 0.02) << (toon ? "toon" : "lit");
        EXPECT_LE(worst(own, general), 32) << (toon ? "toon" : "lit");
        bool made = false;
        for (const gfx::Renderer::LitProgram& p : r->patternPrograms)
            made = made || p.key == gfx::Renderer::kGunPatterns * 2 + (toon ? 1 : 0);
        EXPECT_TRUE(made) << (toon ? "toon" : "lit");
    }
}

// A map's town drawn split by pattern after the sky's depth pre-pass, against the town drawn
// whole after the full sky dome.
TEST_F(Programs, SplitTownAndSkyMatchTheWholeDraw) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    r->loadMap(*hall);
    ASSERT_GT(r->townParts.size(), 1u);
    ASSERT_GE(r->skyProgram, 0);
    Camera3D cam = rtest::camera({0, 6, -30}, {0, 5, 0});
    auto frame = [&] {
        beginScene(cam);
        r->sky();
        r->world(*hall, 1.0f);
        endScene();
        return grid();
    };
    std::vector<Color> split = frame();
    std::vector<gfx::Renderer::TownPart> parts;
    std::swap(parts, r->townParts);
    const int sky = r->skyProgram;
    r->skyProgram = -1;
    std::vector<Color> whole = frame();
    r->skyProgram = sky;
    std::swap(parts, r->townParts);
    // At 160 x 100 nearly every pixel of the hall's stone is fine grain.
    EXPECT_LE(offShare(split, whole), 0.06);
    EXPECT_LE(worst(split, whole), 32);
    r->loadMap(*map);
}

// Whatever a draw left on a program of its own (the outline mask's flat colour, an eye's flat
// glow) never shows on the town drawn through the same program afterwards.
TEST_F(Programs, NoDrawLeavesItsStateOnTheTown) {
    auto training = std::make_unique<sim::Map>();
    sim::buildMap(*training, sim::MapId::Training);
    r->loadMap(*training);
    ASSERT_GT(r->townParts.size(), 0u);
    Camera3D cam = rtest::camera({0, 40, 0}, {28, 5, 28});
    auto frame = [&](auto before) {
        beginScene(cam);
        before();
        endScene();
        beginScene(cam);
        r->sky();
        r->world(*training, 1.0f);
        endScene();
        return grid();
    };
    const std::vector<Color> clean = frame([] {});
    auto setMask = [&](float red, float alpha) {
        const float c[4] = {red, 0.0f, 0.0f, alpha};
        SetShaderValue(r->lit, r->locMaskCol, c, SHADER_UNIFORM_VEC4);
    };
    // The outline pass: a mesh without vertex colours (pattern 0) drawn in a mask colour.
    const std::vector<Color> afterMask = frame([&] {
        setMask(0.6f, 1.0f);
        r->boxXf(MatrixScale(0.1f, 0.1f, 0.1f), WHITE, 0.0f);
        setMask(0.0f, 0.0f);
    });
    EXPECT_LE(offShare(afterMask, clean), 0.02);
    // A flat-coloured ball last through the pattern-0 program.
    const std::vector<Color> afterGlow = frame([&] { r->ball({0, 0, 0}, 0.1f, WHITE, 1.0f); });
    EXPECT_LE(offShare(afterGlow, clean), 0.02);
    r->loadMap(*map);
}

}  // namespace
