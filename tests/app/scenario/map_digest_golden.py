#!/usr/bin/env python3
"""The map digest of the largest map that the ground image can describe (ScenarioPokes.
CaptureMapDigest): the world segment filled with (i * 7 + 1) & 0xFF, the map pointer at 7000:0200,
32,767 columns and 255 rows of 12: the segment's bytes from 0x200 to its end, then zeros up to
36 x 32,767 x 255 bytes."""
import hashlib

seg = bytes((i * 7 + 1) & 0xFF for i in range(0x10000))
length = 36 * 32767 * 255
inside = seg[0x200:]
h = hashlib.sha1(inside)
rest = length - len(inside)
zeros = bytes(1 << 20)
while rest:
    n = min(rest, len(zeros))
    h.update(zeros[:n])
    rest -= n
print(h.hexdigest())
