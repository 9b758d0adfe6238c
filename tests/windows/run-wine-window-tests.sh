#!/usr/bin/env bash
# Runs Project1.exe under Wine on a private Xvfb with openbox and drives it
# with xdotool as a user would:
#   1. first run, no settings: the settings dialog opens; values typed and OK
#      write %APPDATA%\faxclient\settings.ini, and the window opens;
#   2. the window: its outer rectangle (from inside, GetWindowRect), its
#      client area (from X), its controls' places and texts, the tab order,
#      the file dialog's filter, Ctrl+, opening the settings;
#   3. a path typed, 发送 pressed: the answer box shows the demo gateway's id
#      and the gateway holds the document;
#   4. the same document again: the duplicate question, whose default (No)
#      sends nothing; Ctrl+H opens the journal window; Ctrl+Shift+Enter
#      opens the recipients dialog (发送给…), which names a bad number,
#      shows the balance and sends to three numbers: the summary, the
#      journal's rows (one batch id) and the gateway's store agree; with
#      two of its rows made a refusal and a failure, 仅重发失败的 in the
#      journal window asks with the balance and sends just those two again;
#   5. a missing file, sent with Enter in the path box: the error box;
#   6. a slow gateway: the progress dialog, and Cancel stops the upload; a
#      number added in the phone book (通讯录, opened from the dialog, whose
#      contact form places a bad character) and picked from its list; a
#      batch whose balance cannot be read asks first, shows which number
#      of how many it sends, and Cancel stops it and the rest;
#   7. closing the window during an upload ends the send and the program,
#      without a box;
#   8. the next start loads settings.ini and the password kept in the
#      Credential Manager: the window opens without the dialog; with
#      FAX_JOURNAL at a folder, 发送 asks whether to send unrecorded, and
#      its default (No) sends nothing;
#   9. at 144 dpi the window and its controls are 1.5 times their size, and
#      the window is moved to stay on the screen; the settings dialog's frame
#      and every control in it lie in the 1280x800 screen's work area, also
#      on first run, when in one column it would be taller than the screen.
# Texts inside windows are read with window_probe.exe (WM_GETTEXT); with
# SCREENSHOT_DIR set, screenshots of the main window, the settings dialog,
# the progress dialog, the answer box, the duplicate question, the
# journal window, the recipients dialog, the batch's summary and the
# question before 仅重发失败的 are written there.
# Usage: tests/windows/run-wine-window-tests.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
windows=${2:-build-windows}
project1=$windows/app/win32/Project1.exe
probe_exe=$windows/tests/windows/window_probe.exe
for tool in "$project1" "$probe_exe" "$linux/gateway-demo/fax-gateway-demo"; do
  [ -x "$tool" ] || { echo "run-wine-window-tests: $tool is missing" >&2; exit 2; }
done
for tool in Xvfb openbox xdotool xwininfo xprop import sqlite3; do
  command -v "$tool" >/dev/null || { echo "run-wine-window-tests: $tool is missing" >&2; exit 2; }
done

# The manifest that asks for Common Controls 6, per-monitor DPI awareness and
# no elevation is in the program's resources.
for want in Microsoft.Windows.Common-Controls PerMonitorV2 asInvoker; do
  grep -qaF "$want" "$project1" ||
    { echo "run-wine-window-tests: $project1 has no manifest asking for $want" >&2; exit 1; }
done

wine_name=run-wine-window-tests
. tests/windows/wine-session.sh
wine_session_start display
fail() { wine_fail "$@"; }
pass() { echo "ok: $*"; }

# What window_probe.exe sees now.
probe() { run_exe "$probe_exe" | tr -d '\r' >"$work/probe.txt"; }
# The probe's lines of the first window captioned $1 (its window line, its
# controls, its focus), after waiting up to $2 tenths of a second for it.
window_lines() {
  local caption=$1 tries=${2:-100}
  for _ in $(seq "$tries"); do
    probe
    if grep -q "^window	$caption	" "$work/probe.txt"; then
      awk -v caption="$caption" -F'\t' '
        $1 == "window" { inside = ($2 == caption && !done); if (inside) done = 1 }
        inside { print }' "$work/probe.txt"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
window_gone() {
  for _ in $(seq 100); do
    probe
    grep -q "^window	$1	" "$work/probe.txt" || return 0
    sleep 0.1
  done
  return 1
}
# A control's field ($3: 4 text, 5 rectangle, 6 visible, 7 enabled) by id.
field_of() { awk -F'\t' -v id="$2" -v n="$3" '$1 == "control" && $3 == id { print $n; exit }' <<<"$1"; }
# Clicks the middle of the control with id $2 in the window lines $1.
click_control() {
  local rect x y w h
  rect=$(field_of "$1" "$2" 5)
  IFS=',x' read -r x y w h <<<"$rect"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
shot() {
  [ -n "${SCREENSHOT_DIR:-}" ] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  sleep 0.3 # the last paint
  import -window root "$SCREENSHOT_DIR/$1.png"
}
activate() {
  local id
  id=$(xdotool search --sync --name "^$1\$" | head -n1)
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
}

. scripts/lib/demo-gateway.sh
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
serial=WIN-GUI-000-00001
: >"$work/gateway.err"
write_gateway() { write_demo_account "$work/gateway.ini" "$serial" "$password" "$1"; }
start_demo_gateway "$linux/gateway-demo/fax-gateway-demo" "$work/gateway.ini" "$work/outbox" \
  "$work/gateway.out" "$work/gateway.err" write_gateway \
  127.0.89.1 127.0.89.2 127.0.89.3 127.0.89.4 || true
[ -n "$listening" ] || fail "the demo gateway did not start: $(cat "$work/gateway.err")"
pids+=("$gateway_pid")

appdata="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming"
settings_ini="$appdata/faxclient/settings.ini"
[ ! -e "$settings_ini" ] || fail "the new prefix already holds $settings_ini"
# Closes Form1 as the window manager does (Alt+F4); Project1.exe must end
# within 30 s and with status 0. $1 says when, for the message.
close_form1() {
  activate Form1
  xdotool key alt+F4
  for _ in $(seq 300); do
    kill -0 "$project1_pid" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$project1_pid" 2>/dev/null || fail "Project1.exe still runs after Form1 was closed $1"
  wait "$project1_pid" || fail "Project1.exe ended with status $? after Form1 was closed $1"
}
start_project1() {
  run_exe "$project1" >"$work/project1.out" 2>&1 &
  project1_pid=$!
  pids+=("$project1_pid")
}

echo "-- first run: the settings dialog, then the window"
start_project1
dialog=$(window_lines "传真设置" 300) || fail "no settings dialog on first run: $(cat "$work/probe.txt")"
grep -q "首次运行" <<<"$dialog" || fail "the settings dialog does not say it is a first run: $dialog"
unplaced=$(awk -F'\t' '$1 == "control" && $6 == "visible" && $5 ~ /,1x1$/' <<<"$dialog")
[ -z "$unplaced" ] || fail "the settings dialog shows controls it did not place: $unplaced"
shot settings-dialog
activate "传真设置"
# The fields in their order: serial, password, host, namespace, destination.
xdotool type --delay 15 "$serial"
xdotool key Tab
xdotool type --delay 15 "$password"
xdotool key Tab
xdotool type --delay 15 "$listening"
xdotool key Tab
xdotool type --delay 15 "http://tempuri.org/"
xdotool key Tab
xdotool type --delay 15 "01012345678"
xdotool key Return
form=$(window_lines Form1 300) || fail "no window after the settings dialog: $(cat "$work/probe.txt")"
[ -f "$settings_ini" ] || fail "OK did not write $settings_ini"
for line in "AccountSerial=$serial" "ServiceHost=$listening" "ServiceNamespace=http://tempuri.org/" \
  "FaxDestination=01012345678"; do
  grep -qx "$line" <(tr -d '\r' <"$settings_ini") || fail "settings.ini lacks $line: $(cat "$settings_ini")"
done
! grep -q '^AccountPassword' "$settings_ini" || fail "the password went to settings.ini, not the Credential Manager"
pass "first run: the settings dialog wrote settings.ini (the password in the Credential Manager), then Form1 opened"

echo "-- the window: place, size, texts, tab order"
read -r outer < <(awk -F'\t' '$1 == "window" { print $4 }' <<<"$form")
[ "$outer" = "463,197,534x179" ] || fail "Form1's outer rectangle is $outer, not 463,197,534x179"
x_id=$(xdotool search --name '^Form1$' | head -n1)
client=$(xwininfo -id "$x_id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x "," y "," w "x" h }')
IFS=',x' read -r cx cy cw ch <<<"$client"
((cx >= 463 && cy >= 197 && cx + cw <= 463 + 534 && cy + ch <= 197 + 179 && cw >= 500 && ch >= 120)) ||
  fail "X sees Form1's client area at $client, not inside its frame 463,197,534x179"
IFS=',x' read -r fx fy _ _ <<<"$(field_of "$form" 1002 5)"
origin_x=$((fx - 4)) origin_y=$((fy - 30))
while IFS='|' read -r id text left top size; do
  got_text=$(field_of "$form" "$id" 4)
  IFS=',x' read -r gx gy gw gh <<<"$(field_of "$form" "$id" 5)"
  [ "$got_text" = "$text" ] || fail "control $id says \"$got_text\", not \"$text\""
  [ "$((gx - origin_x)),$((gy - origin_y)),${gw}x$gh" = "$left,$top,$size" ] ||
    fail "control $id is at $((gx - origin_x)),$((gy - origin_y)),${gw}x$gh, not $left,$top,$size"
done <<'PLACES'
1002|选择文件|4|30|57x13
1003||58|23|335x21
1004|选择文件|400|21|89x25
1005|发送|168|62|113x25
PLACES
[ "$origin_x,$origin_y" = "$cx,$cy" ] || fail "the controls' origin $origin_x,$origin_y is not X's client area $cx,$cy"
pass "Form1 at 463,197, 534x179 outside, client area $client seen by X; controls at their places"
shot main-window
activate Form1
focus_order=$(awk -F'\t' '$1 == "focus" { print $2 }' <<<"$form")
for _ in 1 2 3; do
  xdotool key Tab
  sleep 0.2
  focus_order+=" $(window_lines Form1 | awk -F'\t' '$1 == "focus" { print $2 }')"
done
[ "$focus_order" = "1003 1004 1005 1003" ] || fail "Tab moves the focus $focus_order, not 1003 1004 1005 1003"
pass "tab order Edit2, Button2, Button3"

# Space, then Enter, on the focused Button2 open the file dialog with its
# one filter; Escape cancels it.
file_dialog() {
  chooser=
  for _ in $(seq 50); do
    probe
    chooser=$(awk -F'\t' '$1 == "window" && $2 != "Form1" { print $2; exit }' "$work/probe.txt")
    # Its controls may come a moment after its window.
    [ -n "$chooser" ] && grep -q "^control	ComboBox	" "$work/probe.txt" && break
    sleep 0.1
  done
  [ -n "$chooser" ] || fail "$1 on 选择文件 opened no file dialog"
  grep -q "^control	ComboBox	[0-9]*	文件 (\*.doc)	" "$work/probe.txt" ||
    fail "the file dialog after $1 does not offer the filter 文件 (*.doc): $(cat "$work/probe.txt")"
  xdotool key Escape
  window_gone "$chooser" || fail "Escape did not close the file dialog"
}
xdotool key Tab space
file_dialog Space
activate Form1
xdotool key Return
file_dialog Enter
pass "Space and Enter on 选择文件: the file dialog \"$chooser\" with the filter 文件 (*.doc); Escape closes it"

activate Form1
xdotool key ctrl+comma
window_lines "传真设置" 50 >/dev/null || fail "Ctrl+, did not open the settings dialog"
xdotool key Escape
window_gone "传真设置" || fail "Escape did not close the settings dialog"
pass "Ctrl+, opens the settings dialog"

echo "-- a typed path sent with 发送: the answer box"
head -c 150000 /dev/urandom >"$work/report.doc"
form=$(window_lines Form1)
click_control "$form" 1003
xdotool type --delay 10 "$(windows_path "$work/report.doc")"
click_control "$form" 1005
box=$(window_lines Project1 300) || fail "no box after 发送: $(cat "$work/probe.txt") $(cat "$work/gateway.err")"
answer=$(field_of "$box" 100 4)
[[ "$answer" =~ ^[0-9]{12}$ ]] || fail "the answer box says \"$answer\", not a 12-digit id"
cmp "$work/report.doc" "$work/outbox/$answer" || fail "the gateway does not hold the document sent"
[ -z "$(field_of "$box" 101 5)" ] || fail "the answer box carries the error icon"
pass "answer box \"Project1\": $answer, the document stored whole; box $(awk -F'\t' '$1 == "window" { print $4 }' <<<"$box")"
shot answer-box
xdotool key Return
window_gone Project1 || fail "Enter did not close the answer box"

echo "-- the same document again: the duplicate question, No by default"
stored=$(ls "$work/outbox" | wc -l)
activate Form1
click_control "$form" 1005
window_lines Project1 300 >/dev/null || fail "no question when the same document went to the same number again"
grep -q "编号 $answer" "$work/probe.txt" || fail "the duplicate question does not name the earlier id $answer: $(cat "$work/probe.txt")"
shot duplicate-question
xdotool key Return
window_gone Project1 || fail "Enter did not close the duplicate question"
sleep 1
[ "$(ls "$work/outbox" | wc -l)" = "$stored" ] || fail "Enter on the duplicate question sent the document"
pass "the duplicate question names $answer; Enter (its default, No) sends nothing"

echo "-- Ctrl+H: the journal window"
activate Form1
xdotool key ctrl+h
journal=$(window_lines "传真记录" 100) || fail "Ctrl+H did not open the journal window"
for id in 303 304 305 306; do
  [ -n "$(field_of "$journal" "$id" 4)" ] || fail "the journal window has no button $id"
done
shot journal-window
xdotool key Escape
window_gone "传真记录" || fail "Escape did not close the journal window"
pass "Ctrl+H opens 传真记录 with $(field_of "$journal" 303 4), $(field_of "$journal" 304 4), $(field_of "$journal" 305 4), $(field_of "$journal" 306 4)"

echo "-- 发送给…: the recipients dialog sends to three numbers; the summary and the journal agree"
activate Form1
xdotool key ctrl+shift+Return
recipients=$(window_lines "发送给多个号码" 100) || fail "Ctrl+Shift+Enter did not open the recipients dialog"
click_control "$recipients" 410
# Two good numbers (one with separators) and a bad one: its place is named
# and 发送 stays off.
xdotool type --delay 10 $'02011112222\n021-3333-4444\n0755x5555'
for _ in $(seq 100); do
  recipients=$(window_lines "发送给多个号码" 1)
  [[ "$(field_of "$recipients" 413 4)" == 账户余额* ]] && break
  sleep 0.1
done
[[ "$(field_of "$recipients" 413 4)" == 账户余额* ]] ||
  fail "the recipients dialog did not show the balance: $(field_of "$recipients" 413 4)"
problem=$(field_of "$recipients" 411 4)
[[ "$problem" == "第 3 个号码“0755x5555”的第 5 个字符“x”"* ]] ||
  fail "the bad number and its place are not named: \"$problem\""
[ "$(field_of "$recipients" 1 7)" = disabled ] || fail "发送 is offered with a bad number in the list"
shot recipients-dialog
for _ in $(seq 9); do xdotool key BackSpace; done
xdotool type --delay 10 "07555556666"
sleep 0.3
recipients=$(window_lines "发送给多个号码" 1)
[ -z "$(field_of "$recipients" 411 4)" ] || fail "a problem is still shown: $(field_of "$recipients" 411 4)"
[ "$(field_of "$recipients" 412 4)" = "共 3 个号码" ] || fail "the count says \"$(field_of "$recipients" 412 4)\""
stored=$(ls "$work/outbox" | wc -l)
click_control "$recipients" 1
box=$(window_lines Project1 300) || fail "no summary after the batch: $(cat "$work/probe.txt")"
summary=$(field_of "$box" 100 4)
[[ "$summary" == *"共发往 3 个号码：网关接受 3 个，拒绝 0 个，失败 0 个，未发送 0 个。"* ]] ||
  fail "the summary says \"$summary\""
shot batch-summary
xdotool key Return
window_gone Project1 || fail "Enter did not close the summary"
[ "$(ls "$work/outbox" | wc -l)" = $((stored + 3)) ] || fail "the gateway did not store three more faxes"
journal_db="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/faxclient/journal.sqlite3"
rows=$(sqlite3 -separator ' ' "file:$journal_db?mode=ro" \
  "SELECT destination, outcome, job_id, batch_id FROM sends WHERE batch_id <> '' ORDER BY id")
[ "$(wc -l <<<"$rows")" = 3 ] || fail "the journal holds these batch rows: $rows"
[ "$(awk '{ print $4 }' <<<"$rows" | sort -u | wc -l)" = 1 ] || fail "the batch rows have several batch ids: $rows"
[ "$(awk '{ print $1 }' <<<"$rows" | tr '\n' ' ')" = "02011112222 02133334444 07555556666 " ] ||
  fail "the batch rows' numbers: $rows"
while read -r _ outcome job _; do
  [ "$outcome" = accepted ] || fail "a batch row is $outcome: $rows"
  cmp "$work/report.doc" "$work/outbox/$job" || fail "the gateway does not hold $job whole"
done <<<"$rows"
pass "发送给…: three numbers, one batch id in the journal, each accepted with the id the gateway stored; summary: $summary"

echo "-- 仅重发失败的: only the refused and the failed of a batch go again, as a new batch"
# The demo gateway takes every number: two of the batch's rows are made a
# refusal and a failure in the journal, as a refusing gateway would leave them.
sqlite3 "$journal_db" "UPDATE sends SET outcome = 'refused', job_id = '', refusal_code = -2
  WHERE batch_id <> '' AND destination = '02133334444';
  UPDATE sends SET outcome = 'failed', job_id = '' WHERE batch_id <> '' AND destination = '07555556666'"
first_batch=$(awk 'NR == 1 { print $4 }' <<<"$rows")
activate Form1
xdotool key ctrl+h
journal=$(window_lines "传真记录" 100) || fail "Ctrl+H did not open the journal window again"
[ "$(field_of "$journal" 308 4)" = "仅重发失败的" ] || fail "the journal window has no 仅重发失败的 button"
[ "$(field_of "$journal" 308 7)" = disabled ] || fail "仅重发失败的 is offered with no row chosen"
# The newest row, one of the batch's, just under the list's header.
IFS=',x' read -r x y w h <<<"$(field_of "$journal" 302 5)"
xdotool mousemove --sync $((x + 60)) $((y + 36)) click 1
for _ in $(seq 50); do
  journal=$(window_lines "传真记录" 1)
  [ "$(field_of "$journal" 308 7)" = enabled ] && break
  sleep 0.1
done
[ "$(field_of "$journal" 308 7)" = enabled ] || fail "仅重发失败的 stays off with a batch's row chosen"
shot journal-resend-failed
stored=$(ls "$work/outbox" | wc -l)
listed=$(field_of "$journal" 302 8)
chosen=$(field_of "$journal" 302 9)
[ "$chosen" -ge 0 ] || fail "the list reports no row chosen"
click_control "$journal" 308
window_lines Project1 300 >/dev/null || fail "no question before resending the failed: $(cat "$work/probe.txt")"
grep -q "将重发给这一批中没有发成的 2 个号码：02133334444、07555556666。" "$work/probe.txt" ||
  fail "the question does not name the two numbers: $(cat "$work/probe.txt")"
grep -q "账户余额：" "$work/probe.txt" || fail "the question does not give the balance: $(cat "$work/probe.txt")"
shot resend-failed-question
xdotool key Return
box=$(window_lines Project1 300) || fail "no summary after resending the failed: $(cat "$work/probe.txt")"
summary=$(field_of "$box" 100 4)
[[ "$summary" == *"共发往 2 个号码：网关接受 2 个，拒绝 0 个，失败 0 个，未发送 0 个。"* ]] ||
  fail "the summary after resending the failed says \"$summary\""
xdotool key Return
window_gone Project1 || fail "Enter did not close the summary"
[ "$(ls "$work/outbox" | wc -l)" = $((stored + 2)) ] || fail "the gateway did not store exactly two more faxes"
resent=$(sqlite3 -separator ' ' "file:$journal_db?mode=ro" \
  "SELECT destination, outcome, batch_id FROM sends WHERE batch_id <> '' AND batch_id <> '$first_batch' ORDER BY id")
[ "$(awk '{ print $1 "/" $2 }' <<<"$resent" | tr '\n' ' ')" = "02133334444/accepted 07555556666/accepted " ] ||
  fail "the resent rows: $resent"
[ "$(awk '{ print $3 }' <<<"$resent" | sort -u | wc -l)" = 1 ] || fail "the resent rows have several batch ids: $resent"
# The open window reads the two new rows in by itself; the row chosen stays
# chosen, two places down.
for _ in $(seq 50); do
  journal=$(window_lines "传真记录" 1)
  [ "$(field_of "$journal" 302 8)" = $((listed + 2)) ] && break
  sleep 0.1
done
[ "$(field_of "$journal" 302 8)" = $((listed + 2)) ] ||
  fail "the journal window shows $(field_of "$journal" 302 8) rows after the batch, not $((listed + 2))"
[ "$(field_of "$journal" 302 9)" = $((chosen + 2)) ] ||
  fail "after the batch, row $(field_of "$journal" 302 9) is chosen, not $((chosen + 2))"
shot journal-after-batch
activate "传真记录"
xdotool key Escape
window_gone "传真记录" || fail "Escape did not close the journal window"
pass "仅重发失败的: off until a batch's row is chosen; the balance asked about; 2 numbers sent again under a new batch id, read into the open window with the same row chosen; summary: $summary"

echo "-- a missing file: the error box"
activate Form1
click_control "$form" 1003
xdotool key End shift+Home BackSpace
missing="$(windows_path "$work")\\missing.doc"
xdotool type --delay 10 "$missing"
xdotool key Return
box=$(window_lines Project1 300) || fail "no error box for a missing file"
text=$(field_of "$box" 100 4)
[[ "$text" == "Cannot open file \"$missing\". "*. ]] ||
  fail "the error box says \"$text\", not Cannot open file \"$missing\". ..."
[ -n "$(field_of "$box" 101 5)" ] || fail "the error box has no error icon"
pass "error box: $text"
xdotool key Return
window_gone Project1 || fail "Enter did not close the error box"

echo "-- a slow gateway: the progress dialog, and Cancel"
kill -TERM "$gateway_pid" && wait "$gateway_pid" 2>/dev/null || true
slow() {
  python3 tests/windows/slow-gateway.py "$listening" 8060 "$work/slow-$1.report" >"$work/slow.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q listening "$work/slow.out" && return 0
    sleep 0.1
  done
  fail "the slow gateway did not listen: $(cat "$work/slow.out")"
}
# Sets received and length from the slow gateway's report on upload $1.
slow_report() {
  for _ in $(seq 150); do
    [ -s "$work/slow-$1.report" ] && break
    sleep 0.1
  done
  [ -s "$work/slow-$1.report" ] || fail "the slow gateway did not report: $(cat "$work/slow.out")"
  read -r _ received _ length <"$work/slow-$1.report"
}
# Sets progress to the progress dialog's lines once bytes are going out.
wait_upload() {
  for _ in $(seq 100); do
    progress=$(window_lines Project1 1 || true)
    [[ "$(field_of "$progress" 202 4)" == 已发送* && "$(field_of "$progress" 2 6)" == visible ]] && return 0
    sleep 0.1
  done
}
# Presses Cancel in the progress dialog; sets box to the box that follows.
cancel_upload() {
  click_control "$progress" 2
  box=$(window_lines Project1 300)
  for _ in $(seq 100); do
    grep -q msctls_progress32 <<<"$box" || return 0
    sleep 0.1
    box=$(window_lines Project1 1 || true)
  done
}
slow cancel
head -c 12000000 /dev/urandom >"$work/large.doc"
activate Form1
click_control "$form" 1003
xdotool key End shift+Home BackSpace
xdotool type --delay 10 "$(windows_path "$work/large.doc")"
click_control "$form" 1005
wait_upload
grep -q "msctls_progress32" <<<"$progress" || fail "no progress dialog: $progress"
grep -q "正在发送传真" <<<"$progress" || fail "the progress dialog does not say it is sending: $progress"
shot progress-dialog
pass "progress dialog: $(field_of "$progress" 200 4) $(field_of "$progress" 202 4)"
cancel_upload
[ "$(field_of "$box" 100 4)" = "已取消发送，传真没有发出。" ] || fail "after Cancel the box says: $box"
slow_report cancel
((received < length)) || fail "the gateway received the whole body ($received of $length) despite Cancel"
pass "Cancel: the box says not sent; the gateway received $received of $length bytes"
xdotool key Return
window_gone Project1 || fail "Enter did not close the box"

echo "-- a batch without the balance: the question (No by default), the progress, Cancel"
# No gateway listens now: the balance cannot be read.
activate Form1
xdotool key ctrl+shift+Return
recipients=$(window_lines "发送给多个号码" 100) || fail "Ctrl+Shift+Enter did not open the recipients dialog"
# The second number comes from the phone book, added there first: a bad
# number is refused in the form with its place, a good one is listed.
click_control "$recipients" 407
book=$(window_lines "通讯录" 100) || fail "打开通讯录… did not open the phone book"
click_control "$book" 505
contact=$(window_lines "新建联系人" 100) || fail "新建联系人… did not open the contact form"
click_control "$contact" 570
xdotool type --delay 10 "Branch Office"
click_control "$contact" 571
xdotool type --delay 10 "021-3333x4444"
xdotool key Return
sleep 0.5
contact=$(window_lines "新建联系人" 1)
[[ "$(field_of "$contact" 550 4)" == *"第 9 个字符“x”"* ]] ||
  fail "the contact form does not place the bad character: $(field_of "$contact" 550 4)"
shot phonebook-contact-form
click_control "$contact" 571
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace minus
xdotool type --delay 10 "4444"
xdotool key Return
window_gone "新建联系人" || fail "保存 did not close the contact form"
book=$(window_lines "通讯录" 1)
[ "$(field_of "$book" 504 4)" = "已添加 02133334444。" ] || fail "the phone book says: $(field_of "$book" 504 4)"
shot phonebook
click_control "$book" 2
window_gone "通讯录" || fail "关闭 did not close the phone book"
recipients=$(window_lines "发送给多个号码" 1)
IFS=',x' read -r lx ly _ _ <<<"$(field_of "$recipients" 404 5)"
xdotool mousemove --sync $((lx + 40)) $((ly + 32)) click 1
click_control "$recipients" 405
click_control "$recipients" 410
xdotool key ctrl+Home
xdotool type --delay 10 $'02011112222\n'
sleep 0.3
recipients=$(window_lines "发送给多个号码" 1)
[ "$(field_of "$recipients" 410 4)" = "02011112222\n02133334444" ] ||
  fail "the numbers after 加入所选联系人: $(field_of "$recipients" 410 4)"
for _ in $(seq 300); do
  recipients=$(window_lines "发送给多个号码" 1)
  [[ "$(field_of "$recipients" 413 4)" == 无法读取账户余额* ]] && break
  sleep 0.1
done
[[ "$(field_of "$recipients" 413 4)" == 无法读取账户余额* ]] ||
  fail "the dialog does not say the balance could not be read: $(field_of "$recipients" 413 4)"
click_control "$recipients" 1
question=$(window_lines Project1 100) || fail "no question before a batch whose balance is unknown"
grep -q "无法读取账户余额" <<<"$question" || fail "the question does not say why: $question"
shot batch-balance-question
slow batch
click_control "$question" 6
wait_upload
[[ "$(field_of "$progress" 200 4)" == "第 1 个，共 2 个：02011112222。"* ]] ||
  fail "the batch's progress says \"$(field_of "$progress" 200 4)\""
shot batch-progress
cancel_upload
[[ "$(field_of "$box" 100 4)" == *"网关接受 0 个，拒绝 0 个，失败 0 个，未发送 2 个。"* ]] ||
  fail "after Cancel the batch's summary says: $(field_of "$box" 100 4)"
slow_report batch
((received < length)) || fail "the gateway received the whole body ($received of $length) despite Cancel"
shot batch-cancelled
pass "a batch with the balance unread asks first; Cancel stops it at $received of $length bytes, neither number sent"
xdotool key Return
window_gone Project1 || fail "Enter did not close the summary"

echo "-- closing the window during an upload"
slow close
activate Form1
click_control "$form" 1005
window_lines Project1 50 | grep -q msctls_progress32 || fail "no progress dialog for the second upload"
# The window manager's Alt+F4 on Form1, not on the progress dialog.
close_form1 "during a send"
slow_report close
((received < length)) || fail "closing the window did not stop the upload ($received of $length)"
pass "closing during the upload: the send stopped ($received of $length bytes), the program ended"

echo "-- the next start: the saved settings load, no dialog"
start_project1
window_lines Form1 300 >/dev/null || fail "the second start did not open Form1: $(cat "$work/probe.txt")"
! grep -q "^window	传真设置	" "$work/probe.txt" || fail "the second start opened the settings dialog"
close_form1 "with no send"
pass "second start: settings.ini and the Credential Manager's password load; closing ends the program"

echo "-- a journal that cannot be used: the question, No by default"
mkdir -p "$work/not-a-journal"
# The demo gateway again, where the settings point.
start_demo_gateway "$linux/gateway-demo/fax-gateway-demo" "$work/gateway.ini" "$work/outbox" \
  "$work/gateway.out" "$work/gateway.err" write_gateway "$listening" || true
[ -n "$listening" ] || fail "the demo gateway did not start again: $(cat "$work/gateway.err")"
pids+=("$gateway_pid")
stored=$(ls "$work/outbox" | wc -l)
FAX_JOURNAL=$(windows_path "$work/not-a-journal") start_project1
form=$(window_lines Form1 300) || fail "no window with FAX_JOURNAL at a folder: $(cat "$work/probe.txt")"
activate Form1
click_control "$form" 1003
xdotool key End shift+Home BackSpace
head -c 2000 /dev/urandom >"$work/unrecorded.doc"
xdotool type --delay 10 "$(windows_path "$work/unrecorded.doc")"
click_control "$form" 1005
question=$(window_lines Project1 300) || fail "no question when the journal cannot be used"
grep -q "not-a-journal" <<<"$question" || fail "the question does not name the journal's file: $question"
shot journal-unavailable-question
xdotool key Return
window_gone Project1 || fail "Enter did not close the question"
sleep 1
[ "$(ls "$work/outbox" | wc -l)" = "$stored" ] || fail "Enter (No) on the journal question sent the document unrecorded"
close_form1 "after the journal question"
pass "a journal at a folder: the question names it; Enter (its default, No) sends nothing"

# Checks that the settings dialog's frame (lines $1, opened $2) lies in the
# work area and every control it shows inside the frame, so a frame cut
# down to the screen with controls beyond it fails too. Sets fits to its
# size and place.
dialog_fits() {
  local dleft dtop dwidth dheight wleft wtop wwidth wheight outside
  IFS=',x' read -r dleft dtop dwidth dheight <<<"$(awk -F'\t' '$1 == "window" { print $4 }' <<<"$1")"
  IFS=", " read -r wleft wtop wwidth wheight _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //')
  ((dleft >= wleft && dtop >= wtop && dleft + dwidth <= wleft + wwidth && dtop + dheight <= wtop + wheight)) ||
    fail "at 144 dpi the settings dialog opened $2 (${dwidth}x$dheight at $dleft,$dtop) leaves the work area" \
      "${wwidth}x$wheight at $wleft,$wtop"
  outside=$(awk -F'\t' -v l="$dleft" -v t="$dtop" -v r=$((dleft + dwidth)) -v b=$((dtop + dheight)) '
    $1 == "control" && $6 == "visible" { split($5, c, /[,x]/)
      if (c[1] < l || c[2] < t || c[1] + c[3] > r || c[2] + c[4] > b) print $3 " \"" $4 "\" at " $5 }' <<<"$1")
  [ -z "$outside" ] || fail "at 144 dpi the settings dialog opened $2 (${dwidth}x$dheight at $dleft,$dtop)" \
    "shows controls outside its frame: $outside"
  fits="${dwidth}x$dheight at $dleft,$dtop lies in the ${wwidth}x$wheight work area, its controls inside it"
}

echo "-- at 144 dpi: the window and its controls scaled by 1.5, kept on the screen"
run_exe reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
  fail "cannot set 144 dpi"
start_project1
form=$(window_lines Form1 300) || fail "no window at 144 dpi: $(cat "$work/probe.txt")"
IFS=',x' read -r left top width height <<<"$(awk -F'\t' '$1 == "window" { print $4 }' <<<"$form")"
[ "${width}x$height" = 801x269 ] || fail "at 144 dpi Form1 measures ${width}x$height, not 801x269"
((left >= 0 && top >= 0 && left + width <= 1280 && top + height <= 800)) ||
  fail "at 144 dpi Form1 at $left,$top leaves the 1280x800 screen"
for want in 1002:86x20 1003:503x32 1004:134x38 1005:170x38; do
  got=$(field_of "$form" "${want%%:*}" 5)
  [ "${got##*,}" = "${want#*:}" ] || fail "at 144 dpi control ${want%%:*} measures ${got##*,}, not ${want#*:}"
done
activate Form1
xdotool key ctrl+comma
dialog=$(window_lines "传真设置" 50) || fail "Ctrl+, at 144 dpi did not open the settings dialog"
dialog_fits "$dialog" "Ctrl+,"
shot settings-144dpi
xdotool key Escape
window_gone "传真设置" || fail "Escape did not close the settings dialog at 144 dpi"
close_form1 "at 144 dpi"
pass "144 dpi: Form1 801x269 at $left,$top, its controls 1.5 times their size; the settings dialog $fits"
# The first run's dialog says more at the top: in one column it is taller
# than this screen's 800 pixels.
mv "$settings_ini" "$settings_ini.kept"
start_project1
dialog=$(window_lines "传真设置" 300) || fail "no first-run dialog at 144 dpi: $(cat "$work/probe.txt")"
grep -q "首次运行" <<<"$dialog" || fail "the dialog at 144 dpi without settings is not the first run's: $dialog"
dialog_fits "$dialog" "on first run"
shot settings-first-run-144dpi
activate "传真设置"
xdotool key Escape
for _ in $(seq 300); do
  kill -0 "$project1_pid" 2>/dev/null || break
  sleep 0.1
done
! kill -0 "$project1_pid" 2>/dev/null || fail "Project1.exe still runs after its first-run dialog was cancelled"
mv "$settings_ini.kept" "$settings_ini"
pass "144 dpi, first run: the settings dialog $fits"

echo "-- all window checks passed"
