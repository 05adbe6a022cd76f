"""Checks the scenario schema with python3-jsonschema, an independent 2020-12 validator: the
schema must be a valid 2020-12 schema, every scenario that the program accepts must pass it and
every one that the program refuses must fail it.
Called as: python3 check_schema.py <schema.json> <accepted.json> [<refused.json>], each file a
JSON array; a refused document is an object {"name": ..., "document": ...}."""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failed = 0
for i, document in enumerate(json.load(open(sys.argv[2]))):
    for error in validator.iter_errors(document):
        print(f"accepted document {i}: {error.message} at {list(error.absolute_path)}")
        failed += 1
if len(sys.argv) > 3:
    for case in json.load(open(sys.argv[3])):
        if validator.is_valid(case["document"]):
            print(f"refused document passes: {case['name']}")
            failed += 1
sys.exit(1 if failed else 0)
