#!/bin/sh
# Runs the game tests straight, as a tester might, with HOME at a folder that holds a look file and
# an identity file readable by others (one a game would replace): nothing in it may change.
# Usage: keeps_home.sh GAME_TESTS
set -u
tests=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
echo ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff >"$home/.tulmo-id"
echo "3 2" >"$home/.tulmo-look"
chmod 644 "$home/.tulmo-id" "$home/.tulmo-look"
touch -d "2020-01-01 00:00:00" "$home/.tulmo-id" "$home/.tulmo-look" "$home"
look() { (cd "$home" && stat -c "%n %a %y" . && ls -lA --time-style=full-iso && cat .tulmo-id .tulmo-look) 2>&1; }
before=$(look)
HOME=$home "$tests" --gtest_brief=1 || { echo "the game tests failed"; exit 1; }
after=$(look)
if [ "$before" != "$after" ]; then
  echo "the game tests changed the home folder they were started with:"
  printf 'before:\n%s\nafter:\n%s\n' "$before" "$after"
  exit 1
fi
echo "the home folder the game tests were started with is as it was"
