#!/usr/bin/env bash
# run_with_xvfb.sh judged by what its Xvfb does: many started at once each get a display of their
# own; a server slow to name its display is waited for; one that ends before naming it is tried
# again; one that hangs is reported; no server outlives the script, even one killed outright.
# Usage: xvfb_start_test.sh RUN_WITH_XVFB
set -u
script=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done
real_xvfb=$(command -v Xvfb)
real_sleep=$(command -v sleep)
t=$(mktemp -d)
started=()  # processes of ours still to end at the close
trap 'for p in "${started[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$t"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# Everything below reports on one pipe: the runs, their commands and the stand-ins for Xvfb.
mkfifo "$t/events"
exec {events}<>"$t/events"
next_event() {  # waits for a line; the limit only ends a hang
  read -r -t 600 kind arg rest <&"$events" || { fail "no word in 600 s"; return 1; }
}

# Stand-ins for Xvfb on PATH, each noting its pid first. The "slow" one names its display only
# after the old fixed number of 50 ms polls would have passed (sleep there returns at once).
for mode in real slow fails_once always_fails hangs; do
  mkdir -p "$t/$mode"
  {
    echo '#!/bin/sh'
    echo "echo \"xvfb \$\$\" > '$t/events'"
    case $mode in
      slow) echo "'$real_sleep' 5"
            printf '#!/bin/sh\nexit 0\n' > "$t/$mode/sleep"; chmod +x "$t/$mode/sleep" ;;
      fails_once) echo "[ -e '$t/failed' ] || { touch '$t/failed'; echo 'Fatal server error: test' >&2;"
                  echo "exit 1; }" ;;
      always_fails) echo "echo 'Fatal server error: test' >&2; exit 1" ;;
      hangs) echo "exec '$real_sleep' 1000" ;;
    esac
    echo "exec '$real_xvfb' \"\$@\""
  } > "$t/$mode/Xvfb"
  chmod +x "$t/$mode/Xvfb"
done

# Every Xvfb a case started has ended (one told to stop while starting finishes its start-up
# first; the limit ends a hang).
xvfbs=()
collect_xvfbs() {
  while read -r -t 0.01 kind arg rest <&"$events"; do [ "$kind" = xvfb ] && xvfbs+=("$arg"); done
}
none_left() {
  collect_xvfbs
  local p i
  for p in "${xvfbs[@]}"; do
    for i in $(seq 1200); do kill -0 "$p" 2>/dev/null || break; "$real_sleep" 0.1; done
    kill -0 "$p" 2>/dev/null && { fail "Xvfb $p still runs"; kill -KILL "$p"; }
  done
  xvfbs=()
}
run() {  # mode, then the command; output in $t/out and $t/err
  PATH="$t/$1:$PATH" "$script" "${@:2}" > "$t/out" 2> "$t/err"
}
expect() {  # rc wanted, text wanted in the error output ('' for none), rc seen
  local before=$failures
  [ "$3" -eq "$1" ] || fail "exit status $3, wanted $1"
  [ -z "$2" ] || grep -qF -- "$2" "$t/err" || fail "no \"$2\" in its errors"
  [ "$failures" -eq "$before" ] || { echo "--- its errors:"; cat "$t/err"; }
}

case="many at once"
# Sixteen runs whose commands hold their displays until all have one: each got its own.
n=16
for i in $(seq "$n"); do
  (
    PATH="$t/real:$PATH" "$script" sh -c \
      'g=$(xdotool getdisplaygeometry) && echo "ready $DISPLAY $g" > "$1" && read -r _ < "$2"' \
      sh "$t/events" "$t/gate" > "$t/out.$i" 2> "$t/err.$i"
    echo "end $i $?" > "$t/events"
  ) &
  started+=($!)
done
mkfifo "$t/gate"
exec {gate}<>"$t/gate"
ready=0 ended=0
while [ $((ready + ended)) -lt "$n" ] && next_event; do
  case $kind in
    ready) ready=$((ready + 1)); echo "$arg $rest" >> "$t/displays" ;;
    end) ended=$((ended + 1)); echo "$arg $rest" >> "$t/ends" ;;
    xvfb) xvfbs+=("$arg") ;;
  esac
done
[ "$ready" -eq "$n" ] || fail "$ready of $n runs had a display at once"
for i in $(seq "$n"); do echo go; done >&"$gate"
while [ "$ended" -lt "$n" ] && next_event; do
  case $kind in
    end) ended=$((ended + 1)); echo "$arg $rest" >> "$t/ends" ;;
    xvfb) xvfbs+=("$arg") ;;
  esac
done
while read -r i rc; do
  [ "$rc" -eq 0 ] || { fail "run $i ended with $rc:"; cat "$t/err.$i"; }
done < "$t/ends"
[ -z "$(cut -d' ' -f1 "$t/displays" | sort | uniq -d)" ] || fail "a shared display: $(cat "$t/displays")"
[ "$(cut -d' ' -f2- "$t/displays" | sort -u)" = "1280 800" ] || fail "sizes: $(cat "$t/displays")"
none_left

case="slow to name its display"
run slow xdotool getdisplaygeometry; expect 0 "" $?
[ "$(cat "$t/out")" = "1280 800" ] || fail "it printed: $(cat "$t/out")"
none_left

case="ends before naming its display, then starts"
run fails_once xdotool getdisplaygeometry
expect 0 "Xvfb ended (exit status 1) before naming its display" $?
[ "$(cat "$t/out")" = "1280 800" ] || fail "it printed: $(cat "$t/out")"
none_left

case="always ends before naming its display"
run always_fails touch "$t/ran"
expect 1 "Xvfb did not start: it ended three times before naming a display" $?
[ ! -e "$t/ran" ] || fail "the command ran without a display"
none_left

case="hangs without naming its display"
TULMO_XVFB_START_LIMIT=2 run hangs touch "$t/ran"
expect 1 "Xvfb did not start: it named no display in 2 s and still runs" $?
[ ! -e "$t/ran" ] || fail "the command ran without a display"
none_left

# The script killed outright while its command runs, or stopped while it waits for a display.
case="killed while its command runs"
PATH="$t/real:$PATH" "$script" sh -c 'echo "ready $$" > "$1"; exec "$2" 1000' \
  sh "$t/events" "$real_sleep" 2> "$t/err" &
runner=$!
while next_event && [ "$kind" != ready ]; do [ "$kind" = xvfb ] && xvfbs+=("$arg"); done
started+=("$arg")
kill -KILL "$runner"
wait "$runner" 2>/dev/null
none_left

case="stopped while it waits for a display"
PATH="$t/slow:$PATH" "$script" touch "$t/ran" 2> "$t/err" &
runner=$!
while next_event && [ "$kind" != xvfb ]; do :; done
xvfbs+=("$arg")
kill -TERM "$runner"
wait "$runner"; rc=$?
[ "$rc" -eq 143 ] || fail "exit status $rc, wanted 143"
[ ! -e "$t/ran" ] || fail "the command ran"
none_left

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
