// The command-line parser of main, kept apart from main() so it can be tested.
#pragma once
#include <string>

#include "game/options.h"

namespace cli {

struct Parsed {
    game::Options options;
    bool selftest = false;
    std::string wasm = "server/src/sim.wasm";
    int exitCode = -1;    // 0 after --help, 2 after a bad option; -1 when a mode should run
    std::string out;      // text for standard output (the help line)
    std::string err;      // text for standard error (the one error message)
};

Parsed parse(int argc, const char* const* argv);

// atoi and atof with defined results on overflow: integers saturate at the int32
// limits, numbers beyond the float range become infinities.
int readInt(const std::string& s);
float readFloat(const std::string& s);

}  // namespace cli
