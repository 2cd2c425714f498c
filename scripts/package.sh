#!/usr/bin/env bash
# Builds the Debian packages of Mervane into build/deb/:
#
#   libmervane0     the shared library libmervane.so.0
#   libmervane-dev  the header, the CMake package, the pkg-config file and
#                   the libmervane.so link
#   mervane         the command-line tool, its manual page, the examples and
#                   the JSON Schemas of the input files
#   python3-mervane the Python package mervane (python/)
#
#   scripts/package.sh
#
# The source tree (without build folders and .git) is copied to
# build/deb/mervane-VERSION/, where debian/changelog is written from the
# version of project() in CMakeLists.txt, and dpkg-buildpackage builds the
# binary packages there; they land in build/deb/. On a fresh Debian bookworm
# machine it first installs what the build needs (run it as root, or with
# sudo). Check the result with `lintian build/deb/*.deb`.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages dpkg-dev debhelper cmake ninja-build g++ libcjson-dev dh-python pybuild-plugin-pyproject python3-setuptools \
  python3-wheel python3-dev

version=$(project_version)
out=$ROOT/build/deb
tree=$out/mervane-$version

say "copying the source tree to $tree"
rm -rf "$out"
mkdir -p "$tree"
tar -C "$ROOT" --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -C "$tree" -xf -

# The date of the last commit keeps the packages the same from build to
# build of one commit: SOURCE_DATE_EPOCH when set (scripts/release.sh sets
# it from the commit, for a tree without git), else git's; a tree without
# either gets the time of the build.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
else
  date=$(git -C "$ROOT" log -1 --format=%cD 2>/dev/null || date -R)
fi
# The maintainer is named once, in debian/control.
maintainer=$(sed -n 's/^Maintainer: *//p' "$ROOT/debian/control")
[ -n "$maintainer" ] || die "no Maintainer in debian/control"
cat >"$tree/debian/changelog" <<CHANGELOG
mervane ($version) unstable; urgency=medium

  * Packages of Mervane $version.

 -- $maintainer  $date
CHANGELOG

say "building the packages of mervane $version"
jobs=${MERVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Only the system's own programs: the packages are built with Debian's
# tools and Python (the build dependencies), never with another Python or
# CMake that a machine may have first on its PATH.
(cd "$tree" && PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; die "dpkg-buildpackage failed; the whole log is $out/build.log"; }

for package in libmervane0 libmervane-dev mervane python3-mervane; do
  compgen -G "$out/${package}_${version}_*.deb" >/dev/null || die "no $package package in $out"
done
say "packages in $out:"
ls -1 "$out"/*.deb
