#!/usr/bin/env bash
# Frame times of the windowed game beside a peer game under the same software OpenGL: OpenArena's
# bundled timedemo and our hall (map 0) through --profile, all in one run on one private virtual
# display with Mesa's llvmpipe, at the same size. Prints each figure and our frame over the peer's.
#
#   bench/peer_compare.sh [BUILD_DIR] [SECONDS]      (make bench-peer runs it)
#
# OpenArena comes from Debian's package `openarena`; it is installed with apt-get when missing (as
# root, or through sudo). It is not a dependency of the build or the tests.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
seconds=${2:-10}
size=960x540
game="$build/src/main/tulmo"
[ -x "$game" ] || { echo "peer_compare: $game is missing (make build)" >&2; exit 1; }

if ! command -v openarena >/dev/null 2>&1 && [ ! -x /usr/games/openarena ]; then
  echo "peer_compare: installing openarena with apt-get" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y openarena >/dev/null ||
    { echo "peer_compare: could not install openarena" >&2; exit 1; }
fi
openarena=$(command -v openarena || echo /usr/games/openarena)

# Everything below runs on one virtual display.
if [ -z "${PEER_COMPARE_INNER:-}" ]; then
  PEER_COMPARE_INNER=1 exec "$root/tests/gamelib/run_with_xvfb.sh" "$0" "$build" "$seconds"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=${size%x*}
h=${size#*x}

# The peer: its timedemo plays the recorded demo as fast as it can draw and prints
# "N frames S seconds F fps ..." at the end; the mean frame is S / N. Its own home folder keeps
# the player's settings out of it.
echo "OpenArena timedemo demo088-test1 at $size ..." >&2
HOME="$work" timeout 600 "$openarena" +set fs_homepath "$work/oa" +set r_mode -1 +set r_customwidth "$w" \
  +set r_customheight "$h" +set r_fullscreen 0 +set s_initsound 0 +set com_hunkmegs 256 \
  +set timedemo 1 +demo demo088-test1 +set nextdemo quit >"$work/oa.log" 2>&1
peer=$(grep -Eo '[0-9]+ frames,? *[0-9.]+ seconds' "$work/oa.log" | tail -n1)
if [ -z "$peer" ]; then
  echo "peer_compare: no timedemo result from OpenArena; its log:" >&2
  tail -n 20 "$work/oa.log" >&2
  exit 1
fi
frames=$(echo "$peer" | grep -Eo '^[0-9]+')
secs=$(echo "$peer" | grep -Eo '[0-9.]+ seconds' | grep -Eo '^[0-9.]+')
peer_ms=$(awk -v f="$frames" -v s="$secs" 'BEGIN { printf "%.2f", s * 1000 / f }')

# Ours: the median frame of a profile run (autopilot, five bots), with the given extra options.
ours() {
  local log="$work/ours.log"
  echo "tulmo --offline --profile $seconds --size $size --nosync $* ..." >&2
  timeout 900 "$game" --offline --profile "$seconds" --size "$size" --nosync "$@" >"$log" 2>&1
  local line
  line=$(grep -E 'frames: avg' "$log" | tail -n1)
  [ -n "$line" ] || { echo "peer_compare: no profile report from the game:" >&2; tail -n 20 "$log" >&2; echo "nan nan"; return; }
  local median avg
  median=$(echo "$line" | sed -E 's/.*median ([0-9.]+).*/\1/')
  avg=$(echo "$line" | sed -E 's/.*avg ([0-9.]+) ms.*/\1/')
  echo "$median $avg"
}
read -r def_med def_avg < <(ours)
read -r lean_med lean_avg < <(ours --no-msaa --no-post)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a + 0) printf "%.2f", a / b; else print "n/a" }'; }
echo
echo "Under $(glxinfo -B 2>/dev/null | sed -n 's/.*OpenGL renderer string: //p' | head -n1) at $size:"
printf '  %-44s %8s ms a frame (mean, %s frames in %s s)\n' "OpenArena timedemo demo088-test1" "$peer_ms" "$frames" "$secs"
printf '  %-44s %8s ms median (avg %s)  %sx the peer\n' "tulmo hall, default settings" "$def_med" "$def_avg" \
  "$(ratio "$def_med" "$peer_ms")"
printf '  %-44s %8s ms median (avg %s)  %sx the peer\n' "tulmo hall, --no-msaa --no-post" "$lean_med" "$lean_avg" \
  "$(ratio "$lean_med" "$peer_ms")"
