#!/usr/bin/env bash
# Release build of the station and the simulator into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKV512_BUILD_TESTS=OFF -DKV512_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
