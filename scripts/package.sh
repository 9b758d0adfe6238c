#!/usr/bin/env bash
# Builds the Debian package of faxclient from nothing into dist/:
# dist/faxclient_<version>_<arch>.deb. The build (in build-package/) uses
# Debian's hardening flags from dpkg-buildflags and installs under /usr.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The flags Debian builds its own packages with, all hardening on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

rm -rf build-package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DFAXCLIENT_BUILD_TESTS=OFF -DFAXCLIENT_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)

mkdir -p dist
rm -f dist/faxclient_*.deb
mv build-package/faxclient_*.deb dist/
ls dist/faxclient_*.deb
