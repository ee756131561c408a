#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/CMakeLists.txt) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for a bounded time (seconds, default
# 60) from the committed seed corpus. A crash, a sanitizer report or a leak fails the run; the input is left in build-fuzz/.
#
#     fuzz/run.sh          # a minute per target
#     fuzz/run.sh 600      # ten minutes per target
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DOSTREL_FUZZ=ON -DOSTREL_SANITIZE=ON -DOSTREL_BENCHMARKS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
if ! cmake --build "$build" -j "$jobs" --target ostrel_fuzz_targets > "$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  exit 1
fi
# The targets CMake built, as fuzz/CMakeLists.txt lists them.
mapfile -t targets < "$build/fuzz/targets.txt"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The targets run side by side; each keeps its own log and corpus.
# A fixed seed: a run repeats the mutations of the last one from the same corpus, so a fault it finds
# can be replayed; new inputs come from the corpus as it grows.
fuzz() {
  local target=$1 corpus=$build/fuzz/corpus-$1
  mkdir -p "$corpus"
  "$build/fuzz/$target" -seed=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/$target-" "$corpus" "$root/fuzz/corpus/$target" > "$build/fuzz/$target.log" 2>&1
}
echo "== ${targets[*]} for ${seconds}s each"
pids=()
for target in "${targets[@]}"; do
  fuzz "$target" &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$build/fuzz/$target.log"
    echo "$target failed; the input that failed is in $build/fuzz/"
    failed=1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz/$target.log" || true
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing found nothing"
