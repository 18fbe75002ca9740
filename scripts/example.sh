#!/usr/bin/env bash
# Builds the library and runs the example host program on the bundled sample requests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF -DVELMO_BENCH=OFF
cmake --build build --parallel --target velmo_core velmo_example_host
./build/examples/velmo_example_host ./build/libvelmo_core.so examples/requests
