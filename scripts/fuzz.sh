#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (ASan + UBSan) in build-fuzz and
# runs each for SECONDS (default 30), starting from its seed corpus and kept
# regressions. A finding stops that fuzzer, is written to
# fuzz/regressions/<target>/ (the replay test then runs it in every build)
# and fails this script.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Line tables only: a finding's stack keeps its files and lines, and the
# build is quicker than with full debug information.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DFAXCLIENT_FUZZ=ON -DFAXCLIENT_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DFAXCLIENT_BUILD_TESTS=OFF -DFAXCLIENT_BUILD_BENCH=OFF >/dev/null
# The build names its fuzzers (fuzz/CMakeLists.txt).
mapfile -t targets <build-fuzz/fuzz/targets.txt
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: the build names no fuzz targets" >&2; exit 1; }
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

# Each fuzzer runs on one core, so as many run at once as there are cores:
# every target still gets its SECONDS, and the step takes a share of the time.
run_one() {  # TARGET: its status; its log in build-fuzz/fuzz_TARGET.log
  local target=$1
  # New inputs the fuzzer finds go to a scratch corpus, not into the repo.
  local work="build-fuzz/corpus/${target}"
  local regressions="${root}/fuzz/regressions/${target}"
  mkdir -p "$work" "$regressions"
  "build-fuzz/fuzz/fuzz_${target}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="${regressions}/" \
    "$work" "fuzz/corpus/${target}" "$regressions" 2>"build-fuzz/fuzz_${target}.log"
}

status=0
parallel=$(nproc)
for ((first = 0; first < ${#targets[@]}; first += parallel)); do
  batch=("${targets[@]:first:parallel}")
  pids=()
  for target in "${batch[@]}"; do
    echo "== fuzz_${target} for ${seconds}s"
    run_one "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    if ! wait "${pids[$i]}"; then
      status=1
      tail -n 40 "build-fuzz/fuzz_${target}.log"
      echo "fuzz_${target} found a fault; its input is in ${root}/fuzz/regressions/${target}/"
    else
      echo "fuzz_${target}:"
      grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "build-fuzz/fuzz_${target}.log" || true
    fi
  done
done
exit "$status"
