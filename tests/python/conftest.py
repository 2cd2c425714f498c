"""Fixtures of the Python package's tests.

They run against the package that a build stages in its python/ folder (the
package's Python files and the extension built with the library), named by
MERVANE_PYTHON; the command-line tool of the same build (MERVANE_CLI, by
default cli/mervane beside that folder) is the reference that the results
are compared with.
"""

import os
import pathlib

import pytest

import support


@pytest.fixture(scope="session")
def cli():
    value = os.environ.get("MERVANE_CLI") or str(pathlib.Path(support.PACKAGE_FOLDER).parent / "cli" / "mervane")
    if not os.access(value, os.X_OK):
        raise pytest.UsageError(f"no command-line tool at {value}: set MERVANE_CLI")
    return os.path.abspath(value)
