/*
 * Turns the argument list into game options, a mode and an exit code without running anything.
 * parse walks argv left to right: each option either sets a flag or takes the next argument
 * through take. The readers readInt, readNumber and readSize accept only a whole value, with
 * blanks allowed around it. The first failure returns at once with one line for standard error and
 * exit code 2, and --help returns the help text with code 0. Otherwise exitCode stays -1 and main
 * runs a mode; helpText builds each listed map in turn to print its id and name after the usage
 * table.
 */
#include "main/cli.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>

#include "main/usage.h"
#include "net/client.h"
#include "net/conditioner.h"
#include "net/websocket_url.h"
#include "sim/map.h"

namespace cli {
namespace {

// The index order matters: --weapon stores the index plus one, so "pistol" becomes 1 and 0 stays
// free, while --hat stores the index itself, so "none" is 0.
const char* const kWeaponNames[] = {"pistol", "shotgun", "sniper", "smg", "lever", "coach", "subgun", "carbine"};
const char* const kHatNames[] = {"none", "cowboy", "tophat", "beanie", "cap", "party", "crown"};

// The six blanks of the C locale, tested directly so that no locale is consulted.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value without the blanks around it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Only ASCII capitals in the tail of s are lowered, and suffix is compared as given, so it must be
// lower case: ".png" matches "SHOT.PNG" and "a.Png" but not "png" alone.
bool endsWithNoCase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Both ends are inside the range, so --skill 0 and --skill 1 are accepted.
bool within(float v, float low, float high) { return v >= low && v <= high; }

// The listed maps are the ids 0 up to this one, plus Range; knownMapId and helpText share this
// bound, so the help lists exactly the ids --map accepts.
constexpr int kLastListedMap = sim::MapId::Tower;
// The upper limit of --bots, checked in parse.
constexpr int kMostBots = 11;

}  // namespace

// Range lies outside the run of ids 0 to kLastListedMap, hence its own test.
bool knownMapId(int id) { return (id >= 0 && id <= kLastListedMap) || id == sim::MapId::Range; }

std::string helpText() {
    std::string out = "usage: tulmo [--selftest | --bot] [options]\n\n";
    out += kUsage;
    out += "\nMaps (--map ID):\n";
    // One heap Map is reused for every id, and buildMap refills it on each call.
    auto map = std::make_unique<sim::Map>();  // far too large for the stack
    auto add = [&](int id) {
        sim::buildMap(*map, id);
        char line[64];
        // The %.*s precision bounds the read to kMapNameSize bytes, so a name that fills its array
        // without a terminator still prints; snprintf cuts the line at 63 characters.
        std::snprintf(line, sizeof line, "  %3d  %.*s\n", id, sim::kMapNameSize, map->name);
        out += line;
    };
    for (int id = 0; id <= kLastListedMap; ++id) add(id);
    add(sim::MapId::Range);
    return out;
}

// Accumulates in long long and gives up once the magnitude passes INT_MAX + 1, so no number of
// digits can overflow it. For example, " -12 " trims to "-12", the sign is noted, v becomes 12,
// and out becomes -12. An empty value, or a lone sign, fails at the empty check.
bool readInt(const std::string& text, int& out) {
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    long long v = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
        // The one extra above INT_MAX lets "-2147483648" through. "+2147483648" gets past this
        // line too but fails the range check after the sign.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    // After negation, only the positive end can be out of range.
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

// Checks the shape by hand, then converts to double so that a float overflow can be seen. ".5" and
// "5." pass, because digits counts both sides of the point, while "." fails with no digits and
// "1e" fails with an empty exponent. "1e39" has a valid shape and converts, but is larger than
// FLT_MAX and is refused.
bool readNumber(const std::string& text, float& out) {
    std::string_view s = trimmed(text);
    // The shape first: from_chars alone would also take "inf", "nan" and a trailing rest.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t exponent = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == exponent) return false;
    }
    if (i != s.size()) return false;
    double d = 0.0;
    // s is non-empty here, because at least one digit was counted.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);  // from_chars takes no plus sign
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), d);
    // The negated comparison also refuses a NaN, and from_chars reports a value beyond double,
    // such as "1e400", as an error.
    if (error != std::errc() || end != s.data() + s.size() || !(std::fabs(d) <= FLT_MAX)) return false;
    out = static_cast<float>(d);
    return true;
}

// Splits at the first lowercase 'x': "1280x720" gives "1280" and "720". A second 'x' ends up in
// the height and makes readInt fail, and "1280X720" has no split point. Both outputs are written
// only when both numbers read.
bool readSize(const std::string& s, int& width, int& height) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!readInt(s.substr(0, x), w) || !readInt(s.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

Parsed parse(int argc, const char* const* argv) {
    Parsed p;
    game::Options& o = p.options;
    int i = 1;
    // A value is the next argument, whatever it looks like; false when none is left.
    auto take = [&](std::string& value) {
        // take moves i past the value whatever it looks like, so "--name --bots" makes "--bots"
        // the name.
        if (i >= argc) return false;
        value = argv[i++];
        return true;
    };
    auto takeInt = [&](int& out) {
        std::string v;
        return take(v) && readInt(v, out);
    };
    auto takeNumber = [&](float& out) {
        std::string v;
        return take(v) && readNumber(v, out);
    };
    // Called as return bad(...), so the first error ends the parse with a copy of p. Options set
    // before the error stay in it, but exit code 2 stops main from using them.
    auto bad = [&](const std::string& message) {
        p.err = message + "\n";
        p.exitCode = 2;
        return p;
    };
    while (i < argc) {
        const std::string a = argv[i++];
        if (a == "--server") {
            // An empty address is the practice room, as with --offline.
            if (!take(o.server)) return bad("--server: a room server address, ws://HOST:PORT or wss://HOST");
            // Checked here rather than when connecting: the room's path and query are ours to
            // add, so an address that holds its own would ask the server for the wrong room.
            std::string why;
            // An empty address skips the check and keeps the practice room.
            const net::ServerAddress shape =
                o.server.empty() ? net::ServerAddress::Ok : net::checkServerAddress(o.server, why);
            if (shape == net::ServerAddress::HasPath)
                return bad("--server: only the scheme, host and port, e.g. ws://192.168.1.20:8080 (no path, query or "
                           "fragment: --room names the room)");
            if (shape == net::ServerAddress::Malformed)
                return bad("--server: " + why + ", e.g. ws://192.168.1.20:8080 or wss://rooms.example.org");
        } else if (a == "--offline") {
            // Since options apply left to right, the later of --server and --offline decides.
            o.server.clear();
        } else if (a == "--room") {
            if (!take(o.room) || o.room.empty()) return bad("--room: a room name, e.g. saloon");
        } else if (a == "--name") {
            // An empty name is the room's to replace.
            if (!take(o.name))
                return bad("--name: a player name (the room keeps the printable ASCII of its first 15 bytes)");
        } else if (a == "--bots") {
            // Every room, practice or hosted, holds 0 to 11 bots.
            if (!takeInt(o.bots) || o.bots < 0 || o.bots > kMostBots)
                return bad("--bots: a whole number of bots, 0 to 11");
        } else if (a == "--skill") {
            // takeNumber may already have written an out-of-range value; the return of bad makes
            // it unused.
            if (!takeNumber(o.skill) || !within(o.skill, 0.0f, 1.0f))
                return bad("--skill: a number, the bots' skill from 0 to 1");
        } else if (a == "--lag") {
            if (!takeNumber(o.lag) || !within(o.lag, 0.0f, net::kMaxLagMs))
                return bad("--lag: a number of milliseconds of simulated round-trip lag, 0 to 2000");
        } else if (a == "--jitter") {
            if (!takeNumber(o.jitter) || !within(o.jitter, 0.0f, net::kMaxJitterMs))
                return bad("--jitter: a number of milliseconds of simulated jitter, 0 to 500");
        } else if (a == "--loss") {
            if (!takeNumber(o.loss) || !within(o.loss, 0.0f, net::kMaxStallPercent))
                return bad("--loss: a number, the percentage of stalled messages, 0 to 100");
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--spectate") {
            o.spectate = true;
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--windowed") {
            o.fullscreen = false;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--no-post") {
            o.post = false;
        } else if (a == "--seconds") {
            // Not range-checked: a value of 0 or less is the no-limit case.
            if (!takeNumber(o.seconds)) return bad("--seconds: a number of seconds (0 or less: no limit)");
        } else if (a == "--screenshot") {
            // The picture is PNG data whatever the name says: a name must say so too.
            if (!take(o.screenshot) || !endsWithNoCase(o.screenshot, ".png"))
                return bad("--screenshot: the PNG file to write, a name ending in .png, e.g. shot.png");
        } else if (a == "--view") {
            // --view also sets spectate; each element of viewPose takes its own argument in order.
            o.view = true;
            o.spectate = true;
            for (float& v : o.viewPose)
                if (!takeNumber(v)) return bad("--view: five numbers, X Y Z YAW PITCH (degrees)");
        } else if (a == "--weapon") {
            std::string v;
            take(v);
            int found = 0;
            // An exact, case-sensitive match. When take fails, v stays empty and matches no name,
            // so a missing value gets the same message.
            for (int w = 0; w < 8; ++w)
                if (v == kWeaponNames[w]) found = w + 1;
            if (found == 0) return bad("--weapon: pistol, shotgun, sniper, smg, lever, coach, subgun or carbine");
            o.weapon = static_cast<uint8_t>(found);
        } else if (a == "--map") {
            std::string v;
            // The empty check gives the shorter message; readInt would also refuse an empty value.
            if (!take(v) || v.empty()) return bad("--map: a map id, 0 to 14 or 200 for the firing range (tulmo --help lists them)");
            if (!readInt(v, o.map) || !knownMapId(o.map))
                return bad("--map: " + v + " is no map id: 0 to 14, or 200 for the firing range (tulmo --help lists them)");
        } else if (a == "--firingrange") {
            // The literal 200, the id the --map messages give for the firing range.
            o.map = 200;
            o.firingRange = true;
        } else if (a == "--color") {
            if (!takeInt(o.color)) return bad("--color: a whole number, the player colour 0 to 11 (the remainder by 12)");
            // Any whole number is accepted and reduced, so 13 becomes 1 and 25 becomes 1.
            o.color %= 12;
        } else if (a == "--hat") {
            std::string v;
            take(v);
            int found = -1;
            // Hat values are zero-based, unlike weapons.
            for (int h = 0; h < 7; ++h)
                if (v == kHatNames[h]) found = h;
            if (found < 0) return bad("--hat: none, cowboy, tophat, beanie, cap, party or crown");
            o.hat = found;
        } else if (a == "--dress") {
            o.dress = true;
        } else if (a == "--say") {
            // An empty line is no chat line, as without --say.
            if (!take(o.say)) return bad("--say: a chat line to send, e.g. hello");
        } else if (a == "--chat-open") {
            o.chatOpen = true;
        } else if (a == "--round-shot") {
            o.roundShot = true;
        } else if (a == "--menu") {
            o.menu = true;
        } else if (a == "--killcam-shot" || a == "--final-killcam-shot") {
            o.killcamShot = true;
            if (a == "--final-killcam-shot") o.finalKillcam = true;
            // The value is optional: only an argument that cannot be an option is taken.
            if (i < argc && argv[i][0] != '-' && !takeNumber(o.shotAt))
                return bad(a + ": an optional number, the point of the replay from 0 to 1 (default 0.5)");
        } else if (a == "--profile") {
            if (!takeNumber(o.profile)) return bad("--profile: a number of seconds to profile (20 if 0 or less)");
            // The negated test also catches 0 and negatives, which become 20. seconds is set to
            // the profile plus the 2 s warm-up, which overrides an earlier --seconds; a later
            // --seconds overrides it in turn.
            if (!(o.profile > 0.0f)) o.profile = 20.0f;
            o.autopilot = true;
            o.mute = true;
            o.seconds = o.profile + 2.0f;
        } else if (a == "--nosync") {
            o.vsync = false;
        } else if (a == "--no-msaa") {
            // --no-msaa and --msaa both set both flags, so the last of them wins.
            o.msaa = false;
            o.msaaOnSoftware = false;
        } else if (a == "--msaa") {
            o.msaa = true;
            o.msaaOnSoftware = true;
        } else if (a == "--lowdpi") {
            o.lowdpi = true;
        } else if (a == "--size") {
            std::string v;
            int w = 0, h = 0;
            // readSize sets no minimum; the 320x200 floor is enforced here.
            if (!take(v) || !readSize(v, w, h) || w < 320 || h < 200)
                return bad("--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720");
            o.width = w;
            o.height = h;
        } else if (a == "--selftest") {
            p.selftest = true;
        } else if (a == "--wasm") {
            if (!take(p.wasm) || p.wasm.empty()) return bad("--wasm: the path of a room WebAssembly module, e.g. server/src/sim.wasm");
            p.wasmGiven = true;
        } else if (a == "--help" || a == "-h") {
            // Returns at once: arguments after --help are not read, so a bad option after it is
            // never reported.
            p.out = helpText();
            p.exitCode = 0;
            return p;
        } else {
            return bad("unknown option " + a);
        }
    }
    // Only the windowed game takes pictures.
    if (!o.screenshot.empty() && (o.bot || p.selftest)) return bad("--screenshot needs the window");
    // A player who will not be shown by the name given hears so before playing.
    if (!p.selftest) p.err += net::nameNotice(o.name);
    return p;
}

}  // namespace cli
