// Killcam pacing: a lead-in at full speed, a slow-motion window around the kill and a short
// tail, fitted into the time left before the respawn (or the next map).
#pragma once

namespace game {

struct ReplayPace {
    float maxLead;     // ticks
    float before;      // slow ticks before the kill
    float after;       // slow ticks after it
    float slowMotion;  // playback rate inside the window
    float tail;        // full-speed ticks after the window
};
inline constexpr ReplayPace kDeathPace{96, 10, 8, 0.4f, 12};
inline constexpr ReplayPace kFinalPace{120, 24, 18, 0.25f, 24};

struct ReplayPlan {
    bool fits = false;
    float start = 0, end = 0, slowFrom = 0, slowTo = 0, slow = 1;
};

// Where a replay of the kill at killTick starts and ends, given the replay buffer's first
// tick and the seconds left; fits is false when the lead-in would be under 18 ticks.
ReplayPlan planReplay(float firstTick, float killTick, float timeLeft, bool final);

// The replay clock after one frame: slowed strictly inside the window, never past the newest
// snapshot.
float replayAdvance(float tick, float dt, const ReplayPlan& plan, float lastTick);

}  // namespace game
