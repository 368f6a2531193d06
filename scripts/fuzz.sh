#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60). Not part of the test run.
#
#   ./scripts/fuzz.sh [seconds per target] [target ...]
#
# New inputs that widen coverage go to build-fuzz/corpus/<target>; the seeds in
# fuzz/corpus/<target> are only read. A crash leaves its input in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true

packages=(clang-14 libfuzzer-14-dev libclang-rt-14-dev libbrotli-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$root/scripts/setup.sh" >/dev/null # packages, web build and generated sources of the main build

build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLOR_FUZZ=ON -DBUILD_TESTING=OFF -DQUELLOR_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  echo "== $target (${seconds} s)"
  mkdir -p "$build/corpus/$target"
  if ! (cd "$build/findings" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        "$build/corpus/$target" "$root/fuzz/corpus/$target" 2>"$build/findings/$target.log"); then
    failed+=("$target")
    tail -n 40 "$build/findings/$target.log"
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/findings/$target.log" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]} (inputs and logs in $build/findings)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a finding"
