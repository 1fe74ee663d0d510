#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints the tables for bench/README.md.
# Results are figures to read, not pass/fail checks.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
mkdir -p build/bench-results
build/bench/wendle_bench --benchmark_min_time=0.5 --benchmark_out=build/bench-results/commands.json \
  --benchmark_out_format=json "$@"
python3 bench/report.py build/bench-results/commands.json
if [[ -x bench/page_bench.sh ]]; then bench/page_bench.sh; fi
if [[ -x bench/app_bench.sh ]]; then bench/app_bench.sh; fi
if [[ -x bench/keys_bench.sh ]]; then bench/keys_bench.sh; fi
