#!/usr/bin/env python3
"""Independent model of the title decision's state hash, for the golden values of
title_pass_test.cpp (TitlePass.DecisionHashesFollowTheModel).

The run it models: a VirtualClock at counter 0x12345 (so the source is seeded with 0x2345), a host
that wants decisions, a title state whose palette registers are PALETTE and whose text-style bytes
stay 0 (no TITLE.LY drawings, no title text). The starfield takes 286 draws; the first logo frame
is drawn after the 36-tick wait (n becomes 5, page 1, first frame), the second after 8 more ticks
(n 6, page 0). Prints the two state hashes as the decisions carry them."""

M64 = (1 << 64) - 1
PALETTE = [0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17]
START = 0x12345


def fold(h, value, width):
    for k in range(width):
        h ^= (value >> (8 * k)) & 0xFF
        h = (h * 0x100000001B3) & M64
    return h


def word(h, x):
    return ((h ^ x) * 0x1EFAC7090AEF4A21) & M64


def running_hash(tick):
    cell = tick & 0xFFFF
    h = 0xCBF29CE484222325
    for _ in range(286):
        cell = (cell * 22695477 + 1) & 0xFFFFFFFF
        h = fold(h, (cell >> 16) & 0x7FFF, 4)
    return h


def state_hash(running, now, counter, n, s, i, page, first, style, palette):
    h = 0x33554A65FABF0749
    h = fold(h, running, 8)
    h = fold(h, now, 4)
    h = fold(h, counter, 4)
    h = word(h, n)
    h = word(h, s)
    h = fold(h, i, 8)
    h = fold(h, page, 8)
    h = fold(h, 1 if first else 0, 1)
    for b in style:
        h = fold(h, b, 1)
    h = word(h, 16)
    for b in palette:
        h = fold(h, b, 1)
    return h


if __name__ == "__main__":
    r = running_hash(START)
    first = state_hash(r, START + 36, START + 36, 5, 1, 0, 1, True, (0, 0), PALETTE)
    second = state_hash(r, START + 44, START + 44, 6, 1, 0, 0, False, (0, 0), PALETTE)
    print(f"s:{first:016x}")
    print(f"s:{second:016x}")
