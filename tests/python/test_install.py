"""The README's Python session as printed: the package installs from a copy
of the source tree with pip into a fresh virtual environment of Debian's
Python (which builds the extension with CMake), and the session runs in it
as a doctest from the top of the tree."""

import os
import re
import shlex
import shutil
import subprocess

from support import ROOT

SECTION = re.compile(r"^### Python\n(.*?)^## ", re.S | re.M)
BLOCK = re.compile(r"^```(sh|python)\n(.*?)^```", re.S | re.M)


def readme_session():
    """The shell commands and the Python session of the README's Python
    section."""
    section = SECTION.search((ROOT / "README.md").read_text()).group(1)
    blocks = {}
    for kind, text in BLOCK.findall(section):
        blocks.setdefault(kind, text)
    return [shlex.split(line) for line in blocks["sh"].splitlines() if line.strip()], blocks["python"]


def run(command, **options):
    finished = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False,
                              **options)
    assert finished.returncode == 0, finished.stdout[-4000:]
    return finished.stdout


def copy_of_the_tree(folder):
    """The source tree without build folders, git and caches."""
    def ignored(where, names):
        top = os.path.samefile(where, ROOT)
        return [name for name in names if name in (".git", "__pycache__") or name.endswith(".egg-info")
                or (top and name.startswith("build"))]
    shutil.copytree(ROOT, folder, ignore=ignored, symlinks=True)
    return folder


def test_the_readme_session_runs_as_printed_in_a_fresh_venv(tmp_path):
    commands, session = readme_session()
    assert commands[0][0] == "/usr/bin/python3" and "venv" in commands[0]
    tree = copy_of_the_tree(tmp_path / "tree")
    env = {key: value for key, value in os.environ.items() if not key.startswith(("PYTHON", "MERVANE_"))}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "8")
    for command in commands:
        run(command, cwd=tree, env=env)
    python = str(tree / "venv" / "bin" / "python")
    (tmp_path / "session.txt").write_text(session)
    where = run([python, "-c", "import mervane, mervane._engine; print(mervane._engine.__file__)"], cwd=tmp_path,
                env=env)
    assert where.startswith(str(tree / "venv")), where
    run([python, "-m", "doctest", str(tmp_path / "session.txt")], cwd=tree, env=env)
