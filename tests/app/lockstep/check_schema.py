#!/usr/bin/env python3
"""Checks the state schema as a JSON Schema 2020-12 document and validates a decoded party
block against its party part. Usage: check_schema.py schema.json party.json"""
import json
import sys

import jsonschema

with open(sys.argv[1], encoding="ascii") as f:
    schema = json.load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    party = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
party_schema = schema["properties"]["party"]
jsonschema.Draft202012Validator(party_schema).validate(party)
# A whole record with only the party block filled.
record = {"v": 1, "step": 0, "key": "", "prog": None,
          "rng": {"STARTUP": None, "CG": None, "T": None, "S": None},
          "party": party, "t": None, "s": None, "cg": None, "startup": None,
          "bios": {"ticks": 0, "video_mode": 3, "kbd_head": 30}, "emu": {}}
validator.validate(record)
bad = dict(record, party=dict(party, alive_mask=256))
if validator.is_valid(bad):
    sys.exit("an out-of-range alive_mask validated")
