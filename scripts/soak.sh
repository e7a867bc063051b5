#!/usr/bin/env bash
# Soak: virtual playback, as fast as the machine goes, with the player's invariants checked
# after every timer interrupt and the memory use watched (see fuzz/soak_main.cpp).
#
#   scripts/soak.sh [HOURS] [SONG ...]     default 2 hours
#
# The songs: the demo tune, the fuzzers' seed songs and their XM files, every fixture of
# tests/robustness/fixtures that its body accepts (those listed in fixtures/refused.txt are
# refused by design and left out), any XM or KVT files given, and the XM modules of Debian's
# game packages when some are installed. The build goes to $KVT_SOAK_BUILD_DIR (default
# build-soak); with $KVT_SOAK_BUILT naming a build that has kvt_soak, make_seeds and the demo
# tune already (as the test command's short soak does), that build is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-2}
[ $# -gt 0 ] && shift

if [ -n "${KVT_SOAK_BUILT:-}" ]; then
    dir=$KVT_SOAK_BUILT
else
    dir=${KVT_SOAK_BUILD_DIR:-build-soak}
    scripts/deps.sh
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$dir" -j8 --target kvt_soak make_seeds kvt_demo_tune
fi

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
# Only the seed songs: the fixtures are chosen below, by whether they are meant to be refused.
mkdir "$seeds/no-fixtures"
"$dir/fuzz/make_seeds" "$seeds" "$seeds/no-fixtures" >/dev/null

songs=("$dir/demo/copper_lantern.kvt" "$seeds"/fuzz_image_play/*.kvt "$seeds"/fuzz_xm_convert/*.xm)
fixtures=tests/robustness/fixtures
for target in fuzz_image_play fuzz_image_info fuzz_xm_convert; do
    for fixture in "$fixtures/$target"/*; do
        [ -f "$fixture" ] || continue
        grep -qxF "$target/$(basename "$fixture")" "$fixtures/refused.txt" || songs+=("$fixture")
    done
done
songs+=("$@")
while IFS= read -r -d '' xm; do songs+=("$xm"); done < <(
    find /usr/share/games /usr/share/sounds -iname '*.xm' -size -4M -print0 2>/dev/null | head -z -n 20)

seconds=$(awk "BEGIN { print int($hours * 3600) }")
echo "soaking ${#songs[@]} songs for $seconds s" >&2
"$dir/fuzz/kvt_soak" --seconds "$seconds" "${songs[@]}"
