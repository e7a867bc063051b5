#!/usr/bin/env python3
"""summarize.py - turns the raw logs of bench/run.sh into the tables of results.md.

    summarize.py RESULTS_DIR > results.md

The 386 estimate assumes one instruction every 3 clocks at 33 MHz (11 million instructions a
second, about what a 386DX-33 was rated at) and about 1 us for each port access on the ISA
bus; both are stated in the output.
"""

import json
import os
import re
import statistics
import sys

CLOCK_HZ = 33_000_000
CLOCKS_PER_INSTRUCTION = 3
ISA_ACCESS_S = 1e-6
PLAYERS = ["kvt", "xmp", "openmpt123"]
SONGS = ["bench10", "bench32"]
NUMBER = re.compile(r"^\s*([\d,]+)\s")


def read(path):
    with open(path) as f:
        return f.read()


def key_values(text):
    return {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", text)}


def inclusive_costs(path):
    """Total and per-function inclusive Ir from callgrind_annotate --inclusive=yes."""
    total, functions = 0, {}
    for line in read(path).splitlines():
        m = NUMBER.match(line)
        if not m:
            continue
        value = int(m.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in line:
            total = value
            continue
        # "file:function": inlined pieces of a function appear under other files; only the
        # entry under the function's own file is its inclusive cost.
        name = re.sub(r"\s*\[.*\]$", "", line.split("%)", 1)[-1].strip())
        where, _, function = name.partition(":")
        functions[os.path.basename(where) + ":" + function] = value
    return total, functions


def callgrind_total(path):
    for line in read(path).splitlines():
        if line.startswith(("totals:", "summary:")):
            return int(line.split()[1])
    return 0


def tick_section(out):
    rows = []
    for harness, arch in (("kvt_tick_cost", "x86-64"), ("kvt_tick_cost_i386", "i386")):
        for song in ("demo", "bench10", "bench32"):
            base = os.path.join(out, "tick", "%s.%s" % (song, harness))
            if not os.path.exists(base + ".inclusive"):
                continue
            run = key_values(read(base + ".run"))
            total, functions = inclusive_costs(base + ".inclusive")
            host = sum(v for k, v in functions.items()
                       if re.match(r"null_host\.cpp:host_(in|out)(8|16)$", k))
            ticks, channels, seconds = run["ticks"], run["channels"], run["seconds"]
            own = (total - host) / ticks
            ports = run["port_writes_per_tick"] + run["port_reads_per_tick"]
            waits = run["delay_reads_per_tick"] + run["ramp_wait_reads_per_tick"]
            tick_rate = ticks / seconds
            cpu_share = own * tick_rate * CLOCKS_PER_INSTRUCTION / CLOCK_HZ
            bus_share = (ports - waits) * tick_rate * ISA_ACCESS_S
            seq = functions.get("sequencer.cpp:kvt::sequencer_tick()", 0) / ticks / channels
            drv = (functions.get("update_voices.cpp:kvt::gus_update_voices()", 0) - host) / ticks / channels
            rows.append((song, arch, int(channels), tick_rate, total / ticks / channels,
                         own / channels, seq, drv, ports, waits, cpu_share, bus_share,
                         int(run["allocations"])))
    print("## The player's tick (sequencer_tick + gus_update_voices, null card, 60 s of song)\n")
    print("Instructions counted by callgrind. *own* leaves out the bodies of the host's port")
    print("functions (the card stand-in), keeping the call to each, which stands for the in/out")
    print("instruction; *with host* includes them. Port accesses per tick include the driver's")
    print("delay reads and ramp-wait reads (*waits*). 386 share: own instructions at %d clocks"
          % CLOCKS_PER_INSTRUCTION)
    print("each at 33 MHz; ISA share: the other port accesses at 1 us each.\n")
    print("| song | build | ch | ticks/s | instr/ch/tick with host | own | of which sequencer"
          " | driver | ports/tick | waits/tick | 386 share | ISA share | allocations |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        print("| %s | %s | %d | %.1f | %.0f | **%.0f** | %.0f | %.0f | %.0f | %.0f | %.2f%% | %.2f%% | %d |"
              % (r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], 100 * r[10],
                 100 * r[11], r[12]))
    print()
    gbench = os.path.join(out, "tick", "google-benchmark.txt")
    if os.path.exists(gbench):
        print("Google Benchmark, the same tick timed on this machine (median of 5 repetitions):\n")
        print("```")
        for line in read(gbench).splitlines():
            if "_median" in line or line.startswith(("Benchmark", "---")):
                print(line)
        print("```\n")


def render_section(out):
    times = {}
    for line in read(os.path.join(out, "render", "times.txt")).splitlines():
        song, player, _, wall, user, system, rss = line.split()
        t = times.setdefault((song, player), [[], [], []])
        t[0].append(float(wall))
        t[1].append(float(user) + float(system))
        t[2].append(int(rss))
    print("## Rendering the first 60 s to 44.1 kHz 16-bit WAV\n")
    print("Alternating rounds (kvt, xmp, openmpt123, kvt, ...): medians of the wall time and of")
    print("the CPU time (user + system, GNU time, 10 ms steps); *speed-up*")
    print("is the peer's median wall time over kvt's. hyperfine: median of its own runs.\n")
    print("| song | player | wall (median) | CPU (median) | peak RSS | speed-up of kvt | hyperfine median | instr per s of audio |")
    print("|---|---|---|---|---|---|---|---|")
    for song in SONGS:
        hyper = {}
        hpath = os.path.join(out, "render", song + ".hyperfine.json")
        if os.path.exists(hpath):
            for r in json.loads(read(hpath))["results"]:
                hyper[r["command"]] = r["median"]
        base = statistics.median(times[(song, "kvt")][0])
        for p in PLAYERS:
            wall, cpu, rss = (statistics.median(v) for v in times[(song, p)])
            i5 = callgrind_total(os.path.join(out, "callgrind", "%s.%s.5.out" % (song, p)))
            i15 = callgrind_total(os.path.join(out, "callgrind", "%s.%s.15.out" % (song, p)))
            ratio = "-" if p == "kvt" else "%.2fx" % (wall / base)
            h = hyper.get(p)
            print("| %s | %s | %.3f s | %.3f s | %.1f MiB | %s | %s | %.2f M |"
                  % (song, p, wall, cpu, rss / 1024, ratio,
                     "%.3f s" % h if h is not None else "-", (i15 - i5) / 10 / 1e6))
    print()


def live_section(out):
    print("## Live playback (SDL dummy audio driver)\n")
    print("| program | wall | CPU | share of one core | peak RSS |")
    print("|---|---|---|---|---|")
    for line in read(os.path.join(out, "live", "times.txt")).splitlines():
        parts = line.split()
        if len(parts) != 5:
            print("| %s | failed | | | |" % parts[0])
            continue
        name, wall, user, system, rss = parts
        cpu = float(user) + float(system)
        print("| %s | %.1f s | %.2f s | %.2f%% | %.1f MiB |"
              % (name, float(wall), cpu, 100 * cpu / float(wall), int(rss) / 1024))
    print()


def alloc_section(out):
    print("## Allocations\n")
    print("Heap allocations while the song played are in the tick table (the harness replaces")
    print("malloc and operator new and counts while the song plays). Symbols the player and")
    print("driver libraries need from outside (anything but host_* would be a runtime call):\n")
    print("```")
    print(read(os.path.join(out, "alloc.txt")).strip())
    print("```\n")


def profile_section(out, root):
    path = os.path.join(out, "callgrind", "bench32.kvt.profile")
    print("## Where kvt render spends its instructions (bench32, 15 s, callgrind self cost)\n")
    print("```")
    shown = 0
    for line in read(path).splitlines():
        if NUMBER.match(line) and "PROGRAM TOTALS" not in line and shown < 15:
            line = re.sub(r"\s*\[.*\]$", "", line).replace(root + "/", "")
            print(re.sub(r"/\S*/", "", line) if line.split()[-1].startswith("/") else line)
            shown += 1
    print("```")


def main():
    out = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    print("# Benchmark results\n")
    tick_section(out)
    render_section(out)
    live_section(out)
    alloc_section(out)
    profile_section(out, root)


if __name__ == "__main__":
    main()
