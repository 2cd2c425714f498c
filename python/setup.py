"""Builds the package's extension, mervane._engine, with the project's own
CMake build (the extension links the library's code statically), for the
Python that runs this file. The package must sit in the project's source
tree (python/ beside CMakeLists.txt and src/); the build needs CMake, a
C++17 compiler, cJSON's development files and the Python headers (Debian:
cmake g++ libcjson-dev python3-dev).

MERVANE_PYTHON_BUILD may name a CMake build folder of the project that
already holds the extension for this Python (the Debian package's build
does): it is taken from there instead of being built again.
"""

import glob
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_FOLDER = pathlib.Path(__file__).resolve().parent
ROOT = PACKAGE_FOLDER.parent


def staged_extension(build_folder):
    """The extension for this Python in a CMake build folder, or None."""
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    path = pathlib.Path(build_folder) / "python" / "mervane" / f"_engine{suffix}"
    return path if path.is_file() else None


def cmake_build(folder):
    """Configures and builds the extension into `folder`; its path."""
    if not (ROOT / "CMakeLists.txt").is_file() or not (ROOT / "src").is_dir():
        raise SystemExit(f"the extension is built from the project's source tree, which {ROOT} is not")
    if shutil.which("cmake") is None:
        raise SystemExit("building the extension needs CMake (Debian: apt install cmake g++ libcjson-dev python3-dev)")
    configure = ["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                 "-DMERVANE_BUILD_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
    if shutil.which("ninja") and not (folder / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
    subprocess.run(["cmake", "--build", str(folder), "--target", "mervane_python", "--parallel", jobs], check=True)
    built = staged_extension(folder)
    if built is None:
        found = glob.glob(str(folder / "python" / "mervane" / "_engine*"))
        raise SystemExit(f"the CMake build made no extension for this Python ({found or 'none'})")
    return built


class CMakeExtension(build_ext):
    def build_extension(self, extension):
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).resolve()
        prebuilt = os.environ.get("MERVANE_PYTHON_BUILD")
        built = staged_extension(prebuilt) if prebuilt else None
        if prebuilt and built is None:
            raise SystemExit(f"MERVANE_PYTHON_BUILD={prebuilt} holds no extension for this Python")
        if built is None:
            built = cmake_build(pathlib.Path(self.build_temp).resolve() / "cmake")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("mervane._engine", sources=[])], cmdclass={"build_ext": CMakeExtension})
