#!/usr/bin/env bash
# Runs every native build of the digest tool and the WebAssembly module under node,
# and fails unless all print identical lines.
set -euo pipefail
wasm="$1"; js="$2"; shift 2
ref=$(node "$js" "$wasm")
[ -n "$ref" ] || { echo "no output from the WebAssembly module"; exit 1; }
status=0
for exe in "$@"; do
  out=$("$exe")
  if [ "$out" != "$ref" ]; then
    echo "MISMATCH: $(basename "$exe") differs from the WebAssembly module:"
    diff <(echo "$ref") <(echo "$out") || true
    status=1
  else
    echo "match: $(basename "$exe")"
  fi
done
echo "$ref"
exit $status
