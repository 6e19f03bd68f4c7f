# shellcheck shell=bash
# Shared helpers for the scripts in scripts/. Source this file; it does not
# change shell options itself (the calling script sets `set -euo pipefail`).

KB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export KB_ROOT

# Debian 12 packages needed to build and serve the project (scripts/serve,
# `scripts/build release`).
KB_SERVE_PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  libboost-dev libpq-dev libmariadb-dev nlohmann-json3-dev
  libssl-dev libcrypt-dev libcurl4-openssl-dev libxlsxwriter-dev apache2-utils
  libhowardhinnant-date-dev postgresql-15 postgresql-client-15 tzdata
)
# What the tests and the benchmark need on top: GoogleTest, MariaDB, curl and
# jq (the README's example requests are run as a test), wrk.
KB_TEST_PACKAGES=(
  libgtest-dev libgmock-dev mariadb-server mariadb-client curl jq wrk python3-openpyxl
)
KB_PACKAGES=("${KB_SERVE_PACKAGES[@]}" "${KB_TEST_PACKAGES[@]}")

kb_say() { printf '==> %s\n' "$*"; }
kb_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, else through sudo.
kb_as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    kb_die "need root (or sudo) to run: $*"
  fi
}

# Prints the names (out of "$@") that dpkg does not report as installed.
kb_missing_packages() {
  local installed
  installed="$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null \
    | awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)"
  local p
  for p in "$@"; do
    grep -qxF -- "$p" <<<"$installed" || printf '%s\n' "$p"
  done
}

# kb_install_deps: installs the project's packages (KB_PACKAGES: building,
# serving, testing and benchmarking) that are missing; does nothing when all
# are installed. kb_install_serve_deps: the same for building and serving only.
kb_install_deps() { kb_install_packages "${KB_PACKAGES[@]}"; }
kb_install_serve_deps() { kb_install_packages "${KB_SERVE_PACKAGES[@]}"; }

# kb_install_packages <package...>: installs the missing ones among the given
# packages. Services that they ship (PostgreSQL, MariaDB) are not started.
kb_install_packages() {
  local wanted=("$@")
  local missing
  mapfile -t missing < <(kb_missing_packages "${wanted[@]}")
  if [[ ${#missing[@]} -eq 0 ]]; then
    kb_say "packages: all ${#wanted[@]} installed"
    return 0
  fi
  kb_say "installing packages: ${missing[*]}"
  # Keep maintainer scripts from starting system services (exit 101 = "not
  # allowed"); only when no policy is in place already, and removed after.
  local policy=/usr/sbin/policy-rc.d added_policy=0
  if [[ ! -e $policy ]]; then
    kb_as_root sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
    added_policy=1
  fi
  local rc=0
  kb_as_root apt-get update -q || rc=$?
  if [[ $rc -eq 0 ]]; then
    kb_as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}" || rc=$?
  fi
  if [[ $added_policy -eq 1 ]]; then
    kb_as_root rm -f "$policy"
  fi
  [[ $rc -eq 0 ]] || kb_die "apt-get failed (exit $rc)"
}

# The local S3 server that the object-store tests upload to: the npm package
# s3rver, pinned, installed under .local/npm (skipped when that version is
# there already). Node.js and npm come from Debian when the machine has no npm.
KB_S3RVER_VERSION=3.7.1
KB_NPM_PREFIX="$KB_ROOT/.local/npm"
KB_S3RVER_DIR="$KB_NPM_PREFIX/node_modules/s3rver"
kb_install_s3rver() {
  if [[ -f $KB_S3RVER_DIR/package.json ]] \
    && grep -q "\"version\": \"$KB_S3RVER_VERSION\"" "$KB_S3RVER_DIR/package.json"; then
    kb_say "s3rver $KB_S3RVER_VERSION: installed"
    return 0
  fi
  command -v npm >/dev/null 2>&1 || kb_install_packages nodejs npm
  kb_say "installing s3rver $KB_S3RVER_VERSION (npm)"
  mkdir -p "$KB_NPM_PREFIX"
  npm install --prefix "$KB_NPM_PREFIX" --no-audit --no-fund --loglevel=error \
    "s3rver@$KB_S3RVER_VERSION" || kb_die "npm could not install s3rver"
}

# ccache settings: paths are hashed relative to the repo root, so two clones
# share cache entries; the cache itself lives in the clone unless CCACHE_DIR
# is set.
kb_ccache_env() {
  export CCACHE_BASEDIR="$KB_ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_DIR="${CCACHE_DIR:-$KB_ROOT/.local/ccache}"
}

# kb_build <build-dir> [cmake args...]: configures <build-dir> with Ninja
# unless it is configured already (ninja re-runs cmake by itself when the
# CMake files change), then builds everything on all cores. A relative
# <build-dir> is taken relative to the repo root.
kb_build() {
  local dir="$1"
  shift
  [[ $dir = /* ]] || dir="$KB_ROOT/$dir"
  kb_ccache_env
  if [[ ! -f $dir/build.ninja ]]; then
    kb_say "configuring ${dir#"$KB_ROOT"/}"
    cmake -S "$KB_ROOT" -B "$dir" -G Ninja "$@"
  fi
  kb_say "building ${dir#"$KB_ROOT"/} ($(nproc) jobs)"
  ninja -C "$dir" -j "$(nproc)"
}
