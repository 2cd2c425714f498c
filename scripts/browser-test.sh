#!/usr/bin/env bash
# The report pages in a real browser: builds the tool and the topology
# generator (release, in BUILD, default build/ci-release), then opens the
# pages of `mervane compile --report` for every bundled example, of a
# generated 3 000- and 100 000-module topology, of a topology whose module
# ids are markup, and of `mervane diff --report` with one module moved, in
# headless Chromium offline (tests/browser/report_browser_test.py). The
# screenshots and the measured figures are kept in BUILD/report-browser/.
#
#   scripts/browser-test.sh [BUILD]
#
# Chromium and chromedriver are found on PATH, or named by $CHROMIUM and
# $CHROMEDRIVER.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=${1:-$ROOT/build/ci-release}
ensure_packages cmake ninja-build g++ libcjson-dev graphviz chromium chromium-driver python3-selenium
build_project "$build" --target mervane_cli --target mervane_topogen_cli
/usr/bin/python3 "$ROOT/tests/browser/report_browser_test.py" "$build/cli/mervane" \
  "$build/bench/mervane-topogen" "$ROOT" "$build/report-browser"
