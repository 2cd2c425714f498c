"""The package as a user meets it: every public name typed and documented
with an example, the examples run as doctests from the top of the tree, and
py.typed beside the package."""

import doctest
import importlib
import inspect
import os
import shutil
import subprocess
import typing

import pytest

import mervane
from support import ROOT

MODULES = ["mervane", "mervane._compile", "mervane.summary", "mervane.findings", "mervane.tools",
           "mervane.errors", "mervane.image"]


def public_names():
    for name in mervane.__all__:
        value = getattr(mervane, name)
        if inspect.isfunction(value) or inspect.isclass(value):
            yield name, value


@pytest.mark.parametrize("name, value", list(public_names()), ids=[name for name, _ in public_names()])
def test_every_public_name_has_hints_and_an_example(name, value):
    assert ">>>" in (inspect.getdoc(value) or ""), f"{name} has no example in its docstring"
    functions = [value] if inspect.isfunction(value) else [
        member for member_name, member in vars(value).items()
        if inspect.isfunction(member) and (not member_name.startswith("_") or member_name == "__init__")
        and member_name not in ("__eq__", "__repr__", "__hash__", "__setattr__", "__delattr__")]
    for function in functions:
        hints = typing.get_type_hints(function)
        parameters = [parameter for parameter in inspect.signature(function).parameters if parameter not in
                      ("self", "cls")]
        missing = [parameter for parameter in parameters if parameter not in hints]
        assert not missing and "return" in hints, f"{name}.{function.__name__}: no hint for {missing or 'return'}"


@pytest.mark.parametrize("module", MODULES)
def test_the_examples_run_as_doctests(module, monkeypatch):
    monkeypatch.chdir(ROOT)
    results = doctest.testmod(importlib.import_module(module), optionflags=doctest.ELLIPSIS, report=True)
    assert results.failed == 0 and results.attempted > 0


def test_the_package_says_it_is_typed():
    assert os.path.isfile(os.path.join(os.path.dirname(mervane.__file__), "py.typed"))


@pytest.mark.skipif(shutil.which("nm") is None, reason="binutils' nm is not installed")
def test_the_extension_exports_its_init_function_only():
    from mervane import _engine
    listed = subprocess.run(["nm", "-D", "--defined-only", _engine.__file__], stdout=subprocess.PIPE, text=True,
                            check=True).stdout.split("\n")
    assert [line.split()[-1] for line in listed if line.strip()] == ["PyInit__engine"]
