// Display names of the maps, for the map picker, the round banner and the heads-up display.
#pragma once

namespace game {

// The name of map `id` (200 the firing range; any other id folds into 0..14). Each map is built
// once, on the first request for its name; the text stays valid for the life of the program.
// Main thread only.
const char* mapName(int id);

}  // namespace game
