#!/usr/bin/env bash
# Proves that mervane.dll behaves as the Linux library does:
#
#   1. builds the DLL and its host (scripts/windows.sh, set-up included);
#   2. checks with objdump that the DLL exports `mervane` alone, by its plain
#      name, and imports no DLL of the mingw runtime;
#   3. builds the Linux library and its host (build/windows-linux);
#   4. compiles every example (examples/*/ with topology.json,
#      dsp_resource.json and a file `product` holding "TYPE SUBTYPE") once
#      with each, the DLL under Wine, each in a folder of its own, and
#      compares: the exit status, the output JSON and flowchart.db byte for
#      byte, the messages in order, and dsplog.txt once each CR LF of the
#      Windows log is read as LF. The build-date line is set aside in both.
#      Failure cases made from the first example (unsupported product type,
#      missing topology file, empty resource file, an earlier output that is
#      replaced, an unreadable topology that leaves it alone) are compared too.
#
# MERVANE_EXAMPLES_DIR points at another folder of examples. Exits non-zero,
# naming the example and the difference, when anything differs.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_BUILD=${MERVANE_WINDOWS_BUILD_DIR:-$ROOT/build/windows}
LINUX_BUILD=${MERVANE_WINDOWS_LINUX_BUILD_DIR:-$ROOT/build/windows-linux}
EXAMPLES_DIR=${MERVANE_EXAMPLES_DIR:-$ROOT/examples}
WINE=/usr/lib/wine/wine64
OBJDUMP=x86_64-w64-mingw32-objdump
# One call takes well under a second; Wine's first start takes a few.
CALL_TIMEOUT=120
WINEBOOT_TIMEOUT=300

fail() { printf 'windows-test: FAIL: %s\n' "$*" >&2; exit 1; }

started=$SECONDS

# --- 1. the Windows build -----------------------------------------------------
MERVANE_WINDOWS_BUILD_DIR=$WINDOWS_BUILD bash "$ROOT/scripts/windows.sh"
DLL=$WINDOWS_BUILD/src/mervane.dll
WIN_HOST=$WINDOWS_BUILD/src/mervane_host.exe
if [ ! -f "$DLL" ] || [ ! -f "$WIN_HOST" ]; then
  fail "windows.sh built no $DLL and $WIN_HOST"
fi

# --- 2. the DLL's exports and imports -----------------------------------------
check_dll() {
  local dump exports imports foreign
  dump=$("$OBJDUMP" -p "$DLL") || fail "$OBJDUMP -p $DLL failed"
  # The name table lists one "[ ordinal] name" line per export.
  exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                 on && /^[[:space:]]*\[/ { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print; next }
                 on { on = 0 }' <<<"$dump")
  if [ "$exports" != "mervane" ]; then
    fail "mervane.dll must export exactly one function, mervane; it exports: ${exports:-nothing}"
  fi
  # With the mingw runtime linked in, only Windows' own DLLs are imported.
  imports=$(awk '/DLL Name:/ { print $3 }' <<<"$dump")
  foreign=$(grep -i -E '^(lib.*|.*mingw.*|.*gcc.*|.*stdc\+\+.*)\.dll$' <<<"$imports" || true)
  [ -z "$foreign" ] || fail "mervane.dll imports runtime DLLs that Windows lacks: ${foreign//$'\n'/ }"
  say "mervane.dll exports only mervane; imports ${imports//$'\n'/ }"
}
check_dll

# --- 3. the Linux build -------------------------------------------------------
say "building the Linux library and host in $LINUX_BUILD"
cmake -S "$ROOT" -B "$LINUX_BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DMERVANE_BUILD_TESTS=OFF -DMERVANE_BUILD_CLI=OFF >/dev/null
cmake --build "$LINUX_BUILD" --target mervane mervane_host_linux --parallel "$(nproc)" >/dev/null
LINUX_HOST=$LINUX_BUILD/src/mervane_host_linux
[ -x "$LINUX_HOST" ] || fail "no Linux host at $LINUX_HOST"

# --- 4. the comparison --------------------------------------------------------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mervane-windows-test.XXXXXX")
export WINEPREFIX=$WORK/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  # Ends the wineserver of this prefix only (and the programs it still runs).
  if [ -d "$WINEPREFIX" ]; then
    WINEPREFIX=$WINEPREFIX timeout 30 "$(dirname "$WINE")/wineserver" -k 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

say "starting Wine in $WINEPREFIX"
timeout "$WINEBOOT_TIMEOUT" "$WINE" wineboot --init >"$WORK/wineboot.log" 2>&1 ||
  fail "wineboot --init did not finish within ${WINEBOOT_TIMEOUT}s: $(tail -5 "$WORK/wineboot.log")"

# The build line carries the time of each library's own build.
normalise_build_line() {
  sed -E 's/DLL Build Date:[^,]*,Time [0-9:]*\./DLL Build Date:<date>,Time <time>./'
}

# Runs one host in a fresh folder holding copies of the example's inputs, so
# that both calls see the same relative paths and write their fixed files
# (dsplog.txt, flowchart.db) apart. The exit status goes to "status".
run_host() {
  local dir=$1 example=$2 product=$3 subtype=$4; shift 4
  mkdir -p "$dir"
  local input
  for input in topology.json dsp_resource.json output.json; do
    if [ -e "$example/$input" ]; then cp "$example/$input" "$dir/"; fi
  done
  local status=0
  (cd "$dir" && timeout "$CALL_TIMEOUT" "$@" "$product" "$subtype" \
      topology.json dsp_resource.json output.json >messages.txt 2>stderr.txt) || status=$?
  echo "$status" >"$dir/status"
}

# Prints the first lines of a difference between two files, labelled.
show_diff() {
  diff -u --label "linux/$3" --label "windows/$3" "$1" "$2" | head -40 >&2 || true
}

failures=()
report() {
  printf 'windows-test: FAIL: %s: %s\n' "$1" "$2" >&2
  failures+=("$1: $2")
}

compare_binary() {
  local name=$1 lin=$2/$3 win=$4/$3
  if [ ! -e "$lin" ] && [ ! -e "$win" ]; then
    return 0
  fi
  if [ ! -e "$lin" ] || [ ! -e "$win" ]; then
    report "$name" "$3 written by one build only ($( [ -e "$lin" ] && echo Linux || echo Windows ))"
    return 0
  fi
  if ! cmp -s "$lin" "$win"; then
    report "$name" "$3 differs: $(cmp "$lin" "$win" 2>&1 | head -1)"
    if [ "$3" = output.json ]; then show_diff "$lin" "$win" "$3"; fi
  fi
}

compare_example() {
  local example=$1 name product subtype rest lin win
  name=$(basename "$example")
  read -r product subtype rest <"$example/product" || true
  if ! [[ "$product" =~ ^-?[0-9]+$ && "$subtype" =~ ^-?[0-9]+$ ]]; then
    report "$name" "product file must hold \"TYPE SUBTYPE\", holds \"$(head -c 80 "$example/product")\""
    return
  fi
  lin=$WORK/$name/linux
  win=$WORK/$name/windows
  run_host "$lin" "$example" "$product" "$subtype" "$LINUX_HOST"
  # The DLL is found beside the host, as Windows looks for it.
  run_host "$win" "$example" "$product" "$subtype" "$WINE" "$WIN_HOST"

  local before=${#failures[@]}
  local lin_status win_status
  lin_status=$(cat "$lin/status")
  win_status=$(cat "$win/status")
  [ "$lin_status" != 124 ] || report "$name" "the Linux call did not end within ${CALL_TIMEOUT}s"
  [ "$win_status" != 124 ] || report "$name" "the Windows call did not end within ${CALL_TIMEOUT}s"
  if [ "$lin_status" != "$win_status" ]; then
    report "$name" "exit status differs: Linux $lin_status, Windows $win_status"
    head -c 2000 "$lin/stderr.txt" "$win/stderr.txt" >&2
  fi

  compare_binary "$name" "$lin" output.json "$win"
  compare_binary "$name" "$lin" flowchart.db "$win"

  normalise_build_line <"$lin/messages.txt" >"$lin/messages.cmp"
  normalise_build_line <"$win/messages.txt" >"$win/messages.cmp"
  if ! cmp -s "$lin/messages.cmp" "$win/messages.cmp"; then
    report "$name" "the messages differ"
    show_diff "$lin/messages.cmp" "$win/messages.cmp" messages
  fi

  if [ -e "$lin/dsplog.txt" ] || [ -e "$win/dsplog.txt" ]; then
    if [ ! -e "$lin/dsplog.txt" ] || [ ! -e "$win/dsplog.txt" ]; then
      report "$name" "dsplog.txt written by one build only"
    else
      # A text-mode log has a CR before every LF.
      if perl -0777 -ne 'exit(/(?<!\r)\n/ ? 0 : 1)' "$win/dsplog.txt"; then
        report "$name" "the Windows dsplog.txt has a line feed without carriage return (not a text-mode stream)"
      fi
      perl -0777 -pe 's/\r\n/\n/g' "$win/dsplog.txt" | normalise_build_line >"$win/dsplog.cmp"
      normalise_build_line <"$lin/dsplog.txt" >"$lin/dsplog.cmp"
      if ! cmp -s "$lin/dsplog.cmp" "$win/dsplog.cmp"; then
        report "$name" "dsplog.txt differs (CR LF read as LF)"
        show_diff "$lin/dsplog.cmp" "$win/dsplog.cmp" dsplog.txt
      fi
    fi
  fi

  if [ "${#failures[@]}" -eq "$before" ]; then
    say "$name (product $product $subtype): identical; messages: $(wc -l <"$lin/messages.txt"), exit status: $lin_status"
  fi
}

examples=()
for dir in "$EXAMPLES_DIR"/*/; do
  [ -f "$dir/topology.json" ] && examples+=("${dir%/}")
done
[ "${#examples[@]}" -gt 0 ] || fail "no example with a topology.json in $EXAMPLES_DIR"

for example in "${examples[@]}"; do
  for file in dsp_resource.json product; do
    [ -f "$example/$file" ] || { report "$(basename "$example")" "no $file"; continue 2; }
  done
  compare_example "$example"
done

# The failure paths, made from the first example: a product type outside the
# table, a topology file that is missing, a resource file that is empty; an
# output of an earlier call, replaced by the new one, and left as it was when
# the topology is not JSON (a stray comma).
make_failure_cases() {
  local base=$1 cases=$WORK/failure-cases
  mkdir -p "$cases/unsupported-product" "$cases/missing-topology" "$cases/empty-resource" \
    "$cases/earlier-output" "$cases/unreadable-topology"
  cp "$base/topology.json" "$base/dsp_resource.json" "$cases/unsupported-product/"
  echo "15 0" >"$cases/unsupported-product/product"
  cp "$base/dsp_resource.json" "$base/product" "$cases/missing-topology/"
  cp "$base/topology.json" "$base/product" "$cases/empty-resource/"
  : >"$cases/empty-resource/dsp_resource.json"
  local kind
  for kind in earlier-output unreadable-topology; do
    cp "$base/topology.json" "$base/dsp_resource.json" "$base/product" "$cases/$kind/"
    echo "output of an earlier call" >"$cases/$kind/output.json"
  done
  sed -i '0,/"list_topo"/s//,"list_topo"/' "$cases/unreadable-topology/topology.json"
  printf '%s\n' "$cases"/*
}
failure_cases=0
while read -r case_dir; do
  compare_example "$case_dir"
  failure_cases=$((failure_cases + 1))
done < <(make_failure_cases "${examples[0]}")

compared="${#examples[@]} example(s) and $failure_cases failure case(s)"
if [ "${#failures[@]}" -gt 0 ]; then
  printf 'windows-test: %d difference(s) in %s:\n' "${#failures[@]}" "$compared" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
say "$compared identical on Linux and under Wine ($((SECONDS - started))s)"
