#!/usr/bin/env bash
# The Windows installer under Wine, silent both ways:
#   1. setup.exe /S puts the three programs, their manuals and the licence
#      under Program Files, the Start-menu shortcut 传真客户端 and the
#      uninstaller's entry;
#   2. the installed faxsend.exe, with its settings where it looks by
#      default (%APPDATA%\faxclient\settings.ini), sends to the Linux demo
#      gateway and the gateway stores the document whole;
#   3. uninstall.exe /S removes every installed file, the shortcut and the
#      entry, and leaves the user's settings.
# Usage: tests/windows/run-wine-installer-test.sh [LINUX_BUILD] [SETUP_EXE]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=${2:-dist/faxclient-$version-setup.exe}

for file in "$setup" "$linux/gateway-demo/fax-gateway-demo"; do
  [ -e "$file" ] || { echo "run-wine-installer-test: $file is missing" >&2; exit 2; }
done

wine_name=run-wine-installer-test
. tests/windows/wine-session.sh
wine_session_start
fail() { wine_fail "$@"; }

installed="$WINEPREFIX/drive_c/Program Files/faxclient"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/传真客户端.lnk"
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\faxclient'
files=(Project1.exe faxsend.exe faxaccount.exe faxsend.txt faxaccount.txt LICENSE.txt uninstall.exe)

echo "-- setup.exe /S"
"$wine" "$(windows_path "$(realpath "$setup")")" /S || fail "the silent install failed"
for file in "${files[@]}"; do
  [ -f "$installed/$file" ] || fail "$file was not installed"
done
[ -f "$shortcut" ] || fail "the Start-menu shortcut is missing"
grep -aqF 'C:\Program Files\faxclient\Project1.exe' "$shortcut" ||
  fail "the shortcut does not start Project1.exe"
"$wine" reg query "$entry" /v QuietUninstallString >"$work/entry" 2>&1 ||
  fail "no uninstaller entry: $(cat "$work/entry")"
grep -q 'uninstall.exe" /S' "$work/entry" || fail "the entry has no quiet uninstall: $(cat "$work/entry")"
echo "installed: $(cd "$installed" && echo *), the shortcut and the uninstaller's entry"

echo "-- the installed faxsend.exe sends to the demo gateway"
. scripts/lib/demo-gateway.sh
# Wine sets APPDATA to the profile it made for this Unix user.
roaming="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
appdata=$roaming/faxclient
mkdir -p "$appdata"
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
write_settings() { write_demo_account "$appdata/settings.ini" WIN-INS-000-00001 "$password" "$1"; }
start_demo_gateway "$linux/gateway-demo/fax-gateway-demo" "$appdata/settings.ini" "$work/outbox" \
  "$work/gateway.out" "$work/gateway.err" write_settings \
  127.0.89.1 127.0.89.2 127.0.89.3 127.0.89.4 || true
[ -n "$listening" ] || fail "the demo gateway did not start: $(cat "$work/gateway.err")"
pids+=("$gateway_pid")
head -c 50000 /dev/urandom >"$work/letter.doc"
id=$("$wine" "C:\\Program Files\\faxclient\\faxsend.exe" \
  "$(windows_path "$work/letter.doc")") || fail "the installed faxsend.exe failed: $(cat "$work/gateway.err")"
id=${id%$'\r'}
[[ "$id" =~ ^[0-9]{12}$ ]] || fail "faxsend.exe printed \"$id\", not a 12-digit id"
cmp "$work/letter.doc" "$work/outbox/$id" || fail "the outbox does not hold the document sent"
echo "answer $id, document stored whole"

echo "-- uninstall.exe /S"
"$wine" "C:\\Program Files\\faxclient\\uninstall.exe" /S || fail "the silent uninstall failed"
# It copies itself to Temp and returns at once; the copy does the work.
for _ in $(seq 100); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ ! -e "$installed" ] || fail "still installed after 10 s: $(ls -A "$installed")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
if "$wine" reg query "$entry" >/dev/null 2>&1; then
  fail "the uninstaller's entry is still there"
fi
[ -f "$appdata/settings.ini" ] || fail "the uninstall removed the user's settings"
echo "removed every installed file, the shortcut and the entry; the settings stay"

echo "-- the installer checks passed"
