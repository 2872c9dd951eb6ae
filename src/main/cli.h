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

// Whole-argument readers: blanks around the value are allowed, anything else after it is
// not. An integer is an optional sign and digits within int32; a number is a finite decimal
// (optional sign, digits with an optional point and exponent) within the float range.
// On false the output is left alone.
bool readInt(const std::string& s, int& out);
bool readNumber(const std::string& s, float& out);
// WIDTHxHEIGHT: two integers around one "x" (no lower limit here).
bool readSize(const std::string& s, int& width, int& height);

}  // namespace cli
