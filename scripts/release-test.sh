#!/usr/bin/env bash
# Checks the release of the commit checked out:
#
#   1. clones the commit twice, into folders of different paths, and runs
#      scripts/release.sh in each clone: the two dist/ folders must hold the
#      same files, byte for byte, and `sha256sum -c SHA256SUMS` must pass;
#   2. the source tarball holds the commit's files and no other;
#   3. the Windows zip holds exactly the files it should, the text files with
#      CR LF line ends and, read with LF, the same as in the commit;
#   4. lintian reports no error or warning on the Debian packages, and each
#      package carries debian/copyright as /usr/share/doc/PACKAGE/copyright;
#   5. the zip, unpacked in a folder whose name has a space, runs under Wine:
#      scripts/windows-test.sh compiles every example of the zip with the
#      unpacked mervane.exe and with the test host loading the unpacked
#      mervane.dll by LoadLibraryW, and compares both with the Linux library
#      and tool;
#   6. the Linux tool compiles the zip's examples (CR LF) to the same analysed
#      topology and flowchart.db as the commit's own (LF);
#   7. a host linked with the zip's lib/libmervane.dll.a, and one linked with
#      an import library made from its lib/mervane.def, compile every example
#      under Wine as the Linux host does.
#
#   scripts/release-test.sh
#
# Only committed work is checked: the clones hold the commit, not changes
# that the checkout has beside it. Run as root (or with sudo) on Debian
# bookworm.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages git lintian unzip dpkg-dev

fail() { printf 'release-test: FAIL: %s\n' "$*" >&2; exit 1; }

started=$SECONDS
commit=$(git -C "$ROOT" rev-parse HEAD)
version=$(project_version)
zip_name=mervane-$version-windows-x86_64.zip
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -n "$(git -C "$ROOT" status --porcelain --untracked-files=no)" ]; then
  say "note: the checkout has uncommitted changes; the release of commit $commit is checked without them"
fi

# --- 1. two releases of one commit --------------------------------------------
release_in() {
  local clone=$1
  git clone -q --no-checkout "$ROOT" "$clone"
  git -C "$clone" checkout -q "$commit"
  # Debian's cJSON source, already fetched for the checkout, spares each
  # clone fetching it again; it is no part of the release itself.
  if compgen -G "$THIRD_PARTY/cjson-*/cJSON.c" >/dev/null; then
    mkdir -p "$clone/build"
    cp -a "$THIRD_PARTY" "$clone/build/"
  fi
  say "scripts/release.sh in $clone"
  bash "$clone/scripts/release.sh" >"$clone.log" 2>&1 || { tail -n 30 "$clone.log" >&2; fail "release.sh failed in $clone"; }
}
release_in "$work/first"
# (No space in the name: pybuild cannot build the Python package in such a folder.)
release_in "$work/second-clone"
first=$work/first/dist
second=$work/second-clone/dist
(cd "$first" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check in the first dist/"
if ! diff -r "$first" "$second" >/dev/null; then
  diff "$first/SHA256SUMS" "$second/SHA256SUMS" >&2 || true
  fail "two releases of $commit differ"
fi
listed=$(awk '{ print $2 }' "$first/SHA256SUMS")
present=$(cd "$first" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists other files than dist/ holds"
say "two releases of $commit from two clones: identical"
(cd "$first" && stat -c '  %10s  %n' -- *)

# --- 2. the source tarball ------------------------------------------------------
tracked=$(git -C "$ROOT" ls-tree -r --name-only "$commit" | LC_ALL=C sort)
in_tarball=$(tar -tzf "$first/mervane-$version.tar.gz" | grep -v '/$' | sed "s|^mervane-$version/||" | LC_ALL=C sort)
[ "$tracked" = "$in_tarball" ] || fail "the tarball holds other files than the commit:
$(diff <(printf '%s\n' "$tracked") <(printf '%s\n' "$in_tarball") | head -20)"

# --- 3. the Windows zip ---------------------------------------------------------
unpacked="$work/unpacked zip"
mkdir -p "$unpacked"
unzip -q "$first/$zip_name" -d "$unpacked"
# Each text file of the zip and the file of the commit it is made from.
text_sources=$(
  printf '%s %s\n' README.md README.md CHANGELOG.md CHANGELOG.md include/mervane/mervane.h include/mervane/mervane.h
  git -C "$ROOT" ls-tree -r --name-only "$commit" examples schemas | awk '{ print $1, $1 }'
)
expected=$( (awk '{ print $1 }' <<<"$text_sources"
  printf '%s\n' bin/mervane.dll bin/mervane.exe lib/libmervane.dll.a lib/mervane.def doc/mervane.txt LICENSE.txt) |
  LC_ALL=C sort)
in_zip=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$expected" = "$in_zip" ] || fail "the zip holds other files than it should:
$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$in_zip") | head -20)"

# A text file with CR LF: no line feed without its carriage return.
has_bare_lf() { perl -0777 -ne 'exit(/(?<!\r)\n/ ? 0 : 1)' "$1"; }
while read -r entry source; do
  if has_bare_lf "$unpacked/$entry"; then fail "$entry in the zip has a line without CR LF"; fi
  cmp -s <(perl -pe 's/\r\n/\n/' "$unpacked/$entry") <(git -C "$ROOT" show "$commit:$source") ||
    fail "$entry in the zip is not $source of the commit"
done <<<"$text_sources"
for entry in lib/mervane.def doc/mervane.txt LICENSE.txt; do
  if has_bare_lf "$unpacked/$entry"; then fail "$entry in the zip has a line without CR LF"; fi
done
[ "$(tr -d '\r' <"$unpacked/lib/mervane.def")" = $'LIBRARY mervane.dll\nEXPORTS\n    mervane' ] ||
  fail "lib/mervane.def is not the definition of mervane.dll's one export"
# LICENSE.txt: Mervane's licence first, then the notice of the cJSON inside.
licence=$(git -C "$ROOT" show "$commit:LICENSE")
[ "$(tr -d '\r' <"$unpacked/LICENSE.txt" | head -n "$(wc -l <<<"$licence")")" = "$licence" ] ||
  fail "LICENSE.txt does not begin with LICENSE"
grep -q '^Copyright (c) .* cJSON contributors' "$unpacked/LICENSE.txt" || fail "LICENSE.txt lacks cJSON's notice"
grep -q 'winpthreads library, Copyright (c) [0-9]' "$unpacked/LICENSE.txt" || fail "LICENSE.txt lacks the notice of winpthreads"
grep -q 'mervane compile' "$unpacked/doc/mervane.txt" || fail "doc/mervane.txt is not the manual"
# The manual as plain text: no escape sequence, no backspace of overstriking.
! grep -q -P '[\x08\x1b]' "$unpacked/doc/mervane.txt" || fail "doc/mervane.txt holds terminal control characters"
say "the zip holds its $(wc -l <<<"$in_zip") files, text with CR LF"

# --- 4. the Debian packages -------------------------------------------------------
debs=("$first"/*.deb)
lintian --fail-on error,warning "${debs[@]}" || fail "lintian reports errors or warnings on the packages"
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$name/copyright" >"$work/copyright" ||
    fail "${deb##*/} holds no /usr/share/doc/$name/copyright"
  cmp -s "$work/copyright" <(git -C "$ROOT" show "$commit:debian/copyright") ||
    fail "${deb##*/}: /usr/share/doc/$name/copyright is not debian/copyright"
done
say "lintian: no error or warning on ${#debs[@]} packages, each with the licence"

# --- 5. the unpacked zip under Wine ---------------------------------------------
# The comparison of the first clone, so that the Linux library, the host and
# the comparison itself are the commit's too.
MERVANE_WINDOWS_DLL="$unpacked/bin/mervane.dll" MERVANE_WINDOWS_CLI="$unpacked/bin/mervane.exe" \
  MERVANE_EXAMPLES_DIR="$unpacked/examples" MERVANE_SCRIPT_NAME=release-test \
  bash "$work/first/scripts/windows-test.sh" || fail "the unpacked zip behaves otherwise than the Linux build"

# --- 6. the zip's examples compile as the commit's --------------------------------
linux_cli=$work/first/build/windows-linux/cli/mervane
# An example is a folder with a product file; examples/try holds loose inputs.
for example in "$unpacked"/examples/*/; do
  [ -f "$example/product" ] || continue
  name=$(basename "$example")
  read -r type subtype _ < <(tr -d '\r' <"$example/product")
  for side in zip commit; do
    mkdir -p "$work/lines/$name/$side"
  done
  cp "$example"/*.json "$work/lines/$name/zip/"
  git -C "$ROOT" archive "$commit" "examples/$name" | tar -x --strip-components=2 -C "$work/lines/$name/commit"
  for side in zip commit; do
    (cd "$work/lines/$name/$side" && "$linux_cli" compile topology.json --product "$type" --subtype "$subtype" \
      --resource dsp_resource.json --output output.json --quiet --color=never) >/dev/null 2>&1 || true
  done
  for file in output.json flowchart.db; do
    [ -e "$work/lines/$name/commit/$file" ] || fail "$name: the Linux tool wrote no $file"
    cmp -s "$work/lines/$name/zip/$file" "$work/lines/$name/commit/$file" ||
      fail "$name: the zip's example (CR LF) gives another $file than the commit's"
  done
done
say "the zip's examples give the Linux tool the results of the commit's own"

# --- 7. a host linked with the zip's import libraries ----------------------------
# tests/windows/linked_host.c, built against the zip's header and linked once
# with lib/libmervane.dll.a and once with an import library that dlltool
# makes from lib/mervane.def (what MSVC's `lib /def:` does), runs beside the
# unpacked DLL and must print what the Linux host prints, and write the same
# files, on every example.
linux_host=$work/first/build/windows-linux/src/mervane_host_linux
linked=$work/linked
mkdir -p "$linked"
(cd "$linked" && x86_64-w64-mingw32-dlltool --deterministic-libraries -d "$unpacked/lib/mervane.def" -l mervane-def.lib) ||
  fail "dlltool makes no import library from lib/mervane.def"
for implib in "$unpacked/lib/libmervane.dll.a" "$linked/mervane-def.lib"; do
  program=$unpacked/bin/linked-$(basename "$implib").exe
  x86_64-w64-mingw32-gcc -Wall -Wextra -Werror -O2 -I "$unpacked/include" -o "$program" \
    "$work/first/tests/windows/linked_host.c" "$implib" || fail "no host links with $(basename "$implib")"
done
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'WINEPREFIX=$WINEPREFIX timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
without_build_line() { grep -v '^2 0 DLL Build Date:' "$1"; }
for example in "$unpacked"/examples/*/; do
  [ -f "$example/product" ] || continue
  name=$(basename "$example")
  read -r type subtype _ < <(tr -d '\r' <"$example/product")
  for side in linux libmervane.dll.a mervane-def.lib; do
    dir=$linked/$name/$side
    mkdir -p "$dir"
    cp "$example"/*.json "$dir/"
    if [ "$side" = linux ]; then
      program=("$linux_host")
    else
      program=(/usr/lib/wine/wine64 "$unpacked/bin/linked-$side.exe")
    fi
    (cd "$dir" && timeout 120 "${program[@]}" "$type" "$subtype" topology.json dsp_resource.json output.json \
      >messages.txt 2>stderr.txt) || echo "$?" >"$dir/status"
  done
  for side in libmervane.dll.a mervane-def.lib; do
    cmp -s <(without_build_line "$linked/$name/linux/messages.txt") <(without_build_line "$linked/$name/$side/messages.txt") ||
      fail "$name: the host linked with $side prints otherwise than the Linux host: $(head -c 300 "$linked/$name/$side/stderr.txt")"
    for file in output.json flowchart.db status; do
      if [ -e "$linked/$name/linux/$file" ] || [ -e "$linked/$name/$side/$file" ]; then
        cmp -s "$linked/$name/linux/$file" "$linked/$name/$side/$file" || fail "$name: $file differs with $side"
      fi
    done
  done
done
say "hosts linked with lib/libmervane.dll.a and with an import library from lib/mervane.def: as the Linux host"

say "release of $commit checked ($((SECONDS - started))s)"
