#!/usr/bin/env bash
# Builds mervane.dll and the Windows test host (mervane_host.exe) on Debian
# bookworm, setting up everything the cross build needs on the way:
#
#   - Debian's mingw-w64 cross compiler, Wine (for the tests) and dpkg-dev;
#   - a deb-src entry for every Debian archive that apt already uses, so that
#     `apt-get source` works;
#   - Debian's cjson source package, unpacked under build/third_party/, where
#     cmake/cjson.cmake picks it up for every cross build;
#   - the build folder build-windows (MERVANE_WINDOWS_BUILD_DIR overrides).
#
# Every step is skipped when its result is already there, so the script may
# be run again at any time. Run it as root (or with sudo available).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${MERVANE_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
THIRD_PARTY=$ROOT/build/third_party
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake
SRC_LIST=/etc/apt/sources.list.d/mervane-deb-src
PACKAGES=(g++-mingw-w64-x86-64 wine64 dpkg-dev cmake)

export DEBIAN_FRONTEND=noninteractive

say() { printf 'windows.sh: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    as_root apt-get update -qq
    apt_updated=1
  fi
}

install_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    say "packages already installed"
    return
  fi
  say "installing ${missing[*]}"
  apt_update
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Prints the deb-src entries that are missing for the Debian archives apt is
# configured with: deb822 stanzas (from *.sources) after a line "@sources",
# one-line entries (from sources.list and *.list) after a line "@list". An
# archive counts as Debian's when it is signed by the Debian archive keyring
# or its URI ends in /debian or /debian-security. Suites that already have a
# deb-src entry for the same URI are left out.
missing_deb_src() {
  local files=()
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  awk '
    function debian(uri, signed) {
      return signed ~ /debian-archive-keyring/ || uri ~ /\/debian(-security)?\/?$/
    }
    function flush(   n, u, s, i, j, uris, suites) {
      if (st_types != "" && st_enabled != "no") {
        n = split(st_uris, uris, " ")
        split(st_suites, suites, " ")
        for (i = 1; i <= n; i++) {
          for (j = 1; j in suites; j++) {
            if (st_types ~ /(^| )deb-src( |$)/) have[uris[i] "|" suites[j]] = 1
            if (st_types ~ /(^| )deb( |$)/ && debian(uris[i], st_signed)) {
              key = uris[i] "|" suites[j]
              if (!(key in want)) { order[++nwant] = key; want[key] = 1 }
              comps[key] = st_comps; signed[key] = st_signed; kind[key] = "sources"
            }
          }
        }
      }
      st_types = st_uris = st_suites = st_comps = st_signed = st_enabled = ""
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^[[:space:]]*#/ { next }
    deb822 && /^[[:space:]]*$/ { flush(); next }
    deb822 {
      field = tolower($1); sub(/^[^:]*:[[:space:]]*/, ""); value = $0
      if (field == "types:") st_types = value
      else if (field == "uris:") st_uris = value
      else if (field == "suites:") st_suites = value
      else if (field == "components:") st_comps = value
      else if (field == "signed-by:") st_signed = value
      else if (field == "enabled:") st_enabled = tolower(value)
      next
    }
    /^[[:space:]]*deb(-src)?[[:space:]]/ {
      line = $0; sub(/#.*/, "", line)
      type = $1; opts = ""
      rest = line; sub(/^[[:space:]]*deb(-src)?[[:space:]]+/, "", rest)
      if (rest ~ /^\[/) { opts = rest; sub(/\].*/, "]", opts); sub(/^\[[^]]*\][[:space:]]*/, "", rest) }
      n = split(rest, w, /[[:space:]]+/)
      if (n < 2) next
      key = w[1] "|" w[2]; cs = ""
      for (i = 3; i <= n; i++) cs = cs (cs == "" ? "" : " ") w[i]
      if (type == "deb-src") have[key] = 1
      else if (debian(w[1], opts)) {
        if (!(key in want)) { order[++nwant] = key; want[key] = 1 }
        comps[key] = cs; signed[key] = opts; kind[key] = "list"
      }
    }
    END {
      flush()
      for (i = 1; i <= nwant; i++) {
        key = order[i]
        if (key in have) continue
        split(key, p, "|")
        if (kind[key] == "sources") {
          print "@sources"
          print "Types: deb-src"
          print "URIs: " p[1]
          print "Suites: " p[2]
          print "Components: " comps[key]
          if (signed[key] != "") print "Signed-By: " signed[key]
          print ""
        } else {
          print "@list"
          print "deb-src " (signed[key] == "" ? "" : signed[key] " ") p[1] " " p[2] " " comps[key]
        }
      }
    }
  ' "${files[@]}"
}

add_deb_src() {
  local entries
  entries=$(missing_deb_src)
  if [ -z "$entries" ]; then
    say "deb-src entries already configured"
    return
  fi
  say "adding deb-src entries for the configured Debian archives"
  local part
  for part in sources list; do
    awk -v want="@$part" '/^@/ { on = ($0 == want); next } on' <<<"$entries" >"$SRC_LIST.$part.new"
    if [ -s "$SRC_LIST.$part.new" ]; then
      cat "$SRC_LIST.$part.new" | as_root tee -a "$SRC_LIST.$part" >/dev/null
    fi
    rm -f "$SRC_LIST.$part.new"
  done
  apt_updated=0
  apt_update
}

cjson_source_present() {
  compgen -G "$THIRD_PARTY/cjson-*/cJSON.c" >/dev/null
}

fetch_cjson_source() {
  if cjson_source_present; then
    say "cJSON source already in build/third_party"
    return
  fi
  add_deb_src
  if [ -z "$(apt-cache showsrc cjson 2>/dev/null)" ]; then
    apt_update
  fi
  # Prefer the source of the cjson that the Linux build links, so that both
  # builds compile the same cJSON.
  local spec=cjson version
  version=$(dpkg-query -W -f='${source:Version}' libcjson1 2>/dev/null || true)
  if [ -n "$version" ] && apt-cache showsrc cjson | grep -qx "Version: $version"; then
    spec="cjson=$version"
  fi
  say "fetching Debian source package $spec"
  mkdir -p "$THIRD_PARTY"
  (cd "$THIRD_PARTY" && apt-get source -qq "$spec")
  cjson_source_present || { say "apt-get source left no cjson-*/cJSON.c in $THIRD_PARTY"; exit 1; }
}

build_dll() {
  say "configuring $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release >/dev/null
  say "building mervane.dll and mervane_host.exe"
  cmake --build "$BUILD_DIR" --target mervane mervane_host --parallel
  say "built $BUILD_DIR/src/mervane.dll"
}

install_packages
fetch_cjson_source
build_dll
