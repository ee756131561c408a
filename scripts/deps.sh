#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the demonstration need and this
# machine lacks. Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 locales util-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev icu-devtools
  zlib1g-dev
  xvfb
  libwxgtk3.2-dev
  librapidxml-dev libxml2-utils
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
