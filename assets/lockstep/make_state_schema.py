#!/usr/bin/env python3
"""Writes state.schema.json, the canonical state record's schema, from the field tables below.

Run from anywhere: python3 assets/lockstep/make_state_schema.py [out]
The text is one-space indented, one member or element a line, CR LF line ends and a CR LF after
the last brace. Standard library only.
"""
import json
import os
import sys

HEX = "^[0-9a-f]*$"
RANGES = {
    "u8": (0, 255),
    "s8": (-128, 127),
    "u16": (0, 65535),
    "s16": (-32768, 32767),
    "u32": (0, 4294967295),
}
FAR_PATTERN = "^[0-9a-f]{4}:[0-9a-f]{4}$"
RAW_DESCRIPTION = ("unknown bytes as hex; also a cstr field's full bytes when non-zero bytes "
                   "follow its NUL")


def split_type(xtype):
    if "[" not in xtype:
        return xtype, None
    base, count = xtype.split("[", 1)
    return base, int(count.rstrip("]"))


def int_schema(base):
    lo, hi = RANGES[base]
    return {"type": "integer", "minimum": lo, "maximum": hi}


def value_schema(xtype):
    """The JSON constraints that follow from an x-type, without the annotations."""
    base, count = split_type(xtype)
    if base == "far":
        return {"type": "string", "pattern": FAR_PATTERN}
    if base == "bytes":
        return {"type": "string", "pattern": "^[0-9a-f]{%d}$" % (2 * count)}
    if base == "cstr":
        return {"type": "string", "maxLength": count}
    if base == "sha1":
        return {"type": "string", "pattern": "^[0-9a-f]{40}$"}
    if count is None:
        return int_schema(base)
    return {"type": "array", "minItems": count, "maxItems": count, "items": int_schema(base)}


def field(src, xtype, cmp="exact"):
    node = value_schema(xtype)
    node.update({"x-src": src, "x-type": xtype, "x-cmp": cmp})
    return node


def nullable_field(src, xtype, cmp="exact"):
    return {"anyOf": [value_schema(xtype), {"type": "null"}], "x-src": src, "x-type": xtype,
            "x-cmp": cmp}


def obj(props):
    return {"type": "object", "properties": props, "required": list(props),
            "additionalProperties": False}


def raw(props):
    return {"type": "object", "description": RAW_DESCRIPTION, "properties": props,
            "required": list(props), "additionalProperties": {"type": "string", "pattern": HEX}}


def record_array(count, description, item):
    return {"type": "array", "minItems": count, "maxItems": count, "description": description,
            "items": item}


def string_array(count, item, src, cmp="exact"):
    return {"type": "array", "minItems": count, "maxItems": count, "items": item, "x-src": src,
            "x-cmp": cmp}


def nullable_block(props, added=None):
    """added: members that the scenario check's capture may add, not required."""
    block = obj(props)
    if added:
        block["properties"].update(added)
    return {"anyOf": [block, {"type": "null"}]}


def added_fields(rows, description="added by the symbol table's pass (scenario check record)"):
    """rows: (key, x-type): unsigned values, or arrays of them, without a place of their own in
    the block: no x-src, so the block decoder leaves them to the record's builder."""
    out = {}
    for key, xtype in rows:
        node = value_schema(xtype)
        node["description"] = description
        out[key] = node
    return out


# Members that the scenario check's capture sets itself, after the decoded ones.
CAPTURE = "set by the scenario check's capture"
T_CAPTURED = [("world_tech", "u8"), ("vehicle_condition", "u8"), ("vehicle_rented", "u8"),
              ("vehicle_model", "u8"), ("office_open", "u8[20]")]
MONSTER_CAPTURED = [("attitude", "u8"), ("hits", "u8"), ("weapon", "u8"), ("ammo", "u8")]


T_ADDED = [("vehicle_row", "u8"), ("vehicle_col", "u8"), ("vehicle_picture_id", "u8"),
           ("vehicle_picture_height", "u16"), ("vehicle_picture_width", "u16"),
           ("starport_area", "u8"), ("squad_broken", "u16")]
MONSTER_ADDED = [("id", "u16"), ("home_row", "u16"), ("home_col", "u16"), ("type", "u8"),
                 ("move", "u8"), ("picture", "u8"), ("rank", "u8"), ("token", "u16"),
                 ("facing", "u8"), ("steps", "u8"), ("reactive", "u8"), ("turn", "u8"),
                 ("animation", "u8"), ("morale", "u8")]


def table(prefix, rows):
    """rows: (key, offset text, x-type[, x-cmp]) -> properties."""
    out = {}
    for row in rows:
        key, off, xtype = row[:3]
        cmp = row[3] if len(row) > 3 else "exact"
        out[key] = field(prefix + off, xtype, cmp)
    return out


def party():
    p = table("party+", [
        ("alive_mask", "0x000", "u8"),
        ("order", "0x001", "u8[5]"),
        ("system", "0x006", "u8"),
        ("planet", "0x007", "u8"),
        ("object_bits", "0x008", "bytes[50]"),
        ("npc_bits", "0x03A", "bytes[50]"),
        ("spawn_bits", "0x06C", "bytes[21]"),
        ("flag_81", "0x081", "u8"),
        ("air_counter", "0x082", "u8"),
        ("atmosphere_timer", "0x083", "u8"),
        ("hw_config", "0x084", "u8[4]", "soft"),
        ("credits", "0x088", "u32"),
        ("ship_name", "0x08C", "cstr[20]"),
        ("stations", "0x0A0", "u8[12]"),
        ("programs", "0x0AC", "u8[20]"),
        ("ship_model", "0x0C0", "u8"),
        ("ship_flags", "0x0C1", "u8"),
        ("ship_damage", "0x0C2", "u8[4]"),
        ("hull_damage", "0x0C6", "u8"),
        ("f_c7", "0x0C7", "u8"),
        ("gun_bays", "0x0C8", "u8[2]"),
        ("cargo", "0x0CA", "u8[20]"),
        ("supplies", "0x0DE", "u8[20]"),
        ("fuel", "0x0FC", "u8"),
        ("fuel_unrefined", "0x0FD", "u8"),
        ("ship_stats", "0x0FE", "u8[4]"),
        ("lights", "0xF82", "u16"),
        ("clock", "0xF84", "u16"),
    ])
    char = table("char+", [
        ("name", "0x00", "cstr[20]"),
        ("attr", "0x14", "u8[6]"),
        ("attr_base", "0x1A", "u8[6]"),
        ("service", "0x20", "u8"),
        ("rank", "0x21", "u8"),
        ("age", "0x22", "u8"),
        ("hits_max", "0x23", "u8"),
        ("hits_split", "0x24", "u8"),
        ("hits", "0x25", "u8"),
        ("oxygen", "0x26", "u8"),
        ("pension", "0x27", "u8"),
        ("flags", "0x28", "u8"),
        ("skill0", "0x29", "u8"),
        ("skills", "0x2A", "u8[71]"),
        ("skill_progress", "0x79", "u8[80]"),
        ("state_c9", "0xC9", "u8"),
        ("inventory", "0xCC", "u16[19]"),
        ("actor", "0xF4", "u16"),
        ("armor", "0xF6", "u16"),
        ("weapon", "0xF8", "u16"),
        ("credits", "0xFC", "u32"),
    ])
    char["raw"] = raw(table("char+", [
        ("skills_unmapped", "0x71", "bytes[8]"),
        ("c_ca", "0xCA", "bytes[2]"),
        ("c_f2", "0xF2", "bytes[2]"),
        ("c_fa", "0xFA", "bytes[2]"),
    ]))
    p["chars"] = record_array(
        8, "8 x 256 B at party+0x102+0x100*i (0..4 party, 5..7 recruits; name[0]=0xFF empty)",
        obj(char))
    item = table("obj+", [(k, str(i), "u8") for i, k in enumerate(["id", "qty", "charge", "f3",
                                                                     "f4"])])
    p["objects"] = record_array(256, "256 x 5 B at party+0xA82+5*n (id 0xFF = free)", obj(item))
    p["raw"] = raw(table("party+", [("f_f2", "0x0F2", "bytes[10]"),
                                    ("unref_902", "0x902", "bytes[384]")]))
    return p


def t_block():
    t = table("T:DS+", [
        ("party_ptr", "0x6D65", "far", "layout"),
        ("items_ptr", "0x6D6D", "far", "layout"),
        ("map_ptr", "0x00BC", "far", "layout"),
        ("world_law_ptr", "0x5E02", "far", "layout"),
        ("row", "0x6B6C", "s16"),
        ("col", "0x63F5", "s16"),
        ("map_cols", "0x6D2B", "u16"),
        ("map_rows12", "0x5C3A", "u8"),
        ("level", "0x00E8", "u8"),
        ("event", "0x00E9", "s8"),
        ("facing", "0x00E1", "u8"),
        ("leader", "0x6B8F", "u8"),
        ("walker", "0x6B6A", "u8"),
        ("orders_mode", "0x0094", "u8"),
        ("debug_keys", "0x6C29", "u8"),
        ("last_key", "0x6FE4", "u8"),
        ("vehicle", "0x6C3B", "u8"),
        ("offences", "0x6B76", "u8"),
        ("monster_count", "0x6418", "u8"),
    ])
    t["world_law"] = nullable_field("byte +6 of *world_law_ptr", "u8")
    t["map_sha1"] = nullable_field(
        "sha1 of *map_ptr, map_cols*map_rows12*12 cells x 3 B {flags,tile,attr}", "sha1")
    monster = table("mon+", [("level", "0x02", "u8"), ("x", "0x20", "s16"), ("y", "0x22", "s16")])
    monster["raw"] = {"type": "string", "pattern": "^[0-9a-f]{92}$", "x-src": "whole 46 B record",
                      "x-cmp": "exact"}
    monster_obj = obj(monster)
    monster_obj["properties"].update(added_fields(MONSTER_CAPTURED, CAPTURE))
    monster_obj["properties"].update(added_fields(MONSTER_ADDED))
    t["monsters"] = record_array(32, "records 1..32 at T:DS+0x63F4+0x2E*i", monster_obj)
    return t


def s_block():
    s = table("S:DS+", [
        ("party_ptr", "0x3456", "far", "layout"),
        ("x", "0x37D6", "s16"),
        ("y", "0x387C", "s16"),
        ("current_object", "0x034B", "s16"),
        ("departed_object", "0x01C9", "s16"),
        ("vx", "0x034D", "s16"),
        ("vy", "0x034F", "s16"),
        ("thrust", "0x0351", "s16"),
        ("moving", "0x0343", "s16"),
        ("direction", "0x0353", "s16"),
        ("heading", "0x34B8", "s16"),
        ("view_heading", "0x0345", "s16"),
        ("object_count", "0x36D0", "s16"),
        ("obj_world", "0x3578", "s16[80]"),
        ("obj_orbit", "0x34D8", "s16[80]"),
        ("obj_stp_type", "0x3630", "s16[80]"),
        ("obj_stp_angle", "0x37DC", "s16[80]"),
        ("obj_stp_size", "0x3702", "s16[80]"),
        ("obj_x", "0x3B79", "s16[80]"),
        ("obj_y", "0x3C19", "s16[80]"),
        ("system_world_base", "0x039F", "s16[8]"),
        ("jump_links", "0x0178", "u8[16]"),
        ("system_danger", "0x03B1", "s16[8]"),
        ("ship_count", "0x3454", "s16"),
        ("encounter", "0x01C3", "s16"),
        ("world_time", "0x345A", "s16"),
        ("station_id", "0x0399", "s16"),
        ("station_active", "0x0395", "s16"),
        ("key_code", "0x483A", "u8"),
    ])
    s["system_names"] = string_array(8, {"type": "string"}, "S:DS+0x0481 far[8] -> str")
    s["world_names"] = string_array(28, {"type": "string"}, "S:DS+0x04A1 far[28] -> str")
    ship = table("ship+", [(k, str(2 * i), "s16") for i, k in enumerate(["x", "y", "active",
                                                                          "dstx", "dsty"])])
    s["ships"] = record_array(18, "S:DS+0x3AB0 + 10*i", obj(ship))
    return s


def cg_block():
    cg = table("CG:DS+", [
        ("party_ptr", "0x4364", "far", "layout"),
        ("work_attr", "0x15C0", "u8[6]"),
        ("work_service", "0x15C6", "u8"),
        ("work_rank", "0x15C7", "u8"),
        ("work_age", "0x15C8", "u8"),
        ("term", "0x1823", "u8"),
        ("pool_count", "0x2780", "u8"),
        ("tick_cache", "0x1B50", "u16", "soft"),
    ])
    cg["pool"] = string_array(15, {"type": "string", "pattern": "^[0-9a-f]{512}$"},
                              "CG:DS+0x1840 + 0x100*i")
    cg["raw"] = raw(table("CG:DS+", [("work_head", "0x15B0", "bytes[16]"),
                                     ("work_tail", "0x15C9", "bytes[32]")]))
    return cg


def schema():
    rng = {}
    for prog, off in (("STARTUP", "STARTUP:DS+0x14CC"), ("CG", "CG:DS+0x3DE8"),
                      ("T", "T:DS+0x5C20"), ("S", "S:DS+0x343A")):
        rng[prog] = nullable_field(off + " u32 (null = program not resident)", "u32")
    bios = table("", [("ticks", "abs 0x046C", "u32", "soft"),
                      ("video_mode", "abs 0x0449", "u8", "soft"),
                      ("kbd_head", "abs 0x041A", "u16", "layout")])
    # The lockstep run's records carry the tick of their step; the recorded reference runs the
    # three BIOS cells; the scenario check's record the tick counter alone.
    bios["tick"] = dict(int_schema("u32"), **{"x-cmp": "soft",
                                              "description": "the tick the step was taken at"})
    props = {
        "v": {"const": 1},
        "step": {"type": "integer", "x-cmp": "key"},
        "key": {"type": ["string", "null"], "x-cmp": "key",
                "description": "null in the scenario check's record"},
        "prog": {"anyOf": [{"enum": ["SKYF", "STARTUP", "CG", "T", "S"]}, {"type": "null"}],
                 "x-cmp": "exact", "description": "program whose PSP is current"},
        "rng": {"anyOf": [
            {"type": "object", "additionalProperties": False, "required": list(rng),
             "properties": rng},
            {"type": "object", "maxProperties": 0,
             "description": "the start-up set-up phase, before the title's seed"}]},
        "party": nullable_block(party()),
        "t": nullable_block(t_block(), {**added_fields(T_CAPTURED, CAPTURE),
                                        **added_fields(T_ADDED)}),
        "s": nullable_block(s_block()),
        "cg": nullable_block(cg_block()),
        "startup": nullable_block(table("STARTUP:DS+", [("video_choice", "0x1B5A", "u8")])),
        "bios": {"type": "object", "properties": bios, "minProperties": 1,
                 "additionalProperties": False},
        "emu": {"type": "object", "x-cmp": "layout",
                "description": "emulator facts: instruction count, linear bases, sha1 prefixes "
                               "of RAM/VRAM/CPU; never compared"},
        "scenario": {"type": "object",
                     "description": "the scenario check's own members (its --state record)"},
    }
    return {
        "$schema": "https://json-schema.org/draft/2020-12/schema",
        "$id": "ks1-lab/state.schema.json",
        "title": "KS1 canonical state record",
        "x-version": 1,
        "description": "One record per .keys step: the records this program writes. Written by "
                       "assets/lockstep/make_state_schema.py from its field tables, which follow "
                       "those records (six members required, the blocks of a stage optional, the "
                       "set-up phase's empty rng and the scenario check's record allowed); edit "
                       "the tables, not this file. Field order in records = order here; a record "
                       "holds only the blocks its stage captures.",
        "type": "object",
        "additionalProperties": False,
        "required": ["v", "step", "key", "prog", "rng", "bios"],
        "properties": props,
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "state.schema.json")
    text = json.dumps(schema(), indent=1, ensure_ascii=True).replace("\n", "\r\n") + "\r\n"
    with open(out + ".tmp", "wb") as f:
        f.write(text.encode("ascii"))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
