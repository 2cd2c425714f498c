"""The package installs with pip into a virtual environment that sees the
system's packages, with the machine's own setuptools and nothing fetched,
and the installed package finds a library copied next to it."""

import os
import shutil
import subprocess
import sys

from support import ROOT

BASE = ROOT / "examples" / "base-two-dsp"

CHECK = f"""
import os, sys, mervane
result = mervane.compile({str(BASE / "topology.json")!r}, {str(BASE / "dsp_resource.json")!r}, 14)
print(os.path.dirname(mervane.__file__), mervane.library_path(), result.ok, len(result.image))
"""


def run(command, **options):
    finished = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False,
                              **options)
    assert finished.returncode == 0, finished.stdout
    return finished.stdout


def test_pip_installs_the_package_into_a_venv(library, tmp_path):
    shutil.copytree(ROOT / "python", tmp_path / "python", ignore=shutil.ignore_patterns("build", "*.egg-info"))
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    python = str(venv / "bin" / "python")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "./python"], cwd=tmp_path)

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "MERVANE_LIBRARY")}
    folder, found, ok, length = run([python, "-c", CHECK], cwd=elsewhere,
                                    env=dict(env, MERVANE_LIBRARY=library)).split()
    assert folder.startswith(str(venv)) and found == library and ok == "True" and int(length) > 32

    copy = os.path.join(folder, "libmervane.so.0")
    shutil.copy(library, copy)
    folder, found, ok, _ = run([python, "-c", CHECK], cwd=elsewhere, env=env).split()
    assert found == copy and ok == "True"
