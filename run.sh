#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Wendle.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
if [[ -x build/wendle ]]; then
  exec build/wendle "$@"
fi
# Until the desktop window exists, serve the board to a browser instead.
echo "The desktop app is not built yet; starting the development server on your own Documents folder." >&2
exec build/wendle-devserver --documents-dir "${XDG_DOCUMENTS_DIR:-$HOME/Documents}" \
  --data-dir "${XDG_DATA_HOME:-$HOME/.local/share}/app.wendle" "$@"
