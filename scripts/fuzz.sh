#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them.
#
#   scripts/fuzz.sh [SECONDS]          a campaign: every target side by side, each with its
#                                      parallel jobs on one corpus, for SECONDS (default 3600)
#                                      or until 10 million executions of the target, whichever
#                                      comes first; the corpus minimised and kept after
#   scripts/fuzz.sh --build-only       only builds the targets and their seed corpora
#   scripts/fuzz.sh --smoke TARGET     a short bounded run of one target (the test command's)
#
# The build goes to $KVT_FUZZ_BUILD_DIR (default build-fuzz). A campaign's corpus and logs live
# in $KVT_FUZZ_CACHE (default ~/.cache/kvt-fuzz), seeded from the build's seeds, the corpus
# kept from the campaign before and real songs of Debian packages fetched for the campaign;
# the jobs per target are $KVT_FUZZ_JOBS. A crash, hang or sanitizer report leaves the input
# in $KVT_FUZZ_BUILD_DIR/findings/. Each finding becomes a fixture of tests/robustness.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dir=${KVT_FUZZ_BUILD_DIR:-build-fuzz}
# The corpus of a campaign is kept here for the next one, outside the repository.
cache=${KVT_FUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kvt-fuzz}
# Parallel jobs per target in a campaign: TARGET=JOBS, five in all by default.
KVT_FUZZ_JOBS=${KVT_FUZZ_JOBS:-fuzz_xm_convert=2 fuzz_image_play=2 fuzz_image_info=1}
# Debian packages whose game music seeds the campaign.
KVT_FUZZ_SONG_PACKAGES=${KVT_FUZZ_SONG_PACKAGES:-rafkill-data tecnoballz-data}

build() {
    cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$src/fuzz/coverage_ignore.txt -fsanitize-ignorelist=$src/fuzz/sanitizer_ignore.txt" -DKVT_SANITIZE=address,undefined \
        -DKVT_FUZZ=ON -DKVT_BUILD_TESTS=OFF -DKVT_WERROR=OFF >/dev/null
    cmake --build "$dir" -j8 --target kvt_fuzzers
}

# Only the targets whose code exists are built; the others are skipped.
present() { [ -x "$dir/fuzz/$1" ]; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target on the corpus folders given, with the build's seeds read as well.
run() {
    local target=$1
    shift
    mkdir -p "$dir/findings"
    "$dir/fuzz/$target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$target-" "$@" "$dir/fuzz/seeds/$target"
}

# Real songs from Debian's packages, fetched for every campaign and never kept: their XM and MOD
# files, shortened (fuzz-real-songs.py), for the converter, the XM songs converted to images
# for the image targets.
fetch_real_songs() {
    local to=$1
    mkdir -p "$to/debs" "$to/files" "$to/xm" "$to/kvt"
    (cd "$to/debs" && apt-get download $KVT_FUZZ_SONG_PACKAGES >/dev/null 2>&1) ||
        echo "the song packages could not be fetched; fuzzing from the project's seeds only" >&2
    for deb in "$to"/debs/*.deb; do
        [ -e "$deb" ] && dpkg-deb -x "$deb" "$to/files"
    done
    "$src/scripts/fuzz-real-songs.py" "$to/files" "$to/xm"
    for song in "$to"/xm/*.xm; do
        [ -e "$song" ] || continue
        "$dir/songtool/kvt" convert -q "$song" -o "$to/kvt/$(basename "$song" .xm).kvt" 2>/dev/null ||
            echo "$(basename "$song"): not converted, left out of the image seeds" >&2
    done
    echo "real songs: $(ls "$to/xm" | wc -l) XM and MOD files, $(ls "$to/kvt" | wc -l) images" >&2
}

# Executions of all jobs of a target, and the most edges one of them saw.
report() {
    local target=$1 seconds=$2 runs edges jobs
    # The jobs' logs only: the minimising merge writes a log of its own beside them.
    local logs=("$cache/logs/$target"-[0-9]*.log)
    jobs=${#logs[@]}
    runs=$(cat "${logs[@]}" | awk '/^stat::number_of_executed_units/ {n += $2} END {print n + 0}')
    edges=$(grep -ho 'cov: [0-9]*' "${logs[@]}" | awk '{if ($2 > m) m = $2} END {print m + 0}')
    echo "$target: $runs executions, $jobs jobs, at most ${seconds}s, $edges edges"
}

# The kept corpus becomes the smallest set of inputs that covers what the campaign covered.
minimise() {
    local target=$1
    rm -rf "$cache/corpus/$target.min"
    mkdir -p "$cache/corpus/$target.min"
    "$dir/fuzz/$target" -merge=1 -timeout=10 -rss_limit_mb=2048 "$cache/corpus/$target.min" \
        "$cache/corpus/$target" "$cache/run/$target" >"$cache/logs/$target-merge.log" 2>&1 &&
        rm -rf "$cache/corpus/$target" "$cache/run/$target" &&
        mv "$cache/corpus/$target.min" "$cache/corpus/$target" &&
        echo "$target: corpus kept in $cache/corpus/$target ($(ls "$cache/corpus/$target" | wc -l) inputs)"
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
    cmake --build "$dir" -j8 --target kvt >/dev/null
    mkdir -p "$cache/logs"
    songs=$(mktemp -d)
    trap 'rm -rf "$songs"' EXIT
    fetch_real_songs "$songs"
    pids=()
    for spec in $KVT_FUZZ_JOBS; do
        t=${spec%=*}
        jobs=${spec#*=}
        present "$t" || continue
        mkdir -p "$cache/corpus/$t" "$cache/run/$t"
        # A campaign with fewer jobs than the one before must not count that one's logs.
        rm -f "$cache/logs/$t"-[0-9]*.log
        real="$songs/xm"
        [ "$t" = fuzz_xm_convert ] || real="$songs/kvt"
        echo "fuzzing $t with $jobs jobs for ${seconds}s, logs in $cache/logs/$t-*.log" >&2
        for ((j = 0; j < jobs; j++)); do
            # Every job writes its new inputs to the one working corpus and reads the others'.
            # No -max_len: libFuzzer lets the inputs grow slowly from small, as they run fastest;
            # a real song larger than the limit of the moment is still run whole.
            run "$t" -max_total_time="$seconds" -runs=$(((10000000 + jobs - 1) / jobs)) \
                -reload=1 "$cache/run/$t" "$cache/corpus/$t" "$real" \
                >"$cache/logs/$t-$j.log" 2>&1 &
            pids+=($!)
        done
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    for spec in $KVT_FUZZ_JOBS; do
        t=${spec%=*}
        present "$t" || continue
        report "$t" "$seconds"
        minimise "$t"
    done
    ls "$dir/findings" 2>/dev/null | sed 's/^/finding: /'
    exit $status
    ;;
*)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
