#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build/fuzz) and runs each one from its seeds for
# FUZZ_SECONDS (30) seconds, at most nproc at a time. Any crash, leak, timeout or sanitizer report
# fails the script; the input that caused it is kept in build/fuzz/findings/<what>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)
build=build/fuzz
export QT_QPA_PLATFORM=offscreen
# Leaks count as findings here, whatever the caller's sanitizer options say.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON
cmake --build "$build" --target fuzz_targets -j "$jobs"

# One run; new inputs go to a scratch corpus so the seeds in the tree stay as they are.
run_target() {
  local what=$1
  local work=$build/fuzz-work/$what findings=$build/findings/$what
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  local dict=()
  [ -f "tests/fuzz/dict/$what.dict" ] && dict=(-dict="tests/fuzz/dict/$what.dict")
  if "$build/bin/fuzz_$what" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      "${dict[@]}" -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$what" \
      > "$build/fuzz-$what.log" 2>&1; then
    echo "fuzz_$what: $(grep -a 'cov:' "$build/fuzz-$what.log" | tail -n 1)"
  else
    echo "fuzz_$what FAILED; the input is in $findings/:"
    tail -n 60 "$build/fuzz-$what.log"
    return 1
  fi
}

targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("${name#fuzz_}")
done

failed=0
pids=()
for what in "${targets[@]}"; do
  run_target "$what" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=$((failed + 1))
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
