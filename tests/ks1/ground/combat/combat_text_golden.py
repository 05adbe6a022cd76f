#!/usr/bin/env python3
"""The golden hash of combat_state_test.cpp: the text of a fresh party-combat record, written
out by hand from the record's documented layout, as the ground state hash feeds it (its 8-byte
little-endian length, then its bytes) into a plain FNV-1a 64 from the offset basis."""

T = ("Turn { moved: false, attacked: false, done: false, hold: false, speed: 0, evade: false, "
     "mp: 0 }")
F = "[false, false, false, false, false]"
FRESH = (
    "State { encounter: false, round: 0, pools: {}, ablat_worn: [0, 0, 0, 0, 0], compendium: "
    "Compendium { version: \"\", weapon_skill: {}, roles: {}, picture: {}, records: {} }, "
    "derived: [], p1: State { defs: [], done: [], encounter: None, turns: "
    f"[{T}, {T}, {T}, {T}, {T}], npcs: {{}}, strip: \"\", log: [], acting: None, fx: Fx {{ "
    "seq: 0, unit: None, walk: [], shots: [], hits: [], blasts: [] }, logged: 0, clock: None, "
    "pending: 0, explore_ticks: 0, walked: 0 }, orders: State { full_auto: "
    f"{F}, menu: None, hover: \"\", path: [], target: None, hovered: None }}, fire: State {{ "
    f"rapid: None, reloading: {F}, disarmed: [], pending: [] }}, p22: State {{ declared: 0, "
    f"spent: 0, round: 0, paused: None }}, p6: State {{ advance: {F} }} }}")


def fnv1a(data, h=0xcbf29ce484222325):
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


text = ("Some(" + FRESH + ")").encode()
print(f"0x{fnv1a(len(text).to_bytes(8, 'little') + text):016x}")
