#!/usr/bin/env bash
# Builds what is needed and prints the cashier screen's figures (see cashier.mjs); the
# argument is the number of runs (1 by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake --build "$root/build" --target quellor-driver -j"$(nproc)" >/dev/null
exec node "$root/bench/cashier.mjs" "$@"
