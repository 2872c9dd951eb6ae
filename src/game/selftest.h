// The --selftest mode: checks, without window or network, that the native simulation and
// the room's WebAssembly build agree, that a lone client's prediction is never corrected
// over a bad network, and that the room's rewound hitboxes reproduce every judged shot.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "net/client_records.h"
#include "net/conditioner.h"

// Prints one line per check and a verdict; 0 when all three passed, else 1. Without node or
// the module the WebAssembly side is skipped, unless `pathGiven` (the user named the path):
// then a missing file fails the determinism check.
int runSelftest(const std::string& wasmPath, bool pathGiven = false);

namespace game {

// The outcome of one self-test match.
struct PlayStats {
    int32_t acks = 0;
    int32_t corrections = 0;
    float worstCorrection = 0.0f;  // cm, the largest the statistics showed after any frame
    // Pellets as the client predicted them and as the room judged them: the two differ around
    // deaths and respawns, which the client learns of a round trip late.
    int32_t shots = 0;     // own predicted pellets
    int32_t verdicts = 0;  // the room's verdicts on own pellets
    int32_t hits = 0;
    // The client keeps the last 12 verdicts beside its predictions; each is counted once below.
    int32_t agreed = 0;    // compared records on whose hit or miss client and room agree
    int32_t exact = 0;     // compared records with an error below 0.01 cm
    int32_t compared = 0;  // records with a player to compare, within the rewind limit
    int32_t clamped = 0;   // records with a player to compare, past the rewind limit
    int32_t nobody = 0;    // records with no player near the shot to compare
    float worstError = 0.0f;
};

// A match against the practice room on a simulated clock of 144 frames a second, as fast
// as the machine allows. The kept shot records are printed to `shotLog` when it is not null.
PlayStats play(int bots, float seconds, net::Conditions conditions, bool fire, std::FILE* shotLog);

// Folds the client's shot records into the record figures of `stats`, one line each to
// `shotLog` when it is not null.
void tallyRecords(const std::deque<net::ShotRecord>& records, PlayStats& stats, std::FILE* shotLog);

bool predictionPassed(const PlayStats& s);
bool lagCompensationPassed(const PlayStats& s);
std::string predictionLine(const PlayStats& s);
std::string lagCompensationLine(const PlayStats& s);

// What asking the WebAssembly build for its hashes came to.
enum class WasmSide {
    Skipped,   // no file at the path, or the program cannot be started
    Answered,  // `line` holds the program's first line of output
    Broken,    // the module did not load, lacks the hash exports, or no answer came: `line` says why
};

// Runs `program` (found on the search path, no shell) on an inline script that loads the
// WebAssembly build at `wasmPath`, given as an argument, and prints its two hashes. The
// first line of output (at most 63 characters) counts if it arrives before the program
// ends or `timeoutSeconds` pass; standard error is discarded.
WasmSide wasmHashLine(const char* program, const std::string& wasmPath, int timeoutSeconds, std::string& line);

// The determinism line for the WebAssembly side's output; `passed` when both hashes match.
std::string wasmResultLine(const std::string& output, uint32_t step, uint32_t room, bool& passed);

}  // namespace game
