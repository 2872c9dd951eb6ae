#!/bin/sh
# targets_out_of_memory.sh TULMO
# Under run_with_xvfb.sh: the game waits on the screen of a refused connection, its address space
# is then capped a little above what it uses, and its window is made larger than the render
# targets of the new size can fit in. The run must end at once, in one line naming the target,
# its size and "out of memory", with code 1: not go on drawing without it.
set -u
tulmo=$1
for tool in xdotool prlimit; do
  command -v "$tool" >/dev/null 2>&1 || { echo "targets_out_of_memory: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$tulmo" --server ws://127.0.0.1:1 --size 480x270 --no-msaa --mute 2>"$err" &
pid=$!
fail() {
  echo "targets_out_of_memory: $1"
  cat "$err"
  kill "$pid" 2>/dev/null
  exit 1
}
window=$(xdotool search --sync --onlyvisible --name '^tulmo$' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "no window"
for _ in $(seq 1 600); do
  grep -q '^disconnected: ' "$err" && break
  kill -0 "$pid" 2>/dev/null || fail "ended before the connection was refused"
  sleep 0.1
done
grep -q '^disconnected: ' "$err" || fail "the connection was not refused"
# 200 MB more than now; a 4096x4096 window's targets need over 400 MB.
used=$(awk '/^VmSize:/ {print $2}' "/proc/$pid/status")
prlimit --pid "$pid" --as=$(( (used + 200 * 1024) * 1024 )) || fail "prlimit failed"
xdotool windowsize "$window" 4096 4096
# At once means at the next frame; a run still going after a minute goes on for good.
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running a minute after the window grew"
wait "$pid"
rc=$?
cat "$err"
lines=$(grep -vc '^disconnected: ' "$err")
if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] ||
   ! grep -qE '^tulmo: the render target for .+ cannot be made at [0-9]+x[0-9]+: out of memory$' "$err"; then
  echo "targets_out_of_memory: exit code $rc, $lines lines besides the disconnection; wanted 1 and the one line"
  exit 1
fi
