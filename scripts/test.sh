#!/usr/bin/env bash
# Sets everything up and runs every test: C++ unit tests, the scan bridge's tests,
# the web application's unit tests and the end-to-end tests of the real binaries.
# Warnings are errors here, the Release configuration that users build is built too, and the
# C++ unit tests also run under the address and undefined-behaviour sanitizers.
#
# The long stages run side by side: once set-up has built the workstation, the Release build
# and the sanitizer build start in the background at a low priority. The web application's unit
# tests, which keep every core busy, run first; then the end-to-end files start in the
# background, and the C++ unit tests and the browser tests run in front of them at a lower
# priority, since the end-to-end tests wait on real windows and real time. Each stage's time is
# printed, and the whole run's at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
run_started=$(date +%s)
since() { echo "$(($(date +%s) - $1)) s"; }

# Runs a stage in front: its title, its output, then its time.
stage() {
  local title=$1 started status=0
  shift
  echo "== $title"
  started=$(date +%s)
  "$@" || status=$?
  if ((status)); then
    echo "-- $title failed after $(since "$started")" >&2
    exit "$status"
  fi
  echo "-- $title: $(since "$started")"
}

# A stage in the background writes its output to a log that ends with its time; `finish`
# waits for it, prints the log's summary (the whole log when it failed) and its time. Each runs
# in a session of its own, so that an early end of the run can stop it with all it started.
background() {
  local log=$1
  shift
  setsid "$BASH" -c 'started=$(date +%s); status=0; "$@" || status=$?; echo "-- took $(($(date +%s) - started)) s"; exit "$status"' \
    background "$@" >"$log" 2>&1 &
  background_jobs+=($!)
}
background_jobs=()
trap 'for pid in "${background_jobs[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
finish() {
  local title=$1 pid=$2 log=$3 summary=$4
  echo "== $title"
  local status=0 kept=() job
  wait "$pid" || status=$?
  # Ended and waited for: its process group id may be handed out again.
  for job in "${background_jobs[@]}"; do [ "$job" = "$pid" ] || kept+=("$job"); done
  background_jobs=("${kept[@]}")
  if ((status == 0)); then
    if [ -n "$summary" ]; then grep -E "$summary" "$log" || true; else grep -v '^-- took ' "$log"; fi
    echo "-- $title: $(tail -n 1 "$log" | sed 's/^-- took //') (collected $(since "$run_started") into the run)"
  else
    cat "$log"
    echo "-- $title failed" >&2
    exit 1
  fi
}

stage "set-up and build (build/)" env QUELLOR_WERROR=ON "$root/scripts/setup.sh"

# The Release workstation, in build-release/, at a lower priority, so the tests keep the
# processor. It packs the web build that set-up has just written, so the two builds never
# write the same files.
release_log="$root/build-release.log"
background "$release_log" sh -c '
  cmake -S "$1" -B "$1/build-release" -DCMAKE_BUILD_TYPE=Release -DQUELLOR_WERROR=ON \
    -DQUELLOR_WEB_BUILD=OFF -DBUILD_TESTING=OFF >/dev/null &&
    nice -n 10 cmake --build "$1/build-release" -j"$(nproc)" --target quellor-desktop' release "$root"
release_build=$!

# The C++ unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/); its result is read at the end.
asan_log="$root/build-asan.log"
background "$asan_log" sh -c '
  cmake -S "$1" -B "$1/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUELLOR_SANITIZE=ON -DQUELLOR_WERROR=ON \
    -DQUELLOR_WEB_BUILD=OFF >/dev/null &&
    nice -n 10 cmake --build "$1/build-asan" -j"$(nproc)" --target quellor_unit_tests whatwg_url_tests &&
    ctest --test-dir "$1/build-asan" --output-on-failure -j"$(nproc)"' asan "$root"
asan_tests=$!

stage "web application unit tests" npm --prefix desktop test --silent

# The scan bridge's tests and the end-to-end files, all at once: each end-to-end file starts
# its own X display, homes and runtime folder (XDG_RUNTIME_DIR), and the store-server fixture
# takes a free port, so they share nothing. The file of launches without a runtime folder is
# left out: its socket is the machine's one path in /tmp, so it runs alone below.
e2e_log="$root/e2e.log"
tmp_socket_test=tests/e2e/single_instance_tmp.test.mjs
e2e_files=()
for file in tests/e2e/*.test.mjs; do
  [ "$file" = "$tmp_socket_test" ] || e2e_files+=("$file")
done
background "$e2e_log" node --test --test-concurrency="$(nproc)" --test-reporter=spec tests/js/ "${e2e_files[@]}"
e2e_tests=$!

stage "C++ unit tests" nice -n 5 ctest --test-dir build --output-on-failure -j"$(nproc)"
stage "store-server fixture and browser end-to-end tests (Chromium, browser fallback platform)" \
  nice -n 5 node --test --test-reporter=spec tests/fixtures/store-server/ tests/browser/

finish "script tests and end-to-end tests, side by side (real binaries under Xvfb; log in e2e.log)" \
  "$e2e_tests" "$e2e_log" ""

# Another run on this machine (from a second clone, say) may use the /tmp socket too: the lock
# keeps such runs of this file apart, and the time spent waiting for it is printed apart.
stage "end-to-end tests of launches without a runtime folder (the /tmp socket), alone" \
  flock "${QUELLOR_TMP_SOCKET_LOCK:-/tmp/com.quellor.desktop_si.sock.lock}" sh -c \
  'echo "-- the /tmp socket lock taken after $(($(date +%s) - $1)) s"; exec node --test --test-reporter=spec "$2"' \
  lock "$(date +%s)" "$tmp_socket_test"

finish "Release build of the workstation (build-release/)" "$release_build" "$release_log" "Built target quellor-desktop"
finish "C++ unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)" \
  "$asan_tests" "$asan_log" "tests passed|tests failed"

echo "== all tests passed in $(since "$run_started")"
