#!/usr/bin/env python3
"""port_cost.py - what an emulated port access costs, during a song's upload and while it plays.

    port_cost.py KVT SONG SECONDS [SECONDS ...]

Renders SONG with `kvt render --fit -t SECONDS` under callgrind (instructions) for each
length and prints the whole run's instructions, the port accesses made under `player_init`
(the card upload) and after it (playing), the instructions under `player_init`, and the average inclusive cost of one
access in each: the host layer's function and everything it reaches, the machine's clock, the card,
and, while playing, the mixing a voice's register access brings with it.

The playing access is also given without that mixing: a third run collects only inside the
host's port functions (--toggle-collect), and the inclusive cost of the calls it sees into the
chip's mixing entries (a voice brought up to now; an output block finished, taken, or flushed
to the resampler) comes off the playing accesses' cost. An entry is counted only from a
caller outside them, so that a block's finishing inside its taking is not counted twice. The
mixing under player_init (the chip held in reset: next to nothing) is the upload's, and stays
in the upload's figure.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summarize import HOST_PORT_FUNCTIONS, callgrind_arcs  # noqa: E402

UPLOAD_ENTRY = "player_init"
# The chip's mixing, by name without the parameter list, as an access may reach it.
MIXING_ENTRIES = ("kvt::Gf1Chip::mix_voice_to_now", "kvt::ChipTimeline::flush",
                  "kvt::Gf1Chip::take", "kvt::Gf1Chip::finish_output_into")


def mixing_entry(function):
    return function.split("(")[0] in MIXING_ENTRIES


def mixing_cost(calls):
    """The inclusive cost of the calls into the mixing entries from outside them."""
    return sum(c for (caller, callee), (_, c) in calls.items()
               if mixing_entry(callee) and not mixing_entry(caller))


def port_calls(kvt, song, seconds, work, options):
    """The run's collected instructions, and the number and inclusive cost of the calls into
    the host's port functions."""
    out = os.path.join(work, "render.callgrind")
    wav = os.path.join(work, "render.wav")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, *options, kvt,
                    "render", "-q", "--fit", "-t", str(seconds), song, "-o", wav],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total, _, calls = callgrind_arcs(out)
    count = cost = 0
    for (caller, callee), (n, c) in calls.items():
        if callee in HOST_PORT_FUNCTIONS and caller not in HOST_PORT_FUNCTIONS:
            count += n
            cost += c
    return total, count, cost, mixing_cost(calls)


def measure(kvt, song, seconds, work):
    # The upload is what runs under player_init, the timer's interrupts during it included.
    upload, uc, ui, upload_mixing = port_calls(kvt, song, seconds, work,
                                               ["--toggle-collect=" + UPLOAD_ENTRY])
    total, ac, ai, _ = port_calls(kvt, song, seconds, work, [])
    under_ports = ["--collect-atstart=no"] + ["--toggle-collect=" + f for f in HOST_PORT_FUNCTIONS]
    _, _, _, port_mixing = port_calls(kvt, song, seconds, work, under_ports)
    return total, upload, {"upload": [uc, ui],
                           "playing": [ac - uc, ai - ui, port_mixing - upload_mixing]}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    kvt, song = sys.argv[1], sys.argv[2]
    print("| s | instructions | under player_init | upload accesses | per access "
          "| playing accesses | per access | without the mixing |")
    print("|--:|--:|--:|--:|--:|--:|--:|--:|")
    with tempfile.TemporaryDirectory() as work:
        for seconds in sys.argv[3:]:
            total, upload, split = measure(kvt, song, seconds, work)
            (uc, ui), (pc, pi, pm) = split["upload"], split["playing"]
            print(f"| {seconds} | {total / 1e6:,.1f} M | {upload / 1e6:,.1f} M | {uc:,} | "
                  f"{ui / max(uc, 1):.1f} | "
                  f"{pc:,} | {pi / max(pc, 1):.1f} | {(pi - pm) / max(pc, 1):.1f} |", flush=True)


if __name__ == "__main__":
    main()
