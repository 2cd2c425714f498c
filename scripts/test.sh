#!/usr/bin/env bash
# Runs the whole test suite. On a fresh Debian bookworm machine it first
# installs what the build and the tests need (run it as root, or with sudo).
#
#   1. release build in build/ci-release, ctest; then installed from there
#      into a temporary prefix, the out-of-tree consumer built against it,
#      and the Debian packages built, checked with lintian, installed, run
#      and purged (scripts/install-test.sh); then the Python package's
#      tests against that library; then the report pages in headless
#      Chromium, offline (scripts/browser-test.sh), with their screenshots
#      kept in build/ci-release/report-browser/;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build in build/ci-asan,
#      ctest with leak detection, stopping at the first report;
#   3. ThreadSanitizer build in build/ci-tsan, ctest stopping at the first
#      report;
#   4. the Windows DLL and mervane.exe compared with the Linux library and tool under Wine;
#      then the release (scripts/release-test.sh): two runs of scripts/release.sh
#      from two clones give the same files, the Debian packages pass lintian,
#      and the unpacked Windows zip is compared under Wine as the build is;
#   5. a short fuzzing run of the input readers.
#
# Stops with a non-zero status at the first failure.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# graphviz lets the picture tests of `mervane graph` render instead of skipping;
# python3-dev builds the Python package's extension.
ensure_packages cmake ninja-build g++ binutils libcjson-dev libgtest-dev pkg-config graphviz python3-dev
# The examples are checked against the kept JSON Schemas with an independent validator.
ensure_packages python3-jsonschema

jobs=$(nproc 2>/dev/null || echo 2)

say "stage 1: release build and tests"
build_project "$ROOT/build/ci-release"
ctest --test-dir "$ROOT/build/ci-release" --output-on-failure --parallel "$jobs"
say "stage 1b: benchmark smoke run" && bash "$ROOT/scripts/bench.sh" --smoke
say "stage 1c: install, consumer and Debian packages"
bash "$ROOT/scripts/install-test.sh" "$ROOT/build/ci-release"
say "stage 1d: Python package" && bash "$ROOT/scripts/python-test.sh" "$ROOT/build/ci-release"
say "stage 1e: report pages in headless Chromium (screenshots in build/ci-release/report-browser)"
bash "$ROOT/scripts/browser-test.sh" "$ROOT/build/ci-release"

say "stage 2: sanitizer build and tests"
build_project "$ROOT/build/ci-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERVANE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build/ci-asan" --output-on-failure --parallel "$jobs"

say "stage 3: thread sanitizer build and tests"
build_project "$ROOT/build/ci-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERVANE_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$ROOT/build/ci-tsan" --output-on-failure --parallel "$jobs"

say "stage 4: Windows DLL and mervane.exe against the Linux library and tool"
bash "$ROOT/scripts/windows-test.sh"
say "stage 4b: release: reproducible dist/, lintian, the unpacked Windows zip under Wine"
bash "$ROOT/scripts/release-test.sh"

say "stage 5: fuzzing"
bash "$ROOT/scripts/fuzz.sh" --ci

say "all stages passed"
