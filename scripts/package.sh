#!/usr/bin/env bash
# Builds the Debian package of the station, the simulator and kv512 into
# build/package; prints the path of the .deb. Install it with
#   sudo apt install ./build/package/kv512-station_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKV512_BUILD_TESTS=OFF -DKV512_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kv512-station_*.deb | head -n1)
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"
echo "$deb"
