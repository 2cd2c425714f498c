"""The Python package's cost per call against the library's own.

    /usr/bin/python3 bench/python_call.py [BUILD_DIR] [--calls N] [--rounds R]

On base-two-dsp: N calls (200) of mervane.compile() in this process after a
warm-up, against N calls of mervane() looped inside one C process
(BUILD_DIR/bench/mervane-bench-loop), in R paired rounds (3); prints each
round and the median of the ratios. The package is the one that BUILD_DIR
(build/dev) stages in its python/ folder. A benchmark, not a test: the
figures depend on the machine and its load.
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLE = ROOT / "examples" / "base-two-dsp"
WARM_UP = 20


def c_loop(build, calls, folder):
    finished = subprocess.run([str(build / "bench" / "mervane-bench-loop"), str(calls), "14", "0",
                               str(EXAMPLE / "topology.json"), str(EXAMPLE / "dsp_resource.json"),
                               os.path.join(folder, "out.json")], cwd=folder, check=True,
                              stdout=subprocess.PIPE, text=True)
    return float(re.search(r"ms_per_call (\S+)", finished.stdout).group(1))


def python_calls(mervane, calls):
    arguments = (str(EXAMPLE / "topology.json"), str(EXAMPLE / "dsp_resource.json"), 14)
    for _ in range(WARM_UP):
        mervane.compile(*arguments)
    began = time.perf_counter()
    for _ in range(calls):
        result = mervane.compile(*arguments)
    elapsed = time.perf_counter() - began
    assert result.ok and result.summary is not None
    return elapsed * 1000.0 / calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "dev"))
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import mervane  # noqa: E402  (the build's package)

    ratios = []
    with tempfile.TemporaryDirectory(prefix="mervane-bench-") as folder:
        for round_ in range(1, options.rounds + 1):
            library = c_loop(build, options.calls, folder)
            package = python_calls(mervane, options.calls)
            ratios.append(package / library)
            print(f"round {round_}: mervane.compile {package:.3f} ms per call, mervane() looped in C "
                  f"{library:.3f} ms per call, ratio {package / library:.2f}")
    print(f"median ratio over {options.rounds} rounds of {options.calls} calls: {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
