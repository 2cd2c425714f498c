"""Where the library is looked for, in which order, and what the error says
when no place holds it."""

import os
import shutil
import subprocess
import sys

import pytest

import mervane
from mervane import _library
from support import ROOT

VARIABLE = "MERVANE_LIBRARY"
NO_LOADER_NAMES = ("libmervane-not-installed.so.0",)


@pytest.fixture
def versioned_copy(library, tmp_path):
    """A folder holding the library under its versioned file name, as an
    install lays it out (libmervane.so.0.x)."""
    folder = tmp_path / "lib"
    folder.mkdir()
    shutil.copy(library, folder / "libmervane.so.0.9.9")
    return folder


def resolve(**places):
    places.setdefault("environ", {})
    places.setdefault("loader_names", NO_LOADER_NAMES)
    return _library.resolve(**places)[0]


def test_search_order(library, versioned_copy, tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    copy = str(versioned_copy / "libmervane.so.0.9.9")
    # Each place wins over every later one.
    assert resolve(explicit=library, environ={VARIABLE: copy}, folder=versioned_copy) == library
    assert resolve(environ={VARIABLE: library}, folder=versioned_copy) == library
    assert resolve(folder=versioned_copy) == copy
    assert resolve(folder=empty, loader_names=NO_LOADER_NAMES + (library,)) == library


@pytest.mark.parametrize("given", ["explicit", "variable"])
def test_a_named_library_that_does_not_load_ends_the_search(given, library, versioned_copy):
    places = {"explicit": "/no/such/libmervane.so"} if given == "explicit" else {
        "environ": {VARIABLE: "/no/such/libmervane.so"}}
    with pytest.raises(mervane.LibraryNotFoundError) as raised:
        # A good library next to the package is not taken instead.
        resolve(folder=versioned_copy, **places)
    assert "/no/such/libmervane.so" in str(raised.value)
    assert "so no other place was searched" in str(raised.value)


def test_the_error_lists_every_place_looked_at(tmp_path, monkeypatch):
    monkeypatch.setattr(_library, "_explicit_library", None)
    with pytest.raises(mervane.LibraryNotFoundError) as raised:
        resolve(folder=tmp_path)
    assert isinstance(raised.value, OSError)
    assert raised.value.looked == [
        "explicit path: none given",
        f"{VARIABLE}: not set",
        f"package folder: no libmervane.so.0 or libmervane.so or libmervane.so.* in {tmp_path}",
        f"system loader: {NO_LOADER_NAMES[0]} ({NO_LOADER_NAMES[0]}: cannot open shared object file:"
        " No such file or directory)",
    ]


def test_a_file_that_is_no_library_is_reported_with_the_reason(tmp_path):
    text = tmp_path / "libmervane.so"
    text.write_text("not a library, but long enough to hold an ELF header of sixty-four bytes")
    with pytest.raises(mervane.LibraryNotFoundError, match="invalid ELF header"):
        resolve(explicit=text)


def test_a_library_without_the_function_is_reported():
    import _ctypes  # a shared object of the Python installation itself
    with pytest.raises(mervane.LibraryNotFoundError, match="has no function mervane"):
        resolve(explicit=_ctypes.__file__)


def test_compile_raises_for_a_missing_library(monkeypatch):
    monkeypatch.setenv(VARIABLE, "/no/such/libmervane.so")
    with pytest.raises(mervane.LibraryNotFoundError, match="MERVANE_LIBRARY: /no/such/libmervane.so"):
        mervane.compile(ROOT / "examples/base-two-dsp/topology.json", "r.json", 14)


def test_set_library_comes_before_the_variable(library, monkeypatch):
    monkeypatch.setenv(VARIABLE, "/no/such/libmervane.so")
    mervane.set_library(library)
    try:
        assert mervane.library_path() == library
    finally:
        mervane.set_library(None)
    with pytest.raises(mervane.LibraryNotFoundError):
        mervane.library_path()


def run_python(code, env, cwd):
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False, text=True)


# Prints the library that a call uses and the file of it that the process mapped.
WHICH_LIBRARY = """
import mervane, sys
name = mervane.library_path()
result = mervane.compile(sys.argv[1] if len(sys.argv) > 1 else {topology!r}, {resource!r}, 14)
mapped = {{line.split()[-1] for line in open("/proc/self/maps") if "libmervane" in line}}
print(name, result.ok, *sorted(mapped))
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/maps")
@pytest.mark.parametrize("place", ["package folder", "system loader"])
def test_the_later_places_in_a_fresh_process(place, versioned_copy, tmp_path):
    package = tmp_path / "site"
    shutil.copytree(ROOT / "python" / "mervane", package / "mervane")
    env = {key: value for key, value in os.environ.items() if key != VARIABLE}
    env["PYTHONPATH"] = str(package)
    if place == "package folder":
        expected = package / "mervane" / "libmervane.so.0.9.9"
        shutil.copy(versioned_copy / "libmervane.so.0.9.9", expected)
    else:
        # The links that an install makes beside the versioned file.
        os.symlink("libmervane.so.0.9.9", versioned_copy / "libmervane.so.0")
        env["LD_LIBRARY_PATH"] = str(versioned_copy)
        expected = versioned_copy / "libmervane.so.0.9.9"
    code = WHICH_LIBRARY.format(topology=str(ROOT / "examples/base-two-dsp/topology.json"),
                                resource=str(ROOT / "examples/base-two-dsp/dsp_resource.json"))
    finished = run_python(code, env, tmp_path)
    assert finished.returncode == 0, finished.stderr
    name, ok, *mapped = finished.stdout.split()
    assert name == (str(expected) if place == "package folder" else "libmervane.so.0")
    assert ok == "True" and mapped == [str(expected)]
