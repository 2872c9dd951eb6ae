// The heads-up display's frame (see hud_frame.h).
#include "game/hud_frame.h"

#include "game/hud_screens.h"

namespace game {

void drawHud(const HudFrame& f, HudState& st, float& respawnSpan, Rectangle& pickerRect, const HudHooks& hooks) {
    const HudScreen& s = f.screen;
    // Any state other than joined replaces the whole HUD with the connection screen. The state is
    // not updated and respawnSpan and pickerRect are left as they were.
    if (f.clientState != 1) {
        drawConnectionScreen(s, f.ui, f.clientState, f.error);
        return;
    }
    // The dressing room likewise replaces the HUD; without its hook nothing is drawn at all.
    if (f.dressing) {
        if (hooks.dressingRoom) hooks.dressingRoom();
        return;
    }
    if (f.damageFlash > 0.0f) drawHurtFlash(s, f.damageFlash, f.damageYaw, f.yaw);
    const bool inPlay = !f.dead && !f.replaying;
    if (inPlay) {
        // The crosshair hides once the scope is most of the way in, and for gun 3.
        if (f.scope < 0.7f && f.state.gun != 3) drawCrosshair(s, f.state.gun, f.crosshairKick, f.crosshairSpread);
        if (f.hitMarker > 0.0f) drawHitMarker(s, f.hitMarker, f.hitMarkerHead, f.hitMarkerKill);
        drawSpeed(s, f.ui, f.speed);
    }
    for (int i = 0; i < f.numberCount; i++) {
        const DamageFloat& n = f.numbers[i];
        const Vector2 at = GetWorldToScreenEx(n.pos, f.camera, (int)s.sw, (int)s.sh);
        drawDamageNumber(s, f.ui, at, n.amount, n.head, n.age);
    }
    if (!f.dead && f.state.gun == 0 && f.padMarker) drawPadMarker(s, f.ui, f.camera, f.padPos, f.padDistance);

    // The state is updated every frame, even when dead, so health and ammo lag and flash from
    // where they stood. It runs before the panels because they read its sway and flashes.
    HudStateInput in = f.state;
    in.dead = f.dead;
    updateHudState(st, in, s);

    if (inPlay) {
        PanelInput p = f.panels;
        p.sway = st.sway;
        p.healthShown = st.healthShown;
        p.healthFlash = st.healthFlash;
        p.ammoFlash = st.ammoFlash;
        drawPanels(s, p);
    }
    if (f.feedCount > 0 && f.feed && f.icons) {
        const float top = feedTop(s, f.dead, f.overlay.deadTime, f.replayFinal, f.overlay.replayClock);
        drawFeed(s, f.ui, f.feed, f.feedCount, f.icons, top);
    }
    const bool overlay = f.dead || f.replayFinal;
    if (overlay)
        drawOverlay(s, f.overlay, respawnSpan);
    else
        respawnSpan = 0.0f;
    // Zeroed before the menu so that a frame without the map picker leaves no stale click area;
    // the picker hook sets it again when it draws.
    pickerRect = Rectangle{0.0f, 0.0f, 0.0f, 0.0f};
    if (f.pauseMenu) {
        const PauseCards cards = pauseCards(s);
        drawPauseMenu(s, f.ui, cards);
        if (hooks.leaderboard) hooks.leaderboard(cards.board, cards.scale);
        if (hooks.mapPicker) hooks.mapPicker(cards.picker, cards.scale);
    }
    if (hooks.chat) hooks.chat();
    // The menu's cards already name the map, its goal and the scores; the banner, drawn across
    // the cards, would only cover them.
    if (hooks.roundBanner && !f.pauseMenu) hooks.roundBanner();
    if (!f.showDebug) {
        // Under the overlay's top bar, clear of the killcam's title.
        const float top = overlay ? overlayBarHeight(s, f.overlay) : 0.0f;
        if (hooks.netIndicator) hooks.netIndicator(s.u, s.m, top);
    } else if (hooks.debugPanel) {
        hooks.debugPanel();
    }
}

}  // namespace game
