#!/usr/bin/env bash
# The Windows installer under Wine, on a private Xvfb with openbox, with the
# faces a Chinese Windows has (宋体 among them) standing in:
#   1. setup.exe, page by page as a user clicks through it: each page shows
#      its Chinese texts (read with window_probe.exe) and is shot; it puts
#      the three programs, their manuals and the licence under Program
#      Files, the Start-menu shortcut 传真客户端 and the uninstaller's entry;
#   2. the installed faxsend.exe, with its settings where it looks by
#      default (%APPDATA%\faxclient\settings.ini), sends to the Linux demo
#      gateway and the gateway stores the document whole;
#   3. uninstall.exe /S removes every installed file, the shortcut and the
#      entry, and keeps the user's settings and the password kept in the
#      Credential Manager;
#   4. installed again silently, uninstall.exe page by page with the box
#      that removes the settings and the password ticked: both are gone;
#   5. neither uninstall leaves its folder ~nsu*.tmp in Temp.
# With SCREENSHOT_DIR=DIR the pages are left there as PNG files.
# Usage: tests/windows/run-wine-installer-test.sh [LINUX_BUILD] [SETUP_EXE] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
version=$(sed -n 's/^project(faxclient VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=${2:-dist/faxclient-$version-setup.exe}
windows=${3:-build-windows}
probe_exe=$windows/tests/windows/window_probe.exe
store_password=$windows/tests/windows/store_password.exe

for file in "$setup" "$linux/gateway-demo/fax-gateway-demo" "$probe_exe" "$store_password"; do
  [ -e "$file" ] || { echo "run-wine-installer-test: $file is missing" >&2; exit 2; }
done
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "run-wine-installer-test: $tool is needed" >&2; exit 2; }
done

wine_name=run-wine-installer-test
. tests/windows/wine-session.sh
wine_session_start display
. tests/windows/wine-probe.sh
fail() { wine_fail "$@"; }

# Waits for the window captioned $1 to show a page with every text given
# after the page's name $2, and shoots it; the page's lines are left in
# $page_lines.
page() {
  local caption=$1 name=$2 text all
  shift 2
  for _ in $(seq 150); do
    page_lines=$(window_lines "$caption" 1) || page_lines=
    all=1
    for text in "$@"; do
      grep -qF -- "$text" <<<"$page_lines" || all=0
    done
    if [ "$all" = 1 ]; then
      shot "$name"
      echo "page $name: $*"
      return 0
    fi
    sleep 0.1
  done
  fail "the page $name does not show \"$*\"; it shows: $(cut -f1-4 <<<"$page_lines" | tr '\t\n' ' |')"
}
# The id of the control whose text is $2 in the lines $1.
control_id() { awk -F'\t' -v text="$2" '$1 == "control" && $4 == text { print $3; exit }' <<<"$1"; }
# Waits up to 30 s for the Windows program started as $1 (a pid) to end.
wait_ended() {
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null || fail "$2 still runs after 30 s"
}
# The uninstaller's copy of itself goes to a folder ~nsu*.tmp in Temp.
uninstaller_copies() { find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name '~nsu*.tmp' 2>/dev/null || true; }
no_uninstaller_left() {
  local left
  for _ in $(seq 150); do
    left=$(uninstaller_copies)
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "the uninstaller left $left ($(ls -A "$left" | tr '\n' ' '))"
}

installed="$WINEPREFIX/drive_c/Program Files/faxclient"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/传真客户端.lnk"
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\faxclient'
files=(Project1.exe faxsend.exe faxaccount.exe faxsend.txt faxaccount.txt LICENSE.txt uninstall.exe)

"$wine" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v 宋体 \
  2>/dev/null | tr -d '\r' | grep -q 'WenQuanYi Micro Hei' || fail "宋体 is not substituted"

echo "-- setup.exe page by page"
setup_caption='^传真客户端 安装'
"$wine" "$(windows_path "$(realpath "$setup")")" >"$work/setup.out" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")
page "$setup_caption" installer-1-license 许可证协议 "我接受(&I)" "取消(&C)"
click_control "$page_lines" 1
page "$setup_caption" installer-2-folder 选择安装位置 'C:\Program Files\faxclient' "安装(&I)"
click_control "$page_lines" 1
page "$setup_caption" installer-3-finish "传真客户端 安装程序结束" "运行 传真客户端(&R)" "完成(&F)"
# Not now: the window would open its first-run dialog.
click_control "$page_lines" "$(control_id "$page_lines" "运行 传真客户端(&R)")"
sleep 0.3
click_control "$page_lines" 1
wait_ended "$setup_pid" setup.exe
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
# Another run's Project1.exe may be about: only this prefix's counts.
for pid in $(pgrep -f 'Project1\.exe' || true); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    fail "Project1.exe was started though its box was unticked"
  fi
done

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
run_exe "$store_password" WIN-INS-000-00001 "$listening" "$password" ||
  fail "the password could not be kept in the Credential Manager"
password_kept() { run_exe "$store_password" --has WIN-INS-000-00001 "$listening"; }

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
password_kept || fail "the silent uninstall removed the password from the Credential Manager"
no_uninstaller_left
echo "removed every installed file, the shortcut and the entry; the settings and the password stay"

echo "-- uninstall.exe page by page, the settings and the password ticked"
"$wine" "$(windows_path "$(realpath "$setup")")" /S || fail "the second silent install failed"
uninstall_caption='^传真客户端 卸载'
"$wine" "C:\\Program Files\\faxclient\\uninstall.exe" >"$work/uninstall.out" 2>&1 &
pids+=($!)
page "$uninstall_caption" uninstaller-1-choice 选择组件 勾选下面一项 "下一步(&N) >"
tree=$(awk -F'\t' '$1 == "control" && $2 == "SysTreeView32" { print $5; exit }' <<<"$page_lines")
[ -n "$tree" ] || fail "the uninstaller's page has no list of choices"
IFS=',x' read -r x y w h <<<"$tree"
# The one choice is the list's first line: a click on its box ticks it.
xdotool mousemove --sync $((x + 10)) $((y + 9)) click 1
shot uninstaller-2-ticked
click_control "$page_lines" 1
page "$uninstall_caption" uninstaller-3-confirm 'C:\Program Files\faxclient' "卸载(&U)"
click_control "$page_lines" 1
page "$uninstall_caption" uninstaller-4-done 卸载完成 "关闭(&L)"
click_control "$page_lines" 1
for _ in $(seq 100); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ ! -e "$installed" ] || fail "still installed after the uninstaller's pages: $(ls -A "$installed")"
[ ! -e "$appdata/settings.ini" ] || fail "the ticked box did not remove the settings"
[ ! -e "$appdata" ] || fail "the ticked box left $appdata: $(ls -A "$appdata")"
if password_kept; then
  fail "the ticked box did not remove the password from the Credential Manager"
fi
no_uninstaller_left
echo "removed the program, the settings and the password"

echo "-- the installer checks passed"
