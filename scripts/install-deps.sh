#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the project.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcli11-dev libcpp-httplib-dev libpugixml-dev libsqlite3-dev libxxhash-dev
  python3-spyne python3-zeep
  clang-14 libclang-rt-14-dev
  xvfb xauth fonts-wqy-microhei openbox qt6-translations-l10n
  libsecret-1-dev gnome-keyring dbus dbus-bin
  curl time python3
  librsvg2-bin groff-base man-db desktop-file-utils appstream lintian x11-utils imagemagick
  # The Windows builds (scripts/build-windows.sh, 64- and 32-bit) and their
  # runs under Wine; wine32 is i386 (multiarch, added below)
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386
  # tclsh makes SQLite's one-file source for the Windows build
  tcl
  # The Windows window's tests drive it under Wine (and read its journal with
  # the sqlite3 shell); its installer is made with NSIS
  xdotool sqlite3 nsis
)

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

# Source entries only (no binary package can come from them), for the
# sources of pugixml, SQLite and xxHash that the Windows build compiles itself.
# Nothing is pinned.
sources=/etc/apt/sources.list.d/faxclient-sources.sources
if [ ! -f "$sources" ]; then
  $SUDO tee "$sources" >/dev/null <<'ENTRIES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
ENTRIES
  $SUDO apt-get update -qq
fi

# wine32 runs the 32-bit build: the i386 architecture beside amd64.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
