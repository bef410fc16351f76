#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
fuzz=OFF
# The fuzz targets need clang with its fuzzer runtime.
if command -v clang++ >/dev/null && [[ -f $(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a) ]]; then
    fuzz=ON
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

# The fuzzers: their own clang build (fuzzer + address sanitizer), then a
# short run of each (the state fuzzer writes its own seeds). Output goes to a log; a
# crash or broken invariant fails the run.
if [[ $fuzz == ON ]]; then
    mkdir -p build-fuzz
    CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release >build-fuzz/build.log 2>&1 \
        && cmake --build build-fuzz >>build-fuzz/build.log 2>&1 \
        || { tail -n 40 build-fuzz/build.log; exit 1; }
    # Name, inputs to run and a time limit. A fixed seed and count make the run
    # the same every time; longer exploratory runs are for a developer's machine.
    for fuzzer in "SolvarStateFuzz 3000 60" "SolvarPresetParserFuzz 200000 30"; do
        read -r name runs seconds <<<"$fuzzer"
        fuzz_dir=build-fuzz/run/$name
        rm -rf "$fuzz_dir" && mkdir -p "$fuzz_dir/corpus"
        if SOLVAR_FUZZ_SEEDS="$fuzz_dir/corpus" ASAN_OPTIONS=detect_leaks=0 \
            "build-fuzz/${name}_artefacts/Release/$name" \
            -seed=1 -runs="$runs" -max_total_time="$seconds" -dict=tests/fuzz/xml.dict \
            -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus" >"$fuzz_dir/log" 2>&1; then
            echo "$name: $(grep -E '^Done' "$fuzz_dir/log" || echo 'finished')"
        else
            # The start of the report says what broke; the end holds the input.
            grep -m1 -A40 -E 'ERROR:|deadly signal|invariant broken|timeout after' "$fuzz_dir/log" || true
            tail -n 4 "$fuzz_dir/log"
            echo "$name failed; the input is in $fuzz_dir/"
            exit 1
        fi
    done
fi

# The whole unit suite again under AddressSanitizer (an -O1 build of its own),
# which the editor's open/close and threading tests are there for.
export ASAN_OPTIONS=detect_leaks=0
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLVAR_ASAN=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" >/dev/null
cmake --build build-asan --target SolvarTests
xvfb-run -a -s "-screen 0 1920x1080x24" ./build-asan/tests/SolvarTests --gtest_brief=1
unset ASAN_OPTIONS

# A short benchmark run: realtime factors of processBlock per quality mode.
./build/bench/SolvarBench --benchmark_filter='BM_ProcessBlock/' --benchmark_min_time=0.2 \
    | grep -E '^(BM_|Run on)' || echo "benchmark run failed"

# Editor tests that open real windows need a display; xvfb-run gives one.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j4
