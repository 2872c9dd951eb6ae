// Playing effects: which sound of an effect, which of its overlap voices, and where in the
// stereo field.
#include "sfx/sfx_detail.h"

#include <cmath>

namespace sfx {

namespace {

using detail::gBank;
using detail::gReady;
using detail::gVar;
using detail::Pool;

// Ids outside 0 to kIdCount-1 make every play call return silently.
bool validId(Id id) { return static_cast<int>(id) >= 0 && static_cast<int>(id) < kIdCount; }

// Rotating over the aliases lets rapid repeats overlap; the seventh restarts the first.
void playPool(Pool& pool, float volume, float pan, float pitch) {
    const int a = pool.next;
    pool.next = (a + 1) % detail::kAliases;
    // Volume, pan and pitch are set on the alias used, so no setting carries over from an earlier
    // play.
    SetSoundVolume(pool.alias[a], volume);
    SetSoundPan(pool.alias[a], pan);
    SetSoundPitch(pool.alias[a], pitch);
    PlaySound(pool.alias[a]);
}

float length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 normalised(Vector3 v) {
    const float l = length(v);
    // A zero vector is returned unchanged, so later dot products are zero instead of dividing by
    // zero.
    return l > 0.0f ? Vector3{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace

void play(Id id, float volume, float pan, float pitch) {
    if (!gReady || !validId(id)) return;
    detail::Variants& v = gVar[static_cast<int>(id)];
    if (v.count == 0) {
        Pool& synthesised = gBank[static_cast<int>(id)];
        // No recordings: the synthesised pool plays, or nothing when it failed to load.
        if (synthesised.ready) playPool(synthesised, volume, pan, pitch);
        return;
    }
    if (v.count == 1) {
        v.last = 0;
    } else {
        // Uniform among the variants other than the one heard last.
        int r = GetRandomValue(0, v.count - 2);
        if (r >= v.last) r++;
        v.last = r;
    }
    playPool(v.pool[v.last], volume, pan, pitch);
}

void playVariant(Id id, int k, float volume, float pan, float pitch) {
    if (!gReady || !validId(id)) return;
    detail::Variants& v = gVar[static_cast<int>(id)];
    if (v.count == 0) {
        play(id, volume, pan, pitch);
        return;
    }
    // k -3 plays variant 0; k 10 with 4 variants plays 3. last is set, so a following play()
    // avoids it.
    if (k < 0) k = 0;
    if (k >= v.count) k = v.count - 1;
    v.last = k;
    playPool(v.pool[k], volume, pan, pitch);
}

void playAt(Id id, Vector3 position, const Camera3D& listener, float volume, float pitch, float rolloff) {
    const Vector3 d{position.x - listener.position.x, position.y - listener.position.y, position.z - listener.position.z};
    const float distance = length(d);
    // At the default rolloff 0.1, a sound 10 units away plays at half volume.
    volume = volume / (1.0f + rolloff * distance);
    const Vector3 forward = normalised(Vector3{listener.target.x - listener.position.x,
        listener.target.y - listener.position.y, listener.target.z - listener.position.z});
    const Vector3 up = listener.up;
    const Vector3 right = normalised(Vector3{forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
        forward.x * up.y - forward.y * up.x});
    float pan = 0.5f;
    // The dot over distance is the cosine toward the listener's right: straight right gives 0.05,
    // straight left 0.95; within 0.01 units, or when forward is parallel to up and right is zero,
    // the pan stays 0.5.
    if (distance > 0.01f) pan = 0.5f - 0.45f * ((d.x * right.x + d.y * right.y + d.z * right.z) / distance);
    play(id, volume, pan, pitch);
}

int recordings(Id id) { return validId(id) ? gVar[static_cast<int>(id)].count : 0; }

}  // namespace sfx
