#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all (or those named).
#   scripts/bench.sh [bench_name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKV512_BUILD_TESTS=OFF -DKV512_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j"$(nproc)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
runtime=$(mktemp -d /tmp/kv512-bench-XXXXXX); chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
trap 'rm -rf "$runtime"' EXIT
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    mapfile -t names < <(find build/bench/bench -type f -executable -name 'bench_*' -printf '%f\n' | sort)
fi
for n in "${names[@]}"; do
    exe=$(find build/bench/bench -type f -executable -name "$n" | head -1)
    echo "== $n"
    "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
