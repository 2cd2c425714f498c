#!/usr/bin/env bash
# Builds mervane.dll, the command-line tool mervane.exe and the Windows test
# host (mervane_host.exe) on Debian bookworm, setting up everything the cross
# build needs on the way:
#
#   - Debian's mingw-w64 cross compiler, Wine (for the tests), dpkg-dev (for
#     `apt-get source`), CMake, and libcjson-dev for the Linux build that the
#     tests compare with;
#   - a deb-src entry for Debian's main archive, when apt has none yet;
#   - Debian's cjson source package, unpacked under build/third_party/, where
#     cmake/cjson.cmake finds it for every later cross build;
#   - the build folder build/windows (MERVANE_WINDOWS_BUILD_DIR overrides).
#
#   scripts/windows.sh [CMAKE_ARG...]
#
# CMAKE_ARGs go to the configure step (scripts/release.sh passes
# -DMERVANE_REPRODUCIBLE=ON).
#
# Every step is skipped when its result is already there, so the script may
# be run again at any time. It installs packages, so run it as root (or with
# sudo at hand).
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD_DIR=${MERVANE_WINDOWS_BUILD_DIR:-$ROOT/build/windows}
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake
# libcjson-dev: the Linux build that the Windows one is compared with; its
# version also picks the cjson source package (fetch_cjson_source).
PACKAGES=(g++-mingw-w64-x86-64 wine64 dpkg-dev cmake make libcjson-dev)

build_dll() {
  say "configuring $BUILD_DIR"
  # The tool is asked for by name: a folder configured before it was built
  # by default keeps its old setting otherwise.
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DMERVANE_BUILD_CLI=ON "$@" >/dev/null
  say "building mervane.dll, mervane.exe and mervane_host.exe"
  cmake --build "$BUILD_DIR" --target mervane mervane_cli mervane_host --parallel "$(nproc)"
  say "built $BUILD_DIR/src/mervane.dll and $BUILD_DIR/cli/mervane.exe"
}

ensure_packages "${PACKAGES[@]}"
fetch_cjson_source
build_dll "$@"
