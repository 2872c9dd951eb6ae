// The player's look (colour 0..11, hat 0..6) kept between runs in ".tulmo-look" in the home
// folder, and the dressing room's rules that need no window: colour stepping past colours other
// people wear, and where the dressing character stands on a map.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "net/client_records.h"
#include "raylib.h"
#include "sim/map.h"

namespace game {

inline constexpr const char* kLookFileName = ".tulmo-look";

// The look file's path from the values of HOME and USERPROFILE (null when unset). An empty value
// counts as unset, so nothing is ever read or written at the root of the file system. Empty when
// neither names a folder: there is no look file.
std::string lookPath(const char* home, const char* userProfile);
// The same from the process environment.
std::string lookPathFromEnvironment();

// Reads two decimal integers (leading white space, an optional sign); anything after the second
// is ignored. False, with both values -1, for anything else: one number, letters, overflow.
bool parseLook(const std::string& text, int& color, int& hat);
// "<colour> <hat>\n" in decimal.
std::string formatLook(int color, int hat);

// The most of the file that is read: the look is one short line.
inline constexpr size_t kLookFileLimit = 256;

// The first kLookFileLimit bytes of the file; false when it is no regular file (a device, a pipe,
// a folder, also through a link) or cannot be read. Never waits on the file.
bool readLookFile(const std::string& path, std::string& text);
// The one temporary name beside the look file (".tulmo-look.new") that a save writes and renames;
// one left by a crash is removed or reused by the next save.
inline constexpr const char* kLookTemporarySuffix = ".new";

// Replaces the content of a regular file at the path, keeping its owner, group and permissions,
// or makes one. False, leaving what is there as it was and saying why in `why` (one line without
// the path), when the path names anything else (a link, a pipe, a folder), the file is read-only
// or it cannot be written.
bool writeLookFile(const std::string& path, const std::string& text, std::string* why = nullptr);

// The look to use: the file's values (-1 when none), then the command line's (-1 unset) over them;
// a colour outside 0..11 is drawn by random(0, 11), a hat outside 0..6 becomes 1 (the cowboy hat).
struct Look {
    int color = 0;
    int hat = 1;
};
Look resolveLook(int fileColor, int fileHat, int optionColor, int optionHat, const std::function<int(int, int)>& random);

// Which colours other human players wear: roster entries other than `ownId` that are present
// and not bots. Bots never take a colour.
void takenColors(const net::RosterEntry* roster, int count, int ownId, bool taken[12]);
// Steps the colour by `dir` (+1 or -1) up to 12 times, stopping at the first free colour.
int stepColor(int color, int dir, const bool taken[12]);
// Leaves a taken colour forward, up to 12 steps; after 12 the colour reached is kept.
int leaveTakenColor(int color, const bool taken[12]);

// The colour's name as the game tells it ("red", "sky blue", ...); any integer folds into 0..11
// as the colours do.
const char* colorName(int color);

// The room gives a player the colour asked for unless another human wears it (bots make way);
// then the player keeps the colour the room gave at the join, with no word from the room. This
// watches the roster for the answer to the last colour asked for (in the Hello or a Look), so
// that the player is told once which colour they got and why.
class ColorAnswer {
public:
    // A Hello or Look carried this colour, sent when `newestInput` was the seq of the newest
    // input made: the room has read it once it acknowledges a later one.
    void asked(int color, uint32_t newestInput) {
        awaited = color;
        askedAfter = newestInput;
        read = false;
    }
    // The line that tells the player, once: when the own entry wears another colour while another
    // human wears the one asked for. Empty while the answer is not known (no own entry yet, or
    // the room has not read the Look yet), once the asked colour is worn, and after it was told.
    // `acked` is the newest input the room acknowledged and `snapTick` the latest snapshot's
    // tick. The roster the room sent on reading the Look has come by the first snapshot after
    // one that acknowledged a later input: if it leaves the colour unworn, its wearer left
    // meanwhile, and the wait ends without a word, so that a later wearer is not named.
    std::string update(const net::RosterEntry* roster, int count, int ownId, uint32_t acked, uint32_t snapTick);

private:
    int awaited = -1;         // the colour asked for and not yet settled, or -1
    uint32_t askedAfter = 0;  // the newest input's seq when it was asked for
    bool read = false;        // the room has acknowledged an input made after the ask
    uint32_t readBy = 0;      // the latest snapshot's tick when that was seen
};

// Where the dressing character stands: the spawn with the longest free view ahead (a ray 1.2 up,
// up to 8 units; ties keep the earlier spawn), and the camera's distance in front of it. A map
// without spawns keeps the previous spot and yaw with distance 1.2.
struct DressingSpot {
    Vector3 spot{};
    float yaw = 0.0f;
    float distance = 1.2f;
};
DressingSpot chooseDressingSpot(const sim::Map& map, Vector3 previousSpot, float previousYaw);
// The camera in front of the character, in the direction it faces, 1.35 up.
Vector3 dressingEye(const DressingSpot& s);
// The camera's target, to the camera's left of the character so that it stands right of centre.
Vector3 dressingTarget(Vector3 spot, float yaw);
// The character's swaying yaw, brought into -pi..pi as the simulation's sine reduces angles.
float dressingYaw(float baseYaw, float clock);

}  // namespace game
