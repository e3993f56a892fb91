#!/usr/bin/env bash
# Installs every Debian package the project needs, only when one is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri xvfb xauth xdotool
  libluajit-5.1-dev zlib1g-dev libtinyxml-dev libsqlite3-dev
  libpng-dev libjpeg-dev libopenjp2-7-dev
  libogg-dev libvorbis-dev libspeex-dev libtheora-dev
  libprotobuf-dev protobuf-compiler
  libmagick++-6.q16-dev imagemagick
  libcurl4-openssl-dev libsodium-dev
  clang libclang-rt-14-dev lld
  libfreetype-dev fonts-dejavu-core
  xdg-utils python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
