// One frame's drawing passes, in order: shadow map, lit world, outline mask, smoke, glows and
// effects, outlines, first-person gun, scope overlay and post-processing, HUD, present. Each
// pass closes a profiler stage.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "game/game.h"
#include "gfx/body/cowboy.h"
#include "gfx/body/detail.h"
#include "gfx/guns/gun_anchors.h"
#include "rlgl.h"
#include "sim/guns.h"

namespace game {

namespace {

Vector3 v3(sim::V3 v) { return {v.x, v.y, v.z}; }

// The state a player is drawn from in this frame, by the rules of the world pass; false when
// the slot is not drawn at all.
bool drawnPlayer(const Game& g, int slot, sim::RemoteState* out) {
    const net::Client& c = *g.client;
    bool ok = false;
    if (!g.replaying) {
        if (slot == c.myId) return false;
        ok = c.remote(slot, out);
    } else if (slot == g.replayKiller && g.replayKillerView) {
        return false;
    } else if (slot == g.replayVictim) {
        if (g.replayVictimGone) return false;
        ok = c.remoteAt(c.replaySnaps, g.replayTick - g.replayLag, slot, out);
    } else if (slot == c.myId) {
        *out = g.selfAsRemote();
        ok = true;
    } else {
        ok = c.remote(slot, out);
    }
    return ok && (out->flags & sim::PlayerFlag::Alive);
}

// Marks the box of everything the outline mask pass draws: the players drawn and the pads
// holding a gun.
void markOutlined(const Game& g, gfx::Outline& o, bool* bodyShown = nullptr, bool* padShown = nullptr) {
    const sim::Map& map = g.client->map;
    for (int slot = 0; slot < 12; ++slot) {
        sim::RemoteState state{};
        const bool shown = drawnPlayer(g, slot, &state) &&
                           o.markBox(g.camera, {state.pos.x - 1.5f, state.pos.y - 0.5f, state.pos.z - 1.5f},
                                     {state.pos.x + 1.5f, state.pos.y + 2.9f, state.pos.z + 1.5f});
        if (bodyShown) bodyShown[slot] = shown;
    }
    for (int i = 0; i < map.gunPadCount; ++i) {
        bool shown = false;
        if (g.padLooks[i].wait <= 0) {
            const gfx::Bounds box = gfx::gunPadBox(map.gunPads[i]);
            shown = o.markBox(g.camera, box.lo, box.hi);
        }
        if (padShown) padShown[i] = shown;
    }
}

// A box round everything a standing player draws.
gfx::Bounds playerReach(sim::V3 pos) {
    gfx::Bounds box;
    box.add({pos.x - 1.5f, pos.y - 0.5f, pos.z - 1.5f});
    box.add({pos.x + 1.5f, pos.y + 2.9f, pos.z + 1.5f});
    return box;
}

// A box round everything a ragdoll draws: its joints with the flesh round them, and its hat.
gfx::Bounds ragdollReach(const gfx::Ragdoll& r) {
    gfx::Bounds box;
    for (const Vector3& p : r.pos) box.add(p);
    const Matrix hat = r.hatMatrix();
    box.add({hat.m12, hat.m13, hat.m14});
    const float flesh = 0.6f;
    box.lo = {box.lo.x - flesh, box.lo.y - flesh, box.lo.z - flesh};
    box.hi = {box.hi.x + flesh, box.hi.y + flesh, box.hi.z + flesh};
    return box;
}

void setAir(gfx::Renderer& r, float air) { SetShaderValue(r.lit, r.locAir, &air, SHADER_UNIFORM_FLOAT); }

void drawHitShapes(const sim::Hitbox& h, Color color) {
    sim::V3 a, b, head;
    float radius = 0.0f, headRadius = 0.0f;
    sim::hitShapes(h, &a, &b, &radius, &head, &headRadius);
    DrawCylinderWiresEx(v3(a), v3(b), radius, radius, 10, color);
    DrawSphereWires(v3(head), headRadius, 6, 10, color);
}

float flashSize(uint8_t weapon) {
    switch (weapon) {
    case 2:
    case 6: return 1.6f;
    case 3:
    case 5: return 1.3f;
    case 4:
    case 7:
    case 8: return 0.8f;
    default: return 1.0f;
    }
}

}  // namespace

void Game::render() {
    const sim::PlayerState& own = client->own;
    const bool ownAlive = (own.flags & sim::PlayerFlag::Alive) != 0;
    bool gunPass;
    if (dressing) {
        gunPass = false;
    } else if (replaying && replayKillerView) {
        gunPass = !viewmodel.hidden;
    } else {
        gunPass = !dead && !dressing && !options.spectate && client->state == 1 && ownAlive && !viewmodel.hidden &&
                  scope < 0.9f;
    }
    const bool wispsInWorld = !gunPass;
    Camera3D gunCamera = camera;
    gunCamera.fovy = viewmodel.fovy();
    const sim::Map& map = client->map;

    BeginDrawing();

    // Until the room has welcomed us the heads-up display covers the whole window with the
    // opaque connection screen: the world's passes would draw nothing that can be seen.
    if (client->state != 1) {
        ClearBackground({30, 22, 22, 255});
        for (const char* label : {kStageShadow, kStageSky, kStageTown, kStagePads, kStageAirGlow, kStageBodies,
                                  kStageWorld, kStageOutlineMask, kStageSmoke, kStageGlows,
                                  kStageOutlines, kStageViewmodel, kStagePost})
            stage(label);
        hud();
        stage(kStageHud);
        EndDrawing();
        stage(kStagePresent);
        return;
    }

    // From here the frame goes into the post pass's scene target (when post-processing is on),
    // which the pass then reads without copying the window.
    post.beginFrame();
    // Casters whose shadow neither the camera nor the first-person gun's wider view (about the
    // same eye) can see are left out of the pass.
    Camera3D shadowSeen = camera;
    if (gunPass) shadowSeen.fovy = std::max(camera.fovy, gunCamera.fovy);
    renderer.beginShadow(camera.position, &shadowSeen);
    if (renderer.depthOnly) drawWorld(true, true);
    renderer.endShadow();
    stage(kStageShadow);

    ClearBackground({30, 22, 22, 255});
    BeginMode3D(camera);
    renderer.time = clock;
    renderer.glowPass = true;
    renderer.beginLit(camera);
    renderer.glowPass = false;
    lightsInView = renderer.lightCount;
    BeginShaderMode(renderer.lit);
    renderer.sky();
    stage(kStageSky);
    drawWorld(false, true);
    EndShaderMode();
    EndMode3D();
    stage(kStageWorld);

    drawOutlineMask();
    stage(kStageOutlineMask);

    smoke.begin();
    // The lit pass left the world's depth on the screen (and more: holes, casings and particles,
    // which then hide puffs behind them too); scaled down it serves the smoke without drawing
    // the world again.
    effects.reachPuffs(renderer, smoke, camera, true, wispsInWorld);
    const bool smokeDepthCopied = smoke.depthFromScreenReached();
    BeginMode3D(camera);
    if (!smokeDepthCopied) {
        renderer.flushBatch();
        rlDrawRenderBatchActive();
        rlColorMask(false, false, false, false);
        renderer.depthOnly = true;
        drawWorld(true, false);
        renderer.flushBatch();
        rlDrawRenderBatchActive();
        rlColorMask(true, true, true, true);
        renderer.depthOnly = false;
    }
    smoke.beginPuffs();
    effects.drawPuffs(renderer, smoke, camera, true, wispsInWorld);
    smoke.endPuffs();
    EndMode3D();
    if (gunPass) {
        BeginMode3D(gunCamera);
        rlDisableDepthTest();
        smoke.beginPuffs();
        effects.drawPuffs(renderer, smoke, gunCamera, false, true);
        smoke.endPuffs();
        rlEnableDepthTest();
        EndMode3D();
    }
    smoke.end();
    smoke.composite(camera, renderer.sunDir);
    stage(kStageSmoke);

    BeginMode3D(camera);
    renderer.padGlow(map, clock);
    renderer.torchGlow(camera, clock);
    gfx::gunPadGlow(renderer, map, padLooks, clock, camera);
    drawItemGlow();
    effects.drawSprites(renderer, camera);
    drawRounds(true);
    pixels.draw(renderer);
    if (showHitboxes) drawHitboxes();
    EndMode3D();
    stage(kStageGlows);

    outline.apply();
    stage(kStageOutlines);

    if (gunPass) {
        renderer.flushBatch();
        rlDrawRenderBatchActive();
        glClear(GL_DEPTH_BUFFER_BIT);
        BeginMode3D(gunCamera);
        renderer.beginLit(gunCamera);
        // Only the lights that reach the gun or the air between it and the eye count there.
        gfx::GunPieces held;
        viewmodel.pieces(gunCamera, false, held);
        gfx::Bounds reach = gfx::piecesBounds(held);
        reach.add(gunCamera.position);
        renderer.limitLights(reach);
        BeginShaderMode(renderer.lit);
        viewmodel.draw(renderer, gunCamera);
        renderer.flushBatch();
        EndShaderMode();
        if (viewmodel.sinceShot < 0.05f && renderer.glowTex.id != 0) {
            const Vector3 muzzle = gfx::gunMuzzle(viewmodel.weapon, viewmodel.gunToWorld(gunCamera));
            const float s = flashSize(viewmodel.weapon);
            rlDrawRenderBatchActive();
            rlDisableDepthMask();
            BeginBlendMode(BLEND_ADDITIVE);
            DrawBillboard(gunCamera, renderer.glowTex, muzzle, s * 0.35f, {255, 210, 120, 255});
            DrawBillboard(gunCamera, renderer.glowTex, muzzle, s * 0.18f, {255, 255, 230, 255});
            EndBlendMode();
            rlEnableDepthMask();
        }
        EndMode3D();
    }
    const float k = deadTime >= 0.0f ? std::fmin(deadTime / 0.4f, 1.0f) : 0.0f;
    post.vignette = 0.16f + 0.24f * k;
    post.grain = 0.045f + 0.03f * k;
    post.threshold = renderer.isDay ? 0.94f : 0.78f;
    post.jolt = jolt;
    post.rush = rush * rush;
    stage(kStageViewmodel);

    drawScope();
    post.apply(static_cast<float>(GetTime()));
    stage(kStagePost);

    hud();
    stage(kStageHud);

    EndDrawing();
    stage(kStagePresent);
}

void Game::drawWorld(bool depthPass, bool withSelf) {
    const sim::Map& map = client->map;
    const int me = client->myId;
    renderer.world(map, clock);
    if (!depthPass) stage(kStageTown);
    // The outline mask takes the scenery's depth from here instead of drawing it again, only
    // where the mask pass will draw.
    if (!depthPass && outline.enabled) {
        gfx::Outline area;
        markOutlined(*this, area);
        outline.captureDepth(area);
    }
    gfx::drawGunPads(renderer, map, padLooks, clock);
    drawItems();

    const bool ownAlive = (client->own.flags & sim::PlayerFlag::Alive) != 0;
    if (depthPass && withSelf && me >= 0 && me < 12 && !dead && !options.spectate && ownAlive) {
        const sim::RemoteState self = selfAsRemote();
        if (renderer.seen(playerReach(self.pos))) {
            const net::RosterEntry& entry = client->roster[me];
            const gfx::Pose pose = anims[me].pose(self);
            gfx::drawCowboy(renderer, pose, anims[me].eyes, entry.color, me, false, entry.hat);
        }
    }

    if (dressing) {
        const sim::RemoteState state = dressState();
        renderer.blobShadow(map, state.pos, 0.55f, 1.0f);
        const gfx::Pose pose = dressAnim.pose(state);
        gfx::drawCowboy(renderer, pose, dressAnim.eyes, lookColor, me >= 0 ? me : 0, false, lookHat);
    }

    if (!replaying) {
        for (const gfx::Ragdoll& r : ragdolls)
            if (renderer.seen(ragdollReach(r))) gfx::drawRagdoll(renderer, r);
        if (dead) gfx::drawRagdoll(renderer, ownRagdoll);
    }
    // The lights' glow in the air over what is drawn so far; the bodies after it are shown
    // without it, as without fog and haze.
    if (!depthPass) {
        renderer.flushBatch();
        stage(kStagePads);
        renderer.drawAirGlow(camera);
        stage(kStageAirGlow);
    }

    for (int slot = 0; slot < 12; ++slot) {
        sim::RemoteState state{};
        if (!drawnPlayer(*this, slot, &state)) continue;
        // Nothing of a player outside this pass's view (the eye's, or the sun's) would show, nor
        // a shadow the eye cannot see.
        if (!renderer.seen(playerReach(state.pos))) continue;
        renderer.blobShadow(map, state.pos, 0.55f, 1.0f);
        const gfx::Pose pose = anims[slot].pose(state);
        if (!renderer.depthOnly) {
            renderer.flushBatch();
            setAir(renderer, 0.0f);
        }
        const net::RosterEntry& entry = client->roster[slot];
        gfx::drawCowboy(renderer, pose, anims[slot].eyes, entry.color, slot, hitFlash[slot] > 0.0f, entry.hat);
        if (!renderer.depthOnly) {
            renderer.flushBatch();
            setAir(renderer, 1.0f);
        }
    }

    if (!dead && ownAlive) renderer.blobShadow(map, client->own.pos, 0.5f, 0.8f);
    if (!depthPass) {
        renderer.flushBatch();
        stage(kStageBodies);
        effects.drawSolid(renderer);
        drawRounds(false);
    }
}

void Game::drawOutlineMask() {
    if (!outline.enabled) return;
    const sim::Map& map = client->map;
    outline.begin();
    BeginMode3D(camera);
    renderer.flushBatch();
    rlDrawRenderBatchActive();
    // The scenery's depth hides bodies behind walls; the lit pass may have left it in the mask.
    if (!outline.depthCaptured()) {
        rlColorMask(false, false, false, false);
        renderer.depthOnly = true;
        renderer.world(map, clock);
        renderer.flushBatch();
        rlDrawRenderBatchActive();
        rlColorMask(true, true, true, true);
    }

    // Bodies and pad guns through the flat depth-only program, in their mask colour: nothing is
    // shaded a second time.
    renderer.depthOnly = true;
    auto maskColor = [&](Color c) {
        renderer.flushBatch();
        rlDrawRenderBatchActive();
        renderer.whiteMat.maps[MATERIAL_MAP_DIFFUSE].color = c;
    };
    // Only what reaches the screen is drawn into the mask.
    bool bodyShown[12] = {}, padShown[sim::kMaxGunPads] = {};
    markOutlined(*this, outline, bodyShown, padShown);
    // Bodies keep the lit picture's level, so the outline hugs them exactly.
    gfx::silhouetteOnly = true;
    for (int slot = 0; slot < 12; ++slot) {
        sim::RemoteState state{};
        if (!bodyShown[slot] || !drawnPlayer(*this, slot, &state)) continue;
        const float dx = state.pos.x - camera.position.x, dy = state.pos.y - camera.position.y,
                    dz = state.pos.z - camera.position.z;
        const Color mask = gfx::Outline::scale(std::sqrt(dx * dx + dy * dy + dz * dz));
        maskColor(mask);
        const gfx::Pose pose = anims[slot].pose(state);
        const net::RosterEntry& entry = client->roster[slot];
        gfx::drawCowboy(renderer, pose, anims[slot].eyes, entry.color, slot, false, entry.hat);
    }
    gfx::silhouetteOnly = false;
    maskColor(Color{0, 255, 0, 255});
    // Guns off the screen are left out as if taken.
    static_assert(sizeof(padLooks) / sizeof(padLooks[0]) == sim::kMaxGunPads);
    gfx::GunPadLook shown[sim::kMaxGunPads];
    std::copy(padLooks, padLooks + sim::kMaxGunPads, shown);
    for (int i = 0; i < map.gunPadCount; ++i)
        if (!padShown[i]) shown[i].wait = 1.0f;
    gfx::drawPadGuns(renderer, map, shown, clock);
    maskColor(WHITE);
    renderer.depthOnly = false;
    EndMode3D();
    outline.end();
}

void Game::drawHitboxes() {
    const net::Client& c = *client;
    for (int slot = 0; slot < 12; ++slot) {
        if (slot == c.myId) continue;
        if (!c.snaps.empty()) {
            const net::Client::Snap& newest = c.snaps.back();
            const sim::RemoteState& s = newest.players[slot];
            if (newest.present[slot] && (s.flags & sim::PlayerFlag::Alive))
                drawHitShapes({s.pos, s.crouch, 1}, {255, 60, 60, 200});
        }
        sim::RemoteState shownState{};
        if (c.remote(slot, &shownState) && (shownState.flags & sim::PlayerFlag::Alive))
            drawHitShapes({shownState.pos, shownState.crouch, 1}, {60, 140, 255, 220});
    }
    const double now = GetTime();
    for (const net::ShotRecord& r : c.records) {
        if (now - r.time >= 3.0) continue;
        drawHitShapes(r.seen, {255, 220, 40, 255});
        drawHitShapes(r.rewound, {60, 255, 120, 200});
        DrawLine3D(v3(r.from), v3(r.end), r.judged >= 0 ? Color{255, 220, 40, 255} : Color{255, 255, 255, 120});
    }
}

void Game::drawScope() {
    const float a = std::fmin(std::fmax((scope - 0.7f) / 0.22f, 0.0f), 1.0f);
    if (a <= 0.0f) return;
    const float W = static_cast<float>(GetScreenWidth()), H = static_cast<float>(GetScreenHeight());
    const Vector2 c = {W / 2.0f, H / 2.0f};
    const float R = 0.46f * H;
    auto alpha = [](float x) { return static_cast<unsigned char>(std::fmin(std::fmax(x, 0.0f), 255.0f)); };
    renderer.flushBatch();
    rlDrawRenderBatchActive();
    DrawRing(c, R, std::sqrt(W * W + H * H), 0.0f, 360.0f, 128, {0, 0, 0, alpha(a * 255.0f)});
    for (int k = 1; k <= 8; ++k)
        DrawRing(c, R - (9 - k) * 0.012f * R, R - (8 - k) * 0.012f * R, 0.0f, 360.0f, 128,
                 {0, 0, 0, alpha(k * 0.08f * a * 255.0f)});
    DrawRing(c, R, R + 0.012f * H, 0.0f, 360.0f, 128, {150, 108, 44, alpha(a * 255.0f)});
    DrawRing(c, R + 0.012f * H, R + 0.016f * H, 0.0f, 360.0f, 128, {224, 172, 72, alpha(a * 255.0f)});
    const Color ink = {18, 14, 12, alpha(a * 255.0f * 0.95f)};
    const float line = std::fmax(0.0015f * H, 1.0f);
    DrawRectangleRec({c.x - R, c.y - line / 2.0f, 2.0f * R, line}, ink);
    DrawRectangleRec({c.x - line / 2.0f, c.y - R, line, 2.0f * R}, ink);
    const float post = 0.008f * H;
    DrawRectangleRec({c.x - R, c.y - post / 2.0f, R - 0.45f * R, post}, ink);
    DrawRectangleRec({c.x + 0.45f * R, c.y - post / 2.0f, R - 0.45f * R, post}, ink);
    DrawRectangleRec({c.x - post / 2.0f, c.y + 0.1575f * R, post, R - 0.1575f * R}, ink);
    rlDrawRenderBatchActive();
}

}  // namespace game
