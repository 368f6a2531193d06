#!/usr/bin/env bash
# Sets everything up and starts the workstation.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it once it accepts connections.
  announce="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$announce" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$announce"' EXIT
  for _ in $(seq 100); do [ -s "$announce" ] && break; sleep 0.1; done
  [ -s "$announce" ] || { echo "run: could not start Xvfb" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$announce")"
  echo "run: no display found; started a virtual one (Xvfb $DISPLAY). The window is not visible on screen."
fi
"$root/build/bin/quellor-desktop"
