#!/usr/bin/env python3
"""Independent model of the text layer's contrast colour; prints the test table's values."""


def linear(v):
    u = v / 255
    return u / 12.92 if u <= 0.04045 else ((u + 0.055) / 1.055) ** 2.4


def contrast(pixel, soft):
    r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
    lum = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b) + 0.05
    dark = 1.05 / lum <= lum / 0.05
    if not soft:
        return 0 if dark else 0xFFFFFF
    t = (lum / 3.2 if dark else lum * 3.2) - 0.05
    s = t * 12.92 if t <= 0.0031308 else 1.055 * t ** (1 / 2.4) - 0.055
    grey = min(max(int(s * 255 + 0.5) if s >= 0 else -int(-s * 255 + 0.5), 0), 255)
    return grey * 0x010101


for p in (0x000000, 0xFFFFFF, 0x0000AA, 0xFFFF55, 0x757575, 0x767676, 0x00AA00):
    print(f"0x{p:06X}: 0x{contrast(p, False):06X} 0x{contrast(p, True):06X}")
