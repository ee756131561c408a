#!/usr/bin/env bash
# Builds everything and runs every test twice: once in build/ (optimised, with debug information)
# and once in build-asan/ under AddressSanitizer and UndefinedBehaviorSanitizer, where any report
# fails the run; a minute of libFuzzer on each input parser (build-fuzz/); then the tests labelled
# "threads" (ostrel_test's THREADS: the cases whose threads share objects) a third time under
# ThreadSanitizer (build-tsan/), which builds only their binaries.
# Benchmarks are built in build/ but not run. The last line counts the tests that passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

jobs=$(nproc)
passed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run <folder> <target to build> <label to run, or ""> <cmake options...>
run() {
  local dir=$1 target=$2 label=$3; shift 3
  cmake -S "$root" -B "$root/$dir" -G Ninja -DOSTREL_WERROR=ON "$@" > /dev/null
  cmake --build "$root/$dir" -j "$jobs" --target "$target"
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 900 ${label:+-L "$label"} | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")))
}

echo "== tests (build/)"
run build all ""
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run build-asan all "" -DOSTREL_SANITIZE=ON -DOSTREL_BENCHMARKS=OFF

echo "== fuzzing the input parsers (build-fuzz/)"
"$root/fuzz/run.sh" 60

echo "== threaded tests under ThreadSanitizer (build-tsan/)"
export TSAN_OPTIONS=halt_on_error=1
run build-tsan ostrel_threads_tests threads -DOSTREL_SANITIZE_THREAD=ON -DOSTREL_BENCHMARKS=OFF
echo "$passed passed, 0 failed"
