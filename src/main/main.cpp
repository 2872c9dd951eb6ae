// tulmo: a multiplayer western shooter. The options, the run modes and the exit codes are the
// text of cli::kUsage in src/main/usage.h, which `tulmo --help` prints with the map ids.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "game/headless.h"
#include "game/run_game.h"
#include "game/selftest.h"
#include "main/cli.h"

namespace {

// The default WebAssembly path is relative to a checkout; run from anywhere else, the
// build's own copy stands in for it.
std::string wasmPath(const std::string& given) {
#ifdef TULMO_WASM_DEFAULT_PATH
    if (given == cli::Parsed{}.wasm && access(given.c_str(), R_OK) != 0) return TULMO_WASM_DEFAULT_PATH;
#endif
    return given;
}

}  // namespace

int main(int argc, char** argv) {
    const cli::Parsed parsed = cli::parse(argc, argv);
    if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
    if (!parsed.err.empty()) std::fputs(parsed.err.c_str(), stderr);
    if (parsed.exitCode >= 0) return parsed.exitCode;
    if (parsed.selftest) return runSelftest(parsed.wasmGiven ? parsed.wasm : wasmPath(parsed.wasm), parsed.wasmGiven);
    if (parsed.options.bot) return game::runHeadless(parsed.options);
    return game::runGame(parsed.options);
}
