#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them.
#
#   scripts/fuzz.sh [SECONDS]          every target side by side for SECONDS (default 3600),
#                                      or until 10 million executions, whichever comes first
#   scripts/fuzz.sh --build-only       only builds the targets and their seed corpora
#   scripts/fuzz.sh --smoke TARGET     a short bounded run of one target (the test command's)
#
# The build goes to $KVT_FUZZ_BUILD_DIR (default build-fuzz). Corpora grow in
# $KVT_FUZZ_BUILD_DIR/corpus/TARGET, seeded from the fixtures that the build generates; a
# crash, hang or sanitizer report leaves the input in $KVT_FUZZ_BUILD_DIR/findings/ and the
# log in $KVT_FUZZ_BUILD_DIR/logs/. Each finding becomes a fixture of tests/robustness.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dir=${KVT_FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_xm_convert fuzz_image_play fuzz_image_info)

build() {
    cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DKVT_SANITIZE=address,undefined \
        -DKVT_FUZZ=ON -DKVT_BUILD_TESTS=OFF -DKVT_WERROR=OFF >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target kvt_fuzzers
}

# Only the targets whose code exists are built; the others are skipped.
present() { [ -x "$dir/fuzz/$1" ]; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target: new inputs go to its corpus folder, the seeds are read from theirs.
run() {
    local target=$1
    shift
    mkdir -p "$dir/corpus/$target" "$dir/findings" "$dir/logs"
    "$dir/fuzz/$target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$target-" "$@" \
        "$dir/corpus/$target" "$dir/fuzz/seeds/$target"
}

case ${1:-} in
--build-only)
    build
    ;;
--smoke)
    target=${2:?usage: scripts/fuzz.sh --smoke TARGET}
    present "$target" || { echo "$target: not built (its code is not there yet)"; exit 0; }
    # A fresh corpus each time, so that the run is bounded and repeatable in length.
    rm -rf "$dir/corpus/$target.smoke"
    mkdir -p "$dir/corpus/$target.smoke" "$dir/findings"
    "$dir/fuzz/$target" -runs="${KVT_FUZZ_SMOKE_RUNS:-20000}" -max_total_time=20 -timeout=10 \
        -artifact_prefix="$dir/findings/$target-" \
        "$dir/corpus/$target.smoke" "$dir/fuzz/seeds/$target"
    ;;
''|[0-9]*)
    seconds=${1:-3600}
    build
    pids=()
    for t in "${targets[@]}"; do
        present "$t" || continue
        echo "fuzzing $t for ${seconds}s, log in $dir/logs/$t.log" >&2
        run "$t" -max_total_time="$seconds" -runs=10000000 >"$dir/logs/$t.log" 2>&1 &
        pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    for t in "${targets[@]}"; do
        present "$t" || continue
        printf '%s: ' "$t"
        grep -E '^stat::number_of_executed_units' "$dir/logs/$t.log" | awk '{print $2 " executions"}'
    done
    ls "$dir/findings" 2>/dev/null | sed 's/^/finding: /'
    exit $status
    ;;
*)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
