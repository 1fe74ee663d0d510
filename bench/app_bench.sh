#!/usr/bin/env bash
# Desktop app start-up time and memory beside a bare web-view window, under a
# private Xvfb. Needs build/wendle and build/bench/wendle_floor (./bench.sh
# builds both). Extra arguments go to bench/app_bench.py (e.g. --runs 3).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/wendle || ! -x build/bench/wendle_floor ]]; then
  echo "app_bench: build/wendle or build/bench/wendle_floor is missing; skipped" >&2
  exit 0
fi
python3 bench/app_bench.py "$@"
