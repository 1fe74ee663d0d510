#!/usr/bin/env bash
# run.sh BINARY SEED_CORPUS WORK_DIR SECONDS
# Replays the seed corpus, then fuzzes for SECONDS. New inputs go to WORK_DIR,
# never into the repository's corpus.
set -euo pipefail
binary=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work"
exec "$binary" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/"
