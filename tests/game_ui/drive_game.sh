#!/bin/sh
# drive_game.sh TULMO
# Plays the real program in a visible window through XTEST like a person: waits for the
# window, walks forward, turns with the mouse, frees the cursor with Tab and quits with
# Escape. Wants exit code 0 well before the run's own time limit. Run under run_with_xvfb.sh.
set -u
tulmo=$1
command -v xdotool >/dev/null 2>&1 || { echo "drive_game: xdotool is missing (scripts/deps.sh installs it)"; exit 1; }
start=$(date +%s)
"$tulmo" --offline --bots 0 --size 480x270 --no-msaa --color 1 --hat cap --mute --seconds 100 &
pid=$!
if ! xdotool search --sync --onlyvisible --name '^tulmo$' >/dev/null 2>&1; then
  echo "drive_game: no window"
  kill "$pid" 2>/dev/null
  exit 1
fi
sleep 3
xdotool keydown w; sleep 1.5; xdotool keyup w
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 30 0; sleep 0.2; done
xdotool key Tab; sleep 1
xdotool key Escape
wait "$pid"
rc=$?
took=$(( $(date +%s) - start ))
echo "drive_game: exit code $rc after ${took} s"
[ "$rc" -eq 0 ] && [ "$took" -lt 90 ]
