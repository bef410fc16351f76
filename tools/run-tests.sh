#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests: the fuzzers,
# the unit suite under AddressSanitizer, a short benchmark, then CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cores=$(nproc)
fuzz=OFF
# The fuzz targets need clang with its fuzzer runtime.
if command -v clang++ >/dev/null && [[ -f $(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a) ]]; then
    fuzz=ON
fi

# Three builds of their own: the plug-in with its tests (gcc, Release), the
# unit suite under AddressSanitizer (gcc, -O1) and the fuzzers (clang, fuzzer,
# address and undefined-behaviour sanitizers, -O1). Each ends on one long JUCE
# file, so they run side by side, the two in the background with half the
# cores each. Their output goes to a log, shown when they fail.
build_asan() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLVAR_ASAN=ON \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
        && cmake --build build-asan --target SolvarTests -- -j $(((cores + 1) / 2))
}
build_fuzz() {
    CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
        && cmake --build build-fuzz -- -j $(((cores + 1) / 2))
}
finish_build() { # pid, log
    wait "$1" || { tail -n 40 "$2"; echo "build failed; the whole log is $2"; exit 1; }
}

background=()
trap 'for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
mkdir -p build-asan build-fuzz
build_asan >build-asan/build.log 2>&1 &
asan_build=$!
background+=("$asan_build")
if [[ $fuzz == ON ]]; then
    build_fuzz >build-fuzz/build.log 2>&1 &
    fuzz_build=$!
    background+=("$fuzz_build")
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

# A short run of each fuzzer (the state fuzzer writes its own seeds), while the
# sanitizer build goes on. Output goes to a log; a crash, undefined behaviour
# or a broken invariant fails the run.
if [[ $fuzz == ON ]]; then
    finish_build "$fuzz_build" build-fuzz/build.log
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
            grep -m1 -A40 -E 'ERROR:|runtime error|deadly signal|invariant broken|timeout after' "$fuzz_dir/log" || true
            tail -n 4 "$fuzz_dir/log"
            echo "$name failed; the input is in $fuzz_dir/"
            exit 1
        fi
    done
fi

# The whole unit suite again under AddressSanitizer (its four shards), which
# the editor's open/close and threading tests are there for.
finish_build "$asan_build" build-asan/build.log
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-asan -L unit --output-on-failure -j4

# A short benchmark run: realtime factors of processBlock per quality mode.
# This machine's speed drifts from one second to the next, so each row runs
# five times and prints the median, with the spread (cv) beside it.
./build/bench/SolvarBench --benchmark_filter='BM_ProcessBlock/' --benchmark_min_time=0.2 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    | grep -E '^(BM_.*_(median|cv) |Run on)' || echo "benchmark run failed"

# Editor tests that open real windows need a display; xvfb-run gives one.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j4
