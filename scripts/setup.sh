#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then builds the workstation.
# Safe to run again: it installs and rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libidn2-dev libicu-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-xkb-utils x11-utils imagemagick hyperfine
  chromium fonts-noto-core fonts-noto-color-emoji
  e2fsprogs mount util-linux passwd
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Vite 7 needs Node.js 20.19 or later in the 20 line, else 22.12 or later; Debian 12's own
# nodejs is 18, so say so here rather than fail later inside the web build.
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit((a === 20 && b >= 19) || (a === 22 && b >= 12) || a > 22 ? 0 : 1)'; then
  echo "setup: Node.js 20.19 or later in the 20 line, or 22.12 or later, is needed; found $(node --version)" >&2
  echo "setup: install a newer Node.js first (NodeSource's nodejs package, say); the README's first lines say how" >&2
  exit 1
fi

# The web application's packages, exactly as locked.
if [ ! -d "$root/desktop/node_modules" ] || [ "$root/desktop/package-lock.json" -nt "$root/desktop/node_modules/.package-lock.json" ]; then
  echo "setup: installing the web application's packages"
  npm --prefix "$root/desktop" ci --no-audit --no-fund --loglevel=error
fi

# QUELLOR_WERROR=ON (the test run, CI) turns warnings into errors; otherwise the cached choice stays.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUELLOR_WERROR:+-DQUELLOR_WERROR="$QUELLOR_WERROR"} >/dev/null
cmake --build "$root/build" -j"$(nproc)"
