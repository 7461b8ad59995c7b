#!/usr/bin/env bash
# Builds the Debian package of the station, the simulator and kv512 into
# build/package, checks its desktop entry with desktop-file-validate and the
# package with lintian (any error fails), and prints the path of the .deb.
# Install it with
#   sudo apt install ./build/package/kv512-station_*.deb
# The Maintainer field comes from DEBFULLNAME and DEBEMAIL when both are set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

build=build/package
maintainer=()
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    maintainer=(-DKV512_MAINTAINER="$DEBFULLNAME <$DEBEMAIL>")
fi
# Debian's hardening flags (stack protector, fortified functions, full RELRO
# with immediate binding, format checks) as a Debian package build sets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DKV512_BUILD_TESTS=OFF -DKV512_BUILD_BENCH=OFF "${maintainer[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/kv512-station_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kv512-station_*.deb | head -n1)
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"

echo "== desktop-file-validate"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/kv512-station.desktop"
echo "no complaint"

echo "== lintian"
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error --display-info "$deb"
echo "no error"
echo "$deb"
