"""Helpers of the Python package's tests: the tree's examples, and the
command-line tool of the same build as the reference for the results."""

import json
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The package of this tree, not one installed elsewhere.
sys.path.insert(0, str(ROOT / "python"))

import mervane  # noqa: E402  (after the path set-up above)

EXAMPLES = sorted(path for path in (ROOT / "examples").iterdir() if (path / "product").is_file())


def run_cli(cli, *args, cwd=None):
    return subprocess.run([cli, *map(str, args)], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False)


def product_of(example):
    product, subtype = (example / "product").read_text().split()
    return int(product), int(subtype)


def compile_example(example, **options):
    product, subtype = product_of(example)
    return mervane.compile(example / "topology.json", example / "dsp_resource.json", product, subtype, **options)


def cli_inspect(cli, path):
    finished = run_cli(cli, "inspect", path, "--json")
    return json.loads(finished.stdout), finished.returncode
