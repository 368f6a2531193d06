#!/usr/bin/env bash
# Sets everything up and runs every test: C++ unit tests, the scan bridge's tests,
# the web application's unit tests and the end-to-end tests of the real binaries.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cd "$root"

echo "== C++ unit tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== web application unit tests"
npm --prefix desktop test --silent

echo "== store-server fixture and browser end-to-end tests (Chromium, browser fallback platform)"
node --test --test-reporter=spec tests/fixtures/store-server/ tests/browser/

echo "== script tests and end-to-end tests (real binaries under Xvfb)"
# One at a time: the test of the single-instance fallback uses the shared socket path in /tmp.
node --test --test-concurrency=1 --test-reporter=spec tests/js/ tests/e2e/
