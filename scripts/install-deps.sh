#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmo need, when they are missing.
set -euo pipefail

packages=(
  cmake g++ pkg-config make
  qt6-base-dev libqt6xml6 libqt6svg6 libgl-dev
  libmp3lame-dev libsndfile1-dev libtag1-dev libogg-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  googletest libgtest-dev
  lame ffmpeg mp3val time strace loudgain
  clang libclang-rt-14-dev
  xauth xvfb x11-utils dbus
  desktop-file-utils appstream dpkg-dev file
  libebur128-dev libmpg123-dev libssl-dev mpg123 lintian parallel sox
  dosfstools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
