// A thrown gun's launch and flight. The room steps its items with these; the client
// predicts its own throws and shows loose guns with the same code.
#pragma once
#include <cstdint>

#include "sim/map.h"
#include "sim/player.h"
#include "sim/records.h"

namespace sim {

// Bits returned by stepItem.
namespace ItemStep {
enum : uint8_t {
    Touched = 1,  // met the world this tick
    Gone = 2,     // below the map's kill height
};
}  // namespace ItemStep

// Start position (0.12 below the eye) and velocity of a gun thrown by `s`.
void throwStart(const PlayerState& s, V3* pos, V3* vel);

// One tick of flight: gravity, a ray to the next contact, bounce and rest.
uint8_t stepItem(Item& it, const Map& m);

}  // namespace sim
