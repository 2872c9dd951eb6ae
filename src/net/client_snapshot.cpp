// Snapshot intake: the map switch, the live and replay buffers, the room's events sorted
// into those shown at once and those held back, the verdicts paired with the own
// pellets, and the own player reconciled by replaying what the room has not yet seen.
#include <cmath>

#include "net/client.h"

namespace net {

namespace {

float centi(sim::Reader& r) { return static_cast<float>(r.i16()) * 0.01f; }
sim::V3 centi3(sim::Reader& r) {
    const float x = centi(r);
    const float y = centi(r);
    const float z = centi(r);
    return {x, y, z};
}
float dir8(sim::Reader& r) { return static_cast<float>(r.i8()) / 127.0f; }
sim::V3 dir3(sim::Reader& r) {
    const float x = dir8(r);
    const float y = dir8(r);
    const float z = dir8(r);
    return {x, y, z};
}
sim::V3 raw3(sim::Reader& r) {
    const float x = r.f32();
    const float y = r.f32();
    const float z = r.f32();
    return {x, y, z};
}

sim::PlayerState readOwnState(sim::Reader& r) {
    sim::PlayerState s{};
    s.pos = raw3(r);
    s.vel = raw3(r);
    s.yaw = r.f32();
    s.pitch = r.f32();
    s.crouch = r.f32();
    s.slideTime = r.f32();
    s.slideCooldown = r.f32();
    s.jumpGrace = r.f32();
    s.fireCooldown = r.u8();
    s.reloadTicks = r.u8();
    s.flags = r.u8();
    s.ammo = r.u8();
    s.health = r.u8();
    s.shotsFired = r.u8();
    s.heat = r.u8();
    s.gun = r.u8();
    s.trigger = r.u8();
    return s;
}

sim::RemoteState readPlayer(sim::Reader& r) {
    sim::RemoteState p{};
    p.slot = r.u8();
    p.flags = r.u8();
    p.pos = centi3(r);
    p.vel = centi3(r);
    p.yaw = static_cast<float>(r.u16()) * 9.58738e-05f;
    p.pitch = static_cast<float>(r.i16()) / 10000.0f;
    p.crouch = static_cast<float>(r.u8()) * 0.01f;
    p.health = r.u8();
    const uint8_t ammo = r.u8();
    p.ammo = ammo & 0x7F;
    p.reloading = (ammo & 0x80) ? 1 : 0;
    p.shotsFired = r.u8();
    p.gun = r.u8();
    return p;
}

sim::ShotEvent readShot(sim::Reader& r) {
    sim::ShotEvent e{};
    e.shooter = r.u8();
    e.seq = r.u32();
    e.from = raw3(r);
    e.end = raw3(r);
    e.normal = dir3(r);
    e.hit = r.u8();
    e.part = r.u8();
    e.damage = r.u8();
    e.tick = r.u32();
    e.view = r.u32();
    e.judged = r.u8();
    e.late = r.u8();
    e.judgedFeet = raw3(r);
    e.judgedCrouch = r.f32();
    e.kind = r.u8();
    return e;
}

sim::KillEvent readKill(sim::Reader& r) {
    sim::KillEvent k{};
    k.killer = r.u8();
    k.victim = r.u8();
    k.part = r.u8();
    k.dir = dir3(r);
    k.cause = r.u8();
    k.gun = r.u8();
    k.flags = r.u8();
    k.distance = r.u8();
    return k;
}

sim::Item readItem(sim::Reader& r) {
    sim::Item it{};
    it.id = r.u16();
    it.gun = r.u8();
    it.thrower = r.u8();
    it.flags = r.u8();
    it.bounces = r.u8();
    it.pos = centi3(r);
    it.vel = centi3(r);
    it.age = r.u16();
    it.ammo = r.u8();
    return it;
}

sim::GunHitEvent readGunHit(sim::Reader& r) {
    sim::GunHitEvent g{};
    g.thrower = r.u8();
    g.victim = r.u8();
    g.part = r.u8();
    g.damage = r.u8();
    g.pos = centi3(r);
    g.dir = dir3(r);
    return g;
}

float length(sim::V3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }

template <class Q, class T>
void pushBounded(Q& q, T&& value, size_t cap) {
    if (q.size() >= cap) q.pop_front();
    q.push_back(std::forward<T>(value));
}

}  // namespace

void Client::onSnapshot(sim::Reader& r, double clock, double arrived) {
    // 1. Header.
    const uint32_t T = r.u32();
    const uint32_t A = r.u32();
    r.u8();  // our slot again
    const sim::PlayerState S = readOwnState(r);
    const uint8_t R = r.u8();
    const uint8_t M = r.u8();
    winner = r.u8();
    countdown = r.u16();

    // 2. Map switch.
    if (!r.ok) return;
    if (M != mapId) {
        mapId = M;
        // A whole map, on a slow machine for seconds: no sign of a hung game to the connection.
        transport->busy(true, "building the map");
        sim::buildMap(map, M);
        transport->busy(false);
        snaps.clear();
        replaySnaps.clear();
        replayEvents.clear();
        mapChanged = true;
    }

    // 3. Other players.
    Snap snap{};
    snap.tick = T;
    const int playerCount = r.u8();
    for (int i = 0; i < playerCount && r.ok; ++i) {
        const sim::RemoteState p = readPlayer(r);
        if (!r.ok || p.slot >= kSlots) continue;
        snap.present[p.slot] = 1;
        snap.players[p.slot] = p;
    }
    if (!r.ok) return;

    // 4. Clock. Gaps between snapshots count from their arrivals, which a slow frame does not move.
    // Snapshots the room made before this process ran again after a stop waited unread and come
    // at once: no measure of the network, nor of the prediction (the room went on through the
    // stop without our inputs). Made before then means made by the room's clock before it could
    // have had a message we sent then, once the Pongs tell that clock.
    const bool waited = uploadLeadKnown ? static_cast<double>(T) / 60.0 < ranAgain + uploadLead
                                        : lastSnapTime < ranAgain;
    // For the rates, those that reached us while we did not run: made before then by as long as
    // one takes to come (the round trip less the way up).
    snapWaited = uploadLeadKnown ? static_cast<double>(T) / 60.0 <
                                       ranAgain + uploadLead - static_cast<double>(stats.rttMs) / 1000.0
                                 : waited;
    if (!snapWaited) ++snapCount;
    if (!clockStarted) {
        clockStarted = true;
        serverTick = T;
    } else {
        const double d = static_cast<double>(T) - serverTick;
        if (std::fabs(d) > 30.0) {
            serverTick = T;
        } else {
            serverTick += 0.1 * d;
        }
        if (lastSnapTick < T && arrived - lastSnapTime <= kSnapStallSeconds && !waited) {
            const float raw = static_cast<float>(
                std::fabs((arrived - lastSnapTime) * 60.0 - static_cast<double>(T - lastSnapTick)));
            // A tick that jumps ahead says nothing about the network: a second at most.
            const float sample = raw < kMaxJitterSampleTicks ? raw : kMaxJitterSampleTicks;
            jitter = 0.97f * jitter + 0.03f * sample;
        }
    }
    lastSnapTick = T;
    lastSnapTime = arrived;

    // 5. Shots.
    const int shotCount = r.u8();
    for (int i = 0; i < shotCount; ++i) {
        const sim::ShotEvent e = readShot(r);
        if (!r.ok) break;
        pushBounded(replayEvents, ReplayEvent{e.tick, 0, e, sim::KillEvent{}}, kMaxReplayEvents);
        if (e.shooter == myId) {
            if (e.kind == sim::ShotKind::RoundLaunched) continue;
            verdicts.push_back(e);
            pairVerdict(e, clock);
        } else {
            if (e.hit == myId) hitsOnMe.push_back(e);
            pushBounded(timed, Timed{T, 0, e, sim::KillEvent{}, 0, sim::GunHitEvent{}}, kMaxTimed);
        }
    }

    // 6. Kills.
    const int killCount = r.u8();
    for (int i = 0; i < killCount; ++i) {
        const sim::KillEvent k = readKill(r);
        if (!r.ok) break;
        pushBounded(replayEvents, ReplayEvent{T, 1, sim::ShotEvent{}, k}, kMaxReplayEvents);
        if (k.victim == myId) {
            kills.push_back(k);
            deathTick = T;
        } else {
            pushBounded(timed, Timed{T, 1, sim::ShotEvent{}, k, 0, sim::GunHitEvent{}}, kMaxTimed);
        }
    }

    // 7. Respawns.
    const int respawnCount = r.u8();
    for (int i = 0; i < respawnCount; ++i) {
        const uint8_t slot = r.u8();
        if (!r.ok) break;
        if (slot == myId) {
            respawned.push_back(slot);
        } else {
            pushBounded(timed, Timed{T, 2, sim::ShotEvent{}, sim::KillEvent{}, slot, sim::GunHitEvent{}},
                        kMaxTimed);
        }
    }

    // 8. Pads.
    padsReady = 0;
    const int padCount = r.u8();
    for (int i = 0; i < padCount; ++i) {
        const uint8_t w = r.u8();
        const uint8_t g = r.u8();
        if (!r.ok) break;
        if (i > 15) continue;
        padWaits[i] = w;
        if (w == 0) padsReady |= 1u << i;
        if (i < map.gunPadCount && g <= 8) map.gunPads[i].weapon = g;
    }

    // 9. Thrown and loose guns.
    const int itemCount = r.u8();
    snap.items.reserve(static_cast<size_t>(itemCount));
    for (int i = 0; i < itemCount; ++i) {
        const sim::Item it = readItem(r);
        if (!r.ok) break;
        snap.items.push_back(it);
    }

    // 10. Gun hits.
    const int gunHitCount = r.u8();
    for (int i = 0; i < gunHitCount; ++i) {
        const sim::GunHitEvent g = readGunHit(r);
        if (!r.ok) break;
        if (g.victim == myId || g.thrower == myId) {
            gunHits.push_back(g);
        } else {
            pushBounded(timed, Timed{T, 3, sim::ShotEvent{}, sim::KillEvent{}, 0, g}, kMaxTimed);
        }
    }

    // 11. Replay buffer, with the own player added from the room's state.
    if (replaySnaps.empty() || replaySnaps.back().tick < T) {
        Snap copy = snap;
        if (myId >= 0 && myId < kSlots) {
            copy.present[myId] = 1;
            sim::RemoteState& p = copy.players[myId];
            p.slot = static_cast<uint8_t>(myId);
            p.flags = S.flags;
            p.pos = S.pos;
            p.vel = S.vel;
            p.yaw = S.yaw;
            p.pitch = S.pitch;
            p.crouch = S.crouch;
            p.health = S.health;
            p.ammo = S.ammo;
            p.reloading = S.reloadTicks != 0 ? 1 : 0;
            p.shotsFired = S.shotsFired;
            p.gun = S.gun;
        }
        replaySnaps.push_back(std::move(copy));
        while (replaySnaps.size() > 2 && replaySnaps.front().tick + kReplayTicks < T) replaySnaps.pop_front();
        while (!replayEvents.empty() && replayEvents.front().tick + kReplayTicks < T) replayEvents.pop_front();
    }

    // 12. Live buffer.
    if (snaps.empty() || snaps.back().tick < T) {
        snaps.push_back(std::move(snap));
        while (snaps.size() > kMaxLiveSnaps) snaps.pop_front();
    }

    // 13.
    respawnTimer = R;
    padsReadyPredicted = padsReady;

    // 14. Own player.
    if (haveOwn && A != 0) {
        // An acknowledgement of an input never sent is nonsense; taking it would stop every
        // later reconciliation (they would all lie behind it).
        if (A <= sentSeq) reconcile(S, A, clock, !waited);
    } else if (haveOwn && ackedSeq == 0) {
        // The room has applied none of our inputs yet, so its state is where the first
        // of them starts: predict them again from it rather than dropping them, which
        // would pull the view back to the spawn and leave the history inconsistent.
        replayFrom(S, 0);
    } else {
        own = S;
        ownPrev = S;
        haveOwn = true;
        ackedSeq = A;
        if (seq < A) seq = A;
    }
}

void Client::pairVerdict(const sim::ShotEvent& e, double clock) {
    auto match = shotLog.begin();
    while (match != shotLog.end() && match->seq != e.seq) ++match;
    if (match == shotLog.end()) return;

    ShotRecord rec{};
    rec.seq = e.seq;
    rec.predicted = match->predicted;
    rec.hit = e.hit == sim::kNoSlot ? -1 : e.hit;
    rec.part = e.part;
    // A judged slot the seen hitboxes cannot index means nobody, like 255.
    rec.judged = e.judged < kSlots ? e.judged : -1;
    rec.behindMs = (static_cast<float>(e.tick) - static_cast<float>(e.view) / 256.0f) * 1000.0f / 60.0f;
    rec.clamped = match->view != e.view ? 1 : 0;
    rec.late = e.late != 0 ? 1 : 0;
    if (rec.judged >= 0) {
        rec.seen = match->seen[rec.judged];
        const sim::V3 d{rec.seen.feet.x - e.judgedFeet.x, rec.seen.feet.y - e.judgedFeet.y,
                        rec.seen.feet.z - e.judgedFeet.z};
        rec.errorCm = length(d) * 100.0f;
    } else {
        rec.errorCm = -1.0f;
    }
    rec.rewound = {e.judgedFeet, e.judgedCrouch, 1};
    rec.from = e.from;
    rec.end = e.end;
    rec.time = clock;
    records.push_front(rec);
    while (records.size() > kMaxRecords) records.pop_back();
    shotLog.erase(shotLog.begin(), match + 1);
}

void Client::replayFrom(const sim::PlayerState& room, uint32_t ack) {
    own = room;
    ownPrev = room;
    // An acknowledgement at or beyond the newest input leaves nothing to replay (and
    // seq - ack would wrap below).
    if (seq <= ack) return;
    // Entries older than 256 inputs hold newer seqs by now, so start no further back.
    const uint32_t first = seq - ack > 256 ? seq - 255 : ack + 1;
    for (uint32_t s = first; s <= seq && s != 0; ++s) {
        HistoryEntry& h = history[s % 256];
        if (h.input.seq != s) continue;
        ownPrev = own;
        sim::stepPlayer(own, h.input, map);
        const int pad = sim::takeFromPad(own, map, padsReadyPredicted);
        if (pad >= 0) padsReadyPredicted &= ~(1u << pad);
        h.after = own;
    }
}

void Client::reconcile(const sim::PlayerState& room, uint32_t ack, double clock, bool measured) {
    if (ack < ackedSeq) return;

    const HistoryEntry& acked = history[ack % 256];
    if (measured && seq >= ack && seq - ack <= 255 && acked.input.seq == ack) {
        ++stats.acks;
        const sim::V3 d{acked.after.pos.x - room.pos.x, acked.after.pos.y - room.pos.y,
                        acked.after.pos.z - room.pos.z};
        const float e = length(d) * 100.0f;
        if (e > 0.1f) ++stats.corrections;
        correctionLog.push_back({clock, e});
    }

    const sim::V3 p0 = own.pos;
    replayFrom(room, ack);
    ackedSeq = ack;
    correction.x += p0.x - own.pos.x;
    correction.y += p0.y - own.pos.y;
    correction.z += p0.z - own.pos.z;
    if (length(correction) > 2.5f) correction = {0.0f, 0.0f, 0.0f};
}

}  // namespace net
