#!/usr/bin/env bash
# Tests the Python package against a build: the package that the build
# stages in BUILD_DIR/python (the Python files and the extension built with
# the library) and the build's cli/mervane, with Debian's own Python
# (/usr/bin/python3) and pytest, never another Python that may be first on
# PATH. The tests include doctests of every public name and a pip install of
# the source tree into a new virtual environment (--system-site-packages,
# --no-build-isolation, --no-index), which builds the extension with CMake.
#
#   scripts/python-test.sh [BUILD_DIR] [PYTEST_ARG...]
#
# BUILD_DIR (default build/ci-release) is built first when it holds no
# extension.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages python3 python3-dev python3-pytest python3-venv python3-setuptools python3-wheel \
  cmake ninja-build g++ libcjson-dev

build=$(realpath -m "${1:-$ROOT/build/ci-release}")
[ "$#" -gt 0 ] && shift
if ! compgen -G "$build/python/mervane/_engine*.so" >/dev/null; then
  ensure_packages libgtest-dev
  build_project "$build"
fi

say "Python package of $build/python"
MERVANE_PYTHON=$build/python MERVANE_CLI=$build/cli/mervane PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$ROOT/tests/python" "$@"
