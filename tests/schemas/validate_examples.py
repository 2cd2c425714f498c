#!/usr/bin/python3
"""Validates every bundled example against the kept schemas with an
independent validator: each example's topology and resource file, and the
analysed topology that the tool writes for it. Also checks that the schemas
refuse what they are there to catch (a misspelt key, a text for a number) and
allow a "$schema" key at the top.

Usage: validate_examples.py MERVANE_TOOL SOURCE_DIR
Exit 0 all valid, 1 a failure, 77 python3-jsonschema is not installed.
"""
import copy
import glob
import json
import os
import subprocess
import sys
import tempfile

try:
    from jsonschema import Draft202012Validator
except ImportError:
    print("python3-jsonschema is not installed (apt-get install python3-jsonschema)")
    sys.exit(77)


def load(path):
    with open(path, encoding="utf-8-sig") as f:
        return json.load(f)


def errors_of(validator, document):
    return ["/" + "/".join(str(p) for p in e.absolute_path) + ": " + e.message
            for e in validator.iter_errors(document)]


def main():
    tool, source = sys.argv[1], sys.argv[2]
    validators = {}
    for kind in ("topology", "resource"):
        schema = load(os.path.join(source, "schemas", kind + ".schema.json"))
        Draft202012Validator.check_schema(schema)
        validators[kind] = Draft202012Validator(schema)

    failures = []
    examples = sorted(glob.glob(os.path.join(source, "examples", "*", "topology.json")))
    if not examples:
        failures.append("no example found under " + source)
    for topology in examples:
        folder = os.path.dirname(topology)
        name = os.path.basename(folder)
        resource = os.path.join(folder, "dsp_resource.json")
        with open(os.path.join(folder, "product"), encoding="utf-8") as f:
            product, subtype = f.read().split()
        with tempfile.TemporaryDirectory() as work:
            output = os.path.join(work, "topology.out.json")
            subprocess.run([tool, "compile", topology, "--product", product, "--subtype", subtype,
                            "--resource", resource, "-o", output, "--dir", work, "--quiet"],
                           check=True, stdout=subprocess.DEVNULL)
            checked = [("topology", topology, load(topology)), ("resource", resource, load(resource)),
                       ("topology", "analysed " + name, load(output))]
        for kind, label, document in checked:
            for error in errors_of(validators[kind], document):
                failures.append(label + ": " + error)
        print(name + ": topology, resource file and analysed topology checked")

    # The schemas must refuse what they exist to catch, and allow "$schema".
    base = load(examples[0]) if examples else {"contents": {}}
    misspelt = copy.deepcopy(base)
    module = misspelt["contents"]["list_topo"][0]["list_module"][0]
    module["list_port_tx "] = module.pop("list_port_tx", None)
    texted = copy.deepcopy(base)
    texted["contents"]["version"] = "1"
    named = copy.deepcopy(base)
    named["$schema"] = "schemas/topology.schema.json"
    nested = copy.deepcopy(base)
    nested["contents"]["$schema"] = "x"
    for label, document, valid in [("misspelt key", misspelt, False), ("text for a number", texted, False),
                                   ("$schema at the top", named, True), ("$schema below the top", nested, False)]:
        found = errors_of(validators["topology"], document)
        if bool(found) == valid:
            failures.append(label + ": expected " + ("valid" if valid else "invalid") + ", got " +
                            ("; ".join(found) if found else "valid"))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
