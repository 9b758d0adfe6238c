#!/usr/bin/env bash
# Makes the Windows installer dist/faxclient-<version>-setup.exe with NSIS
# from the same files as the portable zip (scripts/build-windows.sh, which
# runs first and also leaves the zip in dist/).
# Usage: scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh
version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=build-windows/_zip/faxclient-$version-windows-x64
for file in Project1.exe faxsend.exe faxaccount.exe faxjournal.exe; do
  [ -f "$stage/$file" ] || { echo "package-windows: $stage/$file is missing" >&2; exit 1; }
done
setup=dist/faxclient-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$PWD/$stage" \
  -DOUTFILE="$PWD/$setup" packaging/windows/faxclient.nsi >/dev/null
echo "$setup"
