"""Helpers of the Python package's tests: the staged package of a build, the
tree's examples, and the command-line tool of the same build as the
reference for the results."""

import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The package a build staged (python/ of the build folder), not one
# installed elsewhere.
PACKAGE_FOLDER = os.environ.get("MERVANE_PYTHON", "")
if not os.path.isfile(os.path.join(PACKAGE_FOLDER, "mervane", "__init__.py")):
    raise SystemExit("set MERVANE_PYTHON to the python/ folder of a build, e.g. build/dev/python")
PACKAGE_FOLDER = os.path.abspath(PACKAGE_FOLDER)
sys.path.insert(0, PACKAGE_FOLDER)

import mervane  # noqa: E402  (after the path set-up above)

EXAMPLES = sorted(path for path in (ROOT / "examples").iterdir() if (path / "product").is_file())
BASE = ROOT / "examples" / "base-two-dsp"
TOPOLOGY = BASE / "topology.json"
RESOURCE = BASE / "dsp_resource.json"


def run_cli(cli, *args, cwd=None):
    return subprocess.run([cli, *map(str, args)], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False)


def product_of(example):
    product, subtype = (example / "product").read_text().split()
    return int(product), int(subtype)


def compile_example(example, **options):
    product, subtype = product_of(example)
    return mervane.compile(example / "topology.json", example / "dsp_resource.json", product, subtype, **options)


def cli_compile(cli, folder, topology, resource, product, subtype):
    """`mervane compile --json` in its own folder: the message lines, the
    summary (None when it prints none) and the analysed topology's path."""
    output = folder / "out.json"
    finished = run_cli(cli, "compile", topology, "--product", product, "--subtype", subtype, "--resource", resource,
                       "--dir", folder, "-o", output, "--json")
    lines = [json.loads(line) for line in finished.stdout.decode().splitlines()]
    summary = lines.pop()["summary"] if lines and "summary" in lines[-1] else None
    return lines, summary, output


def cli_json(cli, *args):
    finished = run_cli(cli, *args, "--json")
    return json.loads(finished.stdout), finished.returncode


def cli_inspect(cli, path):
    finished = run_cli(cli, "inspect", path, "--json")
    return json.loads(finished.stdout), finished.returncode


def covered_subtypes(rows):
    """Each row of `mervane products --json` with the subtypes it covers: those
    it lists, or for the type's only or else row ("others") the lowest
    subtype from 0 on that no other row of the type lists."""
    listed = {}
    for row in rows:
        listed.setdefault(row["type"], set()).update(row["subtypes"])
    for row in rows:
        if row.get("others"):
            taken = listed.get(row["type"], set())
            yield row, [next(subtype for subtype in range(len(taken) + 1) if subtype not in taken)]
        else:
            yield row, list(row["subtypes"])


def product_rows(cli):
    finished = run_cli(cli, "products", "--json")
    assert finished.returncode == 0
    return [json.loads(line) for line in finished.stdout.decode().splitlines()]


def generate_topology(topology, resource, *options):
    """A topology and resource file from the build's generator (bench/
    beside the package's folder), for product 14, seed 1 unless told."""
    program = pathlib.Path(PACKAGE_FOLDER).parent / "bench" / "mervane-topogen"
    if not os.access(program, os.X_OK):
        raise SystemExit(f"no topology generator at {program}: build the bench/ programs")
    subprocess.run([str(program), "--seed", "1", "--product", "14", *options, str(topology), str(resource)],
                   check=True, stdout=subprocess.DEVNULL)
