#!/usr/bin/env bash
# Board page speed in headless Chromium against build/wendle-devserver.
# Extra arguments go to bench/page_bench.mjs (e.g. --samples 5).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/page_bench.mjs "$@"
