#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the demonstration need and this
# machine lacks, and makes the locales the tests need. Safe to run again: it does nothing when
# everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 locales util-linux strace
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev icu-devtools
  libglib2.0-dev dbus-daemon
  xdotool xdg-utils python3-gi
  xclip fonts-liberation python3-pil
  zlib1g-dev
  xvfb
  x11-utils  # xprop: the window properties the widget tests read
  libwxgtk3.2-dev
  libcurl4-openssl-dev
  iproute2 openssl curl
  librapidxml-dev libxml2-utils
  liblnk-utils  # lnkinfo: reads back the desktop shortcuts
  procps
  clang libclang-rt-dev
  libtbb-dev
  libopenimageio-dev openimageio-tools python3-openimageio python3-numpy python3-colormath imagemagick
  python3-scipy libopenexr-dev openexr
  libssl-dev  # OpenSSL: the peer of the hash benchmark
  file g++-multilib lib32stdc++-12-dev libc6-dev-i386  # the 32-bit launcher and its checks
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale of the number and time tests (package locales). Made here, before any test
# runs: the tests only check for it, as making it rewrites the locale archive that every running
# test process reads.
if ! locale -a | grep -qix 'de_DE\.utf-\?8'; then
  echo "making the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
