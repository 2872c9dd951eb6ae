// The pause menu's "SCOREBOARD" card: every player in the room, best first, with rank, colour,
// name, kills and deaths; the local player's row in brass.
#pragma once

#include <string>

#include "net/client_records.h"
#include "raylib.h"

namespace game {

// The present slots, most kills first, then fewest deaths, then the lower slot; returns how many.
int leaderboardOrder(const net::RosterEntry* roster, int count, int order[net::kSlots]);

// The name as it fits `room` pixels: while too wide, its last character gives way to "..", until
// it fits or one character is left (then shown even if too wide).
std::string shortenName(Font font, const std::string& name, float size, float spacing, float room);

// Draws the card into r at s pixels per layout unit. `range`: the firing range (no kill goal).
void drawLeaderboard(Font ui, Rectangle r, float s, const net::RosterEntry* roster, int count, int ownId, bool range);

}  // namespace game
