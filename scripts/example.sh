#!/usr/bin/env bash
# Compiles a bundled example with the command-line tool and shows its
# messages and where the results are. On a fresh Debian bookworm machine it
# first installs what the build needs (run it as root, or with sudo).
#
#   scripts/example.sh [EXAMPLE]     EXAMPLE: a folder of examples/, default base-two-dsp
#
# Each example folder holds topology.json, dsp_resource.json and a file
# `product` with "TYPE SUBTYPE". The call runs in a new temporary folder,
# which is kept so that its files can be looked at. The exit status is the
# tool's: 0 clean, 1 the call reported an error.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

example=${1:-base-two-dsp}
folder=$ROOT/examples/$example
for file in topology.json dsp_resource.json product; do
  [ -f "$folder/$file" ] || die "no $file in $folder"
done
read -r product subtype _ <"$folder/product" || true
[ -n "${product:-}" ] || die "$folder/product holds no product type"
subtype=${subtype:-0}

ensure_packages cmake ninja-build g++ libcjson-dev
build=$ROOT/build/example
build_project "$build" -DMERVANE_BUILD_TESTS=OFF --target mervane_cli
tool=$build/cli/mervane

work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-example.XXXXXX")
say "compiling examples/$example for product $product subtype $subtype in $work"
echo
status=0
"$tool" compile "$folder/topology.json" --product "$product" --subtype "$subtype" \
  --resource "$folder/dsp_resource.json" --output "$work/topology.out.json" --dir "$work" || status=$?
echo
say "the results are in $work:"
ls -l "$work"
exit "$status"
