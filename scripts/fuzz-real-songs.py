#!/usr/bin/env python3
"""Seeds from real songs: copies XM and MOD files found under SOURCE to OUT, and beside each
XM writes a shortened copy whose samples keep at most 512 bytes each (loops cut to fit).

    scripts/fuzz-real-songs.py SOURCE OUT

A real song's header, patterns and instruments are what the fuzzer learns most from; its
sample data only makes every execution slower (for the image targets, every byte of it goes
through the card's ports), so the shortened copies carry the songs' structure at a fraction
of the cost. A file that does not parse as an XM of version 0x0104 is copied as it is."""
import os
import struct
import sys

KEEP = 512


def shorten_xm(data):
    if len(data) < 80 or struct.unpack_from('<H', data, 58)[0] != 0x0104:
        return None
    header_size = struct.unpack_from('<I', data, 60)[0]
    patterns, instruments = struct.unpack_from('<HH', data, 70)
    at = 60 + header_size
    for _ in range(patterns):
        length, = struct.unpack_from('<I', data, at)
        packed, = struct.unpack_from('<H', data, at + 7)
        at += length + packed
    out = bytearray(data[:at])
    for _ in range(instruments):
        size, = struct.unpack_from('<I', data, at)
        samples, = struct.unpack_from('<H', data, at + 27)
        out += data[at:at + size]
        at += size
        if samples == 0:
            continue
        headers = []
        for _ in range(samples):
            headers.append(bytearray(data[at:at + 40]))
            at += 40
        bodies = []
        for h in headers:
            length, loop_start, loop_length = struct.unpack_from('<III', h, 0)
            sixteen = h[14] & 0x10
            keep = min(length, KEEP) & ~(1 if sixteen else 0)
            bodies.append(data[at:at + keep])
            at += length
            if loop_start >= keep:
                loop_start, loop_length = 0, 0
                h[14] &= ~0x03
            else:
                loop_length = min(loop_length, keep - loop_start)
            struct.pack_into('<III', h, 0, keep, loop_start, loop_length)
        for h in headers:
            out += h
        for b in bodies:
            out += b
    if at > len(data):
        return None
    return bytes(out)


def main():
    source, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for root, _, files in os.walk(source):
        for name in sorted(files):
            lower = name.lower()
            if not lower.endswith(('.xm', '.mod')):
                continue
            with open(os.path.join(root, name), 'rb') as f:
                data = f.read()
            with open(os.path.join(out, name), 'wb') as f:
                f.write(data)
            if lower.endswith('.xm'):
                try:
                    short = shorten_xm(data)
                except struct.error:
                    short = None
                if short is not None:
                    with open(os.path.join(out, 'short-' + name), 'wb') as f:
                        f.write(short)


if __name__ == '__main__':
    main()
