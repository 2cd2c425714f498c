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
#
# Written for Debian bookworm; nothing here needs more than bash and apt.

if [ -z "${BASH_VERSION:-}" ]; then
  echo "common.sh: source this file from bash" >&2
  # shellcheck disable=SC2317  # exit only when run instead of sourced
  return 1 2>/dev/null || exit 1
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
