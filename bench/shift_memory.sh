#!/usr/bin/env bash
# Builds what is needed and prints private dirty memory over a shift's cart work (see
# shift_memory.mjs); the arguments are the number of runs (1 by default) and of customers
# in each part (20 by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake --build "$root/build" --target quellor-driver bare_webview -j"$(nproc)" >/dev/null
exec node "$root/bench/shift_memory.mjs" "$@"
