#!/usr/bin/env bash
# Builds what is needed and prints private dirty memory over rounds of a shift's cart work
# (see shift_memory.mjs); the arguments are the number of rounds (4 by default) and of
# customers in each round (50 by default: 1,100 cart changes and 50 sales).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake --build "$root/build" --target quellor-driver bare_webview -j"$(nproc)" >/dev/null
exec node "$root/bench/shift_memory.mjs" "$@"
