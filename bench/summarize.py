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


# The i386 harness's port instructions call the host_port_* stand-ins, which call the
# host's functions in turn: only the outermost call of the two is the access.
HOST_PORT_FUNCTIONS = ("host_in8", "host_in16", "host_out8", "host_out16",
                       "host_port_in8", "host_port_in16", "host_port_out8", "host_port_out16")
# The two entry functions of a tick, by name: their parameter lists are not part of the key,
# so that a change of the driver's arguments does not lose its entry.
TICK_ENTRIES = ("kvt::sequencer_tick", "kvt::gus_update_voices")
NAME_KIND = {"fn": "fn", "cfn": "fn", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl",
             "cfl": "fl", "ob": "ob", "cob": "ob"}


def callgrind_arcs(path):
    """Reads a callgrind output file (positions: line, one event) into its total, the self
    cost of each function and the calls between functions as {(caller, callee): [count, cost]}.

    Functions are keyed by name only, whatever file a piece of them came from: with inlining
    a function's code is spread over many files (the register protocol from gus/gf1_port.h
    inside gus_update_voices, say), and splitting it by file would split it wrongly."""
    names = {"fn": {}, "fl": {}, "ob": {}}
    self_cost, calls = {}, {}
    function = callee = None
    pending_calls = None
    total = 0
    for line in read(path).splitlines():
        m = re.match(r"^(\w+)=(.*)$", line)
        if m:
            key, value = m.groups()
            if key in NAME_KIND:
                # Compressed names: "(id) name" the first time, "(id)" after that.
                n = re.match(r"^\((\d+)\)\s*(.*)$", value)
                if n:
                    table = names[NAME_KIND[key]]
                    if n.group(2):
                        table[n.group(1)] = n.group(2)
                    value = table.get(n.group(1), n.group(1))
                if key == "fn":
                    function = value
                elif key == "cfn":
                    callee = value
            elif key == "calls":
                pending_calls = int(value.split()[0])
            continue
        if line.startswith(("summary:", "totals:")):
            total = int(line.split()[1])
            continue
        if not line or not (line[0].isdigit() or line[0] in "+-*"):
            continue
        fields = line.split()
        cost = int(fields[1]) if len(fields) > 1 else 0
        if pending_calls is not None:
            # The cost line after calls= is the inclusive cost of those calls.
            arc = calls.setdefault((function, callee), [0, 0])
            arc[0] += pending_calls
            arc[1] += cost
            pending_calls = None
        else:
            self_cost[function] = self_cost.get(function, 0) + cost
    return total, self_cost, calls


def entry_name(function):
    """A tick entry's name without its parameter list; every other function as it is."""
    name = re.sub(r"\(.*\)$", "", function)
    return name if name in TICK_ENTRIES else function


def reachable(start, calls):
    """The functions that start calls, directly or not, start included."""
    seen, todo = {start}, [start]
    while todo:
        f = todo.pop()
        for caller, callee in calls:
            if caller == f and callee not in seen:
                seen.add(callee)
                todo.append(callee)
    return seen


def tick_split(path):
    """The tick's cost from callgrind's calls: for each entry function its inclusive cost
    (the cost of every call into it) and, inside it, the cost and the number of the calls
    into the host's port functions. Fails loudly when the entries do not add up to the
    collected total or when a port call cannot be given to one entry."""
    total, _, calls = callgrind_arcs(path)
    calls = {(entry_name(caller), entry_name(callee)): arc for (caller, callee), arc in calls.items()}
    split = {}
    trees = {e: reachable(e, calls) for e in TICK_ENTRIES}
    for entry in TICK_ENTRIES:
        inclusive = sum(cost for (_, callee), (_, cost) in calls.items() if callee == entry)
        split[entry] = {"inclusive": inclusive, "host": 0, "ports": 0}
    for (caller, callee), (count, cost) in calls.items():
        if callee not in HOST_PORT_FUNCTIONS or caller in HOST_PORT_FUNCTIONS:
            continue
        owners = [e for e in TICK_ENTRIES if caller in trees[e]]
        if len(owners) != 1:
            sys.exit("summarize.py: %s: a port call from %s belongs to %d tick entries"
                     % (path, caller, len(owners)))
        split[owners[0]]["host"] += cost
        split[owners[0]]["ports"] += count
    counted = sum(v["inclusive"] for v in split.values())
    if counted != total:
        sys.exit("summarize.py: %s: the entries add up to %d of %d collected instructions"
                 % (path, counted, total))
    return total, split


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
            if not os.path.exists(base + ".callgrind"):
                continue
            run = key_values(read(base + ".run"))
            total, split = tick_split(base + ".callgrind")
            seq, drv = (split[e] for e in TICK_ENTRIES)
            ticks, channels, seconds = run["ticks"], run["channels"], run["seconds"]
            per = ticks * channels
            own = total - seq["host"] - drv["host"]
            # Port accesses of the tick itself, from callgrind's call counts; the null host's
            # counters also see the timer's four per interrupt (end of interrupt, PIT), which
            # are outside the tick. Every wait is the driver's.
            ports = (seq["ports"] + drv["ports"]) / ticks
            waits = run["delay_reads_per_tick"] + run["ramp_wait_reads_per_tick"]
            tick_rate = ticks / seconds
            cpu_share = own / ticks * tick_rate * CLOCKS_PER_INSTRUCTION / CLOCK_HZ
            bus_share = (ports - waits) * tick_rate * ISA_ACCESS_S
            rows.append((song, arch, int(channels), tick_rate, total / per, own / per,
                         (seq["inclusive"] - seq["host"]) / per,
                         (drv["inclusive"] - drv["host"]) / per, ports, waits, cpu_share,
                         bus_share, int(run["allocations"])))
    print("## The player's tick (sequencer_tick + gus_update_voices, null card, 60 s of song)\n")
    print("Instructions counted by callgrind, split by the inclusive cost of the calls into the")
    print("two entry functions, whatever source file inlined code came from. *own* leaves out")
    print("the bodies of the host's port functions (the card stand-in), keeping the call to")
    print("each, which stands for the in/out instruction; *with host* includes them. Port")
    print("accesses per tick are the tick's calls into the host, the driver's delay reads and")
    print("ramp-wait reads (*waits*) among them. 386 share: own instructions at %d clocks"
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


def annotate_lines(path, root, count, skip=None):
    """The first count cost lines of a callgrind_annotate listing, without paths, leaving out
    those that mention skip; a function without symbols keeps the name of its library."""
    lines = []
    for line in read(path).splitlines():
        if skip is not None and skip in line:
            continue
        if NUMBER.match(line) and "PROGRAM TOTALS" not in line and len(lines) < count:
            obj = re.search(r"\[(.*)\]$", line)
            line = re.sub(r"\s*\[.*\]$", "", line).replace(root + "/", "")
            if "???:" in line and obj:
                line += " (%s)" % os.path.basename(obj.group(1))
            lines.append(re.sub(r"/\S*/", "", line) if line.split()[-1].startswith("/") else line)
    return lines


def cost_by_object(path):
    """Self cost per program or library in a callgrind_annotate listing with threshold 100."""
    costs = {}
    for line in read(path).splitlines():
        m = NUMBER.match(line)
        obj = re.search(r"\[(.*)\]$", line)
        if m and obj and "PROGRAM TOTALS" not in line:
            name = os.path.basename(obj.group(1))
            costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs


def tick_profile_section(out, root):
    base = os.path.join(out, "tick", "demo.kvt_tick_cost_i386")
    if not os.path.exists(base + ".callgrind"):
        base = os.path.join(out, "tick", "demo.kvt_tick_cost")
    if not os.path.exists(base + ".callgrind"):
        return
    run = key_values(read(base + ".run"))
    per = run["ticks"] * run["channels"]
    _, self_cost, calls = callgrind_arcs(base + ".callgrind")
    print("## Where the tick spends its instructions (%s, demo, per channel and tick)\n"
          % os.path.basename(base).split(".")[1])
    print("Self cost of each function with everything inlined into it, and the calls it makes")
    print("(count per channel and tick); the card stand-in's functions (null_host.cpp) are left")
    print("out, the calls into it are shown.\n")
    print("| function | self | calls made |")
    print("|---|---|---|")

    def short(name):
        return re.sub(r"\(.*\)$", "", name).replace("kvt::", "")

    stand_in = set(HOST_PORT_FUNCTIONS)
    for f in self_cost:
        if f.startswith("kvt::bench::"):
            stand_in.add(f)
    for f, cost in sorted(self_cost.items(), key=lambda kv: -kv[1]):
        if cost / per < 0.5 or f in stand_in:
            continue
        made = sorted(((callee, n) for (caller, callee), (n, _) in calls.items() if caller == f),
                      key=lambda cn: -cn[1])
        print("| %s | %.1f | %s |" % (short(f), cost / per, ", ".join(
            "%s %.2f" % (short(callee), n / per) for callee, n in made if n / per >= 0.01)))
    print()
    print("callgrind_annotate, self cost by the source file each piece was inlined from (the")
    print("card stand-in left out; percentages are of the whole tick with it):\n")
    print("```")
    print("\n".join(annotate_lines(base + ".self", root, 12, skip="null_host.cpp")))
    print("```\n")


def profile_section(out, root):
    base = os.path.join(out, "callgrind", "bench32.kvt")
    print("## Where kvt render spends its instructions (bench32, callgrind self cost)\n")
    if os.path.exists(base + ".5.profile"):
        long, short = cost_by_object(base + ".15.profile"), cost_by_object(base + ".5.profile")
        print("By program and library, per second of audio (the 15 s render minus the 5 s one,")
        print("over 10):\n")
        print("| object | instructions per s of audio |")
        print("|---|---|")
        shown = 0
        for name in sorted(long, key=lambda n: -(long[n] - short.get(n, 0))):
            per_second = (long[name] - short.get(name, 0)) / 10
            if per_second >= 50_000:
                print("| %s | %.2f M |" % (name, per_second / 1e6))
                shown += per_second
        whole = (callgrind_total(base + ".15.out") - callgrind_total(base + ".5.out")) / 10
        print("| code inlined from other files (listed without its object; nearly all kvt's) | %.2f M |"
              % ((whole - shown) / 1e6))
        print()
    print("Hot spots of the 15 s render:\n")
    print("```")
    print("\n".join(annotate_lines(base + ".15.profile", root, 15)))
    print("```")


def load_section(out):
    path = os.path.join(out, "load.txt")
    if not os.path.exists(path):
        return
    print("## Load of the machine (1, 5 and 15 minute load averages as each part began)\n")
    print("```")
    print(read(path).strip())
    print("```\n")


def main():
    out = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    print("# Benchmark results\n")
    load_section(out)
    tick_section(out)
    tick_profile_section(out, root)
    render_section(out)
    live_section(out)
    alloc_section(out)
    profile_section(out, root)


if __name__ == "__main__":
    main()
