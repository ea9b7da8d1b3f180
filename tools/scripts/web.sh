#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds the web build and serves its page on http://127.0.0.1:8000/ (or the
# port given), opening it in the browser where one can be started. The page needs an
# http://127.0.0.1 or https address: a file:// page has no private storage.
set -euo pipefail
cd "$(dirname "$0")/../.."
port=${1:-8000}
tools/scripts/install-packages.sh
cmake --preset web >/dev/null
cmake --build --preset web
address="http://127.0.0.1:$port/"
echo "Serving the page at $address (Ctrl+C stops)"
if command -v xdg-open >/dev/null && [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  (sleep 1 && xdg-open "$address" >/dev/null 2>&1) &
fi
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
