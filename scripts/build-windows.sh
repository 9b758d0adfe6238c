#!/usr/bin/env bash
# Cross-builds faxsend.exe, faxaccount.exe, the window Project1.exe, the unit
# tests of the core, the application layer and the Credential Manager backend
# and the window tests' probe for 64-bit Windows into build-windows/, or with
# --x86 for 32-bit Windows into build-windows-x86/ (static: no DLL beside
# them), and packs the programs and the tools' manuals as text into
# dist/faxclient-VERSION-windows-x64.zip (or -x86.zip).
# pugixml, SQLite and xxHash come from Debian's source packages (the deb-src
# entries scripts/install-deps.sh adds), fetched once into build-windows/_deps.
# Usage: scripts/build-windows.sh [--x86] [--no-zip]
set -euo pipefail
cd "$(dirname "$0")/.."

zip=1
arch=x64
for option in "$@"; do
  case $option in
    --no-zip) zip=0 ;;
    --x86) arch=x86 ;;
    *) echo "usage: scripts/build-windows.sh [--x86] [--no-zip]" >&2; exit 2 ;;
  esac
done

if [ "$arch" = x86 ]; then
  build=build-windows-x86 toolchain=cmake/mingw-w64-i686.cmake triple=i686-w64-mingw32
else
  build=build-windows toolchain=cmake/mingw-w64-x86_64.cmake triple=x86_64-w64-mingw32
fi
deps=build-windows/_deps
mkdir -p "$deps"

# pugixml 1.13 from bookworm (what Linux links).
fetch() {  # fetch NAME SUITE FOLDER
  local name=$1 suite=$2 folder=$3
  [ -d "$deps/$folder" ] && return 0
  (cd "$deps" && apt-get source --download-only -qq "$name/$suite" >/dev/null)
  local tarball
  tarball=$(ls "$deps/${name}"_*.orig.tar.* | head -n1)
  mkdir -p "$deps/$folder"
  tar -xf "$tarball" -C "$deps/$folder" --strip-components=1
}
fetch pugixml bookworm pugixml
# xxHash 0.8.1 from bookworm (what Linux links), used from its headers.
fetch xxhash bookworm xxhash
# SQLite 3.40.1 from bookworm with Debian's patches, made into its one-file
# form (sqlite3.c, sqlite3.h) by its own build, which needs tclsh.
if [ ! -f "$deps/sqlite3/sqlite3.c" ]; then
  rm -rf "$deps/sqlite3-src" "$deps/sqlite3-bld"
  (cd "$deps" && apt-get source --download-only -qq sqlite3/bookworm >/dev/null &&
    dpkg-source -x sqlite3_*.dsc sqlite3-src >/dev/null)
  mkdir -p "$deps/sqlite3-bld" "$deps/sqlite3"
  (cd "$deps/sqlite3-bld" && ../sqlite3-src/configure --disable-tcl >/dev/null &&
    make -j"${JOBS:-2}" sqlite3.c >/dev/null)
  cp "$deps/sqlite3-bld/sqlite3.c" "$deps/sqlite3-bld/sqlite3.h" "$deps/sqlite3/"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DFAXCLIENT_DEPS_DIR="$PWD/$deps" \
    -DFAXCLIENT_WERROR=ON -DFAXCLIENT_BUILD_BENCH=OFF \
    "${launcher[@]}"
fi
cmake --build "$build" -j"${JOBS:-2}" --target ${TARGETS:-faxsend faxaccount faxjournal faxbook Project1 core_tests journal_windows_tests appcore_tests keyring_windows_tests store_password window_probe manuals}

[ "$zip" = 1 ] || exit 0
version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/_zip/faxclient-$version-windows-$arch
rm -rf "$build/_zip" && mkdir -p "$stage" dist
cp "$build/faxsend/faxsend.exe" "$build/faxaccount/faxaccount.exe" "$build/faxjournal/faxjournal.exe" "$build/faxbook/faxbook.exe" \
  "$build/app/win32/Project1.exe" "$stage/"
"$triple-strip" "$stage"/*.exe
# The manuals with Windows' words, as text (packaging/windows/CMakeLists.txt).
cp "$build/man/faxsend.txt" "$build/man/faxaccount.txt" "$build/man/faxjournal.txt" "$build/man/faxbook.txt" "$stage/"
cp LICENSE "$stage/LICENSE.txt"
rm -f "dist/faxclient-$version-windows-$arch.zip"
(cd "$build/_zip" && cmake -E tar cf "$OLDPWD/dist/faxclient-$version-windows-$arch.zip" --format=zip \
  "faxclient-$version-windows-$arch")
echo "dist/faxclient-$version-windows-$arch.zip"
