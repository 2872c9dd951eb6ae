#!/bin/sh
# check_shot.sh PNG_PROBE PICTURE WIDTH HEIGHT [PROBE ARG]... -- COMMAND [ARG]...
# Runs COMMAND (which should write PICTURE), wants exit code 0, then checks the picture with
# png_probe. The picture is left in place for people to look at.
set -u
probe=$1
picture=$2
width=$3
height=$4
shift 4
args=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  args="$args $1"
  shift
done
[ "$#" -gt 0 ] && shift
rm -f "$picture"
"$@"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "check_shot: exit code $rc, wanted 0"
  exit 1
fi
# shellcheck disable=SC2086
"$probe" "$picture" "$width" "$height" $args
