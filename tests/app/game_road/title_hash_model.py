#!/usr/bin/env python3
"""Independent model of the title decision's two state hashes, for the golden values of
title_pass_test.cpp (TitlePass.DecisionHashesFollowTheModel, the window game's hash) and
mcp/boot_test.cpp (TitleStep.DecisionHashesFollowTheModel, the play sessions' hash).

The run it models: a VirtualClock at a start counter (so the source is seeded with its low 16
bits), a host that wants decisions, a title state whose palette registers are PALETTE and whose
text-style bytes stay 0 (no TITLE.LY drawings, no title text). The starfield takes 286 draws; the
first logo frame is drawn after the 36-tick wait (n becomes 5, page 1, first frame), the second
after 8 more ticks (n 6, page 0). The hash is written out twice, differing only in how it takes the frame index, the step and the
number 16: by the window's word step (h XOR x) * 0x1efac7090aef4a21, and as eight bytes each by
the byte fold. The word prime is the FNV prime to the 8th power, so on these values (all below
256) the two agree; the play sessions' title step therefore carries the window's hash, and the
"boot" runs below are computed by the byte fold. Prints the two decisions' state hashes of each
run, as the decisions carry them."""

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1
PALETTE = [0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17]
WINDOW_START = 0x12345
BOOT_STARTS = [0x12345, 0xFFFFFFF0]


def fold(h, value, width):
    for k in range(width):
        h ^= (value >> (8 * k)) & 0xFF
        h = (h * 0x100000001B3) & M64
    return h


def word(h, x):
    return ((h ^ x) * 0x1EFAC7090AEF4A21) & M64


def eight_bytes(h, x):
    return fold(h, x, 8)


def running_hash(tick):
    cell = tick & 0xFFFF
    h = 0xCBF29CE484222325
    for _ in range(286):
        cell = (cell * 22695477 + 1) & 0xFFFFFFFF
        h = fold(h, (cell >> 16) & 0x7FFF, 4)
    return h


def state_hash(running, now, counter, n, s, i, page, first, style, palette, words=word):
    h = 0x33554A65FABF0749
    h = fold(h, running, 8)
    h = fold(h, now & M32, 4)
    h = fold(h, counter & M32, 4)
    h = words(h, n)
    h = words(h, s)
    h = fold(h, i, 8)
    h = fold(h, page, 8)
    h = fold(h, 1 if first else 0, 1)
    for b in style:
        h = fold(h, b, 1)
    h = words(h, 16)
    for b in palette:
        h = fold(h, b, 1)
    return h


def two_decisions(start, words):
    r = running_hash(start)
    first = state_hash(r, start + 36, start + 36, 5, 1, 0, 1, True, (0, 0), PALETTE, words)
    second = state_hash(r, start + 44, start + 44, 6, 1, 0, 0, False, (0, 0), PALETTE, words)
    return first, second


if __name__ == "__main__":
    assert pow(0x100000001B3, 8, 1 << 64) == 0x1EFAC7090AEF4A21
    print(f"window, start 0x{WINDOW_START:x}:")
    for h in two_decisions(WINDOW_START, word):
        print(f"s:{h:016x}")
    for start in BOOT_STARTS:
        print(f"boot, start 0x{start:x}:")
        for h in two_decisions(start, eight_bytes):
            print(f"s:{h:016x}")
