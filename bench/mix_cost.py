#!/usr/bin/env python3
"""mix_cost.py - what the chip's mixer costs per sounding voice-frame.

    mix_cost.py KVT SONG SECONDS

KVT is the song tool of a measuring build (cmake -DKVT_COUNT_MIXED_FRAMES=ON), which prints
how many voice-frames the mixer handled and how. Renders SONG with `kvt render --fit -t
SECONDS` under callgrind and prints those counts beside the instructions of the kernels (the
self cost of every kernel function) and of the whole mixing path (everything under
Gf1Chip::mix_voice, which takes one voice over its pending frames: cutting the runs, the
boundary frames, the kernels; the callers that find a voice to bring up to now are inlined
into the card's accesses and the output stage), each per
sounding voice-frame (in a kernel's run, at a boundary, or held by a voice that moves no more).
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summarize import callgrind_arcs  # noqa: E402

# A kernel, the block loops it runs, and the entry that picks its metering or plain form.
KERNEL = re.compile(r"mix_frames|mix_blocks|::Frames<\d+u>::mix\(")
MIX_ENTRY = "kvt::Gf1Chip::mix_voice(kvt::gf1::Gf1Voice&, unsigned int, int*, unsigned long)"
TALLY = re.compile(r"mixed voice-frames: kernel (\d+) in (\d+) runs, boundary (\d+), "
                   r"held (\d+), silent (\d+)")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    kvt, song, seconds = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "render.callgrind")
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, kvt,
                              "render", "-q", "--fit", "-t", seconds, song, "-o",
                              os.path.join(work, "render.wav")],
                             check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        total, self_cost, calls = callgrind_arcs(out)
    m = TALLY.search(run.stderr)
    if not m:
        sys.exit(f"{kvt}: prints no tally of mixed frames (not a measuring build?)")
    kernel, runs, boundary, held, silent = (int(x) for x in m.groups())
    sounding = kernel + boundary + held
    kernels = sum(c for f, c in self_cost.items() if KERNEL.search(f))
    path = sum(c for (caller, callee), (_, c) in calls.items()
               if callee == MIX_ENTRY and caller != MIX_ENTRY)
    entries = sum(n for (caller, callee), (n, _) in calls.items()
                  if callee == MIX_ENTRY and caller != MIX_ENTRY)
    print(f"{os.path.basename(song)}, {seconds} s: {total / 1e6:,.1f} M instructions")
    print(f"  voice-frames: sounding {sounding:,} (kernel {kernel:,} in {runs:,} runs of "
          f"{kernel / max(runs, 1):.1f}, boundary {boundary:,}, held {held:,}), silent {silent:,}")
    print(f"  mixing calls {entries:,}, {sounding / max(entries, 1):.1f} sounding frames each")
    print(f"  kernels {kernels / 1e6:,.1f} M: {kernels / max(kernel, 1):.2f} per kernel frame, "
          f"{kernels / max(sounding, 1):.2f} per sounding voice-frame")
    print(f"  mixing path {path / 1e6:,.1f} M: {path / max(sounding, 1):.2f} per sounding "
          f"voice-frame, {(path - kernels) / max(runs, 1):.1f} outside the kernels per run")


if __name__ == "__main__":
    main()
