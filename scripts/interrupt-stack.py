#!/usr/bin/env python3
"""The deepest the player's tick can go on the work area's 1 KiB interrupt stack, on i386.

On DOS the timer interrupt runs each tick on the interrupt stack region of the work area. On
the hosted builds that stack switch is a no-op, so no test can overrun the region there; this
check measures the real thing statically instead. It compiles player/, gus/ and the DOS host
layer as the DOS build does (32-bit, i386, freestanding, -O2) with GCC's per-function stack
usage and call graph, and adds up the worst chain from the tick's body: the card update or the
sequencer, through every handler the effect table can reach by an indirect call. On top comes
one nested timer interrupt: IRQ 0 may arrive while a tick runs with interrupts enabled; it does
its bookkeeping without a tick and with interrupts disabled, so no second one nests inside it.

Usage: interrupt-stack.py CXX SOURCE_DIR [LIMIT]   (LIMIT defaults to 1024 bytes)
Prints the worst chain; exits 1 when it does not fit in LIMIT (or a stack is unbounded, or a
function it starts from is gone), 2 when there is no i386 compiler to tell.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

FLAGS = ["-std=c++20", "-m32", "-march=i386", "-O2", "-ffreestanding", "-fno-exceptions",
         "-fno-rtti", "-fno-pic", "-fno-asynchronous-unwind-tables", "-fno-stack-protector",
         "-fno-threadsafe-statics", "-fstack-usage", "-fcallgraph-info=su"]
# What the processor and the DOS entry put on the stack for an interrupt: EFLAGS, CS, EIP,
# then the eight general registers and four segment registers that the entry saves.
INTERRUPT_FRAME = 12 + 32 + 16
# Routines written in assembly (the host layer's port access, flags, the handler call) have no
# stack usage from the compiler; each pushes at most a few words.
ASSEMBLY_ROUTINE = 32
# The previous timer handler, called at the standard rate: the extender passes it to the
# real-mode BIOS on a stack of its own; what it takes of ours is its far call and flags.
PREVIOUS_HANDLER = 64

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
SIZE = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)")


def compile_sources(cxx, source, out):
    files = (glob.glob(os.path.join(source, "player", "*.cpp")) +
             glob.glob(os.path.join(source, "gus", "*.cpp")) +
             glob.glob(os.path.join(source, "host", "dos", "*.cpp")))
    for f in files:
        obj = os.path.join(out, os.path.basename(os.path.dirname(f)) + "_" +
                           os.path.basename(f) + ".o")
        r = subprocess.run([cxx, *FLAGS, "-I", source, "-c", f, "-o", obj],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(f"interrupt-stack: {f} does not compile for i386:\n{r.stderr}", file=sys.stderr)
            sys.exit(2)


def read_graph(out):
    size, label, calls = {}, {}, {}
    for ci in glob.glob(os.path.join(out, "*.ci")):
        with open(ci) as fh:
            text = fh.read()
        for title, text_label in NODE.findall(text):
            label[title] = text_label.split("\\n")[0]
            m = SIZE.search(text_label)
            if m:
                if "bounded" not in m.group(2) and "static" not in m.group(2):
                    sys.exit(f"interrupt-stack: {label[title]} uses an unbounded stack")
                size[title] = int(m.group(1))
        for source_name, target in EDGE.findall(text):
            calls.setdefault(source_name, set()).add(target)
    return size, label, calls


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cxx, source = sys.argv[1], sys.argv[2]
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
    with tempfile.TemporaryDirectory() as out:
        compile_sources(cxx, source, out)
        size, label, calls = read_graph(out)

    # The effect table's entries are the only functions called through a pointer: handlers
    # that take the channel being worked on.
    handlers = [t for t in size if label[t].endswith("(ChannelState&)")]
    memo = {}

    def depth(f, path):
        if f in path:
            sys.exit("interrupt-stack: recursion through " + " -> ".join(label.get(p, p) for p in path))
        if f in memo:
            return memo[f]
        callees = calls.get(f, set())
        targets = []
        for c in callees:
            targets.extend(handlers if c == "__indirect_call" else [c])
        best = (0, [])
        for c in targets:
            d = depth(c, path + [f])
            if d[0] > best[0]:
                best = d
        own = size.get(f, ASSEMBLY_ROUTINE)
        memo[f] = (own + best[0], [f] + best[1])
        return memo[f]

    def find(name):
        found = [t for t in label if re.search(name, label[t])]
        if not found:
            sys.exit(f"interrupt-stack: no function {name} in the call graph")
        return found[0]

    tick = depth(find(r"\brun_tick\(\)"), [])
    # The nested interrupt: timer_interrupt without its tick (inTick is set), the previous
    # handler called through the host.
    interrupt = find(r"^void timer_interrupt\(\)")
    nested = INTERRUPT_FRAME + size[interrupt] + max(
        ASSEMBLY_ROUTINE + PREVIOUS_HANDLER,
        max((depth(c, [interrupt])[0] for c in calls.get(interrupt, set())
             if "run_on_stack" not in label.get(c, c) and "host_call_irq_handler" not in label.get(c, c)),
            default=0))
    total = tick[0] + nested
    print("deepest chain of a tick on the interrupt stack:")
    for f in tick[1]:
        print(f"  {size.get(f, ASSEMBLY_ROUTINE):5d}  {label.get(f, f)}")
    print(f"  {tick[0]:5d}  bytes for the tick")
    print(f"  {nested:5d}  bytes for one timer interrupt nested inside it")
    print(f"  {total:5d}  of {limit} bytes")
    return 0 if total <= limit else 1


if __name__ == "__main__":
    sys.exit(main())
