#!/usr/bin/env bash
# Builds and installs Velmo into a prefix (VELMO_PREFIX, default /usr/local, where the desktop's
# menus find its entry), points its settings key at that prefix and starts the program. (The
# program creates a missing key itself; this also mends a key left by an install elsewhere.) Arguments go to the
# program (velmo --help lists them). Without a display it runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

prefix=${VELMO_PREFIX:-/usr/local}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/release -j "$(nproc)"
sudo=""
if [ "$(id -u)" -ne 0 ] && ! { mkdir -p "$prefix" 2>/dev/null && [ -w "$prefix" ]; }; then sudo="sudo"; fi
$sudo cmake --install build/release
# Menus and icon themes pick up the new entry and icon without a new login.
if command -v update-desktop-database >/dev/null; then $sudo update-desktop-database -q "$prefix/share/applications" || true; fi
if command -v gtk-update-icon-cache >/dev/null; then $sudo gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true; fi

key='HKEY_LOCAL_MACHINE\Software\Corvina\MP3 Encoder'
"$prefix/bin/velmo-reg" add "$key" /ve /t REG_SZ /d "$prefix/share/velmo" /f >/dev/null

# Without a display the program chooses Qt's offscreen platform itself.
exec "$prefix/bin/velmo" "$@"
