#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seed corpus for a while:
#   scripts/fuzz.sh [build-dir] [seconds per target]
# New inputs a run finds go to <build-dir>/found/<target>/, never into the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
bash scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON \
  -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" --parallel 4
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  found="$build/found/$target"
  mkdir -p "$found"
  echo "fuzzing $target for $seconds s"
  # A single input running past 25 s counts as a hang.
  if ! "$build/$target" -max_total_time="$seconds" -timeout=25 -artifact_prefix="$found-" \
    "$found" "fuzz/corpus/$target" >"$found.log" 2>&1; then
    cat "$found.log"
    echo "$target failed; the failing input is $found-crash-* (or -timeout-, -oom-)"
    exit 1
  fi
  tail -n 2 "$found.log"
done
