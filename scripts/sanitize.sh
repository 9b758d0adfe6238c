#!/usr/bin/env bash
# Builds the project and its tests with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in build-asan, then runs every test. Any sanitizer report
# fails the test that made it, and so this script.
# Warnings are not errors here: GCC's instrumented optimiser reports false
# stringop/uninitialized warnings that the normal build does not; the normal
# build (scripts/test.sh) holds warnings as errors. FAXCLIENT_SANITIZE_WERROR=ON
# turns them on here too.
# Usage: scripts/sanitize.sh [ctest -R regex]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Set before the build too: test discovery runs the test binaries.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Only third-party frames (Qt's platform plugins, fontconfig) are suppressed.
export LSAN_OPTIONS="suppressions=${root}/tests/faults/lsan-third-party.supp:print_suppressions=0"

jobs=$(nproc)
# -O1 and line tables only: the instrumented build is CI's longest step, and
# this is the sanitizers' usual level (reports keep their file and line).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DFAXCLIENT_SANITIZE=ON -DFAXCLIENT_BUILD_TESTS=ON -DFAXCLIENT_BUILD_BENCH=OFF \
  -DFAXCLIENT_WERROR="${FAXCLIENT_SANITIZE_WERROR:-OFF}"
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300 ${1:+-R "$1"}
