#!/usr/bin/env bash
# Builds the release of the commit checked out into dist/:
#
#   mervane-VERSION.tar.gz                 the sources of the commit (git archive)
#   *_VERSION_*.deb                        the Debian packages (scripts/package.sh)
#   mervane-VERSION-windows-x86_64.zip     mervane.dll, mervane.exe, the header,
#                                          the import library and mervane.def,
#                                          the examples, the schemas, the manual
#                                          as text, README.md, CHANGELOG.md and
#                                          LICENSE.txt (Mervane's licence and that
#                                          of cJSON, which the binaries hold; text
#                                          files with CR LF)
#   SHA256SUMS                             the checksums of all of them
#
#   scripts/release.sh [DIST_DIR]
#
# Everything is built from the source tarball itself, unpacked under
# build/release/, so that the packages hold exactly what the tarball does and
# nothing of the checkout (build folders, files git does not track) slips in.
# Two runs from one commit give byte-identical files, wherever the checkout
# lies: the time of every file is the commit's (SOURCE_DATE_EPOCH), archive
# entries are sorted with fixed owners and modes, and no build path or link
# time goes into the binaries (-DMERVANE_REPRODUCIBLE=ON for the Windows
# build, Debian's own build flags for the packages).
#
# DIST_DIR (default dist/) must be missing, empty or an earlier release; it is
# replaced. The checkout must have no uncommitted change to tracked files,
# which the release would not hold. Run as root (or with sudo) on Debian
# bookworm: it installs what it needs.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages git gzip zip groff-base g++-mingw-w64-x86-64

dist=${1:-$ROOT/dist}
version=$(project_version)
stage=$ROOT/build/release
tree=$stage/mervane-$version
zip_name=mervane-$version-windows-x86_64

git -C "$ROOT" rev-parse --verify -q HEAD >/dev/null || die "$ROOT is no git checkout with a commit"
[ -z "$(git -C "$ROOT" status --porcelain --untracked-files=no)" ] ||
  die "the checkout has uncommitted changes, which the release would not hold: commit or stash them"
if [ -e "$dist" ] && [ -n "$(ls -A "$dist")" ] && [ ! -f "$dist/SHA256SUMS" ]; then
  die "$dist is neither empty nor an earlier release; name another folder"
fi
commit=$(git -C "$ROOT" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
# Times in the zip are local times: the same in every time zone.
export TZ=UTC LC_ALL=C.UTF-8
say "release $version of $commit (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH) into $dist"

rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"
dist=$(cd "$dist" && pwd)

# --- the source tarball ------------------------------------------------------
# git writes the commit's time on every entry; umask 022 gives the usual
# 0644/0755 modes (git's own default is 002); gzip -n leaves out a name and time.
tarball=$dist/mervane-$version.tar.gz
git -C "$ROOT" -c tar.umask=022 archive --format=tar --prefix="mervane-$version/" "$commit" | gzip -9n >"$tarball"
tar -C "$stage" -xzf "$tarball"
[ -f "$tree/CMakeLists.txt" ] || die "the tarball holds no mervane-$version/CMakeLists.txt"
# cJSON's source for the cross build is Debian's, fetched by windows.sh; a copy
# already fetched for the checkout spares fetching it again.
if compgen -G "$THIRD_PARTY/cjson-*/cJSON.c" >/dev/null; then
  mkdir -p "$tree/build"
  cp -a "$THIRD_PARTY" "$tree/build/"
fi

# --- the Debian packages -----------------------------------------------------
MERVANE_SCRIPT_NAME=release bash "$tree/scripts/package.sh"
for package in libmervane0 libmervane-dev mervane python3-mervane; do
  cp "$tree/build/deb/${package}_${version}_"*.deb "$dist/"
done

# --- the Windows zip ---------------------------------------------------------
windows_build=$tree/build/windows
MERVANE_SCRIPT_NAME=release MERVANE_WINDOWS_BUILD_DIR=$windows_build \
  bash "$tree/scripts/windows.sh" -DMERVANE_REPRODUCIBLE=ON

content=$stage/zip
mkdir -p "$content/bin" "$content/include/mervane" "$content/lib" "$content/doc"
cp "$windows_build/src/mervane.dll" "$windows_build/cli/mervane.exe" "$content/bin/"
cp "$windows_build/src/libmervane.dll.a" "$content/lib/"
cp "$tree/include/mervane/mervane.h" "$content/include/mervane/"
cp -r "$tree/examples" "$tree/schemas" "$content/"
cp "$tree/README.md" "$tree/CHANGELOG.md" "$content/"
# The DLL and the tool hold cJSON, compiled in: its notice goes with them.
cjson_dirs=("$tree"/build/third_party/cjson-*/)
if [ "${#cjson_dirs[@]}" -ne 1 ] || [ ! -f "${cjson_dirs[0]}LICENSE" ]; then
  die "not one cJSON source with its LICENSE in $tree/build/third_party: ${cjson_dirs[*]}"
fi
# So is the winpthreads library of mingw-w64 that -static links in (the
# Expat licence, as Debian's package of it states).
winpthreads=$(awk '/^Files: mingw-w64-libraries\/winpthreads\/\*$/ { on = 1; next }
                   on && /^Copyright:/ { sub(/^Copyright: */, ""); print; exit }
                   /^$/ { on = 0 }' /usr/share/doc/mingw-w64-x86-64-dev/copyright 2>/dev/null || true)
[ -n "$winpthreads" ] || die "no copyright of winpthreads in /usr/share/doc/mingw-w64-x86-64-dev/copyright"
{
  cat "$tree/LICENSE"
  printf '\n\n%s\n%s\n\n' "bin/mervane.dll and bin/mervane.exe contain cJSON ($(basename "${cjson_dirs[0]}"), from" \
    "Debian's source package), which is distributed under the following licence:"
  cat "${cjson_dirs[0]}LICENSE"
  printf '\n\n%s\n%s\n%s\n%s\n%s\n' \
    "They also contain the runtime of the mingw-w64 cross compiler, linked in statically:" \
    "the winpthreads library, Copyright (c) $winpthreads, distributed under the" \
    "MIT licence whose terms are given above, and GCC's libgcc and libstdc++, distributed" \
    "under the GNU General Public License version 3 with the GCC Runtime Library" \
    "Exception, which asks no notice of programs compiled with GCC."
} >"$content/LICENSE.txt"

# mervane.def is written from the DLL's own export table, so that the import
# library that MSVC's `lib /def:` makes from it names what the DLL exports.
exports=$(dll_exports "$content/bin/mervane.dll")
[ "$exports" = mervane ] || die "mervane.dll exports ${exports:-nothing} instead of mervane alone"
printf 'LIBRARY mervane.dll\nEXPORTS\n    mervane\n' >"$content/lib/mervane.def"

# The manual as plain text: no escape sequences, no overstriking.
groff -man -Tutf8 -P-cbou "$tree/docs/mervane.1" >"$content/doc/mervane.txt" 2>"$stage/groff.log"
if [ ! -s "$content/doc/mervane.txt" ] || [ -s "$stage/groff.log" ]; then
  die "the manual page did not render as text: $(head -5 "$stage/groff.log")"
fi

# Every file but the binaries is text, written with CR LF as Windows reads it.
(cd "$content" && find . -type f ! -path './bin/*' ! -name '*.a' -print0) |
  while IFS= read -r -d '' file; do
    perl -pi -e 's/\r?\n/\r\n/' "$content/$file"
  done

# Fixed modes and times; entries sorted, without extra fields (owners, more
# precise times) and without folder entries.
find "$content" -type d -exec chmod 0755 {} +
find "$content" -type f -exec chmod 0644 {} +
chmod 0755 "$content/bin/"*
find "$content" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$content" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
  zip -q -X -D -9 "$dist/$zip_name.zip" -@)

# --- the checksums -----------------------------------------------------------
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
say "dist/ of $version ($commit):"
(cd "$dist" && stat -c '  %10s  %n' -- *)
