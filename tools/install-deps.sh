#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build and test tools is
# missing. Does nothing when everything is already there.
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ pkg-config ccache xvfb
    libgtest-dev libgmock-dev libbenchmark-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev fonts-dejavu-core
)
# Optional: clang with its sanitizer runtimes for the fuzz targets.
optional=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${optional[@]}" || echo "clang not installed: fuzz targets skipped"
fi
