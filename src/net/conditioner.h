// A transport wrapper that delays messages in both directions to simulate a bad network:
// lag, jitter and stalls. It never drops, duplicates or reorders a message.
#pragma once
#include <memory>

#include "net/transport.h"

namespace net {

// The most the options and the fake-network keys set. The worst round trip (the lag, twice the
// jitter and two stalls of 0.2 s: 3.4 s) stays within the 256 inputs (4.27 s) the client keeps
// to compare the room's answers with and replay from, and well within the 10 s it waits for
// the room's Welcome.
constexpr float kMaxLagMs = 2000.0f;
constexpr float kMaxJitterMs = 500.0f;
constexpr float kMaxStallPercent = 100.0f;
// A message is held back 1.7 s at the most (half the lag, the jitter and a stall). What a room
// sends meanwhile waits for no fault of the game's: the inbox's bounds hold that time's worth on
// top of the game's wait.
static_assert((kMaxLagMs * 0.5f + kMaxJitterMs) / 1000.0f + 0.2f <= static_cast<float>(kInboxSeconds - kGameWaitSeconds),
              "the inbox holds what a room sends while a message is held back");

// Shared by pointer with the caller, who may change it live; each message reads it afresh.
struct Conditions {
    float lagMs = 0.0f;         // round trip; half of it delays each direction
    float jitterMs = 0.0f;      // extra delay, uniform from 0 to this, per message
    float stallPercent = 0.0f;  // chance that a message is held 0.2 s longer
};

// Takes ownership of inner; conditions must outlive the returned transport.
std::unique_ptr<Transport> condition(std::unique_ptr<Transport> inner, const Conditions* conditions);

}  // namespace net
