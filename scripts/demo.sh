#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the demo on the virtual PC.
# Arguments go to the demo's machine (see kvtdemo --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
exec "${KVT_BUILD_DIR:-build}/demo/kvtdemo" "$@"
