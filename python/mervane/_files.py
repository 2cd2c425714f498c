"""Reading a file the way the library reads its inputs: a regular file only,
opened without waiting (an open of a FIFO would wait for a writer) and
checked again once open, so that nothing swapped in under the name is read,
and never more than a limit (a device such as /dev/zero never ends)."""

import errno
import os
import stat

# A piece of a file that grows while it is read.
_PIECE = 1 << 16


def _refuse(code, text, path):
    return OSError(code, text, os.fsdecode(path) if isinstance(path, bytes) else os.fspath(path))


def read_regular_file(path, limit):
    """The bytes of the regular file at ``path``, of at most ``limit``
    bytes. Raises OSError (FileNotFoundError and the like) when it cannot be
    opened, and OSError with EINVAL for a folder, FIFO or device, and with
    EFBIG for a file larger than ``limit``."""
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise _refuse(errno.EINVAL, "not a regular file", path)
    flags = os.O_RDONLY
    for name in ("O_NONBLOCK", "O_NOCTTY", "O_CLOEXEC", "O_BINARY"):
        flags |= getattr(os, name, 0)
    descriptor = os.open(path, flags)
    try:
        info = os.fstat(descriptor)
        if not stat.S_ISREG(info.st_mode):
            raise _refuse(errno.EINVAL, "not a regular file", path)
        if hasattr(os, "set_blocking"):
            os.set_blocking(descriptor, True)
        if info.st_size > limit:
            raise _refuse(errno.EFBIG, f"larger than {limit} bytes", path)
        pieces = []
        length = 0
        while True:
            piece = os.read(descriptor, max(info.st_size - length, _PIECE))
            if not piece:
                return b"".join(pieces)
            length += len(piece)
            if length > limit:
                raise _refuse(errno.EFBIG, f"larger than {limit} bytes", path)
            pieces.append(piece)
    finally:
        os.close(descriptor)
