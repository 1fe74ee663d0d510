#!/usr/bin/env bash
# Runs every fuzz target for longer than the test suite does.
# Usage: ./fuzz.sh [SECONDS_PER_TARGET]   (default 600)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
for binary in build/fuzz/fuzz_*; do
  target=${binary##*/fuzz_}
  echo "== $target"
  fuzz/run.sh "$binary" "fuzz/corpus/$target" "build/fuzz-work/$target" "${1:-600}"
done
