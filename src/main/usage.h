// The program's options, modes and exit codes: the text `tulmo --help` prints after its first
// line, followed by the map ids and names. Kept as text so that the help and this source
// never differ.
#pragma once

namespace cli {

// A raw string, so the line breaks and quotes stay as written. helpText puts its own usage line
// before this text and the map list after it, which is why the text opens with the description.
// The ranges and defaults given here are also spelled out in parse's error messages, so changing a
// limit means changing both texts. The exit codes listed at the end are the ones main passes
// through from parse or from the chosen mode.
inline constexpr char kUsage[] = R"(tulmo: a multiplayer western shooter. One mode runs per start:
  tulmo --selftest [--wasm PATH]   compare native and WebAssembly builds, measure the netcode
  tulmo --bot [options]            a headless client steered by the autopilot
  tulmo [options]                  the windowed game

Options (read left to right; a later option overrides an earlier one; a value is the next
argument, whatever it looks like; N and ID are whole numbers, X, MS, PCT, S and T decimal
numbers, and a missing, malformed or out-of-range value is a bad option):
  --server URL        room server address: scheme, host and port only, ws://HOST:PORT or
                      wss://HOST[:PORT] (http:// is taken as ws://, https:// as wss://, over
                      TLS; one trailing "/" allowed); the room's path and query are added to it
  --offline           play in the in-process practice room (empty server)
  --room NAME         room name (default "saloon")
  --name NAME         player name (default "Player"); the room keeps the printable ASCII of
                      its first 15 bytes, where a letter with an accent takes two ("Zoë
                      Jürgen" plays as "Zo Jrgen"), and the game says so at start when the
                      name it plays by differs from the one given
  --bots N            bots wanted in the room, 0 to 11 (default 5); on a server only the
                      player whose Hello creates the room sets them, later joins change nothing
  --skill X           bot skill, 0 to 1 (default 0.55); on a server, as with --bots
  --lag MS            simulated round-trip lag in milliseconds, 0 to 2000. A shot is judged
                      as others were shown, the round trip plus the interpolation delay (67 ms
                      without jitter) back; the room rewinds at most 367 to 383 ms, so above
                      about 280 ms of lag (less with jitter) shots are judged at that limit,
                      not where others were shown
  --jitter MS         simulated jitter in milliseconds, 0 to 500
  --loss PCT          percentage of stalled messages (delayed, never dropped), 0 to 100
  --bot               run the headless client
  --autopilot         let the autopilot steer the windowed game
  --spectate          watch instead of play
  --debug             open the debug panel (F1) at start
  --fullscreen        borderless full screen
  --windowed          a window (default)
  --mute              no audio
  --no-post           no post-processing
  --seconds S         end the run S seconds after the first frame of the game world (or of
                      the connection screen, while no room has let us in); 0 or less: no limit
  --screenshot PATH   write a PNG of the game to PATH (a name ending in .png) when the run ends
                      and name it on standard error; the windowed game only; the window stays
                      hidden, no audio, no dressing room; without --seconds the run ends
                      (taking its shot) after 10 s
  --view X Y Z YAW PITCH   fixed camera (degrees); implies --spectate
  --weapon NAME       force a gun in the practice room: pistol, shotgun, sniper, smg, lever,
                      coach, subgun or carbine
  --map ID            first map of the practice room: an id from the list below
  --firingrange       start on the firing range
  --color N           player colour 0-11 (the remainder by 12): 0 red, 1 sky blue, 2 yellow,
                      3 green, 4 indigo, 5 orange, 6 purple, 7 white, 8 teal, 9 pink, 10 lime,
                      11 salmon; one that another player in the room wears is not given, and
                      the chat says which you play
  --hat NAME          none, cowboy, tophat, beanie, cap, party or crown
  --dress             open the dressing room at start
  --say TEXT          send a chat line after connecting
  --chat-open         with --say: once that line is sent, open the chat entry holding the line
                      "gg, rematch on castle peak?" to edit or send with Enter; alone, nothing
  --round-shot        with --screenshot: take the shot while a sniper round is in flight
                      10 to 30 units out; without --seconds the run waits up to 300 s for one
  --menu              start with the pause menu open (scoreboard, keys, map picker)
  --killcam-shot [T]  with --screenshot: the shot at point T (0-1, default 0.5) of the killcam
                      replay; without --seconds the run waits up to 300 s for one
  --final-killcam-shot [T]  the same for the final killcam
  --profile S         profile for S seconds (20 if 0 or less) with autopilot, muted, hidden
                      window, after a 2 s warm-up; prints a report of frame times and stages
  --nosync            the profiler does not wait for the GPU at each stage (true frame rate)
  --no-msaa           no multisampling and no edge filter
  --msaa              4x multisampling even on a software renderer (by default a software
                      renderer gets no multisampling and an edge filter in the post pass)
  --lowdpi            no high-DPI window
  --size WxH          window size, at least 320x200 (default 1600x900)
  --selftest          run the self-test
  --wasm PATH         the room's WebAssembly build for the self-test (default server/src/sim.wasm;
                      a path given here that does not exist fails the self-test)
  --help, -h          this text

With --server the game keeps its identity for room hosts in .tulmo-id in the home folder
(HOME, else USERPROFILE): made once, readable by its user alone, never shown. Each host is
given only a value made from it for that host, so two hosts cannot tell by it that they saw
the same player; both still see the name, the address and the look.

Exit codes: 0 after --help, 2 for a bad option (an unknown option, a missing or malformed
value, a value out of its range, a map id not in the list below, --screenshot without the
window; one line on standard error says what it takes),
otherwise the mode's own result: the self-test 0 when every check passed, else 1; the
headless client 1 when its connection ends, else 0; the windowed game 1 when it ends with its
connection refused or lost or its screenshot unwritten, else 0.
)";

}  // namespace cli
