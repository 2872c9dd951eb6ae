#!/bin/sh
# check_run.sh EXIT_CODE [PATTERN COUNT]... -- COMMAND [ARG]...
# Runs COMMAND, prints its output, and fails unless it ended with EXIT_CODE and, for each
# pair, exactly COUNT lines of its standard output match the extended regular expression.
set -u
want=$1
shift
checks=""
n=0
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  n=$((n + 1))
  eval "pattern_$n=\$1; count_$n=\$2"
  shift 2
done
[ "$#" -gt 0 ] && shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out"
rc=$?
cat "$out"
status=0
if [ "$rc" -ne "$want" ]; then
  echo "check_run: exit code $rc, wanted $want"
  status=1
fi
i=1
while [ "$i" -le "$n" ]; do
  eval "pattern=\$pattern_$i; count=\$count_$i"
  got=$(grep -cE -- "$pattern" "$out")
  if [ "$got" -ne "$count" ]; then
    echo "check_run: $got lines match '$pattern', wanted $count"
    status=1
  fi
  i=$((i + 1))
done
exit $status
