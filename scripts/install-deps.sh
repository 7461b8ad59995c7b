#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose: build, run, test.
#   scripts/install-deps.sh run|test|bench|package
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev libqt6opengl6-dev
       qt6-translations-l10n fonts-liberation libbenchmark-dev scdoc libmosquitto-dev libmosquitto1)
case "${1:-run}" in
    run)   wanted=("${build[@]}" xvfb xauth imagemagick x11-utils xdotool) ;;
    test)  wanted=("${build[@]}" python3 git clang libclang-rt-14-dev poppler-utils xvfb xauth imagemagick desktop-file-utils
                 shared-mime-info man-db mosquitto openssl) ;;
    bench) wanted=("${build[@]}" poppler-utils xvfb xauth libxcb1-dev mosquitto) ;;
    package) wanted=("${build[@]}" dpkg-dev file desktop-file-utils lintian) ;;
    *) echo "usage: $0 run|test|bench|package" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
