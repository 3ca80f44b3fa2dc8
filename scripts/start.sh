#!/usr/bin/env bash
# Builds and installs Velmo into a prefix (VELMO_PREFIX, default /opt/velmo), creates its
# settings key and starts the program. Without a display it runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

prefix=${VELMO_PREFIX:-/opt/velmo}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/release -j "$(nproc)"
cmake --install build/release

key='HKEY_LOCAL_MACHINE\Software\Corvina\MP3 Encoder'
"$prefix/bin/velmo-reg" add "$key" /ve /t REG_SZ /d "$prefix/share/velmo" /f >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$prefix/bin/velmo"
