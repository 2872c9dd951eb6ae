#include "main/cli.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "main/usage.h"
#include "sim/map.h"

namespace cli {
namespace {

const char* const kWeaponNames[] = {"pistol", "shotgun", "sniper", "smg", "lever", "coach", "subgun", "carbine"};
const char* const kHatNames[] = {"none", "cowboy", "tophat", "beanie", "cap", "party", "crown"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "%dx%d" with both integers read.
bool readSize(const std::string& s, int& w, int& h) {
    size_t i = 0;
    auto readNumber = [&](int& v) {
        while (i < s.size() && isSpace(s[i])) ++i;
        size_t start = i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == digits) return false;
        v = readInt(s.substr(start, i - start));
        return true;
    };
    if (!readNumber(w)) return false;
    if (i >= s.size() || s[i] != 'x') return false;
    ++i;
    return readNumber(h);
}

constexpr int kLastListedMap = sim::MapId::Tower;
constexpr int kMostBots = 11;

}  // namespace

bool knownMapId(int id) { return (id >= 0 && id <= kLastListedMap) || id == sim::MapId::Range; }

std::string helpText() {
    std::string out = "see the top of src/main\n\n";
    out += kUsage;
    out += "\nMaps (--map ID):\n";
    auto map = std::make_unique<sim::Map>();  // far too large for the stack
    auto add = [&](int id) {
        sim::buildMap(*map, id);
        char line[64];
        std::snprintf(line, sizeof line, "  %3d  %.*s\n", id, sim::kMapNameSize, map->name);
        out += line;
    };
    for (int id = 0; id <= kLastListedMap; ++id) add(id);
    add(sim::MapId::Range);
    return out;
}

int readInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float readFloat(const std::string& s) {
    const double d = std::strtod(s.c_str(), nullptr);
    if (d > FLT_MAX) return __builtin_inff();
    if (d < -FLT_MAX) return -__builtin_inff();
    return static_cast<float>(d);
}

Parsed parse(int argc, const char* const* argv) {
    Parsed p;
    game::Options& o = p.options;
    int i = 1;
    auto next = [&]() -> std::string { return i < argc ? std::string(argv[i++]) : std::string(); };
    auto bad = [&](const std::string& message) {
        p.err = message;
        p.exitCode = 2;
        return p;
    };
    while (i < argc) {
        const std::string a = argv[i++];
        if (a == "--server") {
            o.server = next();
        } else if (a == "--offline") {
            o.server.clear();
        } else if (a == "--room") {
            o.room = next();
        } else if (a == "--name") {
            o.name = next();
        } else if (a == "--bots") {
            o.bots = readInt(next());
        } else if (a == "--skill") {
            o.skill = readFloat(next());
        } else if (a == "--lag") {
            o.lag = readFloat(next());
        } else if (a == "--jitter") {
            o.jitter = readFloat(next());
        } else if (a == "--loss") {
            o.loss = readFloat(next());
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
            o.seconds = readFloat(next());
        } else if (a == "--screenshot") {
            o.screenshot = next();
        } else if (a == "--view") {
            o.view = true;
            o.spectate = true;
            for (float& v : o.viewPose) v = readFloat(next());
        } else if (a == "--weapon") {
            const std::string v = next();
            int found = 0;
            for (int w = 0; w < 8; ++w)
                if (v == kWeaponNames[w]) found = w + 1;
            if (found == 0) return bad("--weapon: pistol, shotgun, sniper, smg, lever, coach, subgun or carbine\n");
            o.weapon = static_cast<uint8_t>(found);
        } else if (a == "--map") {
            const std::string v = next();
            o.map = readInt(v);
            if (!knownMapId(o.map)) return bad("--map: " + v + " is no map id: 0 to 14, or 200 for the firing range (tulmo --help lists them)\n");
        } else if (a == "--firingrange") {
            o.map = 200;
            o.firingRange = true;
        } else if (a == "--color") {
            o.color = readInt(next()) % 12;
        } else if (a == "--hat") {
            const std::string v = next();
            int found = -1;
            for (int h = 0; h < 7; ++h)
                if (v == kHatNames[h]) found = h;
            if (found < 0) return bad("--hat: none, cowboy, tophat, beanie, cap, party or crown\n");
            o.hat = found;
        } else if (a == "--dress") {
            o.dress = true;
        } else if (a == "--say") {
            o.say = next();
        } else if (a == "--chat-open") {
            o.chatOpen = true;
        } else if (a == "--round-shot") {
            o.roundShot = true;
        } else if (a == "--menu") {
            o.menu = true;
        } else if (a == "--killcam-shot" || a == "--final-killcam-shot") {
            o.killcamShot = true;
            if (a == "--final-killcam-shot") o.finalKillcam = true;
            if (i < argc && argv[i][0] != '-') o.shotAt = readFloat(next());
        } else if (a == "--profile") {
            o.profile = readFloat(next());
            if (!(o.profile > 0.0f)) o.profile = 20.0f;
            o.autopilot = true;
            o.mute = true;
            o.seconds = o.profile + 2.0f;
        } else if (a == "--nosync") {
            o.vsync = false;
        } else if (a == "--no-msaa") {
            o.msaa = false;
            o.msaaOnSoftware = false;
        } else if (a == "--msaa") {
            o.msaa = true;
            o.msaaOnSoftware = true;
        } else if (a == "--lowdpi") {
            o.lowdpi = true;
        } else if (a == "--size") {
            int w = 0, h = 0;
            if (!readSize(next(), w, h) || w < 320 || h < 200) return bad("--size: WIDTHxHEIGHT, e.g. 1280x720\n");
            o.width = w;
            o.height = h;
        } else if (a == "--selftest") {
            p.selftest = true;
        } else if (a == "--wasm") {
            p.wasm = next();
            p.wasmGiven = true;
        } else if (a == "--help" || a == "-h") {
            p.out = helpText();
            p.exitCode = 0;
            return p;
        } else {
            return bad("unknown option " + a + "\n");
        }
    }
    // The practice room takes what it can hold; a room server refuses the join and says why.
    if (o.server.empty() && !p.selftest && (o.bots < 0 || o.bots > kMostBots)) {
        const int held = o.bots < 0 ? 0 : kMostBots;
        p.err = "--bots " + std::to_string(o.bots) + ": the practice room holds 0 to " + std::to_string(kMostBots) +
                " bots; it starts with " + std::to_string(held) + "\n";
    }
    return p;
}

}  // namespace cli
