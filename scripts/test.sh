#!/usr/bin/env bash
# Builds Velmo and runs the whole test suite: once as a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the libraries below the widgets on their own
# (VELMO_GUI=OFF), so that nothing there comes to depend on Qt Widgets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/nogui -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_GUI=OFF
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON
bash scripts/fuzz.sh
