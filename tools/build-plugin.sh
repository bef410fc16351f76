#!/usr/bin/env bash
# Installs what is missing, then builds the VST3 bundle and prints where it is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Solvar_VST3
echo "VST3 bundle: $PWD/build/Solvar_artefacts/Release/VST3/Solvar.vst3"
