// Each lit draw given only the lights that reach it, the glow in the air as a pass of its own and
// the far-field ground programs shade what the lit shader shades with everything in each draw.
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "gfx/render/pattern.h"
#include "gfx/render/shader_sources.h"
#include "gl_fixture.h"
#include "raymath.h"
#include "scene_util.h"

namespace {

using rtest::kWindowH;
using rtest::kWindowW;
using rtest::readPixel;

class LightLists : public rtest::RendererTest {
protected:
    // Binds the target, clears it and begins a lit pass whose air glow is in each draw, or
    // deferred to a pass of its own.
    void beginLitFrame(const Camera3D& cam, bool deferred) {
        BeginTextureMode(target);
        ClearBackground(BLACK);
        BeginMode3D(cam);
        r->glowPass = deferred;
        r->beginLit(cam);
        r->glowPass = false;
    }
    std::vector<Color> grid() {
        std::vector<Color> out;
        for (int y = 2; y < kWindowH; y += 4)
            for (int x = 2; x < kWindowW; x += 4) out.push_back(readPixel(target, x, y));
        return out;
    }
    static int worst(const std::vector<Color>& a, const std::vector<Color>& b) {
        int d = 0;
        for (size_t i = 0; i < a.size(); i++)
            d = std::max({d, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
        return d;
    }
    static double offShare(const std::vector<Color>& a, const std::vector<Color>& b, int by) {
        int off = 0;
        for (size_t i = 0; i < a.size(); i++)
            if (std::abs(a[i].r - b[i].r) > by || std::abs(a[i].g - b[i].g) > by || std::abs(a[i].b - b[i].b) > by) off++;
        return (double)off / (double)a.size();
    }
    // One lit frame of a map: shadow pass, sky, world, then the glow pass when deferred.
    std::vector<Color> frame(const sim::Map& m, const Camera3D& cam, bool deferred) {
        drawFrame(m, cam, deferred);
        return grid();
    }
    // Every pixel of the target, top row first, and the distance ahead of the eye at each.
    struct Shot {
        std::vector<Color> color;
        std::vector<float> ahead;
    };
    Shot shot(const sim::Map& m, const Camera3D& cam, bool deferred) {
        drawFrame(m, cam, deferred);
        return readShot();
    }
    Shot readShot() {
        Shot out;
        Image img = LoadImageFromTexture(target.texture);
        std::vector<float> depth((size_t)kWindowW * kWindowH);
        GLint read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.id);
        glReadPixels(0, 0, kWindowW, kWindowH, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
        const double n = rlGetCullDistanceNear(), f = rlGetCullDistanceFar();
        for (int y = 0; y < kWindowH; y++)
            for (int x = 0; x < kWindowW; x++) {
                out.color.push_back(picture::pixelFromTop(img, x, y));
                const double z = depth[(size_t)(kWindowH - 1 - y) * kWindowW + x] * 2.0 - 1.0;
                out.ahead.push_back((float)(2.0 * n * f / (f + n - z * (f - n))));
            }
        UnloadImage(img);
        return out;
    }
    // Pixels with no depth edge within two pixels: around each, 1/distance (which is linear
    // across a flat surface on screen) bends by under 0.2 % between neighbours in both directions.
    static std::vector<bool> awayFromDepthEdges(const Shot& s) {
        auto inv = [&](int x, int y) {
            x = std::clamp(x, 0, kWindowW - 1);
            y = std::clamp(y, 0, kWindowH - 1);
            return 1.0 / s.ahead[(size_t)y * kWindowW + x];
        };
        std::vector<bool> flat((size_t)kWindowW * kWindowH), away(flat.size());
        for (int y = 0; y < kWindowH; y++)
            for (int x = 0; x < kWindowW; x++) {
                const double u = inv(x, y);
                flat[(size_t)y * kWindowW + x] = std::fabs(inv(x - 1, y) + inv(x + 1, y) - 2.0 * u) < 0.002 * u &&
                                                 std::fabs(inv(x, y - 1) + inv(x, y + 1) - 2.0 * u) < 0.002 * u;
            }
        for (int y = 0; y < kWindowH; y++)
            for (int x = 0; x < kWindowW; x++) {
                bool ok = true;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        ok = ok && flat[(size_t)std::clamp(y + dy, 0, kWindowH - 1) * kWindowW +
                                        (size_t)std::clamp(x + dx, 0, kWindowW - 1)];
                away[(size_t)y * kWindowW + x] = ok;
            }
        return away;
    }
    // The largest channel difference over the pixels picked.
    static int worstWhere(const Shot& a, const Shot& b, const std::vector<bool>& pick) {
        int d = 0;
        for (size_t i = 0; i < a.color.size(); i++)
            if (pick[i])
                d = std::max({d, std::abs(a.color[i].r - b.color[i].r), std::abs(a.color[i].g - b.color[i].g),
                              std::abs(a.color[i].b - b.color[i].b)});
        return d;
    }
    void drawFrame(const sim::Map& m, const Camera3D& cam, bool deferred) {
        r->time = 1.0f;
        r->beginShadow(cam.position);
        if (r->shadowPass) {
            r->world(m, 1.0f);
            r->endShadow();
        }
        beginLitFrame(cam, deferred);
        EXPECT_EQ(r->glowDeferred(), deferred);
        r->sky();
        r->world(m, 1.0f);
        r->flushBatch();
        r->drawAirGlow(cam);
        endScene();
    }
};

// Lights just outside a box's reach (their term is exactly 0 there) are left out of its draw, and
// the pixels stay as they are with every light in the draw.
TEST_F(LightLists, ADrawWithOnlyTheLightsReachingItShadesAsWithAll) {
    Camera3D cam = rtest::camera({4, 3, 5}, {0, 0.5f, 0});
    const Vector3 lo{-1.5f, 0, -1.5f}, hi{1.5f, 1.5f, 1.5f};
    r->dynamics.clear();
    int reaching = 0;
    for (int i = 0; i < 24; i++) {
        // Around the box, some 0.01 inside their radius of it, some 0.01 beyond, some far off.
        const float a = (float)i * 0.9f, radius = 2.0f + 0.25f * (float)(i % 5);
        const float gap = i % 3 == 0 ? -0.01f : (i % 3 == 1 ? 0.01f : 30.0f);
        const Vector3 dir{std::cos(a), 0.0f, std::sin(a)};
        // Out from the box's side face along the larger axis.
        const bool alongX = std::fabs(dir.x) >= std::fabs(dir.z);
        Vector3 p = alongX ? Vector3{(dir.x > 0 ? hi.x : lo.x) + (dir.x > 0 ? 1 : -1) * (radius + gap), 0.8f, 0.3f * dir.z}
                           : Vector3{0.3f * dir.x, 0.8f, (dir.z > 0 ? hi.z : lo.z) + (dir.z > 0 ? 1 : -1) * (radius + gap)};
        r->dynamics.push_back({p, radius, {1.4f, 0.7f + 0.02f * (float)i, 0.3f}, false, 0.0f});
        if (gap < 0) reaching++;
    }
    for (int pattern : {0, (int)gfx::Pattern::StoneBlocks, (int)gfx::Pattern::GroundPaint}) {
        Mesh box = rtest::patternBox(lo, hi, gfx::withPattern({190, 170, 150, 255}, pattern));
        std::vector<Color> shots[2];
        for (bool deferred : {false, true}) {
            beginLitFrame(cam, deferred);
            ASSERT_EQ(r->glowDeferred(), deferred);
            r->draw(box, MatrixIdentity(), WHITE, 0.0f);
            if (deferred) {
                // The draw's program was given the reaching lights only (its slots of the frame's
                // lights).
                GLint program = 0, slots[4] = {0, 0, 0, 0};
                for (const gfx::Renderer::LitProgram& p : r->patternPrograms)
                    if (p.key == pattern * 2) program = (GLint)p.shader.id;
                ASSERT_NE(program, 0);
                const GLint loc = glGetUniformLocation((GLuint)program, "drawLights");
                ASSERT_GE(loc, 0);
                glGetUniformiv((GLuint)program, loc, slots);
                int count = 0;
                for (GLint w : slots) count += std::popcount((uint32_t)w);
                EXPECT_EQ(count, reaching) << "pattern " << pattern;
            }
            r->drawAirGlow(cam);
            endScene();
            shots[deferred] = grid();
        }
        EXPECT_LE(worst(shots[0], shots[1]), 1) << "pattern " << pattern;
        UnloadMesh(box);
    }
    r->dynamics.clear();
}

// The hall at night before its lanterns: the glow drawn over the depth matches the glow each
// surface and the sky added themselves, and is there to see. The pass works out the glow at every
// other pixel each way and blends it in between, so it may differ where the depth jumps (the
// lantern's outline); elsewhere it is as smooth as the glow itself.
TEST_F(LightLists, GlowPassMatchesTheGlowInEachDraw) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    r->loadMap(*hall);
    ASSERT_GT(r->statics.size(), 10u);
    // Ten times the usual glow, so that a wrong glow could not hide in the rounding.
    const float glow = r->airGlow;
    r->airGlow = 10.0f * glow;
    // The lantern over the middle of the south wall, seen from the floor, and one from far off.
    for (const Camera3D& cam : {rtest::camera({0, 4, -24}, {0, 6.5f, -31.4f}), rtest::camera({10, 9, 28}, {0, 5, -20})}) {
        const Shot inDraws = shot(*hall, cam, false);
        const Shot pass = shot(*hall, cam, true);
        const std::vector<bool> away = awayFromDepthEdges(inDraws);
        const std::vector<bool> all(away.size(), true);
        size_t awayCount = 0, off = 0;
        for (size_t i = 0; i < away.size(); i++) {
            awayCount += away[i];
            const Color a = inDraws.color[i], b = pass.color[i];
            off += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 2;
        }
        ASSERT_GT(awayCount, away.size() * 2 / 3) << "the view is mostly flat surfaces";
        // The glow is added to the 8-bit frame once, after the surface was rounded (one step),
        // and in between the pixels it was worked out at it is blended (at ten times the usual
        // glow, one more step close to a lantern).
        EXPECT_LE(worstWhere(inDraws, pass, away), 2);
        // Along the depth edges it can be off by more: a few pixels only.
        EXPECT_LE(off, all.size() / 200);
        r->airGlow = 0.0f;
        const Shot none = shot(*hall, cam, true);
        r->airGlow = 10.0f * glow;
        EXPECT_GE(worstWhere(none, pass, all), 30) << "the glow shows";
    }
    r->airGlow = glow;
    r->loadMap(*map);
}

// The hall's town, each part of a chunk given only the lights reaching its own triangles (its
// chunk's box holds the long walls and floor of every pattern), shades exactly as with every
// light in every draw. No glow in the air, so nothing but the lights' order and choice can differ.
TEST_F(LightLists, EachTownPartWithItsOwnLightsShadesAsWithAll) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    r->loadMap(*hall);
    ASSERT_GT(r->statics.size(), 10u);
    const float glow = r->airGlow;
    r->airGlow = 0.0f;
    for (const Camera3D& cam : {rtest::camera({0, 1.7f, 0}, {0, 1.0f, 8}), rtest::camera({0, 4, -24}, {0, 6.5f, -31.4f}),
                                rtest::camera({-20, 3, 20}, {-30, 2, 30})}) {
        std::vector<Color> all = frame(*hall, cam, false);
        std::vector<Color> own = frame(*hall, cam, true);
        EXPECT_EQ(worst(all, own), 0);
    }
    r->airGlow = glow;
    r->loadMap(*map);
}

// While the glow pass draws the glow in the air, every program a lit draw may use (the general
// one, the sky's, the town's, the guns', cel shaded or lit) is compiled without the glow's loop,
// and with the glow off shades exactly as the programs with it; without the pass they have it.
TEST_F(LightLists, ProgramsWithoutTheGlowLoopShadeAsTheGeneralOnes) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    r->loadMap(*hall);
    ASSERT_GE(r->skyProgram, 0);
    const float glow = r->airGlow;
    r->airGlow = 0.0f;
    // A mix of the guns' patterns (their own program) and one with stone besides (the general one).
    auto mixed = [](std::initializer_list<int> patterns) {
        Mesh m = rtest::patternBoxArrays({-1, 0.5f, 4}, {1, 2.5f, 6}, {170, 120, 80, 255});
        const std::vector<int> list(patterns);
        for (int v = 0; v < m.vertexCount; v++)
            m.colors[v * 4 + 3] = (unsigned char)(255 - list[(size_t)(v / 6) % list.size()]);
        UploadMesh(&m, false);
        return m;
    };
    Mesh guns = mixed({0, 16, 17, 18, 24}), general = mixed({0, 16, (int)gfx::Pattern::StoneBlocks});
    const Camera3D cam = rtest::camera({0, 4, -24}, {0, 3, 5});
    auto shotOf = [&](bool deferred) {
        r->time = 1.0f;
        beginLitFrame(cam, deferred);
        EXPECT_EQ(r->glowDeferred(), deferred);
        r->sky();
        r->world(*hall, 1.0f);
        r->draw(general, MatrixTranslate(-2, 0, 0), WHITE, 0.0f);
        r->drawToon(general, MatrixTranslate(0, 3, 0), 0.0f);
        r->draw(guns, MatrixTranslate(2, 0, 0), WHITE, 0.0f);
        r->drawToon(guns, MatrixTranslate(2, 3, 0), 0.0f);
        r->flushBatch();
        r->drawAirGlow(cam);
        endScene();
        // The programs drawn with in this frame (a program switches at its first draw: the
        // general one, the sky's, the guns' and the town's in view), and whether each has the
        // glow's loop.
        std::vector<unsigned> drawn{r->lit.id, r->skyPrograms[(size_t)r->skyProgram].shader.id};
        for (const gfx::Renderer::LitProgram& p : r->patternPrograms)
            if (p.glowApart == deferred) drawn.push_back(p.shader.id);
        for (const gfx::Renderer::LitProgram& p : r->patternPrograms) {
            if (p.key / 2 == gfx::Renderer::kGunPatterns) {
                EXPECT_EQ(p.glowApart, deferred);
            }
        }
        std::vector<std::pair<unsigned, bool>> programs;
        for (unsigned id : drawn) programs.push_back({id, glGetUniformLocation(id, "airCount") >= 0});
        return std::make_pair(grid(), programs);
    };
    const auto [inDraws, withLoop] = shotOf(false);
    const auto [pass, withoutLoop] = shotOf(true);
    EXPECT_EQ(worst(inDraws, pass), 0);
    ASSERT_GT(withLoop.size(), 6u);
    ASSERT_GT(withoutLoop.size(), 6u);
    for (const auto& [id, loop] : withLoop) EXPECT_TRUE(loop) << "program " << id;
    for (const auto& [id, loop] : withoutLoop) EXPECT_FALSE(loop) << "program " << id;
    r->airGlow = glow;
    UnloadMesh(guns);
    UnloadMesh(general);
}

// The hall's town lit by many small lights whose reach ends inside it (statics in the grid, and
// flashes and dynamic lights beside them, past 64 slots): each pixel given only its grid cell's
// lights draws the same frame, pixel for pixel, as every light of each draw iterated.
TEST_F(LightLists, EachPixelWithItsCellsLightsShadesAsWithAllOfItsDraw) {
    auto hall = std::make_unique<sim::Map>();
    sim::buildMap(*hall, sim::MapId::Tulmo);
    r->loadMap(*hall);
    const float glow = r->airGlow;
    r->airGlow = 0.0f;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    r->statics.clear();
    for (int i = 0; i < 44; i++)
        r->statics.push_back({{-20 + 40 * u(rng), 0.3f + 4 * u(rng), -30 + 45 * u(rng)}, 2.0f + 4.0f * u(rng),
                              {1.2f * u(rng), 0.8f * u(rng), 0.6f + 0.6f * u(rng)}, i % 2 == 0, 0.2f});
    for (int i = 0; i < 30; i++)
        r->dynamics.push_back({{-15 + 30 * u(rng), 0.2f + 2 * u(rng), -25 + 35 * u(rng)}, 1.5f + 3.0f * u(rng),
                               {0.5f + u(rng), 0.5f * u(rng), u(rng)}, false, 1.6f});
    r->flashLight({1.0f, 1.2f, 4.0f}, 4.0f, {2.0f, 1.4f, 0.7f}, 0.2f, 0.0f);
    r->flashLight({-3.0f, 0.5f, 8.0f}, 3.0f, {1.0f, 1.4f, 2.0f}, 0.2f, 0.0f);
    int mostLights = 0;
    for (const Camera3D& cam : {rtest::camera({0, 1.7f, -8}, {0, 0.5f, 6}), rtest::camera({-15, 6, -25}, {5, 0, 5})}) {
        const Shot grid = shot(*hall, cam, true);
        ASSERT_FALSE(r->lightGrid().empty());
        mostLights = std::max(mostLights, r->lightCount);
        // The cells do leave lights out: a point on the floor is reached by few of the statics.
        int inCell = 0;
        const gfx::LightMask m = gfx::lightGridMaskAt(r->lightGrid(), {0.0f, 0.01f, 0.0f});
        for (int i = 0; i < 44; i++) inCell += m.has(i) ? 1 : 0;
        EXPECT_LT(inCell, 22);
        r->lightGridOn = false;
        const Shot perDraw = shot(*hall, cam, true);
        r->lightGridOn = true;
        int differing = 0;
        for (size_t i = 0; i < grid.color.size(); i++) {
            const Color a = grid.color[i], b = perDraw.color[i];
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        // The lights show: without them the frame is darker in many places.
        const std::vector<gfx::Renderer::Light> statics = r->statics, dynamics = r->dynamics;
        r->statics.clear();
        r->dynamics.clear();
        const Shot unlit = shot(*hall, cam, true);
        r->statics = statics;
        r->dynamics = dynamics;
        int lit = 0;
        for (size_t i = 0; i < grid.color.size(); i++)
            lit += rtest::brightness(grid.color[i]) > rtest::brightness(unlit.color[i]) + 8 ? 1 : 0;
        EXPECT_GT(lit, (int)grid.color.size() / 10);
    }
    EXPECT_GT(mostLights, 50) << "slots past the statics, in three words of the masks";
    r->dynamics.clear();
    r->flashes.clear();
    r->airGlow = glow;
    r->loadMap(*map);
}

// A near wall (tilted, so its edge crosses every pixel phase) in front of a far wall lit by a
// light between them: the glow reaches the far wall's pixels right up to the edge, and none of it
// reaches the near wall, which lies in front of the light's sphere.
TEST_F(LightLists, GlowDoesNotBleedOverANearWallInFrontOfALitOne) {
    const Camera3D cam = rtest::camera({0, 1, 0}, {0, 1, -10});
    r->dynamics.assign(1, {{0.0f, 1.0f, -8.0f}, 4.0f, {1.4f, 0.8f, 0.4f}, false, 1.6f});
    Mesh back = rtest::patternBox({-20, -20, -10.2f}, {20, 20, -10}, {120, 110, 100, 255});
    Mesh near = rtest::patternBox({-10, -10, -2.2f}, {0, 10, -2}, {120, 110, 100, 255});
    const Matrix tilt =
        MatrixMultiply(MatrixMultiply(MatrixTranslate(0, -1, 0), MatrixRotateZ(25.0f * DEG2RAD)), MatrixTranslate(0, 1, 0));
    const float glow = r->airGlow;
    auto shotWith = [&](bool deferred, float strength) {
        r->airGlow = strength;
        r->time = 1.0f;
        beginLitFrame(cam, deferred);
        EXPECT_EQ(r->glowDeferred(), deferred);
        r->draw(back, MatrixIdentity(), WHITE, 0.0f);
        r->draw(near, tilt, WHITE, 0.0f);
        r->flushBatch();
        r->drawAirGlow(cam);
        endScene();
        return readShot();
    };
    const Shot none = shotWith(true, 0.0f), pass = shotWith(true, 10.0f * glow), inDraws = shotWith(false, 10.0f * glow);
    r->airGlow = glow;
    r->dynamics.clear();
    UnloadMesh(back);
    UnloadMesh(near);

    auto isNear = [&](int x, int y) {
        return pass.ahead[(size_t)std::clamp(y, 0, kWindowH - 1) * kWindowW + (size_t)std::clamp(x, 0, kWindowW - 1)] < 3.0f;
    };
    auto diff = [](Color a, Color b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); };
    int nearPixels = 0, farEdge = 0, nearWorst = 0, farEdgeWorst = 0, farEdgeDimmest = 255;
    for (int y = 0; y < kWindowH; y++)
        for (int x = 0; x < kWindowW; x++) {
            const size_t i = (size_t)y * kWindowW + x;
            if (isNear(x, y)) {
                nearPixels++;
                nearWorst = std::max(nearWorst, diff(pass.color[i], none.color[i]));
                continue;
            }
            bool byEdge = false;
            for (int d = -1; d <= 1; d += 2) byEdge = byEdge || isNear(x + d, y) || isNear(x, y + d);
            if (!byEdge) continue;
            farEdge++;
            farEdgeWorst = std::max(farEdgeWorst, diff(pass.color[i], inDraws.color[i]));
            farEdgeDimmest = std::min(farEdgeDimmest, rtest::brightness(pass.color[i]) - rtest::brightness(none.color[i]));
        }
    ASSERT_GT(nearPixels, kWindowW * kWindowH / 4);
    ASSERT_GE(farEdge, kWindowH);
    // No glow on the near wall, not even along its edge.
    EXPECT_EQ(nearWorst, 0);
    // Beside the edge the far wall keeps its glow, as drawn in each surface's own draw up to the
    // glow's change over one pixel (the edge pixel takes it from its neighbour on the same wall).
    EXPECT_GE(farEdgeDimmest, 30);
    EXPECT_LE(farEdgeWorst, 16);
}

// Castle peak seen from above its middle: chunks beyond the far-field distance drawn with the
// programs without the near terms match the full programs.
TEST_F(LightLists, FarGroundProgramsMatchTheFullOnes) {
    auto peak = std::make_unique<sim::Map>();
    sim::buildMap(*peak, sim::MapId::Mountain);
    r->loadMap(*peak);
    Camera3D cam = rtest::camera({-40, 95, 70}, {10, 5, -20});
    int farChunks = 0;
    for (const gfx::Renderer::TownChunk& c : r->townChunks) {
        bool hasFar = false;
        for (int i = c.firstPart; i < c.firstPart + c.partCount; i++) hasFar |= r->townParts[(size_t)i].farProgram >= 0;
        if (hasFar && gfx::distanceSq(c.bounds, cam.position) >= gfx::glsl::kFarFieldDistance * gfx::glsl::kFarFieldDistance)
            farChunks++;
    }
    ASSERT_GT(farChunks, 4);
    std::vector<Color> farShot = frame(*peak, cam, true);
    std::vector<int> far;
    for (gfx::Renderer::TownPart& p : r->townParts) {
        far.push_back(p.farProgram);
        p.farProgram = -1;
    }
    std::vector<Color> full = frame(*peak, cam, true);
    for (size_t i = 0; i < far.size(); i++) r->townParts[i].farProgram = far[i];
    // The same sums in another program: at most a rare pixel where value noise flips.
    EXPECT_LE(offShare(farShot, full, 1), 0.005);
    EXPECT_LE(worst(farShot, full), 24);
    r->loadMap(*map);
}

// The terrain's broad noises read from the bake match the noises computed in each pixel, near
// (on the meadow) and far (the overview).
TEST_F(LightLists, BakedTerrainMatchesTheComputedOne) {
    auto peak = std::make_unique<sim::Map>();
    sim::buildMap(*peak, sim::MapId::Mountain);
    for (const Camera3D& cam : {rtest::camera({-40, 95, 70}, {10, 5, -20}),
                                rtest::camera({30, peak->terrain.maxHeight * 0.3f + 6, 30}, {0, 0, 0})}) {
        r->loadMap(*peak);
        ASSERT_NE(r->terrainBake.texture, 0u);
        std::vector<Color> baked = frame(*peak, cam, true);
        r->bakeTerrainOnLoad = false;
        r->loadMap(*peak);
        r->bakeTerrainOnLoad = true;
        ASSERT_EQ(r->terrainBake.texture, 0u);
        std::vector<Color> computed = frame(*peak, cam, true);
        // Within one 8-bit step: the blend of the bake departs from the noise by far less.
        EXPECT_LE(worst(baked, computed), 1);
    }
    r->loadMap(*map);
}

}  // namespace
