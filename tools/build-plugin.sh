#!/usr/bin/env bash
# Installs what is missing, builds the VST3 bundle and installs it into
# ~/.vst3, where Linux hosts scan for plug-ins; prints the installed path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Solvar_VST3
bash tools/install-vst3.sh build/Solvar_artefacts/Release/VST3/Solvar.vst3
