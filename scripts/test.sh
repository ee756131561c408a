#!/usr/bin/env bash
# Builds everything and runs every test twice: once in build/ (optimised, with debug information)
# and once in build-asan/ under AddressSanitizer and UndefinedBehaviorSanitizer, where any report
# fails the run; a minute of libFuzzer on each input parser (build-fuzz/); then the threaded
# tests a third time under ThreadSanitizer (build-tsan/).
# Benchmarks are built in build/ but not run. The last line counts the tests that passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

jobs=$(nproc)
passed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DOSTREL_WERROR=ON "$@" > /dev/null
  cmake --build "$root/$dir" -j "$jobs"
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 900 | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")))
}

echo "== tests (build/)"
run build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run build-asan -DOSTREL_SANITIZE=ON -DOSTREL_BENCHMARKS=OFF

echo "== fuzzing the pack loader and the XML reader (build-fuzz/)"
"$root/fuzz/run.sh" 60

# The tests whose threads share objects, once more under ThreadSanitizer. The cases that misuse a
# lock on purpose (foreign unlock, owner relock, fork) are left out: there the report is the point.
echo "== threaded tests under ThreadSanitizer (build-tsan/)"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DOSTREL_WERROR=ON -DOSTREL_SANITIZE_THREAD=ON -DOSTREL_BENCHMARKS=OFF > /dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target ostrellib_common_tests ostrellib_thread_tests
export TSAN_OPTIONS=halt_on_error=1
tsan() {
  "$@" --gtest_brief=1 | tee "$log"
  passed=$((passed + $(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$log")))
}
tsan "$root/build-tsan/tests/ostrellib/common/ostrellib_common_tests" \
  --gtest_filter='PointerTest.*:FunctionTest.*:Memory*:*Thread*'
tsan "$root/build-tsan/tests/ostrellib/thread/ostrellib_thread_tests" --gtest_filter='-*Throw*:*Error*:*Fork*'
echo "$passed passed, 0 failed"
