// The command-line parser of main, kept apart from main() so it can be tested.
#pragma once
#include <string>

#include "game/options.h"

namespace cli {

struct Parsed {
    game::Options options;
    bool selftest = false;
    std::string wasm = "server/src/sim.wasm";
    bool wasmGiven = false;  // --wasm named the path: a missing file fails the self-test
    int exitCode = -1;    // 0 after --help, 2 after a bad option; -1 when a mode should run
    std::string out;      // text for standard output (the help)
    std::string err;      // text for standard error: the one error message, or notes on a run
};

Parsed parse(int argc, const char* const* argv);

// The help: its first line, the option table (kUsage) and every map id with its name.
std::string helpText();

// Whether --map accepts the id: the practice room's maps and the firing range.
bool knownMapId(int id);

// atoi and atof with defined results on overflow: integers saturate at the int32
// limits, numbers beyond the float range become infinities.
int readInt(const std::string& s);
float readFloat(const std::string& s);

}  // namespace cli
