#!/usr/bin/env bash
# Soak: hours of virtual playback, as fast as the machine goes, with the player's invariants
# checked after every timer interrupt and the memory use watched (see fuzz/soak_main.cpp).
# Not part of the test command.
#
#   scripts/soak.sh [HOURS] [SONG ...]     default 2 hours
#
# The songs: the demo tune, the fuzzers' seed songs, their XM files converted, any XM or KVT
# files given, and the XM modules of Debian's game packages when some are installed. The
# build goes to $KVT_SOAK_BUILD_DIR (default build-soak).
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-2}
[ $# -gt 0 ] && shift
dir=${KVT_SOAK_BUILD_DIR:-build-soak}

scripts/deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target kvt_soak make_seeds kvt_demo_tune
"$dir/fuzz/make_seeds" "$dir/soak-songs" tests/robustness/fixtures >/dev/null

songs=("$dir/demo/copper_lantern.kvt" "$dir"/soak-songs/fuzz_image_play/*.kvt
       "$dir"/soak-songs/fuzz_xm_convert/*.xm "$@")
while IFS= read -r -d '' xm; do songs+=("$xm"); done < <(
    find /usr/share/games /usr/share/sounds -iname '*.xm' -size -4M -print0 2>/dev/null | head -z -n 20)

seconds=$(awk "BEGIN { print int($hours * 3600) }")
echo "soaking ${#songs[@]} songs for $seconds s" >&2
exec "$dir/fuzz/kvt_soak" --seconds "$seconds" "${songs[@]}"
