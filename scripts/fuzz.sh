#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each of them, setting up what they need
# on the way:
#
#   - Debian's clang and libclang-rt-14-dev (libFuzzer and the sanitizer
#     runtimes);
#   - Debian's cjson source package under build/third_party/ (the folder the
#     Windows build uses too), compiled into the fuzz build with coverage
#     instrumentation; the installed libcjson.so carries none;
#   - the build folder build-fuzz (MERVANE_FUZZ_BUILD_DIR overrides).
#
# Usage:
#   scripts/fuzz.sh --ci            every target for about 60 seconds; fails on
#                                   any finding (crash, hang, timeout, memory)
#   scripts/fuzz.sh SECONDS [TARGET...]
#                                   each target (all by default) for SECONDS
#   scripts/fuzz.sh --build         only set up and build
#   scripts/fuzz.sh --speed [TARGET...]
#                                   executions per minute of each target: 60
#                                   seconds from its seeds alone, in a fresh
#                                   corpus, with a fixed mutation seed
#
# Each target keeps its corpus in build-fuzz/corpus/<target>/ between runs and
# starts from the seeds: fuzz/seeds/, copies of the bundled examples (in
# build-fuzz/seeds/<target>-examples/) and, when present,
# ../shared/corpus/json-test-suite/ (read in place, never copied into the
# project). A finding is written to build-fuzz/findings/<target>/; minimise
# it with the target's -minimize_crash=1 and add it to
# tests/data/regressions/<target>/, which the test suite replays.
#
# Run it as root (or with sudo available); every set-up step is skipped when
# its result is already there.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD_DIR=${MERVANE_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
JSON_SUITE=${MERVANE_SHARED_CORPUS:-$ROOT/../shared/corpus}/json-test-suite
# libcjson-dev: its version picks the cjson source package (fetch_cjson_source).
PACKAGES=(clang libclang-rt-14-dev cmake ninja-build dpkg-dev libcjson-dev)
TARGETS=(fuzz_topology fuzz_resource fuzz_flowchart fuzz_structured)
CI_SECONDS=60

usage() {
  sed -n '/^# Usage:/,/^# Each target/p' "$0" | sed 's/^# \{0,1\}//' | sed '$d' >&2
  exit 2
}

build_targets() {
  CC=clang CXX=clang++ build_project "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMERVANE_BUILD_FUZZ=ON -DMERVANE_BUILD_TESTS=OFF -DMERVANE_BUILD_CLI=OFF --target mervane_fuzz
}

# The seed folders of a target, one per line. The bundled examples are first
# copied into $BUILD_DIR/seeds/<target>-examples/, one file per example; the
# JSON suite is read in place.
seed_dirs() {
  local target=$1 dir
  case "$target" in
    fuzz_topology) echo "$ROOT/fuzz/seeds/topology" ;;
    fuzz_resource) echo "$ROOT/fuzz/seeds/resource" ;;
    fuzz_flowchart) echo "$ROOT/fuzz/seeds/flowchart" ;;
    fuzz_structured) echo "$ROOT/fuzz/seeds/edits" ;;
  esac
  case "$target" in
    fuzz_topology | fuzz_resource)
      local name=topology.json
      [ "$target" = fuzz_resource ] && name=dsp_resource.json
      for dir in "$ROOT"/examples/*/; do
        [ -f "$dir$name" ] || continue
        mkdir -p "$BUILD_DIR/seeds/$target-examples"
        cp "$dir$name" "$BUILD_DIR/seeds/$target-examples/$(basename "$dir").json"
      done
      [ -d "$BUILD_DIR/seeds/$target-examples" ] && echo "$BUILD_DIR/seeds/$target-examples"
      [ -d "$JSON_SUITE" ] && echo "$JSON_SUITE"
      ;;
  esac
  [ -d "$ROOT/tests/data/regressions/$target" ] && echo "$ROOT/tests/data/regressions/$target"
  return 0
}

# Options of one target beyond the common ones. The edit target's inputs
# are programs of five-byte edits, slow to run: start at full length rather
# than growing the length over many thousand runs.
target_options() {
  case "$1" in
    fuzz_structured) echo "-max_len=640 -len_control=0" ;;
    *) echo "-max_len=65536" ;;
  esac
}

run_target() {
  local target=$1 seconds=$2
  local corpus=$BUILD_DIR/corpus/$target findings=$BUILD_DIR/findings/$target
  mkdir -p "$corpus" "$findings"
  local dirs=()
  mapfile -t dirs < <(seed_dirs "$target")
  say "running $target for ${seconds}s"
  local log=$BUILD_DIR/$target.log status=0 options
  read -r -a options <<<"$(target_options "$target")"
  # Findings end the run with a non-zero status; leaks are reported too.
  ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=10:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$BUILD_DIR/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${dirs[@]}" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    say "$target FOUND A PROBLEM after ${runs:-?} executions (status $status); log: $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|product |ALARM|.*deadly signal|.*out-of-memory|.*timeout)' "$log" | head -20 >&2 || true
    ls -1 "$findings" >&2 || true
    return 1
  fi
  say "$target: ${runs:-?} executions, no finding"
}

# One minute of a target from its seeds in a fresh corpus, so that runs of
# different builds compare: prints the executions it managed.
speed_target() {
  local target=$1 corpus=$BUILD_DIR/speed/$target options dirs=()
  rm -rf "$corpus"
  mkdir -p "$corpus"
  mapfile -t dirs < <(seed_dirs "$target")
  read -r -a options <<<"$(target_options "$target")"
  ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=10:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$BUILD_DIR/fuzz/$target" -seed=1 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
    -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" "${dirs[@]}" >"$BUILD_DIR/$target.speed.log" 2>&1 ||
    die "$target failed; log: $BUILD_DIR/$target.speed.log"
  say "$target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD_DIR/$target.speed.log" | tail -1) executions per minute"
}

main() {
  local seconds="" build_only=0 speed=0 chosen=() target
  case "${1:-}" in
    --ci) seconds=$CI_SECONDS ;;
    --build) build_only=1 ;;
    --speed)
      speed=1
      shift
      chosen=("$@")
      ;;
    "" | -h | --help) usage ;;
    *)
      [[ "$1" =~ ^[0-9]+$ ]] || usage
      seconds=$1
      shift
      chosen=("$@")
      ;;
  esac
  [ "${#chosen[@]}" -gt 0 ] || chosen=("${TARGETS[@]}")

  ensure_packages "${PACKAGES[@]}"
  fetch_cjson_source
  build_targets
  [ "$build_only" -eq 1 ] && return 0
  if [ "$speed" -eq 1 ]; then
    for target in "${chosen[@]}"; do speed_target "$target"; done
    return 0
  fi

  local failed=0
  for target in "${chosen[@]}"; do
    [ -x "$BUILD_DIR/fuzz/$target" ] || { say "no target $target"; exit 2; }
    run_target "$target" "$seconds" || failed=1
  done
  if [ "$failed" -ne 0 ]; then
    say "findings in $BUILD_DIR/findings/"
    exit 1
  fi
  say "no finding"
}

main "$@"
