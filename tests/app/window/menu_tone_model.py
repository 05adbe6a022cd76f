#!/usr/bin/env python3
"""Independent model of the menu tone: every step rounded to single precision, with the C
library's sinf and expf through ctypes. Prints, per variant, the FNV-1a 64 hash of the 2,400
samples and the samples at the indices the test checks."""

import ctypes
import struct

libm = ctypes.CDLL("libm.so.6")
for name in ("sinf", "expf"):
    getattr(libm, name).restype = ctypes.c_float
    getattr(libm, name).argtypes = [ctypes.c_float]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def note(freq, decay, n):
    out = []
    for i in range(n):
        t = f32(i / 16000.0)
        attack = min(f32(t / f32(0.004)), 1.0)
        envelope = f32(f32(libm.expf(f32(t * -decay)) * attack) * 120.0)
        phase = f32(f32(t * freq) * f32(6.2831855))
        value = f32(f32(libm.sinf(phase) + 1.0) * envelope)
        rounded = int(abs(value) + 0.5) * (1 if value >= 0 else -1)
        out.append(min(max(rounded, 0), 240))
    return out


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


VARIANTS = {
    0: [(1047.0, 12.0, 1120), (1397.0, 14.0, 1280)],
    1: [(880.0, 12.0, 1120), (659.0, 14.0, 1280)],
    2: [(1319.0, 12.0, 2400)],
}
INDICES = (1, 2, 10, 63, 64, 500, 1119, 1120, 1121, 1200, 2399)

for v, segments in VARIANTS.items():
    samples = [s for seg in segments for s in note(*seg)]
    picked = ", ".join(str(samples[i]) for i in INDICES)
    print(f"{{{v}, 0x{fnv1a64(samples):016X}ull, {{{picked}}}}},")
