#!/usr/bin/env bash
# Builds the library and runs every test: scripts/test.sh [build-dir] [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
bash scripts/install-deps.sh
# Explicit options: a build folder configured by scripts/example.sh has tests turned off.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=ON -DVELMO_BENCH=ON "$@"
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)"
