#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything from nothing and runs
# the whole test suite: the normal build and its tests, the Windows build
# and installer run under Wine, a smoke run of the benchmarks, the sanitizer build and its tests, a short fuzzing run, and
# the Debian package built, installed, run and removed again (as root).
# Exits non-zero on any failure.
#
# Usage: scripts/test.sh [--quick]
#   --quick   the normal build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1

step() { printf '\n== %s (%s, %d s in)\n' "$1" "$(date +%T)" "$SECONDS"; }

step "install the build's packages"
scripts/install-deps.sh

# Warnings are errors, in this build and the sanitizer build.
export FAXCLIENT_WERROR=${FAXCLIENT_WERROR:-ON}

# From nothing: every build folder this run uses starts empty.
folders=(build)
[ "$quick" = 1 ] || folders+=(build-windows build-windows-x86 build-asan build-fuzz build-package)
rm -rf "${folders[@]}"

jobs=$(nproc)
step "build and test"
# Line tables only (-g1): nothing here reads more of the debug information,
# and the full one costs about a quarter more compile time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAXCLIENT_WERROR="$FAXCLIENT_WERROR" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

[ "$quick" = 1 ] && exit 0

# Steps that mostly wait (the Wine runs: programs started, windows driven,
# peers answering) run beside steps that compute (a build), each in a
# process group of its own, its output shown when it is collected.
run_tmp=$(mktemp -d)
declare -A beside=()
start_beside() {  # NAME COMMAND...
  local name=$1
  shift
  setsid "$@" >"$run_tmp/$name.log" 2>&1 &
  beside[$name]=$!
}
finish_beside() {  # NAME: its output; exits if it failed
  local name=$1 status=0
  wait "${beside[$name]}" || status=$?
  unset "beside[$name]"
  cat "$run_tmp/$name.log"
  [ "$status" = 0 ] || { echo "$name failed (status $status)" >&2; exit 1; }
}
stop_beside() {
  local pid
  for pid in "${beside[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  rm -rf "$run_tmp"
}
trap stop_beside EXIT
# One new Wine prefix per architecture for the whole run, which each Wine
# script copies (tests/windows/wine-session.sh).
export WINE_PREFIX_CACHE=$run_tmp/wine
mkdir "$WINE_PREFIX_CACHE"

step "the Windows build and installer, run under Wine against the Linux build, while the 32-bit build compiles"
JOBS=$jobs scripts/package-windows.sh
start_beside "the 32-bit Windows build" env JOBS="$jobs" scripts/package-windows.sh --x86
tests/windows/run-wine-tests.sh build build-windows
tests/windows/run-wine-window-tests.sh build build-windows
tests/windows/run-wine-installer-test.sh build

# Windows 7, the programs' floor, as the version Wine presents.
step "the 64-bit Windows build under Wine as Windows 7"
WINE_WINDOWS_VERSION=win7 tests/windows/run-wine-tests.sh build build-windows

step "the 32-bit Windows build, its zip and installer"
finish_beside "the 32-bit Windows build"

# The benchmarks are not timed here; this only shows they run.
step "benchmark smoke run"
build/bench/fax_bench --benchmark_min_time=0.01 >/dev/null
build/bench/phonebook_bench --benchmark_min_time=0.01 >/dev/null
bench/send-bench.sh --smoke build

# The 32-bit build: its imports always; under wine32, in a 32-bit prefix
# presenting Windows 7, the same checks, the window and its installer, while
# the sanitizer build compiles. wine32 needs a kernel that runs i386
# programs (IA32 emulation); where it cannot, say so.
step "AddressSanitizer and UndefinedBehaviorSanitizer, while the 32-bit Windows build runs under wine32 as Windows 7"
wine32=0
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine32=1
  version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  start_beside "the 32-bit Windows build under wine32" env WINE_ARCH=win32 WINE_WINDOWS_VERSION=win7 \
    bash -euo pipefail -c '
      echo "== its Wine tests ($(date +%T))"
      tests/windows/run-wine-tests.sh build build-windows-x86
      echo "== its window under Wine ($(date +%T))"
      tests/windows/run-wine-window-tests.sh build build-windows-x86
      echo "== its installer under Wine ($(date +%T))"
      tests/windows/run-wine-installer-test.sh build "dist/faxclient-$1-x86-setup.exe" build-windows-x86
      echo "== done ($(date +%T))"' _ "$version"
else
  python3 tests/windows/check-imports.py tests/windows/imports-floor.txt \
    build-windows-x86/faxsend/faxsend.exe build-windows-x86/faxaccount/faxaccount.exe \
    build-windows-x86/faxjournal/faxjournal.exe build-windows-x86/faxbook/faxbook.exe \
    build-windows-x86/app/win32/Project1.exe
  echo "NOT RUN: the 32-bit build under wine32; this kernel cannot run i386 programs" >&2
fi
scripts/sanitize.sh
if [ "$wine32" = 1 ]; then
  step "the 32-bit Windows build under wine32 as Windows 7: what it printed"
  finish_beside "the 32-bit Windows build under wine32"
fi
stop_beside
trap - EXIT

step "fuzzing, 30 s per target"
scripts/fuzz.sh 30

step "the Debian package: build, lintian, install, run, remove"
scripts/package-test.sh

step "all passed"
