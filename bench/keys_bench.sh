#!/usr/bin/env bash
# Board keys (arrow, page, Ctrl+End) in the real window at 10,000 memos,
# timed through the X server. Needs build/wendle (./bench.sh builds it).
# Extra arguments go to bench/keys_bench.py (e.g. --samples 5).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/wendle ]]; then
  echo "keys_bench: build/wendle is missing; skipped" >&2
  exit 0
fi
python3 bench/keys_bench.py "$@"
