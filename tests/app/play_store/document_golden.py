#!/usr/bin/env python3
"""Prints the two document texts that document_test.cpp's goldens hold (a line "----" between),
written by Python's own JSON writer (two spaces a level, ": " after keys, no line break after the
last brace)."""
import json

document = {
    "format": 1,
    "id": "golden-1",
    "name": "Caf\u00e9 \"quoted\" \\ tab\t",
    "created": "route",
    "build": "dc04ab2827cc",
    "root": {
        "kind": "save",
        "image": "golden-1.kssav",
        "start_tick": 4294967295,
        "scenario": None,
        "gamefiles": "s:00000000000000ff",
    },
    "journal": {
        "hash_version": 5,
        "entries": [
            {
                "decision": "d:1",
                "pick": {"kind": "row", "value": {"row": "r7", "qty": 3}},
                "before": "s:0000000000000001",
                "after": None,
                "label_hash": None,
                "grant": {"requested": 0, "used": 0, "remaining": 0},
            },
            {
                "decision": "d:2",
                "pick": {"kind": "number", "value": -9223372036854775808},
                "before": "s:0000000000000002",
                "after": "s:0000000000000003",
                "label_hash": 7,
                "grant": {"requested": 10, "used": 4, "remaining": 6},
            },
        ],
    },
    "sequence": 18446744073709551614,
    "hash": "s:0000000000000003",
}

first = {
    "format": 1,
    "id": "new",
    "name": "Snapshot",
    "created": "",
    "build": "dc04ab2827cc",
    "root": {"kind": "newgame", "image": None, "start_tick": 0, "scenario": "boot",
             "gamefiles": "s:0000000000000000"},
    "journal": {"hash_version": 5, "entries": []},
    "sequence": 1,
    "hash": "s:0000000000000001",
}

print(json.dumps(document, indent=2, ensure_ascii=False), end="")
print()
print("----")
print(json.dumps(first, indent=2, ensure_ascii=False), end="")
