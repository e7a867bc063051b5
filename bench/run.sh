#!/usr/bin/env bash
# bench/run.sh - runs every benchmark and writes the results: one command, never part of the tests.
#
#     bench/run.sh [RESULTS_DIR]        (default: build-bench/results)
#
# Environment: ROUNDS (alternating rounds of each render, default 7), LIVE_SECONDS (wall time
# of each live-playback measurement, default 20), BUILD_DIR (default: build-bench).
#
# What it measures, in this order:
#   1. the player's own tick (kvt_tick_cost on the null card, counted with callgrind) on the
#      demo tune and the 10- and 32-channel benchmark songs, for x86-64 and for the i386 build,
#      and the same tick timed by Google Benchmark (kvt_tick_speed_bench);
#   2. rendering the first 60 seconds of the benchmark songs to 44.1 kHz 16-bit WAV with
#      kvt render, xmp and openmpt123: the three in alternation, ROUNDS times, wall and CPU time
#      and peak memory from GNU time, then hyperfine over the same commands;
#   3. callgrind instructions per second of audio of each of the three (a 15 s render minus a
#      5 s render, so that loading and start-up cancel out);
#   3b. real songs from Debian's game packages (bench/real_songs.py): CPU time of 10 s and 60 s
#      renders by the three players in alternating rounds, kvt's fixed and per-second
#      instructions;
#   4. live playback: processor share of kvt play and of kvtdemo over LIVE_SECONDS with SDL's
#      dummy audio driver, and their peak memory;
#   5. the allocation check: the tick harness counts heap allocations while the song plays,
#      and the player and driver libraries are checked for calls into an allocator;
#   6. a callgrind profile of kvt render (hot spots).
# Results: RESULTS_DIR/results.md (the tables) and the raw logs beside it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
out=${1:-$build/results}
rounds=${ROUNDS:-7}
live=${LIVE_SECONDS:-20}

"$root/scripts/deps.sh" xmp openmpt123 hyperfine valgrind time bc

cmake -S "$root" -B "$build" -DKVT_BUILD_TESTS=OFF >/dev/null
targets=(kvt kvtdemo kvt_demo_tune kvt_tick_cost)
# The list is taken whole first: grep -q stopping early would break the pipe, and with
# pipefail that would drop the target.
available=$(cmake --build "$build" --target help)
for optional in kvt_tick_cost_i386 kvt_tick_speed_bench; do
    grep -q "$optional" <<<"$available" && targets+=("$optional")
done
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target "${targets[@]}" >/dev/null

# Absolute, since the script works inside it and hands it on.
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out"
mkdir -p "$out"/songs "$out"/tick "$out"/render "$out"/callgrind "$out"/live "$out"/real
cd "$out"
kvt=$build/songtool/kvt
demo=$build/demo/kvtdemo
gnutime=/usr/bin/time
# Others' work on the machine shows in the wall times: note the load as each part begins.
note_load() { echo "$1: $(cut -d' ' -f1-3 /proc/loadavg)" >>load.txt; }

echo "== songs" >&2
python3 "$root/bench/xmgen/make_xm.py" --channels 10 --bpm 176 songs/bench10.xm
python3 "$root/bench/xmgen/make_xm.py" --channels 32 --bpm 125 songs/bench32.xm
for s in bench10 bench32; do "$kvt" convert -q "songs/$s.xm" "songs/$s.kvt"; done
cp "$build/demo/copper_lantern.kvt" songs/demo.kvt

echo "== the player's tick" >&2
note_load "tick"
for harness in kvt_tick_cost kvt_tick_cost_i386; do
    [ -x "$build/bench/$harness" ] || continue
    for s in demo bench10 bench32; do
        base=tick/$s.$harness
        "$build/bench/$harness" "songs/$s.kvt" 60 >"$base.native"
        valgrind --tool=callgrind --callgrind-out-file="$base.callgrind" \
            --toggle-collect='kvt::sequencer_tick*' --toggle-collect='kvt::gus_update_voices*' \
            "$build/bench/$harness" "songs/$s.kvt" 60 >"$base.run" 2>/dev/null
        callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$base.callgrind" >"$base.inclusive"
        callgrind_annotate --auto=no --threshold=100 "$base.callgrind" >"$base.self"
    done
done

if [ -x "$build/bench/kvt_tick_speed_bench" ]; then
    "$build/bench/kvt_tick_speed_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true songs/demo.kvt songs/bench10.kvt \
        songs/bench32.kvt >tick/google-benchmark.txt 2>&1
fi

render_command() {  # player song seconds wav
    case $1 in
        kvt) echo "$kvt render -q -t $3 -o $4 songs/$2.xm" ;;
        xmp) echo "xmp -q -t $3 -o $4 songs/$2.xm" ;;
        openmpt123) echo "openmpt123 --render --samplerate 44100 --no-float --end-time $3 -q --force songs/$2.xm" ;;
    esac
}
players=(kvt xmp openmpt123)

echo "== rendering, $rounds alternating rounds" >&2
note_load "rendering"
: >render/times.txt
for s in bench10 bench32; do
    for ((r = 1; r <= rounds; r++)); do
        for p in "${players[@]}"; do
            cmd=$(render_command "$p" "$s" 60 "render/$s.$p.wav")
            # Wall time to the microsecond from bash; CPU time and peak memory from GNU time.
            start=$EPOCHREALTIME
            $gnutime -f "%U %S %M" -o render/one.txt $cmd >/dev/null 2>&1
            wall=$(echo "$EPOCHREALTIME - $start" | bc)
            echo "$s $p $r $wall $(cat render/one.txt)" >>render/times.txt
        done
    done
    mv "songs/$s.xm.wav" "render/$s.openmpt123.wav"  # openmpt123 writes beside its input
    hyperfine -N --warmup 1 --runs "$rounds" --export-json "render/$s.hyperfine.json" \
        -n kvt "$(render_command kvt "$s" 60 render/h.wav)" \
        -n xmp "$(render_command xmp "$s" 60 render/h.wav)" \
        -n openmpt123 "$(render_command openmpt123 "$s" 60 x)" >"render/$s.hyperfine.txt"
    rm -f render/h.wav "songs/$s.xm.wav"
done

echo "== instructions per second of audio" >&2
note_load "instructions per second"
for s in bench10 bench32; do
    for p in "${players[@]}"; do
        for t in 5 15; do
            cmd=$(render_command "$p" "$s" "$t" callgrind/tmp.wav)
            valgrind --tool=callgrind --callgrind-out-file="callgrind/$s.$p.$t.out" $cmd \
                >/dev/null 2>&1
            rm -f callgrind/tmp.wav "songs/$s.xm.wav"
        done
    done
done
for t in 5 15; do
    callgrind_annotate --auto=no --threshold=100 "callgrind/bench32.kvt.$t.out" \
        >"callgrind/bench32.kvt.$t.profile"
done

echo "== real songs" >&2
note_load "real songs"
# Songs of 4 to 32 channels from Debian's game packages, fetched once into the build folder.
fetch=()
[ -n "$(ls -A "$build/real-songs" 2>/dev/null)" ] || fetch=(--fetch)
python3 "$root/bench/real_songs.py" "$kvt" "$build/real-songs" real "${fetch[@]}" \
    --rounds "$rounds" >/dev/null

echo "== live playback, $live s each" >&2
note_load "live playback"
: >live/times.txt
live_run() {  # name command...
    local name=$1
    shift
    (sleep "$live"; printf q) | SDL_AUDIODRIVER=dummy $gnutime -f "%e %U %S %M" -o live/one.txt \
        "$@" >/dev/null 2>&1 || true
    echo "$name $(cat live/one.txt)" >>live/times.txt
}
live_run "kvt-play-bench10" "$kvt" play -q songs/bench10.xm
live_run "kvt-play-bench32" "$kvt" play -q songs/bench32.xm
live_run "kvt-play-demo" "$kvt" play -q songs/demo.kvt
live_run "kvtdemo" "$demo"

echo "== allocations" >&2
{
    echo "undefined symbols of the player and driver libraries that neither defines:"
    libs=("$build/player/libkvt_player.a" "$build/gus/libkvt_gus.a")
    comm -23 <(nm -u "${libs[@]}" 2>/dev/null | awk 'NF==2 {print $2}' | sort -u) \
        <(nm --defined-only "${libs[@]}" 2>/dev/null | awk 'NF==3 {print $3}' | sort -u)
} >alloc.txt

note_load "end"
python3 "$root/bench/summarize.py" "$out" >results.md
{
    echo
    echo "### Real songs: CPU time of the whole process (medians of $rounds alternating rounds) and kvt's instructions"
    echo
    cat real/real_songs.md
} >>results.md
cat results.md
