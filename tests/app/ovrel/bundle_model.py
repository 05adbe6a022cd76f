#!/usr/bin/env python3
"""The expected bundle.json of BugBundle.GoldenReport, built from the bundle's tables.

The fixture below mirrors the test's: run this script and paste its output into kGolden.
"""
import json

# The fixture: a ground scene, a journal, a look record and a capture.
party = bytearray(3974)
party[6], party[7] = 12, 3
scene = {"kind": "Ground", "party": party, "level": 0xFD, "row": 0xFFFF, "col": 7,
         "ticks": 4000000000}
journal = {"unlocked": ["J2", "J10", "J1"], "notes": 2}
capture = {"state_hash": "s:00112233aabbccdd", "decision": None, "snapshot": "snapshot.kssav"}
created = 951782400  # 2000-02-29 00:00:00 UTC


def s8(b):
    return b - 256 if b > 127 else b


def s16_half(w):
    w = w - 65536 if w > 32767 else w
    return w >> 1  # Python's shift is arithmetic


def where(sc):
    p = sc["party"]
    located = len(p) > 0 and sc["kind"] != "Space"
    return {
        "world": p[6] if len(p) >= 7 else None,
        "area": p[7] if len(p) >= 8 else None,
        "level": s8(sc["level"]) if located else None,
        "cell": [s16_half(sc["row"]), s16_half(sc["col"])] if located else None,
        "clock": sc["ticks"],
    }


def status(c):
    missing = [n for n, v in (("decision", c["decision"]), ("state_hash", c["state_hash"]),
                              ("snapshot", c["snapshot"])) if v is None]
    return "available" if not missing else "partial: " + ", ".join(missing)


look = {
    "mouse": False, "scale": "fill", "shape": "square", "filter": "soft", "screen": "crt",
    "palette": "amber", "font": {"file": "/fonts/my face.ttf"}, "bold": True,
    "text_colour": "original", "background": "custom", "custom_tint": [1, 2, 3],
    "custom_background": [250, 251, 252], "window_size": [1280, 900], "window_pos": [-20, 40],
    "fullscreen": False,
    "layout": {"preset": "classic", "log_lines": 9, "components": {
        "Minimap": {"host": "window", "window_pos": [5, -6], "window_size": [200, 150],
                    "size": None},
        "Cargo": {"host": "hidden", "window_pos": None, "window_size": None, "size": [64, 32]},
    }},
    "classic_combat": True, "disable_unused_skills": True, "grenade_range": False,
    "npc_selective_autofire": False, "npc_playback_ms": 90, "menu_sound": "off",
    "autosave": "off",
}
# Components are written in ascending byte order of their names.
look["layout"]["components"] = dict(sorted(look["layout"]["components"].items()))

bundle = {
    "id": "20000229-000000-ks1",
    "kind": "qol",
    "text": "door stuck",
    "created": created,
    "build": "dc04ab2827cc",
    "title": "Kestrion 1 Ovrel - M8P (dc04ab2827cc)",
    "screen": scene["kind"],
    "where": where(scene),
    "decision": capture["decision"],
    "state": capture["state_hash"],
    "state_hash": capture["state_hash"],
    "snapshot": capture["snapshot"],
    "play_fields_status": status(capture),
    "journal": {"unlocked": sorted(journal["unlocked"], key=lambda s: s.encode()),
                "notes_count": journal["notes"]},
    "options": {"look": look, "classic_combat": look["classic_combat"]},
}
print(json.dumps(bundle, indent=2, ensure_ascii=False), end="")
