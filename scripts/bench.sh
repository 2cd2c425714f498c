#!/usr/bin/env bash
# Times whole library calls against the JSON floor on generated topologies.
#
#   scripts/bench.sh [--smoke] [--runs N] [--sizes "100 1000 ..."]
#                    [--product TYPE] [--subtype N] [--seed N]
#                    [--shape drawn|random] [--aec-sources N]
#
# For each size (default 100 1000 10000 100000 modules) it generates one
# topology with its resource file (build/bench/bench/mervane-topogen), then
# runs, paired and --runs times (default 5): one call of the shared library
# (mervane-bench-call) and the JSON floor over the call's own output
# (mervane-json-floor: parse the topology, parse the analysed document, print
# it, write it, parse the written file). It prints the medians, their ratio,
# the growth exponent of each between sizes, the peak memory (maximum
# resident set size, /usr/bin/time -v) and whether the call completed.
#
# --shape picks the generator's shape: drawn (the default: sections as a tool
# draws them) or random (random forward connections, a few back, AEC sources
# early, so that what lies below each is large); --aec-sources gives the
# number of AEC sources of the random shape (default 8).
#
# --smoke runs the smallest size once and fails when the call reports an
# error; CI runs that. A benchmark is not a timed test: nothing here fails on
# a figure.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sizes="100 1000 10000 100000"
runs=5
product=14
subtype=0
seed=1
shape=drawn
aec_sources=8
smoke=0
while [ "$#" -gt 0 ]; do
  case $1 in
    --smoke) smoke=1; sizes=100; runs=1; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --sizes) sizes=${2:?--sizes needs a list}; shift 2 ;;
    --product) product=${2:?--product needs a type}; shift 2 ;;
    --subtype) subtype=${2:?--subtype needs a number}; shift 2 ;;
    --seed) seed=${2:?--seed needs a number}; shift 2 ;;
    --shape) shape=${2:?--shape needs drawn or random}; shift 2 ;;
    --aec-sources) aec_sources=${2:?--aec-sources needs a number}; shift 2 ;;
    *) die "unknown argument $1 (see the head of scripts/bench.sh)" ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs needs a positive number"
[[ $shape == drawn || $shape == random ]] || die "--shape needs drawn or random"
[[ $aec_sources =~ ^[0-9]+$ ]] || die "--aec-sources needs a number"
shape_options=(--shape "$shape")
if [ "$shape" = random ]; then shape_options+=(--aec-sources "$aec_sources"); fi

ensure_packages cmake ninja-build g++ libcjson-dev time

build=$ROOT/build/bench
build_project "$build" -DMERVANE_BUILD_TESTS=OFF -DMERVANE_BUILD_CLI=OFF \
  --target mervane_topogen_cli --target mervane_bench_call --target mervane_json_floor
programs=$build/bench
work=$build/work
rm -rf "$work"
mkdir -p "$work"

now_us() { local t=${EPOCHREALTIME/[.,]/}; printf '%s' "$t"; }

# Runs a command in the work folder; prints "MICROSECONDS PEAK_KB".
measure() {
  local start end peak
  start=$(now_us)
  (cd "$work" && /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt") || true
  end=$(now_us)
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  printf '%s %s\n' "$((end - start))" "${peak:-0}"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

say "product $product subtype $subtype, seed $seed, shape ${shape_options[*]}, $runs run(s) per size"
rows=()
failed=0
for n in $sizes; do
  dir=$work/$n
  mkdir -p "$dir"
  "$programs/mervane-topogen" --seed "$seed" --modules "$n" --product "$product" --subtype "$subtype" \
    "${shape_options[@]}" "$dir/topology.json" "$dir/resource.json"
  : >"$dir/call.txt"
  : >"$dir/floor.txt"
  result=""
  for ((r = 0; r < runs; r++)); do
    measure "$programs/mervane-bench-call" "$product" "$subtype" "$dir/topology.json" "$dir/resource.json" \
      "$dir/out.json" >>"$dir/call.txt"
    result=$(cat "$work/stdout.txt")
    [ -s "$dir/out.json" ] || die "the call wrote no output for $n modules: $result $(cat "$work/stderr.txt")"
    measure "$programs/mervane-json-floor" "$dir/topology.json" "$dir/out.json" "$dir/floor.json" >>"$dir/floor.txt"
    [ -s "$dir/floor.json" ] || die "the JSON floor failed for $n modules: $(cat "$work/stderr.txt")"
  done
  case $result in
    "result 0 errors 0") state=complete ;;
    *) state="stopped: ${result#*first }"; failed=1 ;;
  esac
  rows+=("$n $(stat -c %s "$dir/topology.json") $(stat -c %s "$dir/out.json") \
$(cut -d' ' -f1 "$dir/call.txt" | median) $(cut -d' ' -f1 "$dir/floor.txt" | median) \
$(cut -d' ' -f2 "$dir/call.txt" | median) $(cut -d' ' -f2 "$dir/floor.txt" | median)|$state")
done

printf '%s\n' "${rows[@]}" | awk -F'|' '
  function size(bytes) { return bytes < 1e6 ? sprintf("%.1f KB", bytes / 1e3) : sprintf("%.2f MB", bytes / 1e6) }
  # Between two sizes that both completed; a stopped call did less work.
  function growth(t, tp, n, np) { return (np && complete && tp > 0 && t > 0) ? sprintf("n^%.2f", log(t / tp) / log(n / np)) : "-" }
  BEGIN {
    printf "%9s %10s %10s %10s %10s %6s %9s %9s %10s %10s %5s  %s\n", "modules", "topology", "output",
      "call s", "floor s", "ratio", "call n^k", "floor n^k", "call peak", "floor peak", "ratio", "result"
  }
  {
    split($1, f, " ")
    complete = previousComplete && $2 == "complete"
    n = f[1]; call = f[4] / 1e6; floor_ = f[5] / 1e6; callkb = f[6]; floorkb = f[7]
    printf "%9d %10s %10s %10.3f %10.3f %5.1fx %9s %9s %7.1f MB %7.1f MB %4.2fx  %s\n", n, size(f[2]), size(f[3]),
      call, floor_, call / floor_, growth(call, pcall, n, pn), growth(floor_, pfloor, n, pn),
      callkb / 1024, floorkb / 1024, callkb / floorkb, $2
    pn = n; pcall = call; pfloor = floor_; previousComplete = $2 == "complete"
  }'
if [ "$smoke" -eq 1 ] && [ "$failed" -ne 0 ]; then
  die "the call did not complete"
fi
