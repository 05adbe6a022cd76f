#!/usr/bin/env python3
"""Checks the state schema as a JSON Schema 2020-12 document and validates a decoded party
block against its party part: check_schema.py schema.json party.json
With --records, validates every line of a file of records written by the program instead:
check_schema.py --records schema.json records.jsonl"""
import json
import sys

import jsonschema

records_mode = sys.argv[1] == "--records"
args = sys.argv[2:] if records_mode else sys.argv[1:]
with open(args[0], encoding="ascii") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

if records_mode:
    with open(args[1], encoding="utf-8") as f:
        lines = [line for line in f.read().split("\n") if line]
    if not lines:
        sys.exit("no records")
    failed = 0
    for number, line in enumerate(lines, 1):
        for error in validator.iter_errors(json.loads(line)):
            failed += 1
            print(f"record {number}: {'/'.join(map(str, error.path))}: {error.message}"[:400])
    sys.exit(1 if failed else 0)

with open(args[1], encoding="utf-8") as f:
    party = json.load(f)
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
# A record needs its frame, and a set-up record's rng is empty or whole.
for broken in ({k: v for k, v in record.items() if k != "bios"},
               dict(record, rng={"STARTUP": None}), dict(record, bios={}),
               dict(record, extra=1)):
    if validator.is_valid(broken):
        sys.exit("a broken record validated: " + json.dumps(sorted(broken))[:200])
