#!/usr/bin/env bash
# bench/compare_renders.sh - proves that a change to the machine leaves every sound as it was.
#
#     bench/compare_renders.sh save CORPUS REFERENCE     checksums of the present build
#     bench/compare_renders.sh check CORPUS REFERENCE    the same, compared with REFERENCE
#
# CORPUS is a folder of songs (*.xm, *.kvt; modules converted with --fit). For every song: `kvt render` of SECONDS of it
# (default 30) to WAV, and for the first TRACED songs in name order (default all) `kvt trace`
# and `kvt trace --ports` of TICKS ticks (default 3000), each reduced to its SHA-256. `check`
# prints the lines that differ and fails when there are any. KVT names the song tool
# (default: build/songtool/kvt of this checkout). The work files go to a temporary folder
# that is removed however the script ends.
set -euo pipefail

usage() {
    echo "usage: $0 save|check CORPUS REFERENCE" >&2
    exit 2
}
[ $# -eq 3 ] || usage
mode=$1
corpus=$2
reference=$3
case $mode in save | check) ;; *) usage ;; esac
[ -d "$corpus" ] || {
    echo "$0: $corpus: not a folder" >&2
    exit 1
}

root=$(cd "$(dirname "$0")/.." && pwd)
kvt=${KVT:-$root/build/songtool/kvt}
seconds=${SECONDS_EACH:-30}
traced=${TRACED:-1000}
ticks=${TICKS:-3000}
[ -x "$kvt" ] || {
    echo "$0: $kvt: no song tool there (build first, or set KVT)" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

sum() { sha256sum | cut -d' ' -f1; }

shopt -s nullglob
songs=("$corpus"/*.xm "$corpus"/*.kvt)
[ ${#songs[@]} -gt 0 ] || {
    echo "$0: $corpus: no songs (*.xm, *.kvt)" >&2
    exit 1
}
mapfile -t songs < <(printf '%s\n' "${songs[@]}" | sort)

n=0
for song in "${songs[@]}"; do
    name=$(basename "$song")
    # Real modules often hold more sample data than the card: --fit makes them fit, as a
    # listener would.
    fit=()
    [[ $song == *.xm ]] && fit=(--fit)
    "$kvt" render -q "${fit[@]}" -t "$seconds" "$song" -o "$work/out.wav"
    echo "render $name $(sum <"$work/out.wav")"
    if [ "$n" -lt "$traced" ]; then
        echo "trace $name $("$kvt" trace -q "${fit[@]}" --ticks "$ticks" "$song" | sum)"
        echo "ports $name $("$kvt" trace -q "${fit[@]}" --ports --ticks "$ticks" "$song" | sum)"
    fi
    n=$((n + 1))
done >"$work/now.txt"

if [ "$mode" = save ]; then
    cp "$work/now.txt" "$reference"
    echo "saved $(wc -l <"$reference") checksums to $reference" >&2
    exit 0
fi
if diff "$reference" "$work/now.txt" >"$work/diff.txt"; then
    echo "identical: $(wc -l <"$reference") renders and traces" >&2
    exit 0
fi
echo "$0: differs from $reference:" >&2
cat "$work/diff.txt" >&2
exit 1
