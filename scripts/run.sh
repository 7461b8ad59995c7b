#!/usr/bin/env bash
# Installs what is missing, builds, and starts the indexer simulator and the
# station. KV512_DEVICE=real skips the simulator (a real indexer on USB).
# Without a display both start under Xvfb: the station presses "Połącz" by
# itself, a screenshot of the main window is saved (KV512_SHOT, default
# build/screenshot-station.png) and its path printed, then both stop
# (KV512_KEEP_RUNNING=1 keeps them). KV512_CONNECT=1 also presses "Połącz"
# at start on a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh

pids=()
tmpfiles=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "${tmpfiles[@]}"
}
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

if [ "${KV512_DEVICE:-sim}" = sim ]; then
    if [ ! -x build/release/sim/kv512-sim ]; then
        echo "build/release/sim/kv512-sim is missing" >&2
        exit 1
    fi
    # The simulator announces itself in $XDG_RUNTIME_DIR/kv512/devices (or
    # /tmp/kv512-UID/...); the station looks there when "Połącz" is pressed.
    simlog=$(mktemp /tmp/kv512-sim-XXXXXX.log)
    tmpfiles+=("$simlog")
    build/release/sim/kv512-sim --quiet --print-path </dev/null >"$simlog" &
    pids+=($!)
    device=""
    for _ in $(seq 100); do
        device=$(head -1 "$simlog")
        [ -n "$device" ] && break
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$device" ]; then
        echo "kv512-sim did not start (see $simlog)" >&2
        tmpfiles=()
        exit 1
    fi
    echo "kv512-sim plays the indexer on $device: press \"Połącz\" in the station to connect to it."
fi

if [ $headless -eq 1 ]; then
    stationlog=$(mktemp /tmp/kv512-station-XXXXXX.log)
    tmpfiles+=("$stationlog")
    KV512_CONNECT=1 KV512_SHOW=FMain QT_QPA_PLATFORM=xcb build/release/app/kv512-station >"$stationlog" 2>&1 &
    pids+=($!)
    geometry=""
    for _ in $(seq 100); do
        geometry=$(sed -n 's/^KV512_GEOMETRY //p' "$stationlog" | head -1)
        [ -n "$geometry" ] && break
        sleep 0.1
    done
    if [ -z "$geometry" ]; then
        echo "the station did not show its window:" >&2
        cat "$stationlog" >&2
        exit 1
    fi
    sleep "${KV512_SHOT_DELAY:-1}"
    shot=${KV512_SHOT:-$PWD/build/screenshot-station.png}
    mkdir -p "$(dirname "$shot")"
    import -window root -crop "$geometry" +repage "$shot"
    echo "No display: the station runs under Xvfb ($DISPLAY); screenshot saved to $shot"
    if [ "${KV512_KEEP_RUNNING:-0}" = 1 ]; then wait "${pids[-1]}"; fi
else
    build/release/app/kv512-station
fi
