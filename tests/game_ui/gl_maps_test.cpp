// Every map drawn through the game's own frame: from the spawn it shows scenery (looking round,
// some view is not filled by a single colour) and, seen from just above the spawn, the floor shows the colour the
// town mesh gives it. A spectator has no first-person gun pass, so each frame's world follows
// the outline pass's mask drawing of the bot's body with nothing else in between; the fixed
// view puts the camera at the spawn all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "game/game.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

game::Options options() {
    game::Options o;
    o.server.clear();
    o.bots = 1;
    o.width = kW;
    o.height = kH;
    o.msaa = false;
    o.post = false;  // no grain or vignette: a flat colour stays one colour
    o.color = 2;
    o.hat = 1;
    o.mute = true;
    o.spectate = true;
    o.screenshot = "shots/unused.png";  // a hidden window; the test reads the screen itself
    o.seconds = 3600.0f;               // not the 10 s limit of a screenshot run
    return o;
}

// The share of the picture taken by its most common colour (channels in steps of 16).
double commonestShare(const Image& shot) {
    std::map<int, int> counts;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Color c = GetImageColor(shot, x, y);
            ++counts[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)];
        }
    int most = 0;
    for (const auto& [key, n] : counts) most = std::max(most, n);
    return static_cast<double>(most) / static_cast<double>(shot.width * shot.height);
}

// The highest upward-facing triangle of the town mesh over (x, z) below `below`: its height and
// its mean vertex colour. False when none is there.
bool floorUnder(const Mesh& town, float x, float z, float below, float* y, Color* color) {
    bool found = false;
    for (int t = 0; t + 2 < town.vertexCount; t += 3) {
        const float* p = town.vertices + static_cast<size_t>(t) * 3;
        const float ax = p[0], ay = p[1], az = p[2], bx = p[3], by = p[4], bz = p[5], cx = p[6], cy = p[7], cz = p[8];
        const float det = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz);
        if (std::fabs(det) < 1e-9f) continue;
        const float l0 = ((bz - cz) * (x - cx) + (cx - bx) * (z - cz)) / det;
        const float l1 = ((cz - az) * (x - cx) + (ax - cx) * (z - cz)) / det;
        const float l2 = 1.0f - l0 - l1;
        if (l0 < 0.0f || l1 < 0.0f || l2 < 0.0f) continue;
        const float h = l0 * ay + l1 * by + l2 * cy;
        if (h >= below || (found && h <= *y)) continue;
        // Facing up: the normal's y by the cross product of the edges.
        const float ny = (bz - az) * (cx - ax) - (bx - ax) * (cz - az);
        const float len = std::sqrt(std::pow((by - ay) * (cz - az) - (bz - az) * (cy - ay), 2.0f) + ny * ny +
                                    std::pow((bx - ax) * (cy - ay) - (by - ay) * (cx - ax), 2.0f));
        if (len <= 0.0f || std::fabs(ny) / len < 0.7f) continue;
        const unsigned char* k = town.colors + static_cast<size_t>(t) * 4;
        *color = Color{static_cast<unsigned char>((k[0] + k[4] + k[8]) / 3),
                       static_cast<unsigned char>((k[1] + k[5] + k[9]) / 3),
                       static_cast<unsigned char>((k[2] + k[6] + k[10]) / 3), 255};
        *y = h;
        found = true;
    }
    return found;
}

// The mean colour of the 5 x 5 pixels round (x, y).
Color meanAround(const Image& shot, int x, int y) {
    int sum[3] = {0, 0, 0}, n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = std::clamp(x + dx, 0, shot.width - 1), py = std::clamp(y + dy, 0, shot.height - 1);
            const Color c = GetImageColor(shot, px, py);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            ++n;
        }
    return Color{static_cast<unsigned char>(sum[0] / n), static_cast<unsigned char>(sum[1] / n),
                 static_cast<unsigned char>(sum[2] / n), 255};
}

// A lit surface is its colour times some light (shade, sun, lanterns): after scaling by the best
// brightness factor the channels agree to within `slack`, and the factor is a plausible light.
bool litLike(Color seen, Color paint, int slack, std::string* why) {
    const float s = static_cast<float>(seen.r + seen.g + seen.b);
    const float p = static_cast<float>(paint.r + paint.g + paint.b);
    const float k = p > 0.0f ? s / p : 0.0f;
    const float d = std::max({std::fabs(seen.r - k * paint.r), std::fabs(seen.g - k * paint.g),
                              std::fabs(seen.b - k * paint.b)});
    char buf[160];
    std::snprintf(buf, sizeof buf, "seen (%d, %d, %d), paint (%d, %d, %d), light %.2f, off by %.0f", seen.r, seen.g,
                  seen.b, paint.r, paint.g, paint.b, k, d);
    *why = buf;
    return k >= 0.2f && k <= 1.8f && d <= static_cast<float>(slack);
}

// Frames until the condition holds (at most `seconds` of wall time).
template <typename F>
bool frameUntil(game::Game& g, double seconds, F done) {
    const double until = GetTime() + seconds;
    while (GetTime() < until) {
        if (done()) return true;
        if (!g.frame()) return false;
    }
    return done();
}

TEST(GameMaps, EveryMapIsDrawnAsScenery) {
    game::Game g(options());
    g.startRun();
    ASSERT_TRUE(frameUntil(g, 60.0, [&] { return g.client->state == 1; }));
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200}) {
        SCOPED_TRACE("map " + std::to_string(id));
        g.client->sendMap(static_cast<uint8_t>(id));
        ASSERT_TRUE(frameUntil(g, 60.0, [&] {
            return g.client->mapId == id && !g.client->mapChanged && (g.client->own.flags & sim::PlayerFlag::Alive);
        }));
        const sim::V3 feet = g.client->own.pos;
        // Level, at eye height, along the spawn's facing and the three other quarters. A spawn may
        // face a wall in the moon's shadow a step away, one colour from edge to edge, so the
        // scenery test takes the most varied of the four; a map drawn in one flat colour fails
        // it whichever way the camera looks.
        double leastShare = 1.0;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const float pose[5] = {feet.x, feet.y + g.client->own.crouch, feet.z,
                                   g.client->own.yaw * RAD2DEG + 90.0f * static_cast<float>(quarter), 0.0f};
            g.options.view = true;
            std::copy(pose, pose + 5, g.options.viewPose);
            // Two frames: the second follows a whole frame's passes on this map.
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(g.frame());
            Image spawn = LoadImageFromScreen();
            ASSERT_NE(spawn.data, nullptr);
            if (quarter == 0) ExportImage(spawn, ("shots/map_" + std::to_string(id) + "_spawn.png").c_str());
            leastShare = std::min(leastShare, commonestShare(spawn));
            UnloadImage(spawn);
        }
        EXPECT_LE(leastShare, 0.7);

        // Straight down from just above the spawn, beside the crosshair.
        const float eye = feet.y + 2.5f;
        float floorY = 0.0f;
        Color paint{};
        const float px = feet.x + 0.5f, pz = feet.z + 0.4f;
        ASSERT_TRUE(floorUnder(g.renderer.town, px, pz, feet.y + 0.5f, &floorY, &paint));
        const float pose[5] = {feet.x, eye, feet.z, 0.0f, -89.0f};
        std::copy(pose, pose + 5, g.options.viewPose);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(g.frame());
        Image above = LoadImageFromScreen();
        ASSERT_NE(above.data, nullptr);
        ExportImage(above, ("shots/map_" + std::to_string(id) + "_above.png").c_str());
        const Vector2 at = GetWorldToScreenEx({px, floorY, pz}, g.camera, kW, kH);
        std::string why;
        EXPECT_TRUE(litLike(meanAround(above, static_cast<int>(at.x), static_cast<int>(at.y)), paint, 40, &why))
            << why << " at pixel (" << at.x << ", " << at.y << ")";
        UnloadImage(above);
    }
}

}  // namespace
