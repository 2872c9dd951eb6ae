// tulmo: a multiplayer western shooter. One mode runs per start:
//   tulmo --selftest [--wasm PATH]   compare native and WebAssembly builds, measure the netcode
//   tulmo --bot [options]            a headless client steered by the autopilot
//   tulmo [options]                  the windowed game
//
// Options (read left to right; a later option overrides an earlier one; values are the
// next argument, whatever it looks like; numbers read like atoi/atof, text with no number is 0):
//   --server URL        room server address (ws:// or wss://); the room path and query are appended
//   --offline           play in the in-process practice room (empty server)
//   --room NAME         room name (default "saloon")
//   --name NAME         player name (default "Player"; at most 15 characters are kept)
//   --bots N            bots wanted in the room (default 5)
//   --skill X           bot skill, 0 to 1 (default 0.55)
//   --lag MS            simulated round-trip lag in milliseconds
//   --jitter MS         simulated jitter in milliseconds
//   --loss PCT          percentage of stalled messages (delayed, never dropped)
//   --bot               run the headless client
//   --autopilot         let the autopilot steer the windowed game
//   --spectate          watch instead of play
//   --debug             open the debug panel (F1) at start
//   --fullscreen        borderless full screen;  --windowed  a window (default)
//   --mute              no audio
//   --no-post           no post-processing
//   --seconds S         end the run after S seconds (0 or less: no limit)
//   --screenshot PATH   write a PNG of the game to PATH when the run ends; the window stays
//                       hidden, no audio, no dressing room; without --seconds the run ends
//                       (taking its shot) after 10 s unless a killcam or round shot ends it first
//   --view X Y Z YAW PITCH   fixed camera (degrees); implies --spectate
//   --weapon NAME       force a gun in the practice room: pistol, shotgun, sniper, smg, lever,
//                       coach, subgun or carbine
//   --map ID            first map of the practice room (0-14, 200 the firing range)
//   --firingrange       start on the firing range
//   --color N           player colour 0-11 (the remainder by 12)
//   --hat NAME          none, cowboy, tophat, beanie, cap, party or crown
//   --dress             open the dressing room at start
//   --say TEXT          send a chat line after connecting
//   --chat-open         open the chat entry
//   --round-shot        with --screenshot: take the shot while a sniper round is in flight
//                       10 to 30 units out (else when the run's time is up)
//   --menu              show the pause menu (scoreboard, keys, map picker) all the time
//   --killcam-shot [T]  screenshot at point T (0-1, default 0.5) of the killcam replay
//   --final-killcam-shot [T]  the same for the final killcam
//   --profile S         profile for S seconds (20 if 0 or less) with autopilot, muted, hidden
//                       window, after a 2 s warm-up; prints a report of frame times and stages
//   --nosync            the profiler does not wait for the GPU at each stage (true frame rate)
//   --no-msaa           no multisampling and no edge filter
//   --msaa              4x multisampling even on a software renderer (by default a software
//                       renderer gets no multisampling and an edge filter in the post pass)
//   --lowdpi            no high-DPI window
//   --size WxH          window size, at least 320x200 (default 1600x900)
//   --selftest          run the self-test
//   --wasm PATH         the room's WebAssembly build for the self-test
//                       (default server/src/sim.wasm)
//   --help, -h          point here
//
// Exit codes: 0 after --help, 2 for a bad option, otherwise the mode's own result.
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
    if (parsed.selftest) return runSelftest(wasmPath(parsed.wasm));
    if (parsed.options.bot) return game::runHeadless(parsed.options);
    return game::runGame(parsed.options);
}
