#!/usr/bin/env python3
"""Renders real songs with kvt, xmp and openmpt123 and writes what each costs.

    bench/real_songs.py KVT SONGS_DIR OUT_DIR [--fetch] [--rounds N] [--no-callgrind]

SONGS_DIR holds the songs (XM files, a .zik is an XM too); with `--fetch` they are taken from
Debian's game packages with `apt-get download` first (never kept with the sources). For every
song, 10 s and 60 s of it to 44.1 kHz 16-bit WAV by each player in alternating rounds: the
whole process's CPU time (user + system, from wait4, to the microsecond), medians. Then kvt's
instructions with callgrind at both lengths: the per-second cost is the difference over 50 s,
the fixed cost (start-up, loading, the card upload) what is left of the 10 s figure. Writes
OUT_DIR/real_songs.md and the raw figures beside it.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# (package, path inside it, name here): songs of 4 to 32 channels, most with large samples.
SONGS = [
    ("njam-data", "usr/share/games/njam/data/satisfy.xm", "satisfy.xm"),
    ("rafkill-data", "usr/share/games/rafkill/music/song1.xm", "rafkill1.xm"),
    ("powermanga-data", "usr/share/games/powermanga/sounds/music_game.zik", "powermanga_game.xm"),
    ("powermanga-data", "usr/share/games/powermanga/sounds/music_congratulations.zik",
     "powermanga_congratulations.xm"),
    ("rafkill-data", "usr/share/games/rafkill/music/song3.xm", "rafkill3.xm"),
    ("rafkill-data", "usr/share/games/rafkill/music/song2.xm", "rafkill2.xm"),
]
LENGTHS = (10, 60)
PLAYERS = ("kvt", "xmp", "openmpt123")


def fetch(songs_dir):
    os.makedirs(songs_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for package in sorted({p for p, _, _ in SONGS}):
            subprocess.run(["apt-get", "download", package], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for deb in os.listdir(work):
            if deb.endswith(".deb"):
                subprocess.run(["dpkg-deb", "-x", deb, "x"], cwd=work, check=True)
        for _, inside, name in SONGS:
            shutil.copy(os.path.join(work, "x", inside), os.path.join(songs_dir, name))


def channels(path):
    with open(path, "rb") as f:
        header = f.read(70)
    return int.from_bytes(header[68:70], "little")


def command(player, kvt, song, seconds, wav):
    if player == "kvt":
        # Songs whose samples exceed the card's megabyte are fitted, as a listener would.
        return [kvt, "render", "-q", "--fit", "-t", str(seconds), "-o", wav, song]
    if player == "xmp":
        return ["xmp", "-q", "-t", str(seconds), "-o", wav, song]
    return ["openmpt123", "--batch", "--samplerate", "44100", "--no-float", "--end-time",
            str(seconds), "-q", "--force", "-o", wav, song]


def cpu_seconds(argv):
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"real_songs: {' '.join(argv)} failed ({status})")
    return usage.ru_utime + usage.ru_stime


def instructions(argv, out):
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            m = re.match(r"^(?:summary|totals): (\d+)", line)
            if m:
                return int(m.group(1))
    sys.exit(f"real_songs: no total in {out}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kvt")
    ap.add_argument("songs")
    ap.add_argument("out")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--fetch", action="store_true")
    ap.add_argument("--no-callgrind", action="store_true")
    a = ap.parse_args()
    if a.fetch:
        fetch(a.songs)
    os.makedirs(a.out, exist_ok=True)
    wav = os.path.join(a.out, "render.wav")
    names = [name for _, _, name in SONGS if os.path.exists(os.path.join(a.songs, name))]
    if not names:
        sys.exit(f"real_songs: no songs in {a.songs} (--fetch takes them from Debian's packages)")
    times = {}
    with open(os.path.join(a.out, "real_songs_times.txt"), "w") as raw:
        for name in names:
            song = os.path.join(a.songs, name)
            for seconds in LENGTHS:
                for r in range(a.rounds):
                    for p in PLAYERS:
                        t = cpu_seconds(command(p, a.kvt, song, seconds, wav))
                        times.setdefault((name, seconds, p), []).append(t)
                        print(name, seconds, p, r, f"{t:.4f}", file=raw, flush=True)
    counts = {}
    if not a.no_callgrind:
        for name in names:
            song = os.path.join(a.songs, name)
            for seconds in LENGTHS:
                out = os.path.join(a.out, f"{name}.kvt.{seconds}.callgrind")
                counts[(name, seconds)] = instructions(command("kvt", a.kvt, song, seconds, wav),
                                                       out)
    if os.path.exists(wav):
        os.remove(wav)

    med = {k: statistics.median(v) for k, v in times.items()}
    lines = ["| song | ch | s | kvt CPU | xmp CPU | openmpt123 CPU | kvt vs xmp | "
             "kvt vs openmpt123 |", "|---|--:|--:|--:|--:|--:|--:|--:|"]
    for name in names:
        ch = channels(os.path.join(a.songs, name))
        for seconds in LENGTHS:
            k, x, o = (med[(name, seconds, p)] for p in PLAYERS)
            lines.append(f"| {name} | {ch} | {seconds} | {k * 1000:.0f} ms | {x * 1000:.0f} ms | "
                         f"{o * 1000:.0f} ms | **{x / k:.2f}×** | **{o / k:.2f}×** |")
    if counts:
        lines += ["", "| song | ch | instructions, 10 s | 60 s | fixed | per second of audio |",
                  "|---|--:|--:|--:|--:|--:|"]
        for name in names:
            ch = channels(os.path.join(a.songs, name))
            i10, i60 = counts[(name, 10)], counts[(name, 60)]
            per = (i60 - i10) / 50
            fixed = i10 - 10 * per
            lines.append(f"| {name} | {ch} | {i10 / 1e6:.0f} M | {i60 / 1e6:.0f} M | "
                         f"{fixed / 1e6:.1f} M | **{per / 1e6:.1f} M** |")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(a.out, "real_songs.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
