#!/usr/bin/env bash
# Makes the Windows installer dist/faxclient-<version>-setup.exe (64-bit),
# or with --x86 dist/faxclient-<version>-x86-setup.exe (32-bit), with NSIS
# from the same files as the portable zip (scripts/build-windows.sh, which
# runs first and also leaves the zip in dist/).
# Usage: scripts/package-windows.sh [--x86]
set -euo pipefail
cd "$(dirname "$0")/.."

arch=x64 build=build-windows setup_name=setup
if [ "${1:-}" = --x86 ]; then
  arch=x86 build=build-windows-x86 setup_name=x86-setup
fi
scripts/build-windows.sh ${1:+"$1"}
version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/_zip/faxclient-$version-windows-$arch
for file in Project1.exe faxsend.exe faxaccount.exe faxjournal.exe faxbook.exe; do
  [ -f "$stage/$file" ] || { echo "package-windows: $stage/$file is missing" >&2; exit 1; }
done
setup=dist/faxclient-$version-$setup_name.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DARCH="$arch" -DSTAGE="$PWD/$stage" \
  -DOUTFILE="$PWD/$setup" packaging/windows/faxclient.nsi >/dev/null
echo "$setup"
