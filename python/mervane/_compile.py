"""mervane.compile: one call of the library in a private temporary folder.

The library writes dsplog.txt and flowchart.db into the working folder of
the process, which every thread of the process shares. So by default a call
runs in a child process (the same Python, the same library) whose working
folder is the private one, and the caller's working folder never changes.
With ``in_process=True`` the call runs in this process instead, under one
process-wide lock, with the working folder of the whole process switched to
the private folder for the time of the call.
"""

import json
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from typing import List, Optional

from . import _library, _runner
from ._folder import InFolder, absolute_path
from .errors import CallProcessError, UnsupportedProductError

WARNING = 0
ERROR = 1
INFO = 2

LOG_FILE = "dsplog.txt"
IMAGE_FILE = "flowchart.db"
# Names inside the private folder, relative to it: messages then name the
# documents given as dicts or text by these short names.
TOPOLOGY_FILE = "topology.json"
RESOURCE_FILE = "dsp_resource.json"
OUTPUT_FILE = "topology.out.json"

# The code and text the library sends for a product type it does not know.
UNSUPPORTED_PRODUCT_CODE = 1
UNSUPPORTED_PRODUCT_TEXT = "device type error."

INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1

RUNNER_SCRIPT = os.path.abspath(_runner.__file__)


@dataclass(frozen=True)
class Message:
    """One message of a call. ``text`` is the library's text decoded as
    UTF-8 (bytes that are not UTF-8 become U+FFFD), usually ending in a line
    feed; ``level`` is WARNING (0), ERROR (1) or INFO (2)."""

    level: int
    code: int
    text: str


@dataclass
class Result:
    """What one call gave. ``document`` (the analysed topology), ``image``
    (flowchart.db) and ``log`` (dsplog.txt) are None when the call did not
    write them."""

    returned: int
    messages: List[Message] = field(default_factory=list)
    document: Optional[dict] = None
    image: Optional[bytes] = None
    log: Optional[str] = None

    @property
    def errors(self):
        return [message for message in self.messages if message.level == ERROR]

    @property
    def warnings(self):
        return [message for message in self.messages if message.level == WARNING]

    @property
    def ok(self):
        """True when the call returned 0 and reported no error, the test
        that `mervane compile` makes for its exit status."""
        return self.returned == 0 and not self.errors


def _c_int(value, name):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    return value


def _input_path(folder, path, text, document_name, what):
    """The path handed to the library for one input document: the caller's
    file made absolute, or a file written into the private folder from a
    dict or from text."""
    if path is not None and text is not None:
        raise TypeError(f"give {what} either as a path or document, or as {what}_text=, not both")
    if text is not None:
        if isinstance(text, str):
            data = text.encode("utf-8")
        elif isinstance(text, (bytes, bytearray, memoryview)):
            data = bytes(text)
        else:
            raise TypeError(f"{what}_text must be str or bytes, not {type(text).__name__}")
        return _write(folder, document_name, data)
    if isinstance(path, dict):
        try:
            # NaN and infinity are no JSON: written as the text NaN, the
            # library would report its own file of the private folder.
            data = json.dumps(path, ensure_ascii=False, allow_nan=False).encode("utf-8")
        except (TypeError, ValueError) as error:
            raise TypeError(f"the {what} document cannot be written as JSON: {error}") from error
        return _write(folder, document_name, data)
    if path is None:
        raise TypeError(f"no {what}: give a path, a dict or {what}_text=")
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path, a dict or given as {what}_text=, not {type(path).__name__}")
    return absolute_path(path)


def _write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data)
    return name


def _read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def _in_child(library, request, folder):
    request = dict(request, library=library)
    # The runner needs the standard library only: -S skips the site set-up,
    # a good part of the start-up time of the child.
    try:
        finished = subprocess.run([sys.executable, "-S", RUNNER_SCRIPT], input=json.dumps(request).encode("ascii"),
                                  cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    except OSError as error:
        raise CallProcessError(f"cannot start {sys.executable} for the call: {error}") from error
    if finished.returncode != 0:
        how = (f"was killed by signal {-finished.returncode}" if finished.returncode < 0
               else f"exited with status {finished.returncode}")
        detail = finished.stderr.decode("utf-8", "replace").strip()
        raise CallProcessError(f"the process of the call {how}" + (f":\n{detail}" if detail else ""))
    try:
        answer = json.loads(finished.stdout)
        messages = [(level, code, text.encode("latin-1")) for level, code, text in answer["messages"]]
        return answer["returned"], messages
    except (ValueError, KeyError, TypeError) as error:
        raise CallProcessError(f"the process of the call gave no answer that reads: {error}") from error


def _in_process(function, request, folder):
    paths = [os.fsencode(request[key]) for key in ("topology", "resource", "output")]
    with InFolder(folder):
        return _runner.call(function, request["product"], request["subtype"], *paths)


def _is_unsupported_product(returned, messages):
    return returned == -1 and any(
        level == ERROR and code == UNSUPPORTED_PRODUCT_CODE and text.strip() == UNSUPPORTED_PRODUCT_TEXT.encode()
        for level, code, text in messages)


def _decoded(data):
    return None if data is None else data.decode("utf-8", "replace")


def compile(topology=None, resource=None, product=None, subtype=0, *, topology_text=None, resource_text=None,
            in_process=False, library=None):
    """Compiles a topology for a product and returns a :class:`Result`.

    ``topology`` and ``resource`` are paths (str, bytes or os.PathLike) or
    loaded documents (dict); JSON text goes by ``topology_text=`` and
    ``resource_text=`` (str or bytes). Paths are made absolute, so the
    messages name them so. The call runs in a new temporary folder that is
    removed afterwards: in a child process by default, in this process with
    ``in_process=True`` (see the module's documentation). ``library`` names
    the library file for this call, ahead of every other place.

    Raises UnsupportedProductError for a product type that the library does
    not know, LibraryNotFoundError when no library loads, TypeError for
    arguments of the wrong kind; whatever the documents hold comes back as
    messages.
    """
    if product is None:
        raise TypeError("compile() needs a product type")
    product = _c_int(product, "product")
    subtype = _c_int(subtype, "subtype")
    library_name, function = _library.resolve(library)
    if not INT_MIN <= product <= INT_MAX:
        raise UnsupportedProductError(product, subtype, library_name, "outside the range of a C int")
    if not INT_MIN <= subtype <= INT_MAX:
        raise ValueError(f"subtype {subtype} is outside the range of a C int")

    with tempfile.TemporaryDirectory(prefix="mervane-") as folder:
        request = {
            "product": product,
            "subtype": subtype,
            "topology": _input_path(folder, topology, topology_text, TOPOLOGY_FILE, "topology"),
            "resource": _input_path(folder, resource, resource_text, RESOURCE_FILE, "resource"),
            "output": OUTPUT_FILE,
        }
        if in_process:
            returned, messages = _in_process(function, request, folder)
        else:
            returned, messages = _in_child(library_name, request, folder)
        if _is_unsupported_product(returned, messages):
            raise UnsupportedProductError(product, subtype, library_name,
                                          f'the library answered "{UNSUPPORTED_PRODUCT_TEXT}"')
        document = _decoded(_read(folder, OUTPUT_FILE))
        return Result(
            returned=returned,
            messages=[Message(level, code, text.decode("utf-8", "replace")) for level, code, text in messages],
            document=None if document is None else json.loads(document),
            image=_read(folder, IMAGE_FILE),
            log=_decoded(_read(folder, LOG_FILE)),
        )
