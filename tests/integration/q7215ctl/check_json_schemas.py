#!/usr/bin/python3
"""Checks q7215ctl's JSON outputs against the schemas of docs/json.

usage: check_json_schemas.py SCHEMA_DIR NAME=FILE ...

Each FILE is checked against SCHEMA_DIR/NAME.schema.json; a FILE ending in
.jsonl holds one JSON value per line, each checked. The schemas refer to
each other by file name (vocabulary.schema.json#/$defs/words). Prints every
failure and exits 1 when there was one.
"""
import json
import pathlib
import sys

import jsonschema


def main(argv):
    folder = pathlib.Path(argv[1]).resolve()
    store = {p.as_uri(): json.loads(p.read_text()) for p in folder.glob("*.schema.json")}
    failures = 0
    for pair in argv[2:]:
        name, _, path = pair.partition("=")
        uri = (folder / (name + ".schema.json")).as_uri()
        schema = store[uri]
        jsonschema.Draft202012Validator.check_schema(schema)
        resolver = jsonschema.RefResolver(base_uri=uri, referrer=schema, store=store)
        validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
        text = pathlib.Path(path).read_text()
        values = [json.loads(line) for line in text.splitlines()] if path.endswith(".jsonl") else [json.loads(text)]
        if not values:
            print(f"{name} ({path}): no JSON at all")
            failures += 1
        for value in values:
            for error in validator.iter_errors(value):
                where = "/".join(str(p) for p in error.absolute_path)
                print(f"{name} ({path}) at /{where}: {error.message}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
