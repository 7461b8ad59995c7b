#!/usr/bin/env bash
# Photographs one window of the station under Xvfb and prints the PNG's path.
#   scripts/screenshot.sh [window] [output.png]
# window: object name of the window (FMain, FSterowanie, FWyjscia,
# FPodgladSilniki, FPodgladWejscia, FParametrLiczbowy, FInfo, FKompilacja,
# FLog, FPass, or FWykresRuchu once KV512_PRESS has opened it); default
# FMain. A secondary window is opened as the operator opens it (its
# main-window button, which needs the link for most: KV512_SIM=1) and is
# photographed where the station puts it.
# KV512_PANEL=<command type> opens that panel of FParametrLiczbowy (17, the
# driver panel, as direct configuration).
# KV512_OPEN=<file.pri> starts the station with that program file on its
# command line, as a file manager opens it.
# KV512_SIM=1 starts kv512-sim beside the station (in a private runtime
# folder) and presses "Połącz", so the shot shows the link up; KV512_SIM=3
# starts three, and "Połącz" asks which one (FWyborUrzadzenia).
set -euo pipefail
cd "$(dirname "$0")/.."
window=${1:-FMain}
out=${2:-$PWD/build/screenshot-$window.png}

if [ ! -x build/release/app/kv512-station ] || [ "${KV512_REBUILD:-1}" = 1 ]; then
    scripts/build.sh >&2
fi

display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
station=""
sim=""
runtime=""
cleanup() {
    [ -n "$station" ] && kill "$station" 2>/dev/null || true
    # shellcheck disable=SC2086
    [ -n "$sim" ] && kill $sim 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
trap cleanup EXIT INT TERM
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

connect=0
if [ "${KV512_SIM:-0}" -ge 1 ]; then
    runtime=$(mktemp -d /tmp/kv512-shot-run-XXXXXX)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    # KV512_SIM=N: N simulators, each of its own serial number ("Połącz"
    # then asks which one: FWyborUrzadzenia).
    for n in $(seq "$KV512_SIM"); do
        build/release/sim/kv512-sim --quiet --no-state --print-path </dev/null >"$runtime/sim$n.log" 2>&1 &
        sim="$sim $!"
        for _ in $(seq 100); do [ -s "$runtime/sim$n.log" ] && break; sleep 0.1; done
    done
    connect=1
fi

arguments=()
if [ -n "${KV512_OPEN:-}" ]; then arguments=("$KV512_OPEN"); fi
log=$(mktemp /tmp/kv512-shot-XXXXXX.log)
KV512_CONNECT=$connect KV512_SHOW=$window QT_QPA_PLATFORM=xcb build/release/app/kv512-station "${arguments[@]}" >"$log" 2>&1 &
station=$!
geometry=""
for _ in $(seq 100); do
    geometry=$(sed -n 's/^KV512_GEOMETRY //p' "$log" | head -1)
    [ -n "$geometry" ] && break
    sleep 0.1
done
if [ -z "$geometry" ]; then
    echo "no window named $window (see $log)" >&2
    exit 1
fi
sleep "${KV512_SHOT_DELAY:-0.5}"
mkdir -p "$(dirname "$out")"
import -window root -crop "$geometry" +repage "$out"
rm -f "$log"
echo "$out"
