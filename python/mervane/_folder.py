"""The working folder of the process, which the in-process calls move.

One process-wide lock serialises the in-process calls, and the package
makes every relative path absolute under it, so that a path given to a call
on one thread never resolves against the private folder of an in-process
call running on another.
"""

import os
import threading

working_folder_lock = threading.Lock()


def absolute_path(path):
    """``path`` (str, bytes or os.PathLike) as an absolute str."""
    path = os.fsdecode(path)
    if os.path.isabs(path):
        return os.path.normpath(path)
    with working_folder_lock:
        return os.path.abspath(path)


class InFolder:
    """Holds the lock and moves the process into a folder, then back to the
    folder it was in, also when that one was renamed meanwhile (by its
    descriptor where the system has fchdir)."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        working_folder_lock.acquire()
        try:
            self.back = os.open(".", os.O_RDONLY) if hasattr(os, "fchdir") else os.getcwd()
            os.chdir(self.folder)
        except BaseException:
            self._release()
            raise

    def __exit__(self, *exception):
        try:
            if isinstance(self.back, int):
                os.fchdir(self.back)
            else:
                os.chdir(self.back)
        finally:
            self._release()

    def _release(self):
        if isinstance(getattr(self, "back", None), int):
            os.close(self.back)
        working_folder_lock.release()
