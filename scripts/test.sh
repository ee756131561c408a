#!/usr/bin/env bash
# Builds everything and runs every test twice: once in build/ (optimised, with debug information)
# and once in build-asan/ under AddressSanitizer and UndefinedBehaviorSanitizer, where any report
# fails the run. Benchmarks are built in build/ but not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DOSTREL_WERROR=ON "$@" > /dev/null
  cmake --build "$root/$dir" -j "$jobs"
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 900
}

echo "== tests (build/)"
run build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run build-asan -DOSTREL_SANITIZE=ON -DOSTREL_BENCHMARKS=OFF
echo "all tests passed"
