// The game's heads-up display: gathers what the HUD reads from the game and its client into a
// HudFrame, draws it (hud_frame.cpp) and keeps the HUD's state in the game's hud* members.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/hud_frame.h"
#include "game/hud_lettering.h"
#include "game/hud_screens.h"
#include "game/map_names.h"
#include "gfx/render/colors.h"
#include "raymath.h"

namespace game {

void Game::text(const char* s, float x, float y, float size, Color color, int align, bool ink) {
    plainText(uiFont, s, x, y, size, color, align, ink);
}

void Game::hud() {
    HudFrame f;
    f.screen = hudScreen((float)GetScreenWidth(), (float)GetScreenHeight(), (float)GetTime(), GetFrameTime());
    f.ui = uiFont;
    f.mono = monoFont;
    f.glow = renderer.glowTex;
    const net::Client& c = *client;
    f.clientState = c.state;
    // The string lives until the end of hud(), so the pointer stored in f.error stays valid
    // through drawHud.
    const std::string error = c.state == 1 ? std::string() : c.error();
    f.error = error.c_str();
    f.dressing = dressing;
    f.dead = dead;
    f.replaying = replaying;
    f.replayFinal = replayFinal;
    f.camera = camera;

    const sim::PlayerState& own = c.own;
    const Vector3 ownPos{own.pos.x, own.pos.y, own.pos.z};
    f.damageFlash = damageFlash;
    f.damageYaw = damageYaw;
    f.yaw = yaw;
    f.scope = scope;
    f.crosshairKick = crosshairKick;
    f.crosshairSpread = crosshairSpread;
    f.hitMarker = hitMarker;
    f.hitMarkerHead = hitMarkerHead;
    f.hitMarkerKill = hitMarkerKill;
    f.speed = std::sqrt(own.vel.x * own.vel.x + own.vel.z * own.vel.z);

    // Static, so its capacity survives between frames. The pointer stored in f.numbers is only
    // good until the next call clears the vector.
    static std::vector<DamageFloat> numbers;  // kept between frames: no allocation per frame
    numbers.clear();
    for (const DamageNumber& n : damageNumbers) numbers.push_back(DamageFloat{n.pos, n.amount, n.head, n.age});
    f.numbers = numbers.data();
    f.numberCount = (int)numbers.size();

    // The nearest pad holding a gun, for the unarmed player.
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    // The marker is sought only when alive and unarmed. At most kMaxGunPads pads are passed, with
    // each pad's wait from padLooks at the same index.
    if (alive && own.gun == 0 && c.map.gunPadCount > 0) {
        Vector3 pads[sim::kMaxGunPads];
        float waits[sim::kMaxGunPads];
        const int count = std::min<int>(c.map.gunPadCount, sim::kMaxGunPads);
        for (int i = 0; i < count; i++) {
            pads[i] = Vector3{c.map.gunPads[i].pos.x, c.map.gunPads[i].pos.y, c.map.gunPads[i].pos.z};
            waits[i] = padLooks[i].wait;
        }
        const int best = nearestPad(pads, waits, count, ownPos);
        if (best >= 0) {
            f.padMarker = true;
            f.padPos = pads[best];
            f.padDistance = Vector3Distance(pads[best], ownPos);
        }
    }

    const bool reloading = own.reloadTicks != 0;
    f.state.vel = Vector3{own.vel.x, own.vel.y, own.vel.z};
    f.state.flags = own.flags;
    f.state.health = own.health;
    // During a reload the shown rounds come from the viewmodel, so the count follows the animation
    // instead of jumping to the new ammo.
    f.state.ammoShown = reloading ? viewmodel.shownRounds : own.ammo;
    f.state.reloading = reloading;
    f.state.gun = own.gun;
    f.state.lookDelta = lookDelta;
    f.state.forward = Vector3Subtract(camera.target, camera.position);

    const int me = c.myId;
    // The unsigned compare also rejects a negative id. Only a present roster slot from 0 to 11
    // gives the accent colour; otherwise lookColor is used.
    const bool rosterColour = (unsigned)me < 12u && c.roster[me].present;
    f.panels.health = own.health;
    f.panels.ammo = own.ammo;
    f.panels.ammoShown = f.state.ammoShown;
    f.panels.reloadLeft = own.reloadTicks;
    f.panels.gun = own.gun;
    f.panels.accent = accentColor(rosterColour ? c.roster[me].color : lookColor);
    f.panels.mono = monoFont;
    f.panels.glow = renderer.glowTex;

    // Only the first eight feed entries are shown. Each card points into the entry's strings,
    // which must stay unchanged until drawHud returns.
    FeedCard cards[8];
    int cardCount = 0;
    for (const Feed& e : feed) {
        if (cardCount == 8) break;
        FeedCard& k = cards[cardCount++];
        k.killerName = e.killerName.c_str();
        k.victimName = e.victimName.c_str();
        k.killerColor = e.killerColor;
        k.victimColor = e.victimColor;
        k.head = e.head;
        k.age = e.age;
        k.mine = e.mine;
        k.onMe = e.onMe;
        k.thrown = e.thrown;
        k.gun = e.gun;
        k.flags = e.flags;
        k.distance = e.distance;
    }
    f.feed = cards;
    f.feedCount = cardCount;
    f.icons = killIcons;

    // The death and killcam overlay.
    OverlayInput& o = f.overlay;
    o.dead = dead;
    o.deadTime = deadTime;
    o.killerId = killerId;
    o.ownId = me;
    o.replaying = replaying;
    o.replayFinal = replayFinal;
    o.replayClock = replayClock;
    o.replayTick = replayTick;
    o.replaySlowFrom = replaySlowFrom;
    o.replaySlowTo = replaySlowTo;
    o.replayProgress = replayProgress();
    o.ui = uiFont;
    o.camera = camera;
    o.respawnTicks = c.respawnTimer;
    o.countdownTicks = c.countdown;
    o.winner = c.winner;
    // Kept alive here because the overlay stores only their c_str pointers; when none of them is
    // set, the overlay gets empty names.
    std::string replayKillerName, killerName, victimName, winnerName;
    if (dead || replayFinal) {
        replayKillerName = shownName(Named::ReplayKiller);
        killerName = shownName(Named::Killer);
        o.replayKillerColor = shownColor(Named::ReplayKiller);
        o.killerColor = shownColor(Named::Killer);
        // The killer's health is shown only when the newest snapshot has that player present and
        // alive.
        if ((unsigned)killerId < 12u && !c.snaps.empty()) {
            const net::Client::Snap& newest = c.snaps.back();
            if (newest.present[killerId] && (newest.players[killerId].flags & sim::PlayerFlag::Alive)) {
                o.killerHealthKnown = true;
                o.killerHealth = newest.players[killerId].health;
            }
        }
        if (replaying) {
            sim::RemoteState victim{};
            if (shown(replayVictim, &victim)) {
                o.victimShown = true;
                o.victimAlive = (victim.flags & sim::PlayerFlag::Alive) != 0;
                o.victimPos = Vector3{victim.pos.x, victim.pos.y, victim.pos.z};
                o.victimCrouch = victim.crouch;
            }
            o.victimIsMe = replayVictim == me;
            victimName = shownName(Named::ReplayVictim);
        }
        // 255 means there is no winner yet, so winnerName stays empty and winnerIsMe stays false.
        if (c.winner != 255) {
            o.winnerIsMe = c.winner == me;
            winnerName = shownName(Named::Winner);
            o.winnerColor = shownColor(Named::Winner);
        }
        o.nextMapName = mapName(c.mapId + 1);
    }
    o.replayKillerName = replayKillerName.c_str();
    o.killerName = killerName.c_str();
    o.victimName = victimName.c_str();
    o.winnerName = winnerName.c_str();

    f.pauseMenu = showsPauseMenu(mouseCaptured, options.autopilot, !options.screenshot.empty(), options.menu);
    f.showDebug = showDebug;

    HudHooks hooks;
    hooks.dressingRoom = [this] { drawDressingRoom(); };
    hooks.leaderboard = [this](Rectangle r, float s) { leaderboard(r, s); };
    hooks.mapPicker = [this](Rectangle r, float s) { mapPicker(r, s); };
    hooks.chat = [this] { drawChat(); };
    hooks.roundBanner = [this] { roundBanner(); };
    hooks.netIndicator = [this](float u, float m, float top) { netIndicator(u, m, top); };
    hooks.debugPanel = [this] { debugPanel(); };

    // The HUD's lasting state lives in the game's hud* members. It is copied into a HudState,
    // updated by drawHud, and copied back so that the next frame continues from it.
    HudState st;
    st.sway = hudSway;
    st.swayVel = hudSwayVel;
    st.lastVel = hudLastVel;
    st.bobPhase = hudBobPhase;
    st.health = hudHealth;
    st.healthShown = hudHealthShown;
    st.healthHold = hudHealthHold;
    st.healthFlash = hudHealthFlash;
    st.ammo = hudAmmo;
    st.weapon = hudWeapon;
    st.ammoFlash = hudAmmoFlash;
    drawHud(f, st, respawnSpan, pickerRect, hooks);
    hudSway = st.sway;
    hudSwayVel = st.swayVel;
    hudLastVel = st.lastVel;
    hudBobPhase = st.bobPhase;
    hudHealth = st.health;
    hudHealthShown = st.healthShown;
    hudHealthHold = st.healthHold;
    hudHealthFlash = st.healthFlash;
    hudAmmo = st.ammo;
    hudWeapon = st.weapon;
    hudAmmoFlash = st.ammoFlash;
}

}  // namespace game
