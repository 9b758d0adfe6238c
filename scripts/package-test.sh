#!/usr/bin/env bash
# Checks the Debian package as a user meets it: builds it (scripts/package.sh),
# runs lintian, validates the packaged desktop entry, metainfo and man pages,
# installs it with apt-get (without Recommends), checks that a CJK font and
# Qt's Chinese translations came with it, runs the installed programs from their installed
# paths (faxsend --version; a send to the installed demo gateway on loopback;
# the window started by the desktop entry's command under Xvfb, with a
# screenshot to build-package/installed-window.png), then purges the package
# and checks that every path it brought is as it was before.
# The package (and anything apt-get installed for it) is removed again even
# when a step fails, so the machine is left as it was found.
# Installing needs root; as another user, apt-get and dpkg run through sudo.
# Usage: scripts/package-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

pkg=faxclient
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n-- %s\n' "$1"; }
fail() {
  echo "package-test.sh: $*" >&2
  exit 1
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

if installed "$pkg"; then
  fail "$pkg is installed on this machine already; this test installs and removes it, so remove it first (apt-get remove --purge $pkg)"
fi

work=$(mktemp -d)
chmod 700 "$work"
gateway_pid=
extra=()
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill -TERM "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  fi
  if installed "$pkg"; then
    echo "package-test.sh: removing $pkg again" >&2
    $SUDO apt-get remove --purge -y -qq "$pkg" >/dev/null || true
  fi
  if [ ${#extra[@]} -gt 0 ]; then
    $SUDO apt-get remove --purge -y -qq "${extra[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "build the package"
scripts/package.sh
debs=(dist/"$pkg"_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package in dist/, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
dpkg-deb --info "$deb"

step "lintian (errors fail; every tag shown)"
lintian --fail-on error --display-info --pedantic "$deb"

step "the packaged desktop entry, metainfo and man pages"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop=("$work"/unpacked/usr/share/applications/*.desktop)
metainfo=("$work"/unpacked/usr/share/metainfo/*.metainfo.xml)
out=$(desktop-file-validate "${desktop[@]}" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
echo "desktop-file-validate ${desktop[*]##*/}: clean"
appstreamcli validate --no-net --explain "${metainfo[@]}"
for page in "$work"/unpacked/usr/share/man/man1/*.1.gz; do
  out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) && [ -z "$out" ] ||
    fail "man --warnings ${page##*/}: $out"
  echo "man --warnings ${page##*/}: clean"
done

# Every path the package holds, and whether it was there before.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' >"$work/paths"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "present $path"; else echo "absent $path"; fi
done <"$work/paths" >"$work/before"

step "apt-get install ./$deb"
# Whatever else apt-get would install for it is removed again afterwards.
mapfile -t extra < <(apt-get install -s "./$deb" 2>/dev/null | awk '$1 == "Inst" && $2 != "'"$pkg"'" {print $2}')
[ ${#extra[@]} -eq 0 ] || echo "apt-get also installs: ${extra[*]}"
$SUDO apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
installed "$pkg" || fail "$pkg is not installed after apt-get install"
dpkg -L "$pkg" >"$work/files"
echo "installed files:"
while read -r path; do
  [ -d "$path" ] && [ ! -L "$path" ] || echo "  $path"
done <"$work/files"

step "Chinese on the installed system"
# Every text the window shows is Chinese: without a CJK font it is drawn as
# boxes, without Qt's translations its standard buttons are English.
depends=$(dpkg-deb -f "$deb" Depends)
cjk_fonts=(fonts-wqy-microhei fonts-noto-cjk fonts-wqy-zenhei)
font=
for candidate in "${cjk_fonts[@]}"; do
  if installed "$candidate"; then font=$candidate; break; fi
done
[ -n "$font" ] || fail "no CJK font (${cjk_fonts[*]}) is installed with $pkg; Depends: $depends"
[[ "$depends" == *"fonts-wqy-microhei | "* ]] || fail "Depends does not name a CJK font: $depends"
installed qt6-translations-l10n || fail "qt6-translations-l10n is not installed with $pkg; Depends: $depends"
[ -f /usr/share/qt6/translations/qtbase_zh_CN.qm ] || fail "Qt's Chinese translations are missing"
if command -v fc-list >/dev/null; then
  [ -n "$(fc-list :lang=zh family)" ] || fail "fontconfig finds no font for Chinese"
fi
echo "CJK font: $font; Qt's Chinese translations: installed"

step "the installed programs"
# Every command-line program the package puts in /usr/bin (the window's
# command is a link) answers --version.
mapfile -t programs < <(grep '^/usr/bin/' "$work/files" | while read -r path; do
  [ -L "$path" ] || basename "$path"
done)
[ ${#programs[@]} -gt 0 ] || fail "the package has no programs in /usr/bin"
for program in "${programs[@]}"; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not found as /usr/bin/$program"
  got=$("/usr/bin/$program" --version)
  [ "$got" = "$program $upstream" ] || fail "/usr/bin/$program --version says \"$got\", not \"$program $upstream\""
  echo "/usr/bin/$program --version: $got"
done

# A send from the installed faxsend to the installed demo gateway. The client
# always uses port 8060, so the gateway takes port 8060 of the first free one
# of a few loopback addresses.
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
. scripts/lib/demo-gateway.sh
write_settings() { write_demo_account "$work/settings.ini" PKG-TST-000-00001 "$password" "$1"; }
head -c 5000 /dev/urandom >"$work/letter.doc"
: >"$work/gateway.err"
start_demo_gateway /usr/bin/fax-gateway-demo "$work/settings.ini" "$work/outbox" \
  "$work/gateway.out" "$work/gateway.err" write_settings \
  127.0.86.1 127.0.86.2 127.0.86.3 127.0.86.4 || true
[ -n "$listening" ] || fail "the installed fax-gateway-demo did not start: $(cat "$work/gateway.err")"
id=$(/usr/bin/faxsend --settings "$work/settings.ini" "$work/letter.doc") ||
  fail "the installed faxsend failed: $(cat "$work/gateway.err")"
[[ "$id" =~ ^[0-9]{12}$ ]] || fail "faxsend printed \"$id\", not a 12-digit id"
cmp "$work/letter.doc" "$work/outbox/$id" || fail "the gateway's outbox does not hold the document sent"
# The installed faxaccount sees the fax charged, over SOAP.
balance=$(/usr/bin/faxaccount --settings "$work/settings.ini" --binding soap balance) ||
  fail "the installed faxaccount failed: $(cat "$work/gateway.err")"
[ "$balance" = "99.90" ] || fail "faxaccount printed the balance \"$balance\", not 99.90"
kill -TERM "$gateway_pid"
wait "$gateway_pid" || fail "fax-gateway-demo did not stop cleanly on SIGTERM"
gateway_pid=
echo "faxsend -> fax-gateway-demo on $listening:8060: answer $id, document stored whole; faxaccount: balance $balance"

# The window, started the way the menu starts it: the desktop entry's command.
command=$(sed -n 's/^Exec=//p' "/usr/share/applications/${desktop[0]##*/}")
program=$(command -v "$command") || fail "the desktop entry's command \"$command\" is not on PATH"
case "$(readlink -f "$program")" in
  /usr/*) ;;
  *) fail "the desktop entry's command resolves to $(readlink -f "$program"), outside /usr" ;;
esac
scripts/screenshot.sh "$program" "$root/build-package/installed-window.png"

step "apt-get remove --purge $pkg"
$SUDO apt-get remove --purge -y -qq "$pkg" >/dev/null
if [ ${#extra[@]} -gt 0 ]; then
  $SUDO apt-get remove --purge -y -qq "${extra[@]}" >/dev/null
  extra=()
fi
! installed "$pkg" || fail "$pkg is still installed"
left=0
while read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$work/files"
while read -r state path; do
  now=absent
  if [ -e "$path" ] || [ -L "$path" ]; then now=present; fi
  if [ "$now" != "$state" ]; then
    echo "was $state before the install, is $now now: $path" >&2
    left=1
  fi
done <"$work/before"
[ "$left" = 0 ] || fail "the package's removal left the machine changed"
echo "every file of $pkg is gone and every path it touched is as before"
echo "package test passed"
