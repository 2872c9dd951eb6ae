// The room as shown: other players, loose guns and pad timers at a render time a little
// in the past, blended between the two snapshots around it. The hitbox rule here must
// give the very values the room rewinds to, so a shot is judged against what was seen.
#include <cmath>

#include "net/client.h"

namespace net {

namespace {

constexpr float kTeleportSq = 25.0f;  // moved more than 5 units between snapshots

struct Bracket {
    const Client::Snap* before = nullptr;
    const Client::Snap* after = nullptr;  // null when every snapshot is at or before the time
    float f = 0.0f;
};

// The snapshots around time x (render ticks) and the blend factor between them.
Bracket bracket(const std::deque<Client::Snap>& buffer, float x) {
    Bracket b;
    const double clamped = x > 0.0f ? static_cast<double>(x) : 0.0;
    const uint32_t t = static_cast<uint32_t>(std::llround(clamped * 256.0));
    for (const Client::Snap& s : buffer) {
        if (s.tick * 256u <= t) {
            b.before = &s;
        } else {
            b.after = &s;
            break;
        }
    }
    if (!b.before) b.before = b.after;  // even the oldest is later than the time
    if (b.after && b.before->tick < b.after->tick && b.before->tick * 256u < t) {
        const float f = static_cast<float>(t - b.before->tick * 256u) /
                        static_cast<float>((b.after->tick - b.before->tick) * 256u);
        b.f = f < 1.0f ? f : 1.0f;
    }
    return b;
}

float distSq(sim::V3 a, sim::V3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return (dx * dx + dy * dy) + dz * dz;
}

sim::V3 lerp(sim::V3 b, sim::V3 a, float f) {
    return {b.x + (a.x - b.x) * f, b.y + (a.y - b.y) * f, b.z + (a.z - b.z) * f};
}

// The difference a - b taken the short way round the circle.
float yawDelta(float a, float b) {
    float d = a - b;
    if (d < -1e6f) return 0.375f;
    if (d > 1e6f) d = 1e6f;
    const float k = d * 0.15915494f;
    const float n = k >= 0.0f ? std::trunc(k + 0.5f) : -std::trunc(0.5f - k);
    return d - n * 6.2831855f;
}

const sim::Hitbox kHidden{{0.0f, -100.0f, 0.0f}, 1.6f, 0};

}  // namespace

bool Client::remoteAt(const std::deque<Snap>& buffer, float x, int id, sim::RemoteState* out) const {
    if (buffer.empty() || id < 0 || id >= kSlots) return false;
    const Bracket br = bracket(buffer, x);
    const Snap& b = *br.before;
    if (!br.after || !br.after->present[id]) {
        if (!b.present[id]) return false;
        *out = b.players[id];
        return true;
    }
    const Snap& a = *br.after;
    if (!b.present[id]) {
        *out = a.players[id];
        return true;
    }
    const sim::RemoteState& rb = b.players[id];
    const sim::RemoteState& ra = a.players[id];
    const float f = br.f;
    const sim::RemoteState& nearer = f >= 0.5f ? ra : rb;
    sim::RemoteState r = nearer;
    if (distSq(ra.pos, rb.pos) > kTeleportSq) {
        r.pos = nearer.pos;
        r.crouch = nearer.crouch;
    } else {
        r.pos = lerp(rb.pos, ra.pos, f);
        r.crouch = rb.crouch + (ra.crouch - rb.crouch) * f;
    }
    r.vel = lerp(rb.vel, ra.vel, f);
    r.pitch = rb.pitch + (ra.pitch - rb.pitch) * f;
    r.yaw = rb.yaw + yawDelta(ra.yaw, rb.yaw) * f;
    *out = r;
    return true;
}

bool Client::remote(int id, sim::RemoteState* out) const {
    if (replayClock >= 0.0f) return remoteAt(replaySnaps, replayClock, id, out);
    if (id == myId) return false;
    return remoteAt(snaps, renderTick, id, out);
}

std::vector<sim::Item> Client::itemsAt(const std::deque<Snap>& buffer, float x) const {
    std::vector<sim::Item> list;
    if (buffer.empty()) return list;
    const Bracket br = bracket(buffer, x);
    list.reserve(br.before->items.size());
    for (const sim::Item& ib : br.before->items) {
        sim::Item it = ib;
        if (br.after) {
            for (const sim::Item& ia : br.after->items) {
                if (ia.id != ib.id) continue;
                if (distSq(ia.pos, ib.pos) < kTeleportSq) it.pos = lerp(ib.pos, ia.pos, br.f);
                it.vel = lerp(ib.vel, ia.vel, br.f);
                if (br.f >= 0.5f) {
                    it.flags = ia.flags;
                    it.bounces = ia.bounces;
                    it.age = ia.age;
                }
                break;
            }
        }
        list.push_back(it);
    }
    return list;
}

std::vector<sim::Item> Client::items() const {
    if (replayClock >= 0.0f) return itemsAt(replaySnaps, replayClock);
    return itemsAt(snaps, renderTick);
}

float Client::padWait(int i) const {
    if (i < 0 || i > 15) return 0.0f;
    const uint8_t w = padWaits[i];
    if (w != 0) return static_cast<float>(w) * 4.0f / 60.0f;
    if ((padsReadyPredicted >> i) & 1u || !((padsReady >> i) & 1u)) return 0.0f;
    return 8.0f;  // our own prediction just took the gun: the room's full refill
}

sim::Hitbox Client::seenHitbox(int id) const {
    sim::RemoteState r;
    if (id == myId || !remoteAt(snaps, renderTick, id, &r)) return kHidden;
    const Bracket br = bracket(snaps, renderTick);
    const Snap& b = *br.before;
    if (!br.after || !b.present[id] || !br.after->present[id]) {
        return {r.pos, r.crouch, static_cast<uint8_t>(r.flags & 1u)};
    }
    const sim::RemoteState& rb = b.players[id];
    const sim::RemoteState& ra = br.after->players[id];
    if (distSq(ra.pos, rb.pos) > kTeleportSq) {
        const sim::RemoteState& n = br.f >= 0.5f ? ra : rb;
        return {n.pos, n.crouch, static_cast<uint8_t>(n.flags & 1u)};
    }
    return {lerp(rb.pos, ra.pos, br.f), rb.crouch + (ra.crouch - rb.crouch) * br.f,
            static_cast<uint8_t>(rb.flags & ra.flags & 1u)};
}

}  // namespace net
