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

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAXCLIENT_WERROR="$FAXCLIENT_WERROR"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

[ "$quick" = 1 ] && exit 0

step "the Windows build and installer, run under Wine against the Linux build"
JOBS=$jobs scripts/package-windows.sh
tests/windows/run-wine-tests.sh build build-windows
tests/windows/run-wine-window-tests.sh build build-windows
tests/windows/run-wine-installer-test.sh build

# Windows 7, the programs' floor, as the version Wine presents.
step "the 64-bit Windows build under Wine as Windows 7"
WINE_WINDOWS_VERSION=win7 tests/windows/run-wine-tests.sh build build-windows

# The 32-bit build: its imports always; under wine32, in a 32-bit prefix
# presenting Windows 7, the same checks and its installer. wine32 needs a
# kernel that runs i386 programs (IA32 emulation); where it cannot, say so.
step "the 32-bit Windows build, under wine32 as Windows 7"
JOBS=$jobs scripts/package-windows.sh --x86
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  WINE_ARCH=win32 WINE_WINDOWS_VERSION=win7 tests/windows/run-wine-tests.sh build build-windows-x86
  WINE_ARCH=win32 tests/windows/run-wine-window-tests.sh build build-windows-x86
  version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  WINE_ARCH=win32 tests/windows/run-wine-installer-test.sh build "dist/faxclient-$version-x86-setup.exe" \
    build-windows-x86
else
  python3 tests/windows/check-imports.py tests/windows/imports-floor.txt \
    build-windows-x86/faxsend/faxsend.exe build-windows-x86/faxaccount/faxaccount.exe \
    build-windows-x86/faxjournal/faxjournal.exe build-windows-x86/faxbook/faxbook.exe \
    build-windows-x86/app/win32/Project1.exe
  echo "NOT RUN: the 32-bit build under wine32; this kernel cannot run i386 programs" >&2
fi

# The benchmarks are not timed here; this only shows they run.
step "benchmark smoke run"
build/bench/fax_bench --benchmark_min_time=0.01 >/dev/null
build/bench/phonebook_bench --benchmark_min_time=0.01 >/dev/null
bench/send-bench.sh --smoke build

step "AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/sanitize.sh

step "fuzzing, 30 s per target"
scripts/fuzz.sh 30

step "the Debian package: build, lintian, install, run, remove"
scripts/package-test.sh

step "all passed"
