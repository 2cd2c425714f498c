#!/usr/bin/env bash
# Tests the Python package in python/ against a built library, with Debian's
# own Python (/usr/bin/python3) and pytest, never another Python that may be
# first on PATH. The tests include a pip install into a new virtual
# environment (--system-site-packages, --no-build-isolation, --no-index).
#
#   scripts/python-test.sh [BUILD_DIR] [PYTEST_ARG...]
#
# BUILD_DIR (default build/ci-release) is built first when it holds no
# library; the tests use its src/libmervane.so and cli/mervane.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages python3 python3-pytest python3-venv python3-setuptools python3-wheel

build=$(realpath -m "${1:-$ROOT/build/ci-release}")
[ "$#" -gt 0 ] && shift
library=$build/src/libmervane.so
if [ ! -e "$library" ]; then
  ensure_packages cmake ninja-build g++ libcjson-dev libgtest-dev
  build_project "$build"
fi

say "Python package against $library"
MERVANE_LIBRARY=$library MERVANE_CLI=$build/cli/mervane PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$ROOT/tests/python" "$@"
