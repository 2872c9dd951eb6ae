// Sniper rounds in flight: launched by own and other players' sniper shots, stepped against
// the map and the shown players, removed when the room reports them landed, drawn as rods.
#include "game/rounds.h"

#include <algorithm>
#include <cmath>

#include "rlgl.h"

namespace game {

// The direction is normalized, and a zero vector stays zero, which gives a still round. Past 24
// rounds the oldest, at the front, is dropped.
void addRound(std::vector<Game::Round>& rounds, int shooter, unsigned int seq, Vector3 from, Vector3 dir) {
    const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (l > 0.0f) dir = {dir.x / l, dir.y / l, dir.z / l};
    Game::Round r;
    r.pos = from;
    r.vel = {kRoundSpeed * dir.x, kRoundSpeed * dir.y, kRoundSpeed * dir.z};
    r.shooter = shooter;
    r.seq = seq;
    rounds.push_back(r);
    if (rounds.size() > kMaxRounds) rounds.erase(rounds.begin());
}

// Whole 1/60 s steps run while age is at least 0, so an ended round never moves. Time under a step
// stays in acc for the next call. Gravity lowers vel.y by 1/15 before each move. For example, vel
// (240, 0, 0) moves 4 units in x, drops 1/900 in y and leaves vel.y at -1/15.
bool advanceRound(Game::Round& r, float dt, const RoundWorld& world, RoundStrike* strike) {
    r.acc += dt;
    r.age += dt;
    while (r.acc >= kRoundStep && r.age >= 0.0f) {
        r.acc -= kRoundStep;
        const Vector3 next = {r.pos.x + r.vel.x / 60.0f, r.pos.y + (r.vel.y - 1.0f / 15.0f) / 60.0f,
                              r.pos.z + r.vel.z / 60.0f};
        const Vector3 seg = {next.x - r.pos.x, next.y - r.pos.y, next.z - r.pos.z};
        const float len = std::sqrt(seg.x * seg.x + seg.y * seg.y + seg.z * seg.z);
        const float inv = 1.0f / std::max(len, 1e-6f);
        const sim::V3 dir{seg.x * inv, seg.y * inv, seg.z * inv};
        const sim::V3 from{r.pos.x, r.pos.y, r.pos.z};
        sim::V3 normal{0, 0, 0};
        int32_t solid = -1;
        // Without a ray, the world is never struck.
        float t = world.ray ? world.ray(from, dir, len, &normal, &solid) : len;
        int player = -1;
        // A hitbox struck nearer than the world takes over t. The shooter's own box is skipped.
        for (int i = 0; i < 12; ++i) {
            if (i == r.shooter || !world.hitboxes[i].alive) continue;
            const float d = sim::rayHitbox(world.hitboxes[i], from, dir, t, nullptr);
            if (d >= 0.0f && d < t) {
                t = d;
                player = i;
            }
        }
        // On a miss, t equals the full step length.
        r.travelled += t;
        if (t < len) {
            r.pos = {r.pos.x + t * dir.x, r.pos.y + t * dir.y, r.pos.z + t * dir.z};
            // An age of -1 ends the round and makes the caller remove it.
            r.age = -1.0f;
            if (strike) {
                strike->player = player;
                strike->world = player < 0;
                strike->pos = r.pos;
                strike->normal = {normal.x, normal.y, normal.z};
                strike->solid = solid;
            }
            return true;
        }
        r.pos = next;
        r.vel.y -= 1.0f / 15.0f;
        // The round ends past 400 units of travel or 3 s of age.
        if (r.travelled > kRoundReach || r.age > kRoundLife) r.age = -1.0f;
    }
    return false;
}

void Game::launchRound(int shooter, unsigned int seq, Vector3 from, Vector3 dir) {
    addRound(rounds, shooter, seq, from, dir);
}

// Removes every round matching both shooter and seq.
void Game::landRound(int shooter, unsigned int seq) {
    rounds.erase(std::remove_if(rounds.begin(), rounds.end(),
                                [&](const Round& r) { return r.shooter == shooter && r.seq == seq; }),
                 rounds.end());
}

void Game::updateRounds(float dt) {
    if (rounds.empty()) return;
    RoundWorld world;
    const sim::Map& map = client->map;
    world.ray = [&map](sim::V3 from, sim::V3 dir, float maxDist, sim::V3* normal, int32_t* solid) {
        return sim::rayMap(map, from, dir, maxDist, normal, solid);
    };
    // The own slot uses the local state outside replays. Other slots are filled only when shown,
    // and slots left at the default alive 0 are skipped.
    for (int i = 0; i < 12; ++i) {
        sim::RemoteState s{};
        if (i == client->myId && !replaying) {
            const sim::PlayerState& own = client->own;
            world.hitboxes[i] = {own.pos, own.crouch, static_cast<uint8_t>((own.flags & sim::PlayerFlag::Alive) ? 1 : 0)};
        } else if (shown(i, &s)) {
            world.hitboxes[i] = {s.pos, s.crouch, static_cast<uint8_t>((s.flags & sim::PlayerFlag::Alive) ? 1 : 0)};
        }
    }
    for (Round& r : rounds) {
        RoundStrike strike;
        if (!advanceRound(r, dt, world, &strike)) continue;
        // Effects play only for the own rounds striking the map outside a replay.
        if (!strike.world || r.shooter != client->myId || replaying) continue;
        const Color c = renderer.surfaceColor(map, strike.solid);
        effects.impact(strike.pos, strike.normal, c);
        effects.impact(strike.pos, strike.normal, c);
        effects.dust(strike.pos, 6, 1.2f);
        const Vector3 n = strike.normal;
        // The light sits 0.3 units off the surface along the normal.
        renderer.flashLight({strike.pos.x + 0.3f * n.x, strike.pos.y + 0.3f * n.y, strike.pos.z + 0.3f * n.z}, 4.0f,
                            {0.9f, 0.62f, 0.32f}, 0.08f, 0.0f);
    }
    // Ended rounds are removed only after all are stepped, so the loop above keeps valid
    // references.
    rounds.erase(std::remove_if(rounds.begin(), rounds.end(), [](const Round& r) { return r.age < 0.0f; }),
                 rounds.end());
}

// The normal pass draws three rods trailing back along the velocity. The streak is at most
// travelled + 0.3, capped at 2.2, so a fresh round shows a short one.
void Game::drawRounds(bool glowPass) {
    if (!glowPass) {
        for (const Round& r : rounds) {
            const float vl = std::sqrt(r.vel.x * r.vel.x + r.vel.y * r.vel.y + r.vel.z * r.vel.z);
            const Vector3 d = vl > 0.0f ? Vector3{r.vel.x / vl, r.vel.y / vl, r.vel.z / vl} : Vector3{0, 0, 0};
            const float len = std::min(r.travelled + 0.3f, 2.2f);
            auto back = [&](float k) { return Vector3{r.pos.x - k * d.x, r.pos.y - k * d.y, r.pos.z - k * d.z}; };
            renderer.batchRod(back(0.25f), r.pos, 0.03f, {255, 250, 225, 255}, 1.0f);
            renderer.batchRod(back(len), r.pos, 0.014f, {255, 214, 140, 200}, 1.0f);
            renderer.batchRod(back(len), r.pos, 0.05f, {255, 190, 110, 60}, 1.0f);
        }
        renderer.flushBatch();
        return;
    }
    // Additive glow is drawn with depth writes off, so the billboards do not hide what lies behind
    // them.
    for (const Round& r : rounds) {
        rlDisableDepthMask();
        BeginBlendMode(BLEND_ADDITIVE);
        DrawBillboard(camera, renderer.glowTex, r.pos, 0.55f, {255, 200, 120, 255});
        DrawBillboard(camera, renderer.glowTex, r.pos, 0.22f, {255, 250, 230, 255});
        EndBlendMode();
        rlEnableDepthMask();
    }
}

}  // namespace game
