#!/usr/bin/env bash
# Builds mervane.dll and the Windows test host (mervane_host.exe) on Debian
# bookworm, setting up everything the cross build needs on the way:
#
#   - Debian's mingw-w64 cross compiler, Wine (for the tests), dpkg-dev (for
#     `apt-get source`), CMake, and libcjson-dev for the Linux build that the
#     tests compare with;
#   - a deb-src entry for Debian's main archive, when apt has none yet;
#   - Debian's cjson source package, unpacked under build/third_party/, where
#     cmake/cjson.cmake finds it for every later cross build;
#   - the build folder build/windows (MERVANE_WINDOWS_BUILD_DIR overrides).
#
# Every step is skipped when its result is already there, so the script may
# be run again at any time. It installs packages, so run it as root (or with
# sudo at hand).
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD_DIR=${MERVANE_WINDOWS_BUILD_DIR:-$ROOT/build/windows}
THIRD_PARTY=$ROOT/build/third_party
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake
DEB_SRC_LIST=/etc/apt/sources.list.d/mervane-deb-src.sources
# libcjson-dev: the Linux build that the Windows one is compared with; its
# version also picks the cjson source package below.
PACKAGES=(g++-mingw-w64-x86-64 wine64 dpkg-dev cmake make libcjson-dev)

# The URI of Debian's main archive as apt is configured with it: the first
# binary ("deb") entry whose URI ends in /debian, from deb822 *.sources files
# or one-line *.list files.
debian_archive_uri() {
  local files=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  awk '
    function archive(uri) { return uri ~ /\/debian\/?$/ }
    function found(uri) { print uri; done = 1; exit }
    function flush(   n, i, uris) {
      if (!done && types ~ /(^| )deb( |$)/ && enabled != "no") {
        n = split(uris_field, uris, " ")
        for (i = 1; i <= n; i++) if (archive(uris[i])) found(uris[i])
      }
      types = uris_field = enabled = ""
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^[[:space:]]*#/ { next }
    deb822 && /^[[:space:]]*$/ { flush(); next }
    deb822 {
      field = tolower($1); value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
      if (field == "types:") types = value
      else if (field == "uris:") uris_field = value
      else if (field == "enabled:") enabled = tolower(value)
      next
    }
    $1 == "deb" {
      line = $0; sub(/#.*/, "", line); sub(/^[[:space:]]*deb[[:space:]]+/, "", line)
      sub(/^\[[^]]*\][[:space:]]*/, "", line)
      split(line, words, /[[:space:]]+/)
      if (archive(words[1])) found(words[1])
    }
    END { flush() }
  ' "${files[@]}"
}

# Makes `apt-get source cjson` work: adds a deb-src entry for the main
# archive of this release (component main) unless apt already knows the
# source package.
ensure_deb_src() {
  if [ -n "$(apt-cache showsrc cjson 2>/dev/null)" ]; then
    return
  fi
  local uri codename
  uri=$(debian_archive_uri)
  [ -n "$uri" ] || die "apt has no Debian archive configured to add a deb-src entry for"
  # shellcheck disable=SC1091  # the release file of the machine itself
  codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "cannot tell the Debian release from /etc/os-release"
  say "adding a deb-src entry for $uri $codename main"
  {
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$codename"
    if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
  } | as_root tee "$DEB_SRC_LIST" >/dev/null
  # Read the new entry even when the lists were fetched earlier in this run.
  as_root apt-get update -qq
  [ -n "$(apt-cache showsrc cjson 2>/dev/null)" ] || die "apt still knows no source package cjson"
}

cjson_source_present() {
  compgen -G "$THIRD_PARTY/cjson-*/cJSON.c" >/dev/null
}

fetch_cjson_source() {
  if cjson_source_present; then
    say "cJSON source already in build/third_party"
    return
  fi
  ensure_deb_src
  # Prefer the source of the cjson that the Linux build links, so that both
  # builds compile the same cJSON; otherwise the newest one apt offers.
  local package=cjson version
  version=$(dpkg-query -W -f='${source:Version}' libcjson1 2>/dev/null || true)
  if [ -n "$version" ] && apt-cache showsrc cjson | grep -qx "Version: $version"; then
    package="cjson=$version"
  fi
  say "fetching Debian source package $package into build/third_party"
  mkdir -p "$THIRD_PARTY"
  (cd "$THIRD_PARTY" && apt-get source -qq "$package") || die "apt-get source $package failed"
  cjson_source_present || die "apt-get source left no cjson-*/cJSON.c in $THIRD_PARTY"
}

build_dll() {
  say "configuring $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release >/dev/null
  say "building mervane.dll and mervane_host.exe"
  cmake --build "$BUILD_DIR" --target mervane mervane_host --parallel "$(nproc)"
  say "built $BUILD_DIR/src/mervane.dll"
}

ensure_packages "${PACKAGES[@]}"
fetch_cjson_source
build_dll
