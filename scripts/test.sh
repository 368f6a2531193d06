#!/usr/bin/env bash
# Sets everything up and runs every test: C++ unit tests, the scan bridge's tests,
# the web application's unit tests and the end-to-end tests of the real binaries.
# Warnings are errors here, the Release configuration that users build is built too, and the
# C++ unit tests also run under the address and undefined-behaviour sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUELLOR_WERROR=ON "$root/scripts/setup.sh"
cd "$root"

# The Release workstation, in build-release/, beside the first tests and at a lower priority, so
# the tests keep the processor. It packs the web build that setup has just written, so the two
# builds never write the same files.
release_log="$root/build-release.log"
(
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUELLOR_WERROR=ON \
    -DQUELLOR_WEB_BUILD=OFF -DBUILD_TESTING=OFF >/dev/null &&
    nice -n 10 cmake --build "$root/build-release" -j"$(nproc)" --target quellor-desktop
) >"$release_log" 2>&1 &
release_build=$!

# The C++ unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), beside the other tests; its result is read at the end.
asan_log="$root/build-asan.log"
(
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUELLOR_SANITIZE=ON -DQUELLOR_WERROR=ON \
    -DQUELLOR_WEB_BUILD=OFF >/dev/null &&
    nice -n 10 cmake --build "$root/build-asan" -j"$(nproc)" --target quellor_unit_tests whatwg_url_tests &&
    ctest --test-dir "$root/build-asan" --output-on-failure -j"$(nproc)"
) >"$asan_log" 2>&1 &
asan_tests=$!
trap 'kill "$release_build" "$asan_tests" 2>/dev/null || true' EXIT

echo "== C++ unit tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== web application unit tests"
npm --prefix desktop test --silent

echo "== store-server fixture and browser end-to-end tests (Chromium, browser fallback platform)"
node --test --test-reporter=spec tests/fixtures/store-server/ tests/browser/

echo "== Release build of the workstation (build-release/)"
if wait "$release_build"; then
  echo "built build-release/bin/quellor-desktop"
else
  cat "$release_log"
  echo "the Release build failed" >&2
  exit 1
fi

echo "== script tests and end-to-end tests (real binaries under Xvfb)"
# One at a time: the test of the single-instance fallback uses the shared socket path in /tmp.
node --test --test-concurrency=1 --test-reporter=spec tests/js/ tests/e2e/

echo "== C++ unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
if wait "$asan_tests"; then
  grep -E "tests passed|tests failed" "$asan_log"
else
  cat "$asan_log"
  echo "the sanitizer run of the unit tests failed" >&2
  exit 1
fi
