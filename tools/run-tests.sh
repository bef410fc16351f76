#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
fuzz=OFF
command -v clang++ >/dev/null && fuzz=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVAR_FUZZ=$fuzz
cmake --build build
# Editor tests that open real windows need a display; xvfb-run gives one.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j4
