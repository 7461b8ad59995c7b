#!/usr/bin/env bash
# Installs what is missing, builds, and starts the indexer simulator and the
# station. KV512_DEVICE=real skips the simulator (a real indexer on USB).
# Without a display both start under Xvfb; a screenshot of the station is
# saved and its path printed, then both stop (KV512_KEEP_RUNNING=1 keeps them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

if [ "${KV512_DEVICE:-sim}" = sim ] && [ -x build/release/sim/kv512-sim ]; then
    build/release/sim/kv512-sim --quiet </dev/null &
    pids+=($!)
    echo "kv512-sim started: press \"Połącz\" in the station to connect to it."
fi

if [ $headless -eq 1 ]; then
    build/release/app/kv512-station &
    pids+=($!)
    sleep "${KV512_SHOT_DELAY:-3}"
    shot=${KV512_SHOT:-$PWD/build/screenshot-station.png}
    import -window root "$shot"
    echo "No display: the station runs under Xvfb ($DISPLAY); screenshot saved to $shot"
    if [ "${KV512_KEEP_RUNNING:-0}" = 1 ]; then wait "${pids[-1]}"; fi
else
    build/release/app/kv512-station
fi
