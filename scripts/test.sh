#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build_dir=${KVT_BUILD_DIR:-build}
jobs=$(nproc)
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" -LE dosbox
# The DOSBox checks run a real emulator against the wall clock; a loaded machine can make one
# miss its timed key, so each gets up to three tries. They run after the rest, fewer at a time.
ctest --test-dir "$build_dir" --output-on-failure -j"$(( jobs > 4 ? 4 : jobs ))" -L dosbox \
    --repeat until-pass:3
