#!/bin/sh
# Fails when a CTest name is longer than 120 characters or carries a dump of a test
# parameter: parameterised suites name their cases with a name generator, and every
# gtest_discover_tests call passes NO_PRETTY_VALUES.
set -u
# Listed from a scratch folder that points at this one: `ctest -N` here would replace the
# running suite's Testing/Temporary/LastTest.log.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'subdirs("%s")\n' "$(pwd)" >"$scratch/CTestTestfile.cmake"
names=$(cd "$scratch" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed"; exit 1; }
bad=$(printf '%s\n' "$names" | awk 'length($0) > 120 || /GetParam|byte object/')
if [ -n "$bad" ]; then
  echo "test names longer than 120 characters or with parameter dumps:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "$(printf '%s\n' "$names" | wc -l) test names, none longer than 120 characters"
