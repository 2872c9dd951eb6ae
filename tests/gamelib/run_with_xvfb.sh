#!/usr/bin/env bash
# Runs a command on a private virtual X display with Mesa's software OpenGL.
# Xvfb picks a free display number itself (-displayfd), so parallel runs do not collide; -noreset
# keeps the server up while a test closes its window and opens another.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_with_xvfb: Xvfb is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# Xvfb names its display once it accepts connections; a busy machine can take seconds.
for _ in $(seq 1 1200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "run_with_xvfb: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
# Mesa keeps compiled shaders under the account's home (from the password database, not $HOME);
# where that cannot be written every window compiles afresh, which is slow enough to starve
# timed runs. Keep the cache in the build folder: the nearest folder with a CMakeCache.txt
# above the working folder or the command.
build_folder() {
  local d
  for d in "$PWD" "$(dirname "$(command -v "$1" 2>/dev/null || echo "$1")")"; do
    d=$(cd "$d" 2>/dev/null && pwd -P) || continue
    while [ -n "$d" ] && [ "$d" != / ]; do
      [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
      d=$(dirname "$d")
    done
  done
}
if [ -z "${MESA_SHADER_CACHE_DIR:-}" ]; then
  build=$(build_folder "${1:-}")
  [ -n "$build" ] && mkdir -p "$build/mesa-shader-cache" 2>/dev/null && export MESA_SHADER_CACHE_DIR="$build/mesa-shader-cache"
fi
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
