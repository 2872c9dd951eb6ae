// Killcam and replays: the triggers of the normal and the final killcam, playback from the
// client's replay buffer, the replay camera and who is drawn from which moment.
#include "game/replay.h"

#include <algorithm>
#include <cstdio>

#include "game/cameras.h"
#include "game/frame_exit.h"
#include "game/game.h"
#include "gfx/render/colors.h"

namespace game {

// Pace and rest come from the final flag, and the lead-in is the seconds left after the rest, in
// ticks, capped by maxLead. For example, a death with 2.0 s left gives (2.0 - 0.95) * 60 = 63
// ticks, under 96. With killTick 500 and firstTick 300, that gives start max(427, 300) = 427 and
// end 500 + 8 + 12 = 520, slowed at 0.4 from 490 to 508.
ReplayPlan planReplay(float firstTick, float killTick, float timeLeft, bool final) {
    const ReplayPace& pace = final ? kFinalPace : kDeathPace;
    const float restSeconds = final ? 3.2f : 0.95f;
    const float lead = std::min((timeLeft - restSeconds) * 60.0f, pace.maxLead);
    ReplayPlan plan;
    // The negated test also rejects a NaN lead. A plan that does not fit keeps its defaults.
    if (!(lead >= 18.0f)) return plan;
    plan.fits = true;
    // The start is clamped to the oldest buffered tick, so the lead-in may come out shorter than
    // planned.
    plan.start = std::max(killTick - pace.before - lead, firstTick);
    plan.end = killTick + pace.after + pace.tail;
    plan.slowFrom = killTick - pace.before;
    plan.slowTo = killTick + pace.after;
    plan.slow = pace.slowMotion;
    return plan;
}

// Advances by 60 ticks per second, scaled by plan.slow strictly inside the window. With dt 1/60, h
// 495 and a 0.4 window from 490 to 508, this gives 495.4. The min stops at lastTick, and the max
// keeps h when it is already past lastTick, so the clock never moves backwards.
float replayAdvance(float h, float dt, const ReplayPlan& plan, float lastTick) {
    float step = 60.0f * dt;
    if (plan.slowFrom < h && h < plan.slowTo) step *= plan.slow;
    return std::min(h + step, std::max(lastTick, h));
}

namespace {

// The one ending of every replay.
void endReplay(Game& g, bool countShown) {
    // Returns at once when no replay runs, so a second call does nothing.
    if (!g.replaying) return;
    g.replaying = false;
    // Only a normal killcam that ends with countShown set marks the death as shown, which keeps
    // the trigger in updateReplay from starting another one.
    if (!g.replayFinal && countShown) g.killcamShown = true;
    g.replayFinal = false;
    g.client->replayClock = -1.0f;
    // Rounds and animation starts from the replayed moment must not carry into the live view.
    g.rounds.clear();
    for (gfx::CowboyAnim& a : g.anims) a.started = false;
}

}  // namespace

void Game::stopReplay() { endReplay(*this, true); }

// A running final replay is kept, while a normal one ends uncounted. The cleared flags and
// deadTime let the trigger in updateReplay fire 0.35 s after death.
void Game::startKillcam() {
    deadTime = 0.0f;
    if (replaying && !replayFinal) endReplay(*this, false);
    killcamShown = false;
    killcamSkip = false;
    kept[(int)Named::Killer] = KeptName{};
    keepNames();
}

// A winner of 255 means none and maps to -1. The return after the switch covers values outside the
// enum.
int Game::namedSlot(Named who) const {
    switch (who) {
        case Named::Killer: return killerId;
        case Named::ReplayKiller: return replayKiller;
        case Named::ReplayVictim: return replayVictim;
        case Named::Winner: return client->winner == 255 ? -1 : client->winner;
    }
    return -1;
}

void Game::keepNames() {
    for (int i = 0; i < kNamedCount; ++i) keepName(kept[i], namedSlot(static_cast<Named>(i)), client->roster);
}

// The kept name is used only while its slot still matches the role's current slot. Otherwise the
// current name is looked up.
std::string Game::shownName(Named who) const {
    const KeptName& k = kept[(int)who];
    const int slot = namedSlot(who);
    return k.slot >= 0 && k.slot == slot ? k.name : nameOf(slot);
}

Color Game::shownColor(Named who) const {
    const KeptName& k = kept[(int)who];
    const int slot = namedSlot(who);
    return k.slot >= 0 && k.slot == slot ? gfx::playerColor(k.color) : colorOf(slot);
}

// Gives a fraction from 0 to 1. For example, start 427, end 520 and tick 473.5 give 0.5.
float Game::replayProgress() const {
    if (!replaying || replayEnd <= replayStart) return 0.0f;
    return std::clamp((replayTick - replayStart) / (replayEnd - replayStart), 0.0f, 1.0f);
}

// Every rejection returns false before any state is touched.
bool Game::startReplay(int killer, int victim, float killTick, float timeLeft, bool final) {
    const std::deque<net::Client::Snap>& buf = client->replaySnaps;
    // The dressing room keeps the screen: someone joining as a match ends sees no killcam there.
    if (dressing) return false;
    // Slots must lie in 0..11 and differ.
    if (buf.empty() || killer == victim || killer < 0 || killer > 11 || victim < 0 || victim > 11) return false;
    const float first = static_cast<float>(buf.front().tick), last = static_cast<float>(buf.back().tick);
    // The kill must lie within the buffer, with up to 2 ticks allowed past the newest snapshot.
    if (killTick < first || killTick > last + 2.0f) return false;
    const ReplayPlan plan = planReplay(first, killTick, timeLeft, final);
    if (!plan.fits) return false;
    sim::RemoteState probe{};
    // Both players need a state at the start tick. The probe's contents are thrown away.
    if (!client->remoteAt(buf, plan.start, victim, &probe) || !client->remoteAt(buf, plan.start, killer, &probe))
        return false;
    // The last matching shot (kind 0, killer on victim, no later than killTick + 2) sets the lag.
    // It is shot.tick minus view/256, clamped to 0..30. For example, tick 500 and view 126976 give
    // 4. shown() draws the victim this many ticks behind the replay clock.
    float lag = 0.0f;
    for (const net::Client::ReplayEvent& e : client->replayEvents) {
        if (e.kind != 0 || e.shot.shooter != killer || e.shot.hit != victim) continue;
        if (static_cast<float>(e.tick) > killTick + 2.0f) continue;
        lag = std::clamp(static_cast<float>(e.shot.tick) - static_cast<float>(e.shot.view) / 256.0f, 0.0f, 30.0f);
    }
    // Any replay already running is ended and counted before its fields are overwritten.
    endReplay(*this, true);
    replayLag = lag;
    replayStart = replayTick = plan.start;
    replayKillTick = killTick;
    replayEnd = plan.end;
    replaySlowFrom = plan.slowFrom;
    replaySlowTo = plan.slowTo;
    replaySlow = plan.slow;
    replayFinal = final;
    replayKiller = killer;
    replayVictim = victim;
    replayClock = 0.0f;
    replayVictimGone = false;
    replayKillerView = true;
    replaying = true;
    sim::RemoteState k{};
    // The viewmodel starts with the killer's gun at the replay's first tick.
    if (client->remoteAt(buf, plan.start, killer, &k)) viewmodel.setWeapon(k.gun);
    client->replayClock = plan.start;
    pixels.clear();
    rounds.clear();
    for (gfx::CowboyAnim& a : anims) a.started = false;
    // The replay's shots are new to this view: the killing shot flashes, kicks and sounds.
    for (int& s : seenShots) s = -1;
    kept[(int)Named::ReplayKiller] = KeptName{};
    kept[(int)Named::ReplayVictim] = KeptName{};
    keepNames();
    return true;
}

void Game::updateReplay(float dt) {
    const int w = client->winner;
    // 1. The final killcam's countdown.
    bool countdownDone = false;
    // With no winner, the countdown state and the kept winner name are cleared.
    if (w == 255) {
        finalPending = false;
        seenWinner = 255;
        finalDelay = 0.0f;  // a winner gone during the countdown cancels it
        kept[(int)Named::Winner] = KeptName{};
    } else if (seenWinner == 255 && !finalPending) {
        finalPending = true;
        seenWinner = w;
        finalDelay = 0.5f - dt;
        countdownDone = finalDelay <= 0.0f;
    } else {
        seenWinner = w;
        // Once finalDelay reaches 0 it stays there, so countdownDone is true on only one frame.
        if (finalDelay > 0.0f) {
            finalDelay -= dt;
            countdownDone = finalDelay <= 0.0f;
        }
    }
    keepNames();
    if (countdownDone) {
        finalDelay = 0.0f;
        const net::Client::ReplayEvent* found = nullptr;
        // The latest kill by the winner in the event list is chosen.
        for (const net::Client::ReplayEvent& e : client->replayEvents)
            if (e.kind == 1 && e.kill.killer == w && e.kill.killer != 255) found = &e;
        if (found)
            startReplay(found->kill.killer, found->kill.victim, static_cast<float>(found->tick),
                        static_cast<float>(client->countdown) / 60.0f - 0.35f, true);
    }
    // 2. Endings that do not depend on playback.
    if (replaying && replayFinal && w == 255) endReplay(*this, false);
    // A normal killcam ends as soon as the player is alive again.
    if (replaying && !replayFinal && !dead) endReplay(*this, true);
    // With no winner and the player alive, nothing remains to play or trigger.
    if (w == 255 && !dead) return;
    // 3. Playback.
    if (replaying) {
        const bool empty = client->replaySnaps.empty();
        if (replayFinal) {
            if (replayTick >= replayEnd || empty) endReplay(*this, false);
        } else {
            // A respawn is due when the timer is running and under 0.12 s, which is 7 ticks or
            // fewer.
            const bool respawnDue = client->respawnTimer > 0 && static_cast<float>(client->respawnTimer) / 60.0f < 0.12f;
            if (respawnDue || killcamSkip || replayTick >= replayEnd || empty) endReplay(*this, true);
        }
    }
    // This is checked again because the endings above may have cleared replaying. An empty buffer
    // has ended the replay, so back() below has a snapshot to read.
    if (replaying) {
        replayClock += dt;
        const float h = replayTick;
        ReplayPlan plan;
        plan.slowFrom = replaySlowFrom;
        plan.slowTo = replaySlowTo;
        plan.slow = replaySlow;
        replayTick = replayAdvance(h, dt, plan, static_cast<float>(client->replaySnaps.back().tick));
        client->replayClock = replayTick;
        for (const net::Client::ReplayEvent& e : client->replayEvents) {
            const float t = static_cast<float>(e.tick);
            // Events fire in the half-open span (h, replayTick], so each fires once as the clock
            // passes it. None repeat while the clock is held at the newest tick.
            if (!(h < t && t <= replayTick)) continue;
            if (e.kind == 0) {
                remoteShot(e.shot);
                continue;
            }
            if (e.kind != 1) continue;
            const sim::KillEvent& k = e.kill;
            sim::RemoteState st{};
            // Kills whose victim is not drawn at that moment get no body or blood.
            if (k.victim > 11 || !shown(k.victim, &st)) continue;
            const bool theVictim = k.victim == replayVictim;
            // From here on, shown() hides the replay's victim so that only the ragdoll remains.
            if (theVictim) replayVictimGone = true;
            const net::RosterEntry& entry = client->roster[k.victim];
            gfx::Ragdoll body;
            body.start(anims[k.victim].pose(st), st.vel, k.dir, k.part, entry.color, k.victim, entry.hat);
            burst(body, k.dir, k.part, {st.vel.x, st.vel.y, st.vel.z});
            const Vector3 dir = {k.dir.x, k.dir.y, k.dir.z};
            // A head hit bleeds higher and more strongly than a body hit.
            if (k.part == sim::HitPart::Head)
                effects.blood({st.pos.x, st.pos.y + 1.6f, st.pos.z}, dir, 2.2f);
            else
                effects.blood({st.pos.x, st.pos.y + 1.15f, st.pos.z}, dir, 1.6f);
            if (theVictim) {
                play(sfx::Id::Thump, 0.8f, 0.5f, 0.7f);
                jolt = std::max(jolt, 0.5f);
            }
        }
    }
    // 4. The normal killcam's trigger.
    if (!replaying && dead && !killcamShown && deadTime >= 0.35f && w == 255 && !(finalDelay > 0.0f)) {
        // The death is marked before starting, so a replay that cannot start is not retried every
        // frame.
        killcamShown = true;
        // Seconds until respawn. Without a running timer, the time left is 1.85 s.
        const float r = static_cast<float>(client->respawnTimer) / 60.0f;
        // Only a killcam that plays is announced: a death too early in the snapshot history to
        // replay (a kill just after the start) shows none.
        const bool started = startReplay(killerId, client->myId, static_cast<float>(client->deathTick),
                                         r > 0.0f ? r - 0.15f : 1.85f, false);
        if (started && (options.killcamShot || options.finalKillcam)) {
            std::fputs(killcamStartLine(client->deathTick, nameOf(killerId), killerId).c_str(), stdout);
            std::fflush(stdout);
        }
    }
}

// Outside a replay, the own slot is never drawn and others come from the live state. During one,
// the killer is hidden while his view is used. The victim is drawn from the buffer at the clock
// minus the lag until he dies there. The own slot is drawn from the local player, and the rest
// from the live state.
bool Game::shown(int slot, sim::RemoteState* out) const {
    if (slot < 0 || slot > 11) return false;
    if (!replaying) {
        if (slot == client->myId) return false;
        return client->remote(slot, out);
    }
    if (slot == replayKiller && replayKillerView) return false;
    if (slot == replayVictim) {
        if (replayVictimGone) return false;
        return client->remoteAt(client->replaySnaps, replayTick - replayLag, slot, out);
    }
    if (slot == client->myId) {
        *out = selfAsRemote();
        return true;
    }
    return client->remote(slot, out);
}

// The camera is left unchanged when the killer has no state. The eye sits at his position raised
// by his crouch value.
void Game::replayCamera(float) {
    sim::RemoteState k{};
    if (!client->remote(replayKiller, &k)) return;
    const Vector3 pos = {k.pos.x, k.pos.y + k.crouch, k.pos.z};
    const Vector3 dir = viewDirection(k.yaw, k.pitch);
    camera.position = pos;
    camera.target = {pos.x + dir.x, pos.y + dir.y, pos.z + dir.z};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 47.52f;
    viewPos = pos;
}

}  // namespace game
