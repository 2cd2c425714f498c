"""Fixtures of the Python package's tests.

They run against the package in python/ of this tree and the library that
MERVANE_LIBRARY names; the command-line tool of the same build (MERVANE_CLI,
by default cli/mervane beside the library's src/ folder) is the reference
that the results are compared with.
"""

import os
import pathlib

import pytest

import support  # noqa: F401  (puts the tree's package first on the path)


def _library():
    value = os.environ.get("MERVANE_LIBRARY")
    if not value or not os.path.isfile(value):
        raise pytest.UsageError("set MERVANE_LIBRARY to the built library, e.g. build/rel/src/libmervane.so")
    return os.path.abspath(value)


@pytest.fixture(scope="session", autouse=True)
def library():
    """The library's absolute path, also in MERVANE_LIBRARY for the tests
    that change their working folder."""
    path = _library()
    os.environ["MERVANE_LIBRARY"] = path
    return path


@pytest.fixture(scope="session")
def cli(library):
    value = os.environ.get("MERVANE_CLI") or str(pathlib.Path(library).parent.parent / "cli" / "mervane")
    if not os.access(value, os.X_OK):
        raise pytest.UsageError(f"no command-line tool at {value}: set MERVANE_CLI")
    return os.path.abspath(value)
