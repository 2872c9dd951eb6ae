// Loose guns, gun pads and guns the local player threw: their records, sounds, what is hidden,
// and their drawing with glows and trails.
#include "game/world_guns.h"

#include <cmath>

#include "game/game.h"
#include "gfx/guns/loose_guns.h"
#include "sim/items.h"

namespace game {

namespace {

// Step of the local simulation of the player's own thrown guns: updateItems adds each frame's time
// to a record's remainder and runs one step per whole tick, so a 1/30 s frame runs two steps and
// any leftover carries to the next frame.
constexpr float kTick = 1.0f / 60.0f;
// How far the downward ray in drawGunAt looks for ground under a resting gun, measured from its
// start 0.3 above the gun.
constexpr float kRestReach = 2.0f;

Vector3 toV(sim::V3 v) { return {v.x, v.y, v.z}; }

// Straight-line distance; the 0.8 tests below use it to pair a gun the room reports with a local
// thrown record.
float dist(sim::V3 a, sim::V3 b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

bool resting(const sim::Item& it) { return (it.flags & sim::ItemFlag::Resting) != 0; }
bool flying(const sim::Item& it) { return (it.flags & sim::ItemFlag::Flying) != 0; }

}  // namespace

float bounceVolume(int bounces) { return 0.9f * std::pow(0.55f, static_cast<float>(bounces - 1)); }

// Up to 780 ticks of age the gun is always drawn. After that it blinks 5 times per unit of clock,
// and 10 times once past 850, showing for the last 60% of each cycle: at age 800 and clock 1.05, x
// is 5.25, its fraction 0.25 is under 0.4, so it is hidden.
bool blinkVisible(int ageTicks, float clock) {
    if (ageTicks <= 780) return true;
    const float k = ageTicks <= 850 ? 5.0f : 10.0f;
    const float x = k * clock;
    return x - std::floor(x) >= 0.4f;
}

// The ray starts 0.3 above `y`, so the ground lies at y + 0.3 − hitDistance: a hit at 0.5 from y =
// 1 draws the gun at 0.8. The negated test also keeps `y` when hitDistance is NaN.
float restHeight(float y, float hitDistance, float reach) {
    if (!(hitDistance < reach)) return y;
    return y + 0.3f - hitDistance;
}

// Resting is tested before flying, so a gun with both flags does not spin. Otherwise the tumble
// slows with contacts: 17 with none, 6.8 after one, 4.25 after two.
float spinRate(uint8_t flags, int bounces) {
    if (flags & sim::ItemFlag::Resting) return 0.0f;
    if (flags & sim::ItemFlag::Flying) return 26.0f;
    return 17.0f / (1.5f * static_cast<float>(bounces) + 1.0f);
}

// Only the local player's guns are hidden, and only while local records exist. A moving one is
// hidden outright, since its local record draws it; a resting one only when a record lies within
// 0.8, so the same gun is not drawn twice.
bool Game::itemHidden(const sim::Item& item) const {
    if (item.thrower != client->myId || thrown.empty()) return false;
    if (!resting(item)) return true;
    for (const Thrown& t : thrown)
        if (dist(item.pos, t.item.pos) <= 0.8f) return true;
    return false;
}

// For the first 0.12 s the drawn position slides linearly from `start` to the simulated one: at
// age 0.06 it is halfway. After that it is the simulated position.
Vector3 Game::thrownAt(const Thrown& t) const {
    const Vector3 pos = toV(t.item.pos);
    if (t.age >= 0.12f) return pos;
    const float k = std::min(t.age / 0.12f, 1.0f);
    return {t.start.x + (pos.x - t.start.x) * k, t.start.y + (pos.y - t.start.y) * k,
            t.start.z + (pos.z - t.start.z) * k};
}

void Game::updateItems(float dt) {
    items = client->items();
    const int me = client->myId;
    // 2. Own thrown guns, stepped here in whole ticks.
    for (Thrown& t : thrown) {
        // `remainder` keeps the time not yet stepped, so over many frames the number of steps
        // matches the time that passed.
        t.remainder += dt;
        t.age += dt;
        while (t.remainder >= kTick) {
            t.remainder -= kTick;
            const uint8_t result = sim::stepItem(t.item, client->map);
            // A contact plays the drop sound at the falling bounce volume, with a pitch picked
            // between 0.95 and 1.05.
            if (result & sim::ItemStep::Touched) {
                const float v = bounceVolume(t.item.bounces);
                if (v > 0.05f)
                    playAt(sfx::Id::GunDrop, toV(t.item.pos), v,
                           0.95f + 0.1f * static_cast<float>(random(0, 100)) / 100.0f, 0.06f);
            }
        }
        if (flying(t.item)) {
            if (!resting(t.item)) t.spin += 26.0f * dt;
            // The trail follows the drawn position from thrownAt, not the raw one, so it begins
            // where the gun is shown.
            t.trail.add(thrownAt(t), clock);
        }
        // The first frame at rest sets restTime to 0 and later frames add to it; a negative value
        // is read below as not yet at rest.
        if (resting(t.item))
            t.restTime = t.restTime < 0.0f ? 0.0f : t.restTime + dt;
        else if (!flying(t.item))
            t.spin += spinRate(t.item.flags, t.item.bounces) * dt;
    }
    // 3. Records whose time is over, or whose room copy rests beside them.
    for (size_t i = 0; i < thrown.size();) {
        const Thrown& t = thrown[i];
        // A record goes after 8 s of age, after 2.5 s at rest, or once the room's own resting copy
        // lies within 0.8, which hands the drawing to that copy. The index only advances when
        // nothing was erased.
        bool drop = t.age > 8.0f || t.restTime > 2.5f;
        if (!drop && t.restTime >= 0.0f)
            for (const sim::Item& it : items)
                if (it.thrower == me && resting(it) && dist(it.pos, t.item.pos) <= 0.8f) drop = true;
        if (drop)
            thrown.erase(thrown.begin() + static_cast<long>(i));
        else
            ++i;
    }
    // 4. Loose guns as the room reports them.
    for (auto& [id, seen] : seenItems) seen.seen = false;
    for (const sim::Item& it : items) {
        auto found = seenItems.find(it.id);
        const bool fresh = found == seenItems.end();
        // A gun seen for the first time starts from a fresh SeenItem, so its spin, bounce count
        // and trail begin at their defaults.
        SeenItem& s = fresh ? seenItems[it.id] : found->second;
        if (fresh) s = SeenItem{};
        s.seen = true;
        const bool own = it.thrower == me;
        bool near = false;
        // `near` marks the local player's resting gun that a local record still stands beside; no
        // trail is added for it below.
        if (own && !thrown.empty() && resting(it))
            for (const Thrown& t : thrown)
                if (dist(it.pos, t.item.pos) <= 0.8f) near = true;
        if (fresh && flying(it) && !own) playAt(sfx::Id::Throw, toV(it.pos), 0.9f, 1.0f, 0.06f);
        // A change in the reported bounce count of a known gun plays the drop sound. The local
        // player's guns are skipped because their records already played it.
        if (!fresh && s.bounces != it.bounces && !own) {
            const float v = bounceVolume(it.bounces);
            if (v > 0.05f)
                playAt(sfx::Id::GunDrop, toV(it.pos), v, 0.95f + 0.1f * static_cast<float>(random(0, 100)) / 100.0f,
                       0.06f);
        }
        s.bounces = it.bounces;
        if (flying(it)) {
            if (!resting(it)) s.spin += 26.0f * dt;
            // The same case that itemHidden hides outright: an own gun in motion while records
            // exist gets no trail.
            const bool ownHidden = own && !thrown.empty() && !resting(it);
            if (!ownHidden && !near) s.trail.add(toV(it.pos), clock);
        } else if (!resting(it)) {
            s.spin += spinRate(it.flags, it.bounces) * dt;
        }
    }
    // Guns not reported this frame lose their entry, and with it their spin and trail.
    for (auto i = seenItems.begin(); i != seenItems.end();) {
        if (!i->second.seen)
            i = seenItems.erase(i);
        else
            ++i;
    }
    // 5. Gun pads.
    const int pads = std::min(client->map.gunPadCount, 16);
    for (int i = 0; i < pads; ++i) {
        gfx::GunPadLook& look = padLooks[i];
        const float w = client->padWait(i);
        const sim::V3 p = client->map.gunPads[i].pos;
        const Vector3 g = {p.x, p.y + 1.1f, p.z};
        // When a pad's wait begins, `span` keeps its length, at least 1; the click plays only if
        // the camera is more than 2.5 from the point 1.1 above the pad.
        if (w > 0.0f && look.wait <= 0.0f) {
            look.span = std::max(w, 1.0f);
            const float dx = camera.position.x - g.x, dy = camera.position.y - g.y, dz = camera.position.z - g.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > 2.5f) playAt(sfx::Id::Click, g, 0.7f, 1.0f, 0.06f);
        } else if (w <= 0.0f && look.wait > 0.0f) {
            look.age = 0.0f;
            playAt(sfx::Id::RoundIn, g, 0.9f, 0.75f, 0.06f);
            effects.padBurst(toV(p));
        }
        // The wait is stored after the comparisons, so the next frame sees each start and end
        // exactly once.
        look.wait = w;
        look.age += dt;
    }
}

namespace {

// Draws one gun at `pos` with its spin; a resting gun sits on what is under it.
void drawGunAt(Game& g, const sim::Item& item, Vector3 pos, float spin) {
    float restY = pos.y;
    if (item.flags & sim::ItemFlag::Resting) {
        sim::V3 n{0, 0, 0};
        int32_t solid = -1;
        const float t = sim::rayMap(g.client->map, {pos.x, pos.y + 0.3f, pos.z}, {0.0f, -1.0f, 0.0f}, kRestReach, &n,
                                    &solid);
        restY = restHeight(pos.y, t, kRestReach);
    }
    sim::Item moved = item;
    moved.pos = {pos.x, pos.y, pos.z};
    // The heading comes from the position alone, so a gun lying still keeps the same heading from
    // frame to frame without stored state.
    const float yaw = 1.7f * pos.x + 2.3f * pos.z;
    gfx::drawLooseGun(g.renderer, item.gun, gfx::looseGunXf(moved, spin, restY, yaw));
}

}  // namespace

void Game::drawItems() {
    for (const sim::Item& it : items) {
        // A gun with no SeenItem entry is drawn without spin.
        if (itemHidden(it) || !blinkVisible(it.age, clock)) continue;
        auto s = seenItems.find(it.id);
        drawGunAt(*this, it, toV(it.pos), s == seenItems.end() ? 0.0f : s->second.spin);
    }
    for (const Thrown& t : thrown) drawGunAt(*this, t.item, thrownAt(t), t.spin);
}

void Game::drawItemGlow() {
    for (const auto& [id, s] : seenItems) gfx::drawThrowTrail(renderer, camera, s.trail, clock);
    for (const Thrown& t : thrown) gfx::drawThrowTrail(renderer, camera, t.trail, clock);
    for (const sim::Item& it : items) {
        if (!resting(it)) continue;
        bool near = false;
        if (it.thrower == client->myId)
            for (const Thrown& t : thrown)
                if (dist(it.pos, t.item.pos) <= 0.8f) near = true;
        if (near) continue;
        gfx::looseGunGlow(renderer, camera, toV(it.pos),
                          0.8f + 0.2f * std::sin(4.0f * clock + static_cast<float>(it.id)));
    }
    // A resting local record glows steadily, standing in for the room copy skipped above.
    for (const Thrown& t : thrown)
        if (resting(t.item)) gfx::looseGunGlow(renderer, camera, toV(t.item.pos), 0.8f);
}

}  // namespace game
