#!/usr/bin/env bash
# Sets everything up and starts the workstation.
#
#   ./scripts/run.sh           the workstation against your store server (address and session
#                              kept in ~/.local/share/com.quellor.desktop/)
#   ./scripts/run.sh --demo    the workstation against the stand-in store server on a free port,
#                              with data files and a runtime folder of its own that are removed
#                              when it ends
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

demo=false
case "${1:-}" in
  "") ;;
  --demo) demo=true ;;
  *)
    echo "usage: $0 [--demo]" >&2
    exit 2
    ;;
esac

"$root/scripts/setup.sh"

children=()
demo_dir=""
announce=""
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$demo_dir" ]; then rm -rf "$demo_dir"; fi
  if [ -n "$announce" ]; then rm -f "$announce"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it once it accepts connections.
  announce="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$announce" 2>/dev/null &
  children+=($!)
  for _ in $(seq 100); do [ -s "$announce" ] && break; sleep 0.1; done
  [ -s "$announce" ] || { echo "run: could not start Xvfb" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$announce")"
  echo "run: no display found; started a virtual one (Xvfb $DISPLAY). The window is not visible on screen."
  echo "run: a picture of it:  import -display $DISPLAY -window root quellor.png   (see README: watching)"
fi

if $demo; then
  # Data, cache and configuration of their own: the real settings and session files are
  # never read or written, and nothing of the demo is left behind.
  demo_dir="$(mktemp -d "${TMPDIR:-/tmp}/quellor-demo.XXXXXX")"
  export XDG_DATA_HOME="$demo_dir/data" XDG_CACHE_HOME="$demo_dir/cache" XDG_CONFIG_HOME="$demo_dir/config"
  mkdir -p "$XDG_DATA_HOME/com.quellor.desktop" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"

  # A runtime folder of its own, where the single-instance socket lives: the demo never hands
  # over to a workstation the user has running, nor takes the user's later launches. What the
  # desktop session keeps in the user's runtime folder stays reachable by its full path.
  user_runtime="${XDG_RUNTIME_DIR:-}"
  if [ -n "$user_runtime" ]; then
    case "${WAYLAND_DISPLAY:-}" in
      "" | /*) ;;
      *) export WAYLAND_DISPLAY="$user_runtime/$WAYLAND_DISPLAY" ;;
    esac
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$user_runtime/bus" ]; then
      export DBUS_SESSION_BUS_ADDRESS="unix:path=$user_runtime/bus"
    fi
  fi
  export XDG_RUNTIME_DIR="$demo_dir/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"

  # The stand-in store server picks a free port and prints its address first.
  node "$root/tests/fixtures/store-server/server.mjs" >"$demo_dir/store-server.log" 2>&1 &
  children+=($!)
  for _ in $(seq 100); do [ -s "$demo_dir/store-server.log" ] && break; sleep 0.1; done
  store_url="$(head -n 1 "$demo_dir/store-server.log")"
  case "$store_url" in
    http://127.0.0.1:*) ;;
    *) echo "run: the demo store server did not start:" >&2; cat "$demo_dir/store-server.log" >&2; exit 1 ;;
  esac
  # The address is already saved, so the workstation opens on its sign-in view.
  printf '{"web_app_url":"%s"}' "$store_url" >"$XDG_DATA_HOME/com.quellor.desktop/quellor-desktop.json"

  echo "run: demo store server at $store_url; demo data in $demo_dir (removed at the end)"
  echo "run: sign in with e-mail layla@quellor.test and password quellor-demo (store field empty: the"
  echo "run: owner's store with every tab; type south to be a cashier). Close the window to end the demo."
fi

"$root/build/bin/quellor-desktop" &
desktop=$!
children+=("$desktop")
status=0
wait "$desktop" || status=$?
exit "$status"
