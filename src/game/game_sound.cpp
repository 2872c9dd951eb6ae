// The game's sounds and random draws, through sinks that tests may replace.
#include "game/game.h"

namespace game {

// With a sink set, the sound goes there unplaced with variant -1, and sfx is not called.
void Game::play(sfx::Id id, float volume, float pan, float pitch) {
    if (soundSink) {
        Sound s;
        s.id = id;
        s.volume = volume;
        s.pan = pan;
        s.pitch = pitch;
        soundSink(s);
        return;
    }
    sfx::play(id, volume, pan, pitch);
}

// pan keeps its default of 0.5; without a sink, sfx places the sound relative to the current
// camera.
void Game::playAt(sfx::Id id, Vector3 pos, float volume, float pitch, float rolloff) {
    if (soundSink) {
        Sound s;
        s.id = id;
        s.volume = volume;
        s.pitch = pitch;
        s.placed = true;
        s.pos = pos;
        s.rolloff = rolloff;
        soundSink(s);
        return;
    }
    sfx::playAt(id, pos, camera, volume, pitch, rolloff);
}

// Records k as the variant so a test sink can tell which recording was asked for.
void Game::playVariant(sfx::Id id, int k, float volume, float pan, float pitch) {
    if (soundSink) {
        Sound s;
        s.id = id;
        s.volume = volume;
        s.pan = pan;
        s.pitch = pitch;
        s.variant = k;
        soundSink(s);
        return;
    }
    sfx::playVariant(id, k, volume, pan, pitch);
}

// An empty source falls back to sfx's own count.
int Game::recordings(sfx::Id id) { return recordingsSource ? recordingsSource(id) : sfx::recordings(id); }

int Game::random(int lo, int hi) { return randomSource ? randomSource(lo, hi) : GetRandomValue(lo, hi); }

}  // namespace game
