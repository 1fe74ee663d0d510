#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j2 "$@"
