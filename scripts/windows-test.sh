#!/usr/bin/env bash
# Proves that mervane.dll and mervane.exe behave as the Linux library and
# tool do:
#
#   1. builds the DLL, the tool and the host (scripts/windows.sh, set-up
#      included);
#   2. checks with objdump that the DLL exports `mervane` alone, by its plain
#      name, and that neither the DLL nor the tool imports a DLL of the mingw
#      runtime;
#   3. builds the Linux library, its host and the Linux tool
#      (build/windows-linux);
#   4. compiles every example (examples/*/ with topology.json,
#      dsp_resource.json and a file `product` holding "TYPE SUBTYPE") once
#      with each, the DLL under Wine, each in a folder of its own, and
#      compares: the exit status, the output JSON and flowchart.db byte for
#      byte, the messages in order, and dsplog.txt once each CR LF of the
#      Windows log is read as LF. The build-date line is set aside in both.
#      Failure cases made from the first example (unsupported product type,
#      missing topology file, empty resource file, an earlier output that is
#      replaced, an unreadable topology that leaves it alone) are compared too.
#   5. runs `mervane compile` on every example and failure case with each
#      tool, mervane.exe under Wine, and compares the same files the same
#      way, and the printed lines once the folder in the closing note's paths
#      is set aside; on the examples also `inspect`, `inspect --json` and
#      `graph` of what they wrote, and `products` once, byte for byte; then a
#      compile with non-ASCII names of files and folder, and `graph --format
#      svg` through a stand-in dot.exe that records the arguments it was given
#      (paths with spaces and characters that a shell would act on).
#
# MERVANE_EXAMPLES_DIR points at another folder of examples. MERVANE_WINDOWS_DLL
# and MERVANE_WINDOWS_CLI test another mervane.dll and mervane.exe than the
# build's (those of an unpacked release, say): the host of the build then
# loads that DLL by its path. Exits non-zero, naming the example and the
# difference, when anything differs.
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
DLL=${MERVANE_WINDOWS_DLL:-$WINDOWS_BUILD/src/mervane.dll}
WIN_HOST=$WINDOWS_BUILD/src/mervane_host.exe
WIN_CLI=${MERVANE_WINDOWS_CLI:-$WINDOWS_BUILD/cli/mervane.exe}
# Beside the host, Windows' search order finds the build's DLL by itself;
# any other is named by its path, as Wine spells it.
HOST_DLL_ARG=()
if [ -n "${MERVANE_WINDOWS_DLL:-}" ]; then
  HOST_DLL_ARG=("Z:$(realpath "$DLL" | sed 's#/#\\#g')")
fi
cmake --build "$WINDOWS_BUILD" --target mervane_stand_in_dot --parallel "$(nproc)" >/dev/null
STAND_IN_DOT=$WINDOWS_BUILD/tests/windows/stand-in/dot.exe
if [ ! -f "$DLL" ] || [ ! -f "$WIN_HOST" ] || [ ! -f "$WIN_CLI" ] || [ ! -f "$STAND_IN_DOT" ]; then
  fail "no $DLL, $WIN_HOST, $WIN_CLI and $STAND_IN_DOT after the build"
fi

# --- 2. the DLL's exports, the imports of the DLL and the tool ------------
# With the mingw runtime linked in, only Windows' own DLLs are imported.
# Prints the imports.
check_imports() {
  local file=$1 dump=$2 imports foreign
  imports=$(awk '/DLL Name:/ { print $3 }' <<<"$dump")
  foreign=$(grep -i -E '^(lib.*|.*mingw.*|.*gcc.*|.*stdc\+\+.*)\.dll$' <<<"$imports" || true)
  [ -z "$foreign" ] || fail "$(basename "$file") imports runtime DLLs that Windows lacks: ${foreign//$'\n'/ }"
  printf '%s' "${imports//$'\n'/ }"
}

check_binaries() {
  local dump exports imports
  dump=$("$OBJDUMP" -p "$DLL") || fail "$OBJDUMP -p $DLL failed"
  exports=$(dll_exports "$DLL")
  if [ "$exports" != "mervane" ]; then
    fail "mervane.dll must export exactly one function, mervane; it exports: ${exports:-nothing}"
  fi
  imports=$(check_imports "$DLL" "$dump") || exit 1
  say "mervane.dll exports only mervane; imports $imports"
  dump=$("$OBJDUMP" -p "$WIN_CLI") || fail "$OBJDUMP -p $WIN_CLI failed"
  imports=$(check_imports "$WIN_CLI" "$dump") || exit 1
  say "mervane.exe imports $imports"
}
check_binaries

# --- 3. the Linux build -------------------------------------------------------
say "building the Linux library, host and tool in $LINUX_BUILD"
cmake -S "$ROOT" -B "$LINUX_BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DMERVANE_BUILD_TESTS=OFF -DMERVANE_BUILD_CLI=ON >/dev/null
cmake --build "$LINUX_BUILD" --target mervane mervane_host_linux mervane_cli --parallel "$(nproc)" >/dev/null
LINUX_HOST=$LINUX_BUILD/src/mervane_host_linux
LINUX_CLI=$LINUX_BUILD/cli/mervane
[ -x "$LINUX_HOST" ] || fail "no Linux host at $LINUX_HOST"
[ -x "$LINUX_CLI" ] || fail "no Linux tool at $LINUX_CLI"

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
  local dll_arg=()
  if [ "${!#}" = "$WIN_HOST" ]; then dll_arg=("${HOST_DLL_ARG[@]}"); fi
  (cd "$dir" && timeout "$CALL_TIMEOUT" "$@" "$product" "$subtype" \
      topology.json dsp_resource.json output.json "${dll_arg[@]}" >messages.txt 2>stderr.txt) || status=$?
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

# Compares the dsplog.txt of two runs, the Windows one read with CR LF as LF.
compare_log() {
  local name=$1 lin=$2 win=$3
  if [ ! -e "$lin/dsplog.txt" ] && [ ! -e "$win/dsplog.txt" ]; then
    return 0
  fi
  if [ ! -e "$lin/dsplog.txt" ] || [ ! -e "$win/dsplog.txt" ]; then
    report "$name" "dsplog.txt written by one build only"
    return 0
  fi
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
}

# What the tools print differs only in the absolute paths of the closing
# note and of the note that names the image file: the Linux tool names
# /tmp/.../flowchart.db, mervane.exe Z:\tmp\...\flowchart.db.
normalise_tool_output() {
  normalise_build_line |
    sed -E -e 's#^(  (analysed topology|flowchart image|log) +)(.*[/\\])?([^/\\]*)$#\1<folder>/\4#' \
           -e 's#^(note: the image file is )(.*[/\\])?([^/\\]*)$#\1<folder>/\3#'
}

# Runs one command of a tool in dir: standard output to LABEL.out, standard
# error (Wine's noise included) to LABEL.err, the exit status to LABEL.status.
run_tool() {
  local dir=$1 label=$2; shift 2
  local status=0
  (cd "$dir" && timeout "$CALL_TIMEOUT" "$@" >"$label.out" 2>"$label.err") || status=$?
  echo "$status" >"$dir/$label.status"
}

# Runs the same command with both tools, each in its folder, and compares
# the exit status and what it printed.
compare_tool_run() {
  local name=$1 lin=$2 win=$3 label=$4; shift 4
  run_tool "$lin" "$label" "$LINUX_CLI" "$@"
  run_tool "$win" "$label" "$WINE" "$WIN_CLI" "$@"
  local lin_status win_status
  lin_status=$(cat "$lin/$label.status")
  win_status=$(cat "$win/$label.status")
  [ "$win_status" != 124 ] || report "$name" "mervane.exe $label did not end within ${CALL_TIMEOUT}s"
  if [ "$lin_status" != "$win_status" ]; then
    report "$name" "mervane $label: exit status differs: Linux $lin_status, Windows $win_status"
    head -c 2000 "$lin/$label.err" "$win/$label.err" >&2
  fi
  normalise_tool_output <"$lin/$label.out" >"$lin/$label.cmp"
  normalise_tool_output <"$win/$label.out" >"$win/$label.cmp"
  if ! cmp -s "$lin/$label.cmp" "$win/$label.cmp"; then
    report "$name" "mervane $label prints differently"
    show_diff "$lin/$label.cmp" "$win/$label.cmp" "$label"
  fi
}

# mervane compile with each tool on an example's copies, then inspect and
# graph on what it wrote.
compare_tools() {
  local name=$1 example=$2 product=$3 subtype=$4
  local lin=$WORK/$name/tool-linux win=$WORK/$name/tool-windows dir input
  for dir in "$lin" "$win"; do
    mkdir -p "$dir"
    for input in topology.json dsp_resource.json output.json; do
      if [ -e "$example/$input" ]; then cp "$example/$input" "$dir/"; fi
    done
  done
  compare_tool_run "$name" "$lin" "$win" compile compile topology.json --product "$product" \
    --subtype "$subtype" --resource dsp_resource.json --output output.json
  compare_binary "$name (tool)" "$lin" output.json "$win"
  compare_binary "$name (tool)" "$lin" flowchart.db "$win"
  compare_log "$name (tool)" "$lin" "$win"
  if [ -e "$lin/flowchart.db" ]; then
    compare_tool_run "$name" "$lin" "$win" inspect inspect flowchart.db
    compare_tool_run "$name" "$lin" "$win" inspect-json inspect flowchart.db --json
  fi
  if [ -e "$lin/output.json" ]; then
    compare_tool_run "$name" "$lin" "$win" graph graph output.json
  fi
}

compare_example() {
  local example=$1 name product subtype rest lin win
  name=$(basename "$example")
  # CR LF too: the examples of the Windows zip end their lines so.
  read -r product subtype rest < <(tr -d '\r' <"$example/product") || true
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

  compare_log "$name" "$lin" "$win"
  compare_tools "$name" "$example" "$product" "$subtype"

  if [ "${#failures[@]}" -eq "$before" ]; then
    say "$name (product $product $subtype): identical, library and tool; messages: $(wc -l <"$lin/messages.txt"), exit status: $lin_status"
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

# Commands that read no file, once.
products_dir=$WORK/products
mkdir -p "$products_dir/linux" "$products_dir/windows"
compare_tool_run products "$products_dir/linux" "$products_dir/windows" products products
compare_tool_run products "$products_dir/linux" "$products_dir/windows" products-json products --json

# Names beyond ASCII for every file and the folder of the call: the tool
# takes its arguments from the wide command line and the library gets them
# in the code page that the tool's manifest makes UTF-8.
compare_unicode_names() {
  local base=$1 root=$WORK/unicode-names side dir
  for side in linux windows; do
    dir=$root/$side
    mkdir -p "$dir"
    cp "$base/topology.json" "$dir/topologie é 日本.json"
    cp "$base/dsp_resource.json" "$dir/ressource ü.json"
  done
  local product subtype rest
  read -r product subtype rest < <(tr -d '\r' <"$base/product") || true
  compare_tool_run unicode-names "$root/linux" "$root/windows" compile compile "topologie é 日本.json" \
    --product "$product" --subtype "$subtype" --resource "ressource ü.json" --output "sortie ñ.json" \
    --dir "dossier é 日"
  compare_binary unicode-names "$root/linux" "sortie ñ.json" "$root/windows"
  compare_binary unicode-names "$root/linux/dossier é 日" flowchart.db "$root/windows/dossier é 日"
  compare_log unicode-names "$root/linux/dossier é 日" "$root/windows/dossier é 日"
  [ "$(cat "$root/windows/compile.status")" = 0 ] && [ -s "$root/windows/sortie ñ.json" ] ||
    report unicode-names "mervane.exe did not compile into 'sortie ñ.json'"
  # The check before the call names a file that cannot be read as given.
  compare_tool_run unicode-names "$root/linux" "$root/windows" missing compile "absent é 日.json" \
    --product "$product" --subtype "$subtype" --resource "ressource ü.json" --output "sortie ñ.json" --json
  grep -q -F 'mervane: cannot read absent é 日.json' "$root/windows/missing.err" ||
    report unicode-names "mervane.exe named the missing file otherwise: $(grep -m1 mervane: "$root/windows/missing.err")"
}
before_extra=${#failures[@]}
compare_unicode_names "${examples[0]}"

# mervane.exe graph --format svg runs dot.exe with CreateProcessW, no shell:
# a stand-in dot.exe, found in PATH in a folder whose name has a space and
# characters that a shell would act on, writes down the arguments it got.
compare_graph_rendering() {
  local base=$1 dir=$WORK/graph-rendering
  local bin="$dir/dot folder \$(touch x) & ^ % 'q'"
  mkdir -p "$bin"
  cp "$STAND_IN_DOT" "$bin/dot.exe"
  cp "$base/topology.json" "$base/dsp_resource.json" "$dir/"
  local product subtype rest
  read -r product subtype rest < <(tr -d '\r' <"$base/product") || true
  run_tool "$dir" compile "$LINUX_CLI" compile topology.json --product "$product" --subtype "$subtype" \
    --resource dsp_resource.json --output output.json
  run_tool "$dir" dot "$LINUX_CLI" graph output.json
  local picture="picture \$(touch y); & 'q'.svg" windows_bin
  windows_bin="Z:$(sed 's#/#\\#g' <<<"$bin")"
  WINEPATH=$windows_bin run_tool "$dir" svg "$WINE" "$WIN_CLI" graph output.json --format svg -o "$picture"
  if [ "$(cat "$dir/svg.status")" != 0 ]; then
    report graph-rendering "mervane.exe graph --format svg exited $(cat "$dir/svg.status"): $(grep 'mervane' "$dir/svg.err")"
    return
  fi
  local args=() line
  while IFS= read -r line; do args+=("${line%$'\r'}"); done <"$dir/$picture"
  local expected_size
  expected_size=$(wc -c <"$dir/dot.out")
  if [ "${#args[@]}" -ne 6 ] || [ "${args[0]}" != "$windows_bin\dot.exe" ] || [ "${args[1]}" != -Tsvg ] ||
    [ "${args[2]}" != -o ] || [[ "${args[3]}" != *'\graph.svg' ]] || [[ "${args[4]}" != *'\graph.dot' ]] ||
    [ "${args[5]}" != "input $expected_size bytes" ]; then
    report graph-rendering "the stand-in dot got other arguments than mervane.exe meant:"
    printf '  %s\n' "${args[@]}" >&2
  fi
  [ ! -e "$dir/x" ] && [ ! -e "$dir/y" ] || report graph-rendering "a shell ran part of a path"
  # A dot that fails: its first line on standard error, the picture unchanged.
  echo "earlier picture" >"$dir/$picture"
  MERVANE_STAND_IN_DOT_FAIL=1 WINEPATH=$windows_bin run_tool "$dir" svg-fail "$WINE" "$WIN_CLI" graph output.json \
    --format svg -o "$picture"
  if [ "$(cat "$dir/svg-fail.status")" != 1 ] ||
    ! tr -d '\r' <"$dir/svg-fail.err" |
      grep -q -x -F 'mervane graph: dot failed: Error: the stand-in dot was asked to fail' ||
    [ "$(cat "$dir/$picture")" != "earlier picture" ]; then
    report graph-rendering "a failing dot.exe: exit $(cat "$dir/svg-fail.status"), $(grep 'mervane' "$dir/svg-fail.err")"
  fi
}
compare_graph_rendering "${examples[0]}"
if [ "${#failures[@]}" -eq "$before_extra" ]; then
  say "products, non-ASCII file and folder names, graph through a stand-in dot.exe: identical or as meant"
fi

compared="${#examples[@]} example(s) and $failure_cases failure case(s), with the library and the tool"
if [ "${#failures[@]}" -gt 0 ]; then
  printf 'windows-test: %d difference(s) in %s:\n' "${#failures[@]}" "$compared" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
say "$compared identical on Linux and under Wine ($((SECONDS - started))s)"
