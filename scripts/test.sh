#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV512_SANITIZE=ON \
      -DKV512_BUILD_TESTS=ON -DKV512_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8
runtime=$(mktemp -d /tmp/kv512-test-XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
trap 'rm -rf "$runtime"' EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# Fuzz stage: the frame receiver and the dispatcher under libFuzzer and
# AddressSanitizer for a short run (clang; the target is tests/fuzz).
fuzz=build/fuzz
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
      -DKV512_BUILD_FUZZ=ON -DKV512_BUILD_TESTS=OFF -DKV512_BUILD_BENCH=OFF -DKV512_WERROR=ON
cmake --build "$fuzz" -j"$(nproc)" --target fuzz_link
ctest --test-dir "$fuzz/tests/fuzz" --output-on-failure
