// Sound effects and music: the bank of effects built at start-up, playback with variants and
// stereo placement, and the looping music track. Main thread only. Without an audio device
// every call is a harmless no-op.
#pragma once

#include "raylib.h"

namespace sfx {

enum class Id : int {
    Shot = 0,
    ShotFar = 1,
    Click = 2,
    ReloadStart = 3,
    ReloadDone = 4,
    RoundIn = 5,
    Casing = 6,
    DryFire = 7,
    Hit = 8,
    Headshot = 9,
    Kill = 10,
    Hurt = 11,
    Jump = 12,
    AirJump = 13,
    Land = 14,
    Slide = 15,
    Sweep = 16,
    Step = 17,
    BodyFall = 18,
    Twirl = 19,
    Shout = 20,
    GunDrop = 21,
    Throw = 22,
    Thump = 23,
    Action = 24,
    ShotTail = 25,
    Tick = 26,
    Burst = 27,
    PixelTink = 28,
};

constexpr int kIdCount = 29;

// Opens the audio device, builds every effect, loads recorded variants and the music track
// from the asset folder. Once per process.
void init();
// Releases what init built (nothing when init found no device).
void shutdown();

// Plays an effect: a random recorded variant other than the one heard last, or the
// synthesised sound. Pan 0.5 is centre, 1 fully left, 0 fully right; pitch 2 an octave up.
void play(Id id, float volume = 1.0f, float pan = 0.5f, float pitch = 1.0f);
// Plays recorded variant k (clamped to those present), or the effect as play() does when it
// has none.
void playVariant(Id id, int k, float volume = 1.0f, float pan = 0.5f, float pitch = 1.0f);
// Plays an effect at a world position as heard from a camera: quieter with distance, panned
// toward its side.
void playAt(Id id, Vector3 position, const Camera3D& listener, float volume = 1.0f, float pitch = 1.0f,
    float rolloff = 0.1f);
// Recorded variants loaded for an effect (0 to 8).
int recordings(Id id);

// Music: starts once from the beginning; pauses and resumes; whether it plays.
void musicStart();
void musicToggle();
bool musicOn();
// Nothing to do each frame: the audio thread feeds the stream. Kept as the frame's music step.
void musicUpdate();

}  // namespace sfx
