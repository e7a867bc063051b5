#!/usr/bin/env python3
"""Seeds from real songs: for every XM and MOD file found under SOURCE, a shortened copy in OUT
with the song's first patterns (about 16 KiB of them; orders naming a later pattern wrap
round to a kept one), every instrument, and at most 64 bytes of each sample (loops cut to fit).

    scripts/fuzz-real-songs.py SOURCE OUT

A real song's header, patterns and instruments are what the fuzzer learns from; the length of
its data only makes every execution slower, since libFuzzer keeps a seed's length in its
mutants (and for the image targets every sample byte goes through the card's ports). A file
that does not parse as an XM of version 0x0104 or a 31-sample MOD is left out."""
import os
import struct
import sys

KEEP = 64
PATTERN_BYTES = 16 << 10


def shorten_xm(data):
    if len(data) < 80 or struct.unpack_from('<H', data, 58)[0] != 0x0104:
        return None
    header_size = struct.unpack_from('<I', data, 60)[0]
    patterns, instruments = struct.unpack_from('<HH', data, 70)
    at = 60 + header_size
    out = bytearray(data[:at])
    kept = 0
    for _ in range(patterns):
        length, = struct.unpack_from('<I', data, at)
        packed, = struct.unpack_from('<H', data, at + 7)
        if kept == 0 or len(out) + length + packed <= 60 + header_size + PATTERN_BYTES:
            out += data[at:at + length + packed]
            kept += 1
        at += length + packed
    if kept < patterns:
        struct.pack_into('<H', out, 70, kept)
        for i in range(80, min(80 + 256, 60 + header_size)):
            out[i] %= kept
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


def shorten_mod(data):
    if len(data) < 1084 or not (data[1080:1084] in (b'M.K.', b'M!K!', b'FLT4', b'4CHN') or
                                data[1081:1084] == b'CHN' or data[1082:1084] == b'CH'):
        return None
    magic = data[1080:1084]
    channels = 4
    if magic[1:] == b'CHN' and magic[:1].isdigit():
        channels = int(magic[:1])
    elif magic[2:] == b'CH' and magic[:2].isdigit():
        channels = int(magic[:2])
    pattern_size = 64 * channels * 4
    patterns = 1 + max(data[952:1080])
    kept = max(1, min(patterns, PATTERN_BYTES // pattern_size))
    out = bytearray(data[:1084])
    for i in range(952, 1080):
        out[i] %= kept
    out += data[1084:1084 + kept * pattern_size]
    at = 1084 + patterns * pattern_size
    bodies = []
    for i in range(31):
        h = 20 + 30 * i
        words, = struct.unpack_from('>H', data, h + 22)
        loop_start, loop_length = struct.unpack_from('>HH', data, h + 26)
        keep = min(words, KEEP // 2)
        bodies.append(data[at:at + 2 * keep])
        at += 2 * words
        if loop_start >= keep:
            loop_start, loop_length = 0, 1
        else:
            loop_length = max(1, min(loop_length, keep - loop_start))
        struct.pack_into('>HHH', out, h + 22, keep, 0, 0)
        struct.pack_into('>HH', out, h + 26, loop_start, loop_length)
        out[h + 24:h + 26] = data[h + 24:h + 26]
    if at > len(data):
        return None
    for b in bodies:
        out += b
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
            shorten = shorten_xm if lower.endswith('.xm') else shorten_mod
            try:
                short = shorten(data)
            except (struct.error, ValueError):
                short = None
            if short is not None:
                with open(os.path.join(out, name), 'wb') as f:
                    f.write(short)

if __name__ == '__main__':
    main()
