"""Mervane from Python: compile a topology with the shared library through
ctypes, and decode the flowchart image it writes.

    import mervane
    result = mervane.compile("topology.json", "dsp_resource.json", 14)
    for message in result.messages:
        print(message.level, message.code, message.text, end="")
    image = mervane.decode_image(result.image)

See compile() for the two ways a call runs (a child process by default, or
in this process under a lock) and the library's search order.
"""

from ._compile import ERROR, INFO, WARNING, Message, Result, compile
from ._library import set_library
from .errors import CallProcessError, LibraryNotFoundError, MervaneError, UnsupportedProductError
from .image import decode_image

# The project version, as in the top CMakeLists.txt.
__version__ = "1.0.0"


def library_path(library=None):
    """The library that a call would use: the path, or the name the system
    loader found it by. Raises LibraryNotFoundError like a call."""
    from ._library import resolve
    return resolve(library)[0]


__all__ = [
    "compile", "decode_image", "set_library", "library_path", "Result", "Message", "WARNING", "ERROR", "INFO",
    "MervaneError", "LibraryNotFoundError", "UnsupportedProductError", "CallProcessError",
]
