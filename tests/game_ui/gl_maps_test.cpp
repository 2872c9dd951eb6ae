// Every map drawn through the game's own frame: from the spawn it shows scenery (looking round,
// some view is not filled by a single colour) and, seen from just above the spawn, the floor shows the colour the
// town mesh gives it. A spectator has no first-person gun pass, so each frame's world follows
// the outline pass's mask drawing of the bot's body with nothing else in between; the fixed
// view puts the camera at the spawn all the same. The bot hunts the player standing at the
// spawn, and the practice room runs up to a quarter of a second per frame: on a slow machine it
// may get there during the pictures. Pictures it took part in are not judged but taken again.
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

// Far enough that a body reaches the floor under the camera neither itself nor by its shadow
// (the sun is at least 43 degrees up, so a shadow falls about as far out as its caster is high,
// and a jumping bot's head rises about five metres).
constexpr float kReach = 8.0f;

bool near(Vector3 p, sim::V3 spot) {
    const float dx = p.x - spot.x, dy = p.y - spot.y, dz = p.z - spot.z;
    return dx * dx + dy * dy + dz * dz < kReach * kReach;
}

// A tracer's line passes near the spot.
bool near(Vector3 a, Vector3 b, sim::V3 spot) {
    const Vector3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    float t = len2 > 0.0f ? ((spot.x - a.x) * ab.x + (spot.y - a.y) * ab.y + (spot.z - a.z) * ab.z) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return near(Vector3{a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z}, spot);
}

// What of the fight shows at the spawn in this frame, besides the scenery: empty when nothing.
// The player hurt (the flash over the whole screen) or killed (the death camera), another
// player's body or shadow, or shots' tracers, holes, sparks, smoke and casings.
std::string fightSeen(const game::Game& g, sim::V3 spawn, int health) {
    const net::Client& c = *g.client;
    if (!(c.own.flags & sim::PlayerFlag::Alive) || g.dead || g.replaying) return "the player was killed";
    if (c.own.health < health || g.damageFlash > 0.0f) return "the player was shot";
    for (int slot = 0; slot < 12; ++slot) {
        sim::RemoteState r{};
        if (slot != c.myId && c.remote(slot, &r) && (r.flags & sim::PlayerFlag::Alive) &&
            near(Vector3{r.pos.x, r.pos.y, r.pos.z}, spawn))
            return "player " + std::to_string(slot) + " came near";
    }
    const gfx::Effects& e = g.effects;
    const bool shots = std::any_of(e.tracers.begin(), e.tracers.end(),
                                   [&](const auto& t) { return near(t.from, t.to, spawn); }) ||
                       std::any_of(e.holes.begin(), e.holes.end(), [&](const auto& h) { return near(h.pos, spawn); }) ||
                       std::any_of(e.particles.begin(), e.particles.end(),
                                   [&](const auto& p) { return near(p.pos, spawn); }) ||
                       std::any_of(e.casings.begin(), e.casings.end(), [&](const auto& k) { return near(k.pos, spawn); });
    return shots ? "shots landed near" : "";
}

// The map shown and the player alive on it.
bool showMap(game::Game& g, int id) {
    g.client->sendMap(static_cast<uint8_t>(id));
    return frameUntil(g, 60.0, [&] {
        return g.client->mapId == id && !g.client->mapChanged && (g.client->own.flags & sim::PlayerFlag::Alive);
    });
}

TEST(GameMaps, EveryMapIsDrawnAsScenery) {
    game::Game g(options());
    g.startRun();
    ASSERT_TRUE(frameUntil(g, 60.0, [&] { return g.client->state == 1; }));
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200}) {
        SCOPED_TRACE("map " + std::to_string(id));
        ASSERT_TRUE(showMap(g, id));
        // A take is a dozen frames, at most three seconds of the room's time however slow the
        // machine: the bot seldom gets there in one take, let alone in every one of a handful.
        constexpr int kTakes = 8;
        std::string fight = "no take";
        double leastShare = 1.0;
        Color seen{}, paint{};
        Vector2 at{};
        for (int take = 0; take < kTakes && !fight.empty(); ++take) {
            if (take > 0) {
                // The map anew: the players at their spawns again, and no shots' marks.
                std::printf("map %d taken again: %s\n", id, fight.c_str());
                ASSERT_TRUE(showMap(g, id == 0 ? 1 : 0));
                ASSERT_TRUE(showMap(g, id));
            }
            const sim::V3 feet = g.client->own.pos;
            const int health = g.client->own.health;
            fight = fightSeen(g, feet, health);
            auto frame = [&] {
                const bool ok = g.frame();
                if (fight.empty()) fight = fightSeen(g, feet, health);
                return ok;
            };
            // Level, at eye height, along the spawn's facing and the three other quarters. A spawn
            // may face a wall in the moon's shadow a step away, one colour from edge to edge, so
            // the scenery test takes the most varied of the four; a map drawn in one flat colour
            // fails it whichever way the camera looks.
            leastShare = 1.0;
            for (int quarter = 0; quarter < 4; ++quarter) {
                const float pose[5] = {feet.x, feet.y + g.client->own.crouch, feet.z,
                                       g.client->own.yaw * RAD2DEG + 90.0f * static_cast<float>(quarter), 0.0f};
                g.options.view = true;
                std::copy(pose, pose + 5, g.options.viewPose);
                // Two frames: the second follows a whole frame's passes on this map.
                for (int i = 0; i < 2; ++i) ASSERT_TRUE(frame());
                Image spawn = LoadImageFromScreen();
                ASSERT_NE(spawn.data, nullptr);
                if (quarter == 0) ExportImage(spawn, ("shots/map_" + std::to_string(id) + "_spawn.png").c_str());
                leastShare = std::min(leastShare, commonestShare(spawn));
                UnloadImage(spawn);
            }

            // Straight down from just above the spawn, beside the crosshair.
            const float eye = feet.y + 2.5f;
            float floorY = 0.0f;
            const float px = feet.x + 0.5f, pz = feet.z + 0.4f;
            ASSERT_TRUE(floorUnder(g.renderer.town, px, pz, feet.y + 0.5f, &floorY, &paint));
            const float pose[5] = {feet.x, eye, feet.z, 0.0f, -89.0f};
            std::copy(pose, pose + 5, g.options.viewPose);
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(frame());
            Image above = LoadImageFromScreen();
            ASSERT_NE(above.data, nullptr);
            ExportImage(above, ("shots/map_" + std::to_string(id) + "_above.png").c_str());
            at = GetWorldToScreenEx({px, floorY, pz}, g.camera, kW, kH);
            seen = meanAround(above, static_cast<int>(at.x), static_cast<int>(at.y));
            UnloadImage(above);
        }
        ASSERT_TRUE(fight.empty()) << "the fight was in every take, the last: " << fight;
        EXPECT_LE(leastShare, 0.7);
        std::string why;
        EXPECT_TRUE(litLike(seen, paint, 40, &why)) << why << " at pixel (" << at.x << ", " << at.y << ")";
    }
}

}  // namespace
