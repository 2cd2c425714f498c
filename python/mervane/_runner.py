"""One call of the library's ``mervane`` function through ctypes.

This module needs nothing but the standard library, so that it also runs as
the script of the child process that makes a call in its own working folder:

    python _runner.py    (request on standard input, answer on standard output)

The request is one JSON object: ``library`` (what to hand ctypes.CDLL),
``product``, ``subtype`` and the three paths ``topology``, ``resource`` and
``output``. The answer is one JSON object: ``returned`` and ``messages``, a
list of ``[level, code, text]`` where text holds the message's bytes as
Latin-1 characters, so that bytes that are not UTF-8 survive the trip.
"""

import ctypes
import json
import os
import sys

MESSAGE_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_int, ctypes.c_char_p)


def load(library):
    """Loads the library and declares its one function; OSError when the
    file cannot be loaded, AttributeError when it has no ``mervane``."""
    handle = ctypes.CDLL(library)
    function = handle.mervane
    function.argtypes = [ctypes.c_int, ctypes.c_int, MESSAGE_CALLBACK,
                         ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    function.restype = ctypes.c_int
    return function


def call(function, product, subtype, topology, resource, output):
    """Makes the call in the current working folder. The paths are bytes.
    Returns (returned, messages) with each message (level, code, text bytes);
    ctypes copies the text out while the callback runs, as it must."""
    messages = []

    def collect(level, code, text):
        messages.append((level, code, text if text is not None else b""))

    callback = MESSAGE_CALLBACK(collect)
    returned = function(product, subtype, callback, topology, resource, output)
    return returned, messages


def _child_main():
    # The answer goes out on a copy of standard output; anything that the
    # library or the loader might print goes to standard error instead.
    answer = os.fdopen(os.dup(1), "w", encoding="ascii")
    os.dup2(2, 1)
    request = json.load(sys.stdin)
    function = load(request["library"])
    paths = [os.fsencode(request[key]) for key in ("topology", "resource", "output")]
    returned, messages = call(function, request["product"], request["subtype"], *paths)
    json.dump({"returned": returned,
               "messages": [[level, code, text.decode("latin-1")] for level, code, text in messages]},
              answer)
    answer.close()


if __name__ == "__main__":
    _child_main()
