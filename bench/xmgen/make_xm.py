#!/usr/bin/env python3
"""make_xm.py - writes the benchmark songs: small XM modules of our own, any channel count.

    make_xm.py --channels 32 OUT.xm [--bpm 125] [--speed 6] [--orders 24]

The song is a four-chord loop (A minor, F, C, G) played by six kinds of part that repeat
across the channels: drums, bass, broken chords (arpeggio), lead (vibrato, slides and
key-offs), pad (envelope loop, panning envelope, volume slides) and hi-hats (volume column).
The instruments are synthesised here: saw, pulse (16-bit), an organ-like wave with a
bidirectional loop, and unlooped kick, snare and hat. So every part of a player's tick has
work: envelopes, fade-out, auto-vibrato, effects and a note on most rows somewhere.
The output depends only on the arguments.
"""

import argparse
import math
import random
import struct
import sys

CHORDS = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]  # A minor, F, C, G (MIDI)
ROWS = 64


def xm_note(midi):
    # XM note 1 is C-0; MIDI 12 is C-0.
    return max(1, min(96, midi - 11))


def sample_header(length, loop_start, loop_len, volume, loop_type, sixteen, pan, rel, name):
    kind = loop_type | (0x10 if sixteen else 0)
    return struct.pack("<IIIBbBBbB22s", length, loop_start, loop_len, volume, 0, kind, pan,
                       rel, 0, name.encode()[:22])


def delta8(values):
    out, prev = bytearray(), 0
    for v in values:
        out.append((v - prev) & 0xFF)
        prev = v
    return bytes(out)


def delta16(values):
    out, prev = bytearray(), 0
    for v in values:
        out += struct.pack("<H", (v - prev) & 0xFFFF)
        prev = v
    return bytes(out)


def envelope(points):
    data = b"".join(struct.pack("<HH", x, y) for x, y in points)
    return data + b"\0" * (48 - len(data))


class Instrument:
    def __init__(self, name, data, sixteen, loop_type, loop_start, loop_len, volume=64,
                 pan=128, rel=0, vol_env=None, vol_sustain=0, vol_loop=None, pan_env=None,
                 fadeout=0, vibrato=(0, 0, 0, 0)):
        self.name, self.data, self.sixteen = name, data, sixteen
        self.loop_type, self.loop_start, self.loop_len = loop_type, loop_start, loop_len
        self.volume, self.pan, self.rel = volume, pan, rel
        self.vol_env, self.vol_sustain, self.vol_loop = vol_env, vol_sustain, vol_loop
        self.pan_env, self.fadeout, self.vibrato = pan_env, fadeout, vibrato

    def encode(self):
        width = 2 if self.sixteen else 1
        count = len(self.data)
        body = struct.pack("<22sBH", self.name.encode()[:22], 0, 1)
        body += struct.pack("<I", 40) + bytes(96)
        vol = self.vol_env or []
        pan = self.pan_env or []
        body += envelope(vol) + envelope(pan)
        loop_start, loop_end = self.vol_loop or (0, 0)
        vol_type = (1 if vol else 0) | (2 if vol and self.vol_sustain is not None else 0) | \
            (4 if self.vol_loop else 0)
        body += struct.pack("<BBBBBBBBBB", len(vol), len(pan), self.vol_sustain or 0,
                            loop_start, loop_end, 0, 0, 0, vol_type, 1 if pan else 0)
        body += struct.pack("<BBBBH", *self.vibrato, self.fadeout)
        body += bytes(22)  # MIDI settings and the rest of FT2's 263-byte header
        header = struct.pack("<I", 4 + len(body)) + body
        samples = sample_header(count * width, self.loop_start * width, self.loop_len * width,
                                self.volume, self.loop_type, self.sixteen, self.pan, self.rel,
                                self.name)
        data = delta16(self.data) if self.sixteen else delta8(self.data)
        return header + samples + data


def instruments():
    rng = random.Random(7)
    saw = [int(100 - 200 * i / 64) for i in range(64)]
    pulse = [9000 if i < 32 else -9000 for i in range(64)]
    organ = [int(60 * math.sin(2 * math.pi * i / 128) + 30 * math.sin(6 * math.pi * i / 128))
             for i in range(128)]
    kick = [int(120 * math.exp(-i / 900) * math.sin(2 * math.pi * 60 * (i / 8363) *
            (1 + 2 * math.exp(-i / 300)))) for i in range(3000)]
    snare = [int(100 * math.exp(-i / 700) * (rng.random() * 2 - 1)) for i in range(2500)]
    hat = [int(70 * math.exp(-i / 200) * (rng.random() * 2 - 1)) for i in range(800)]
    return [
        Instrument("kick", kick, False, 0, 0, 0),
        Instrument("snare", snare, False, 0, 0, 0, volume=56),
        Instrument("hat", hat, False, 0, 0, 0, volume=40),
        Instrument("bass", saw, False, 1, 0, 64, volume=56, rel=12,
                   vol_env=[(0, 64), (8, 48), (40, 40), (80, 0)], vol_sustain=2, fadeout=1024),
        Instrument("pulse lead", pulse, True, 1, 0, 64, volume=44, rel=12,
                   vol_env=[(0, 0), (2, 64), (20, 44), (60, 0)], vol_sustain=2, fadeout=512,
                   vibrato=(0, 20, 3, 12)),
        Instrument("organ", organ, False, 2, 0, 128, volume=36, rel=12,
                   vol_env=[(0, 20), (10, 48), (20, 36), (30, 48)], vol_sustain=None,
                   vol_loop=(1, 3), pan_env=[(0, 16), (48, 48), (96, 16)], fadeout=256),
    ]


KICK, SNARE, HAT, BASS, LEAD, ORGAN = 1, 2, 3, 4, 5, 6


def cell(note=0, inst=0, vol=0, fx=0, param=0):
    return (note, inst, vol, fx, param)


def part(role, variant, pattern, row):
    """The cell a channel of this role plays at this row of this pattern."""
    chord = CHORDS[(row // 16) % 4]
    step = row % 16
    shift = 12 * (variant % 2) - 12 * (variant % 3 == 2)
    if role == 0:  # drums
        if step in (0, 10):
            return cell(xm_note(48), KICK)
        if step in (4, 12):
            return cell(xm_note(50), SNARE, 0x10 + 48 - 8 * (variant % 3))
        if pattern % 4 == 3 and row >= 56:
            return cell(xm_note(50), SNARE, 0x10 + 32, 0xA, 0x02)
        return cell()
    if role == 1:  # bass: root and octave, a slide into the next chord
        if step % 4 == 0:
            n = chord[0] - 24 + (12 if step == 8 else 0) + shift
            return cell(xm_note(n), BASS, 0, 8, 0x60 + 16 * (variant % 4))
        if step == 14 and pattern % 2:
            return cell(0, 0, 0, 2, 0x08)
        return cell()
    if role == 2:  # broken chords
        if step % 8 == 0:
            n = chord[0] + 12 + shift
            return cell(xm_note(n), ORGAN, 0x10 + 40, 0,
                        ((chord[1] - chord[0]) << 4) | (chord[2] - chord[0]))
        return cell(0, 0, 0, 0, ((chord[1] - chord[0]) << 4) | (chord[2] - chord[0]))
    if role == 3:  # lead: a tune over the chords, vibrato on held notes, key-offs
        tune = [0, 2, 1, 2, 0, 1, 2, 1]
        if step % 4 == 0:
            n = chord[tune[(row // 4 + pattern + variant) % 8]] + 12 + shift
            if step == 8 and pattern % 3 == 1:
                return cell(xm_note(n), LEAD, 0, 3, 0x20)  # tone portamento
            return cell(xm_note(n), LEAD)
        if step % 4 == 2:
            return cell(0, 0, 0, 4, 0x46)
        if step == 15:
            return cell(97)
        return cell()
    if role == 4:  # pad: long notes, volume slides up and down
        if step == 0:
            return cell(xm_note(chord[1] + 12 + shift), ORGAN, 0x10 + 24, 8, 0x40 + 32 * (variant % 4))
        if 1 <= step <= 6:
            return cell(0, 0, 0, 0xA, 0x20)
        if 9 <= step <= 14:
            return cell(0, 0, 0, 0xA, 0x02)
        if step == 15 and pattern % 2:
            return cell(97)
        return cell()
    # hats: every other row, accents through the volume column
    if step % 2 == 0:
        return cell(xm_note(60), HAT, 0x10 + (40 if step % 4 == 0 else 20))
    return cell()


def pack_cell(c):
    note, inst, vol, fx, param = c
    fields = [(1, note), (2, inst), (4, vol), (8, fx), (16, param)]
    present = [(bit, v) for bit, v in fields if v]
    if len(present) == 5:
        return bytes([note, inst, vol, fx, param])
    flags = 0x80 | sum(bit for bit, _ in present)
    return bytes([flags] + [v for _, v in present])


def pattern_bytes(channels, pattern):
    data = bytearray()
    for row in range(ROWS):
        for ch in range(channels):
            role, variant = ch % 6, ch // 6
            if pattern == 0 and role in (3, 4) and row < 32:
                data += pack_cell(cell())  # the lead and pad come in later
                continue
            c = part(role, variant, pattern, row)
            if pattern == 0 and row == 0 and ch == 0:
                # Global volume (Gxx) at the start, so that many channels do not clip.
                c = c[:3] + (0x10, min(64, 64 * 8 // channels))
            data += pack_cell(c)
    return struct.pack("<IBHH", 9, 0, ROWS, len(data)) + bytes(data)


def song(channels, bpm, speed, orders):
    patterns = 8
    order_list = [0] + [1 + (i % (patterns - 1)) for i in range(orders - 1)]
    header = b"Extended Module: " + ("bench %d channels" % channels).encode().ljust(20)
    header += b"\x1a" + b"make_xm.py".ljust(20) + struct.pack("<H", 0x0104)
    order_table = bytes(order_list) + bytes(256 - len(order_list))
    insts = instruments()
    header += struct.pack("<IHHHHHHHH", 276, len(order_list), 1, channels, patterns, len(insts),
                          1, speed, bpm) + order_table
    body = b"".join(pattern_bytes(channels, p) for p in range(patterns))
    body += b"".join(i.encode() for i in insts)
    return header + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("--channels", type=int, default=32)
    parser.add_argument("--bpm", type=int, default=125)
    parser.add_argument("--speed", type=int, default=6)
    parser.add_argument("--orders", type=int, default=24)
    args = parser.parse_args()
    if not 1 <= args.channels <= 32:
        sys.exit("make_xm.py: --channels must be 1..32, not %d" % args.channels)
    with open(args.output, "wb") as f:
        f.write(song(args.channels, args.bpm, args.speed, args.orders))


if __name__ == "__main__":
    main()
