#!/usr/bin/env bash
# Builds what is needed and prints the start-up and memory figures (see startup_memory.mjs):
#   bench/startup_memory.sh [runs] [--no-chromium]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake --build "$root/build" --target quellor-driver bare_webview frame_watch -j"$(nproc)" >/dev/null
exec node "$root/bench/startup_memory.mjs" "$@"
