"""Checks the scenario schema with python3-jsonschema, an independent 2020-12 validator: the
schema must be a valid 2020-12 schema and every scenario that the program accepts must pass it.
Called as: python3 check_schema.py <schema.json> <accepted.json>, the second a JSON array."""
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
sys.exit(1 if failed else 0)
