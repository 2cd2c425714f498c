"""Finding and loading the shared library.

The places, in order: an explicit path (the ``library=`` argument of a call,
or :func:`mervane.set_library`), the ``MERVANE_LIBRARY`` variable, the
package's own folder, and the system's loader path. An explicit path and the
variable are binding: when one is given and does not load, the search stops
there, so that a test or a script that names a build never runs another
library by accident.
"""

import glob
import os
import sys
import threading

from . import _runner
from ._folder import absolute_path
from .errors import LibraryNotFoundError

ENVIRONMENT_VARIABLE = "MERVANE_LIBRARY"
PACKAGE_FOLDER = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    PACKAGE_PATTERNS = ("mervane.dll",)
    LOADER_NAMES = ("mervane.dll",)
elif sys.platform == "darwin":
    PACKAGE_PATTERNS = ("libmervane.0.dylib", "libmervane.dylib", "libmervane.*.dylib")
    LOADER_NAMES = ("libmervane.0.dylib", "libmervane.dylib")
else:
    # The versioned names first: libmervane.so.0 is the run-time name of an
    # installed library, libmervane.so only a development link.
    PACKAGE_PATTERNS = ("libmervane.so.0", "libmervane.so", "libmervane.so.*")
    LOADER_NAMES = ("libmervane.so.0", "libmervane.so")

_explicit_library = None
_loaded = {}
_loaded_lock = threading.Lock()


def set_library(path):
    """Makes ``path`` the library of every later call that names none;
    None goes back to the search."""
    global _explicit_library
    _explicit_library = None if path is None else absolute_path(path)


def package_candidates(folder=PACKAGE_FOLDER, patterns=PACKAGE_PATTERNS):
    """Library files in ``folder``, in the order of ``patterns``."""
    found = []
    for pattern in patterns:
        for path in sorted(glob.glob(os.path.join(glob.escape(folder), pattern))):
            if path not in found and os.path.isfile(path):
                found.append(path)
    return found


def _try_load(name):
    """(function, None) or (None, reason)."""
    with _loaded_lock:
        if name in _loaded:
            return _loaded[name], None
        try:
            function = _runner.load(name)
        except OSError as error:
            return None, str(error) or type(error).__name__
        except AttributeError:
            return None, "loads, but has no function mervane"
        _loaded[name] = function
        return function, None


def resolve(explicit=None, environ=None, folder=PACKAGE_FOLDER, patterns=PACKAGE_PATTERNS,
            loader_names=LOADER_NAMES):
    """Returns (name, function): the name or path that loaded, as a child
    process hands it to ctypes again, and the declared function. Raises
    LibraryNotFoundError listing every place looked at."""
    environ = os.environ if environ is None else environ
    looked = []

    def attempt(place, name):
        function, reason = _try_load(name)
        if function is not None:
            return function
        looked.append(f"{place}: {name} ({reason})")
        return None

    if explicit is None:
        explicit = _explicit_library
    if explicit is not None:
        path = absolute_path(explicit)
        function = attempt("explicit path", path)
        if function is not None:
            return path, function
        raise LibraryNotFoundError(looked, "an explicit path was given, so no other place was searched")
    looked.append("explicit path: none given")

    variable = environ.get(ENVIRONMENT_VARIABLE)
    if variable:
        path = absolute_path(variable)
        function = attempt(ENVIRONMENT_VARIABLE, path)
        if function is not None:
            return path, function
        raise LibraryNotFoundError(looked, f"{ENVIRONMENT_VARIABLE} is set, so no other place was searched")
    looked.append(f"{ENVIRONMENT_VARIABLE}: not set")

    candidates = package_candidates(folder, patterns)
    if not candidates:
        looked.append(f"package folder: no {' or '.join(patterns)} in {folder}")
    for path in candidates:
        function = attempt("package folder", path)
        if function is not None:
            return path, function

    for name in loader_names:
        function = attempt("system loader", name)
        if function is not None:
            return name, function
    raise LibraryNotFoundError(looked)
