"""The documents a caller hands the package: paths checked before anything
runs (so that a missing or unreadable file raises, naming it), dicts written
as JSON text, texts taken as bytes; and the name that exceptions, findings
and messages give each one: the path as the caller gave it, or ``<topology>``
(``<resource>``, ...) for a document held in memory."""

import errno
import json
import os
import stat
from dataclasses import dataclass
from typing import Any, Optional, Union

# A path as open() takes it.
PathLike = Union[str, bytes, os.PathLike]


@dataclass(frozen=True)
class Source:
    """One input: ``path`` (bytes, as the system takes it) or ``text``, and
    the caller's name for it."""

    path: Optional[bytes]
    text: Optional[bytes]
    name: str


def check_readable(path: PathLike) -> None:
    """Raises as open() would for a file that cannot be read: ValueError for
    a NUL in the path, FileNotFoundError, PermissionError, IsADirectoryError,
    each naming the path as given."""
    info = os.stat(path)  # ValueError for a NUL, FileNotFoundError, PermissionError
    name = os.fsdecode(path)
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
    if not os.access(path, os.R_OK):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), name)


def plain_path(path: PathLike, what: str) -> bytes:
    """A path for the library (no check that the file exists): ValueError
    for a NUL, TypeError for something that is no path."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path, not {type(path).__name__}")
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def as_text(text: Any, what: str) -> bytes:
    if isinstance(text, str):
        return text.encode("utf-8")
    if isinstance(text, (bytes, bytearray, memoryview)):
        return bytes(text)
    raise TypeError(f"{what}_text must be str or bytes, not {type(text).__name__}")


def as_json(document: dict, what: str) -> bytes:
    try:
        # NaN and infinity are no JSON: written as the text NaN, the library
        # would report a file of its own instead of the caller's document.
        return json.dumps(document, ensure_ascii=False, allow_nan=False).encode("utf-8")
    except (TypeError, ValueError) as error:
        raise TypeError(f"the {what} document cannot be written as JSON: {error}") from error


def source(value: Any, text: Any, what: str, required: bool = True) -> Optional[Source]:
    """The input ``what`` given as a path or dict (``value``) or as JSON text
    (``text``); None when neither is given and it is not required."""
    if value is not None and text is not None:
        raise TypeError(f"give {what} either as a path or document, or as {what}_text=, not both")
    memory_name = f"<{what}>"
    if text is not None:
        return Source(None, as_text(text, what), memory_name)
    if isinstance(value, dict):
        return Source(None, as_json(value, what), memory_name)
    if value is None:
        if required:
            raise TypeError(f"no {what}: give a path, a dict or {what}_text=")
        return None
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path, a dict or given as {what}_text=, not {type(value).__name__}")
    check_readable(value)
    return Source(os.fsencode(value), None, os.fsdecode(value))


def loads(data: bytes) -> Any:
    """JSON text of the library or the tools: their texts hold the bytes of
    the documents, which need not be UTF-8 (such bytes become U+FFFD)."""
    return json.loads(data.decode("utf-8", "replace"))


def c_int(value: Any, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    return value


INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1


def in_c_int(value: int) -> bool:
    return INT_MIN <= value <= INT_MAX
