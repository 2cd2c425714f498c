# shellcheck shell=bash
# Shell helpers shared by the project's scripts. Source it from bash:
#
#   . "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#
# It sets ROOT (the repository root) and provides:
#   say TEXT...                 progress line, prefixed with the script's name
#   die TEXT...                 error line on stderr, exit 1
#   as_root CMD...              run a command as root (directly, or via sudo)
#   ensure_packages PKG...      apt-get install the packages not yet installed
#   build_project DIR [ARG...]  configure the project into DIR with Ninja and
#                               build it; ARGs go to the configure step, except
#                               that "--target NAME" picks what to build
#   project_version             print the version of project() in
#                               CMakeLists.txt, the project's one version
#   fetch_cjson_source          unpack Debian's cjson source package into
#                               THIRD_PARTY (build/third_party), where the
#                               Windows and fuzz builds compile it from; needs
#                               dpkg-dev
#   dll_exports DLL             print the names that a Windows DLL exports,
#                               one a line (x86_64-w64-mingw32-objdump)
#
# Written for Debian bookworm; nothing here needs more than bash and apt.

if [ -z "${BASH_VERSION:-}" ]; then
  echo "common.sh: source this file from bash" >&2
  # shellcheck disable=SC2317  # exit only when run instead of sourced
  return 1 2>/dev/null || exit 1
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
THIRD_PARTY=$ROOT/build/third_party
DEB_SRC_LIST=/etc/apt/sources.list.d/mervane-deb-src.sources
MERVANE_SCRIPT_NAME=${MERVANE_SCRIPT_NAME:-$(basename "$0" .sh)}
export DEBIAN_FRONTEND=noninteractive

say() { printf '%s: %s\n' "$MERVANE_SCRIPT_NAME" "$*"; }
die() {
  printf '%s: error: %s\n' "$MERVANE_SCRIPT_NAME" "$*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    die "need root to run '$*': run this script as root or install sudo"
  fi
}

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# apt-get update at most once per script run, and only when something is to
# be installed: a fresh machine has no package lists yet.
MERVANE_APT_UPDATED=${MERVANE_APT_UPDATED:-0}
apt_update_once() {
  if [ "$MERVANE_APT_UPDATED" -eq 0 ]; then
    say "apt-get update"
    as_root apt-get update -qq
    MERVANE_APT_UPDATED=1
    export MERVANE_APT_UPDATED
  fi
}

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  command -v apt-get >/dev/null 2>&1 || die "missing packages ${missing[*]} and no apt-get to install them"
  apt_update_once
  say "installing ${missing[*]}"
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

project_version() {
  local version
  version=$(sed -n 's/^project(mervane VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
  [ -n "$version" ] || die "no project(mervane VERSION ...) in CMakeLists.txt"
  printf '%s\n' "$version"
}

build_project() {
  local dir=$1
  shift
  local configure=() targets=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = "--target" ] && [ "$#" -ge 2 ]; then
      targets+=(--target "$2")
      shift 2
    else
      configure+=("$1")
      shift
    fi
  done
  say "configuring $dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
  say "building $dir"
  cmake --build "$dir" --parallel "${targets[@]}"
}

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

# The export name table of objdump -p lists one "[ordinal] name" line per
# export.
dll_exports() {
  local dump
  dump=$(x86_64-w64-mingw32-objdump -p "$1") || die "x86_64-w64-mingw32-objdump -p $1 failed"
  awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
       on && /^[[:space:]]*\[/ { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print; next }
       on { on = 0 }' <<<"$dump"
}
