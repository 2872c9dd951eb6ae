#!/usr/bin/env bash
# Runs a command on a private virtual X display with Mesa's software OpenGL.
# Xvfb picks a free display number itself (-displayfd) and names it on a pipe once it accepts
# connections, so parallel runs do not collide; -noreset keeps the server up while a test closes
# its window and opens another.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_with_xvfb: Xvfb is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
dir=$(mktemp -d) || exit 1
xvfb='' out=''

# Ends our own Xvfb, and only it, on every way out. Its stdout is our pipe: the pipe's end says
# the server has gone. A server still starting heeds the request only once started; one stuck
# there gets a kill after a minute.
stop_xvfb() {
  [ -n "$xvfb" ] || return 0
  kill "$xvfb" 2>/dev/null
  local _ rc
  while :; do read -r -t 60 _ <&"$out"; rc=$?; [ "$rc" -eq 0 ] || break; done
  [ "$rc" -gt 128 ] && kill -KILL "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  exec {out}<&-
  xvfb=''
}
trap 'stop_xvfb; rm -rf "$dir"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Should this shell be killed outright, the kernel still stops its Xvfb.
pdeath=()
setpriv --pdeathsig TERM true 2>/dev/null && pdeath=(setpriv --pdeathsig TERM)

# Starting Xvfb loads Mesa for GLX, probes every core and compiles a keymap: on a machine with
# every core busy that is tens of seconds. So wait for what the server does: it names its display
# or it ends. The limit only ends a hang (a GL test's own limit is 20 minutes).
limit=${TULMO_XVFB_START_LIMIT:-600}
# Returns 0 with $display set, 1 if Xvfb ended first, 2 if it neither named one nor ended.
start_xvfb() {
  exec {out}< <(exec "${pdeath[@]}" Xvfb "$@" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp \
                  -noreset 3>&1 2>"$dir/xvfb.log" </dev/null)
  xvfb=$!
  local rc
  while :; do
    display=''
    read -r -t "$limit" display <&"$out"
    rc=$?
    [[ $display =~ ^[0-9]+$ ]] && return 0
    [ "$rc" -eq 0 ] || break
  done
  [ "$rc" -gt 128 ] && return 2
  wait "$xvfb"
  status=$?
  exec {out}<&-
  xvfb=''
  return 1
}

# Xvfb can end before naming a display, e.g. when another account's server left its keymap file
# for that number in /tmp. The search would pick the same number again, so try twice more on
# displays picked at random.
for try in 1 2 3; do
  if [ "$try" -eq 1 ]; then start_xvfb; else start_xvfb ":$((1000 + RANDOM % 30000))"; fi
  case $? in
    0) break ;;
    1) echo "run_with_xvfb: Xvfb ended (exit status $status) before naming its display:" >&2
       sed 's/^/  /' "$dir/xvfb.log" >&2 ;;
    2) echo "run_with_xvfb: Xvfb did not start: it named no display in $limit s and still runs" >&2
       cat "$dir/xvfb.log" >&2
       exit 1 ;;
  esac
  if [ "$try" -eq 3 ]; then
    echo "run_with_xvfb: Xvfb did not start: it ended three times before naming a display" >&2
    exit 1
  fi
done
export DISPLAY=":$display"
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
"$@" {out}<&-
exit $?
