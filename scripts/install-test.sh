#!/usr/bin/env bash
# Checks Mervane as its users get it:
#
#   1. `cmake --install` into a temporary prefix installs what users need and
#      nothing else;
#   2. the program of tests/consumer/, a project of its own, is built against
#      that prefix once with find_package(mervane) and once with
#      `pkg-config --cflags --libs mervane`, and each build compiles an
#      installed example (share/mervane/examples) through the installed
#      library;
#   3. scripts/package.sh builds the Debian packages, lintian finds no error
#      in them, apt-get installs them, the installed /usr/bin/mervane
#      compiles an installed example, the manual page renders, and the
#      consumer builds against the system's copy, and Debian's Python imports
#      the installed python3-mervane and compiles an installed example with
#      the library of libmervane0; the packages are purged
#      again at the end, whatever happened, so that the machine keeps no
#      libmervane.
#
#   scripts/install-test.sh [BUILD_DIR]
#
# BUILD_DIR: a configured release build to install from (test.sh passes its
# own); without it the library and tool are built in build/install-test.
# Run as root (or with sudo) on Debian bookworm.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake ninja-build g++ binutils libcjson-dev pkg-config dpkg-dev debhelper lintian man-db \
  dh-python pybuild-plugin-pyproject python3-setuptools python3-wheel python3-dev

example=base-two-dsp
packages=(libmervane0 libmervane-dev mervane python3-mervane)
version=$(project_version)

work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-install-test.XXXXXX")
packages_installed=0
cleanup() {
  if [ "$packages_installed" -eq 1 ]; then
    say "purging ${packages[*]}"
    as_root apt-get purge -y -qq "${packages[@]}" >/dev/null || say "warning: purging ${packages[*]} failed"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

build=${1:-}
if [ -z "$build" ]; then
  build=$ROOT/build/install-test
  build_project "$build" -DMERVANE_BUILD_TESTS=OFF --target mervane --target mervane_cli
fi
[ -f "$build/CMakeCache.txt" ] || die "$build is no configured build"

# --- 1. install into a prefix -------------------------------------------
prefix=$work/prefix
say "installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# Everything installed, examples aside: no test, benchmark or fuzz program,
# no static library of the internals. (The Python package installs with pip
# or as python3-mervane, not with cmake --install.)
expected="bin/mervane
include/mervane/mervane.h
lib/cmake/mervane/mervaneConfig.cmake
lib/cmake/mervane/mervaneConfigVersion.cmake
lib/cmake/mervane/mervaneTargets-CONFIG.cmake
lib/cmake/mervane/mervaneTargets.cmake
lib/libmervane.so
lib/libmervane.so.0
lib/libmervane.so.0.0.0
lib/pkgconfig/mervane.pc
share/bash-completion/completions/mervane
share/doc/mervane/README.md
share/fish/vendor_completions.d/mervane.fish
share/man/man1/mervane.1
share/mervane/schemas/resource.schema.json
share/mervane/schemas/topology.schema.json
share/zsh/vendor-completions/_mervane"
installed=$(cd "$prefix" && find . \( -type f -o -type l \) -not -path './share/mervane/examples/*' |
  sed -e 's|^\./||' -e 's|mervaneTargets-[a-z]*\.cmake$|mervaneTargets-CONFIG.cmake|' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || die "installed files differ from the expected ones:
$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed") || true)"
[ "$(readlink "$prefix/lib/libmervane.so")" = libmervane.so.0 ] || die "libmervane.so does not point at libmervane.so.0"
readelf -d "$prefix/lib/libmervane.so.0" | grep -q 'SONAME.*\[libmervane\.so\.0\]' || die "the library's soname is not libmervane.so.0"
for file in topology.json dsp_resource.json product; do
  cmp -s "$ROOT/examples/$example/$file" "$prefix/share/mervane/examples/$example/$file" ||
    die "share/mervane/examples/$example/$file is not the bundled one"
done
for schema in topology resource; do
  cmp -s "$ROOT/schemas/$schema.schema.json" "$prefix/share/mervane/schemas/$schema.schema.json" ||
    die "share/mervane/schemas/$schema.schema.json is not the kept one"
done
# `mervane --version`: the version on its first line, then the licence.
check_version() {
  local text
  text=$("$1" --version) || die "$1 --version failed"
  [ "$(head -n 1 <<<"$text")" = "mervane $version" ] || die "$1 --version does not print $version: $text"
  grep -q '^Licence: MIT\.' <<<"$text" || die "$1 --version names no MIT licence: $text"
}

check_version "$prefix/bin/mervane"

# Runs one consumer build on the example as installed under its share folder
# and reports what the program found.
run_consumer() {
  local name=$1 program=$2 share=$3
  shift 3
  local run=$work/run-$name
  mkdir -p "$run"
  readelf -d "$program" | grep -q 'NEEDED.*\[libmervane\.so\.0\]' || die "consumer ($name) does not need libmervane.so.0"
  "$@" "$program" "$share/mervane/examples/$example" "$run" || die "consumer ($name) failed"
}

# --- 2. the consumer, both ways ------------------------------------------
say "consumer with find_package(mervane) against $prefix"
cmake -S "$ROOT/tests/consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
run_consumer cmake "$work/consumer-cmake/consumer" "$prefix/share"

say "consumer with pkg-config against $prefix"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion mervane)" = "$version" ] || die "pkg-config gives another version than $version"
# shellcheck disable=SC2046  # the flags are words
cc -Wall -Wextra -Werror -o "$work/consumer-pc" "$ROOT/tests/consumer/consumer.c" $(pkg-config --cflags --libs mervane)
run_consumer pkg-config "$work/consumer-pc" "$prefix/share" env LD_LIBRARY_PATH="$(pkg-config --variable=libdir mervane)"
unset PKG_CONFIG_PATH

# --- 3. the Debian packages ----------------------------------------------
bash "$ROOT/scripts/package.sh"
debs=()
for package in "${packages[@]}"; do
  debs+=("$(compgen -G "$ROOT/build/deb/${package}_${version}_*.deb")")
done
say "lintian ${debs[*]##*/}"
lintian --fail-on error --display-info "${debs[@]}" || die "lintian reports errors"

# Every package carries the licence, as debian/copyright states it.
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$name/copyright" >"$work/copyright" 2>/dev/null ||
    die "${deb##*/} holds no /usr/share/doc/$name/copyright"
  cmp -s "$work/copyright" "$ROOT/debian/copyright" || die "${deb##*/}: /usr/share/doc/$name/copyright is not debian/copyright"
done

for package in "${packages[@]}"; do
  ! package_installed "$package" || say "note: $package was installed before; it is replaced, then purged"
done
say "installing the packages"
packages_installed=1
as_root apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null

check_version /usr/bin/mervane
product=$(cat "/usr/share/mervane/examples/$example/product")
say "/usr/bin/mervane compile on /usr/share/mervane/examples/$example (product $product)"
read -r type subtype _ <<<"$product"
/usr/bin/mervane compile "/usr/share/mervane/examples/$example/topology.json" --product "$type" --subtype "${subtype:-0}" \
  --resource "/usr/share/mervane/examples/$example/dsp_resource.json" --output "$work/deb/topology.out.json" \
  --dir "$work/deb" --quiet --color=never || die "the installed mervane failed on $example"
for file in topology.out.json flowchart.db dsplog.txt; do
  [ -s "$work/deb/$file" ] || die "the installed mervane wrote no $file"
done

# Some machines leave manual pages out of installed packages (a dpkg
# path-exclude); the page is then checked as the package holds it.
page=/usr/share/man/man1/mervane.1.gz
if [ ! -f "$page" ]; then
  say "no $page on this machine (dpkg excludes manual pages); checking the page in the package"
  dpkg-deb -x "$(compgen -G "$ROOT/build/deb/mervane_${version}_*.deb")" "$work/deb-tree"
  page=$work/deb-tree$page
fi
[ -f "$page" ] || die "the mervane package holds no manual page"
man_warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || die "man reports on the manual page: $man_warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
grep -q '^ *mervane compile TOPOLOGY' <<<"$rendered" || die "the manual page does not render as expected"

for schema in topology resource; do
  cmp -s "$ROOT/schemas/$schema.schema.json" "/usr/share/mervane/schemas/$schema.schema.json" ||
    die "the packages hold no /usr/share/mervane/schemas/$schema.schema.json as kept in schemas/"
done

# The installed Python package, never the one in python/: isolated mode (no
# PYTHON* variables, no user site, not the current folder on sys.path), run
# from a folder outside the tree; its extension holds the library's code.
say "/usr/bin/python3: the installed mervane compiles /usr/share/mervane/examples/$example"
(cd "$work" && /usr/bin/python3 -I -c '
import os, sys
import mervane
folder, product, subtype = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
assert mervane.__file__.startswith("/usr/lib/python3/dist-packages/mervane/"), f"mervane from {mervane.__file__}"
assert mervane._engine.__file__.startswith("/usr/lib/python3/dist-packages/mervane/_engine"), mervane._engine.__file__
result = mervane.compile(os.path.join(folder, "topology.json"), os.path.join(folder, "dsp_resource.json"),
                         product, subtype)
assert result.ok, f"call returned {result.returned}: {[m.text for m in result.errors]}"
assert result.summary.dsps and result.summary.image.module_count > 0, result.summary
image = mervane.decode_image(result.image)
problems = [p["text"] for p in image["problems"] if p["severity"] == "error"]
assert image["ends_exactly"] and not problems and image["header"]["module_count"] > 0, problems or image["header"]
' "/usr/share/mervane/examples/$example" "$type" "${subtype:-0}") || die "the installed Python package failed on $example"

say "consumer with find_package(mervane) and with pkg-config against the installed packages"
cmake -S "$ROOT/tests/consumer" -B "$work/consumer-system" -G Ninja >/dev/null
cmake --build "$work/consumer-system" >/dev/null
# The system's own copy, which the loader finds without help.
run_consumer system-cmake "$work/consumer-system/consumer" /usr/share
# shellcheck disable=SC2046  # the flags are words
cc -Wall -Wextra -Werror -o "$work/consumer-system-pc" "$ROOT/tests/consumer/consumer.c" $(pkg-config --cflags --libs mervane)
run_consumer system-pkg-config "$work/consumer-system-pc" /usr/share

cleanup_check() {
  local package
  for package in "${packages[@]}"; do
    ! package_installed "$package" || die "$package is still installed after the purge"
  done
  ! ldconfig -p | grep -q 'libmervane\.so' || die "libmervane is still on the loader path after the purge"
}
say "purging ${packages[*]}"
as_root apt-get purge -y -qq "${packages[@]}" >/dev/null
packages_installed=0
cleanup_check
say "install, consumer and package checks passed"
