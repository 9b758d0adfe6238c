#!/usr/bin/env bash
# Runs the Windows build under Wine (its own prefix in a temp folder,
# headless) against the Linux build on loopback:
#   1. the unit tests of the core, the application layer and the journal
#      (core_tests.exe, appcore_tests.exe, journal_windows_tests.exe);
#   2. faxsend.exe and the Linux faxsend send the same document with the same
#      settings to a loopback recorder: the request line, the body and the
#      headers the form binding needs are the same bytes;
#   3. faxsend.exe, its settings and its document in folders named in Chinese,
#      sends to the Linux demo gateway: the stored document is byte-identical;
#      the same document again is held back by the journal, and
#      faxjournal.exe lists the send; faxbook.exe refuses a GBK file with a
#      bad row, imports its good row with --skip-bad and lists it;
#   4. faxaccount.exe reads the balance in both bindings, as the Linux
#      faxaccount does;
#   5. faxsend.exe with the password in the Credential Manager, not the file;
#   6. a settings file others may read is refused;
#   7. WinHTTP's bounds: a reply over the cap and an error status end the send
#      as on Linux;
#   8. a Chinese path in a message reads right on a console (a terminal that
#      script gives Wine) and reaches a pipe as UTF-8;
#   9. the tools' --help, their manuals and the missing-settings advice name
#      Windows' places and commands, none of Linux's.
# First, without Wine: the programs import nothing newer than Windows 7 SP1
# (tests/windows/imports-floor.txt).
# WINE_ARCH=win32 runs the 32-bit build in a 32-bit prefix; WINE_WINDOWS_VERSION
# (win7, ...) sets the version Wine presents (tests/windows/wine-session.sh).
# Usage: tests/windows/run-wine-tests.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
windows=${2:-build-windows}

wine_name=run-wine-tests
. tests/windows/wine-session.sh
for tool in "$linux/faxsend/faxsend" "$linux/faxaccount/faxaccount" \
  "$linux/gateway-demo/fax-gateway-demo" "$windows/faxsend/faxsend.exe" \
  "$windows/faxaccount/faxaccount.exe" "$windows/tests/windows/core_tests.exe" \
  "$windows/tests/appcore/appcore_tests.exe" "$windows/tests/windows/journal_windows_tests.exe" \
  "$windows/faxjournal/faxjournal.exe" "$windows/faxbook/faxbook.exe" \
  "$windows/tests/keyring/keyring_windows_tests.exe" "$windows/tests/windows/store_password.exe"; do
  [ -x "$tool" ] || { echo "run-wine-tests: $tool is missing" >&2; exit 2; }
done
echo "-- the programs' imports against the Windows 7 SP1 floor"
python3 tests/windows/check-imports.py tests/windows/imports-floor.txt "$windows/faxsend/faxsend.exe" "$windows/faxjournal/faxjournal.exe" \
  "$windows/faxbook/faxbook.exe" \
  "$windows/faxaccount/faxaccount.exe" "$windows/app/win32/Project1.exe" ||
  { echo "$wine_name: an import is newer than Windows 7 SP1 or not listed" >&2; exit 1; }

wine_session_start
fail() { wine_fail "$@"; }

echo "-- the core's unit tests"
run_exe "$windows/tests/windows/core_tests.exe" --gtest_brief=1 || fail "core_tests.exe failed"
run_exe "$windows/tests/appcore/appcore_tests.exe" --gtest_brief=1 || fail "appcore_tests.exe failed"
run_exe "$windows/tests/windows/journal_windows_tests.exe" --gtest_brief=1 ||
  fail "journal_windows_tests.exe failed"
run_exe "$windows/tests/keyring/keyring_windows_tests.exe" --gtest_brief=1 ||
  fail "keyring_windows_tests.exe failed"

. scripts/lib/demo-gateway.sh
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')

echo "-- the same request from faxsend and faxsend.exe"
head -c 70000 /dev/urandom >"$work/same.doc"
recorded=
for address in 127.0.87.1 127.0.87.2 127.0.87.3; do
  write_demo_account "$work/same.ini" WIN-REC-000-00001 "$password" "$address"
  python3 tests/windows/recorder.py "$address" 8060 2 "$work/request" http://tempuri.org/ \
    123456789012 >"$work/recorder.out" 2>"$work/recorder.err" &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q listening "$work/recorder.out" && break
    sleep 0.1
  done
  if grep -q listening "$work/recorder.out"; then
    recorded=$address
    break
  fi
done
[ -n "$recorded" ] || fail "the recorder could not listen: $(cat "$work/recorder.err")"
"$linux/faxsend/faxsend" --journal "$work/linux-journal.sqlite3" --settings "$work/same.ini" \
  "$work/same.doc" >/dev/null ||
  fail "the Linux faxsend failed to send to the recorder"
run_exe "$windows/faxsend/faxsend.exe" --settings "$(windows_path "$work/same.ini")" \
  "$(windows_path "$work/same.doc")" >/dev/null || fail "faxsend.exe failed to send to the recorder"
python3 - "$work/request-0.bin" "$work/request-1.bin" <<'COMPARE' || fail "the requests differ"
import sys
def parts(name):
    head, _, body = open(name, "rb").read().partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    fields = {}
    for line in lines[1:]:
        key, _, value = line.partition(b":")
        fields[key.strip().lower()] = value.strip()
    return lines[0], fields, body
linux, windows = parts(sys.argv[1]), parts(sys.argv[2])
ok = linux[0] == windows[0] and linux[2] == windows[2]
for field in (b"host", b"content-type", b"content-length", b"user-agent"):
    ok = ok and linux[1].get(field) == windows[1].get(field)
others = sorted(set(linux[1]) ^ set(windows[1]))
print(f"request line {linux[0].decode()}; body {len(linux[2])} bytes, same: {linux[2] == windows[2]};"
      f" fields only one side sends: {[o.decode() for o in others]}")
sys.exit(0 if ok else 1)
COMPARE

echo "-- faxsend.exe in folders named in Chinese, to the demo gateway"
folder="$work/传真 设置"
mkdir -p "$folder"
head -c 200000 /dev/urandom >"$folder/文件.doc"
: >"$work/gateway.err"
write_settings() { write_demo_account "$folder/设置.ini" WIN-TST-000-00001 "$password" "$1"; }
start_demo_gateway "$linux/gateway-demo/fax-gateway-demo" "$folder/设置.ini" "$work/outbox" \
  "$work/gateway.out" "$work/gateway.err" write_settings \
  127.0.88.1 127.0.88.2 127.0.88.3 127.0.88.4 || true
[ -n "$listening" ] || fail "the demo gateway did not start: $(cat "$work/gateway.err")"
pids+=("$gateway_pid")
id=$(FAX_SETTINGS=$(windows_path "$folder/设置.ini") run_exe "$windows/faxsend/faxsend.exe" \
  "$(windows_path "$folder/文件.doc")") || fail "faxsend.exe failed: $(cat "$work/gateway.err")"
id=${id%$'\r'}
[[ "$id" =~ ^[0-9]{12}$ ]] || fail "faxsend.exe printed \"$id\", not a 12-digit id"
cmp "$folder/文件.doc" "$work/outbox/$id" || fail "the outbox does not hold the document sent"
echo "faxsend.exe -> demo gateway on $listening:8060: answer $id, document stored whole"

echo "-- faxsend.exe keeps the journal: the same document again is held back"
status=0
FAX_SETTINGS=$(windows_path "$folder/设置.ini") run_exe "$windows/faxsend/faxsend.exe" \
  "$(windows_path "$folder/文件.doc")" >/dev/null 2>"$work/again.err" || status=$?
[ "$status" = 4 ] || fail "faxsend.exe sent the same document twice (status $status)"
grep -q "job id $id" "$work/again.err" || fail "faxsend.exe did not name the earlier send: $(cat "$work/again.err")"
listed=$(run_exe "$windows/faxjournal/faxjournal.exe" list --format tsv) ||
  fail "faxjournal.exe list failed"
grep -q "文件.doc	[0-9]*	accepted	$id" <<<"$listed" ||
  fail "faxjournal.exe does not list the send: $listed"
echo "held back: $(head -n1 "$work/again.err")"

echo "-- faxbook.exe reads a GBK file (code page 936) beside the journal's folder"
# 姓名,传真 / 张三,010-555 1234 / 李四,12a, as a Chinese spreadsheet saves it.
printf '\xd0\xd5\xc3\xfb,\xb4\xab\xd5\xe6\r\n\xd5\xc5\xc8\xfd,010-555 1234\r\n\xc0\xee\xcb\xc4,12a\r\n' \
  >"$folder/通讯录.csv"
csv=$(windows_path "$folder/通讯录.csv")
book=$(windows_path "$folder/通讯录.sqlite3")
status=0
run_exe "$windows/faxbook/faxbook.exe" --book "$book" import "$csv" >/dev/null 2>"$work/book.err" ||
  status=$?
[ "$status" = 4 ] || fail "faxbook.exe imported a file with a bad row (status $status)"
grep -qF "$csv:3: \"12a\" is not a fax number: \"a\" at character 3" "$work/book.err" ||
  fail "faxbook.exe did not name the bad row: $(cat "$work/book.err")"
run_exe "$windows/faxbook/faxbook.exe" import --skip-bad "$csv" --book "$book" >/dev/null 2>&1 ||
  fail "faxbook.exe --skip-bad failed"
listed=$(FAX_PHONEBOOK=$book run_exe "$windows/faxbook/faxbook.exe" list | tr -d '\r') ||
  fail "faxbook.exe list failed"
[ "$listed" = $'0105551234\t张三\t\t\t' ] || fail "faxbook.exe lists \"$listed\""
echo "faxbook.exe: $listed"

echo "-- faxaccount.exe reads the balance in both bindings"
expected=$("$linux/faxaccount/faxaccount" --settings "$folder/设置.ini" balance)
for binding in form soap; do
  got=$(run_exe "$windows/faxaccount/faxaccount.exe" --settings "$(windows_path "$folder/设置.ini")" \
    --binding "$binding" balance) || fail "faxaccount.exe --binding $binding failed"
  got=${got%$'\r'}
  [ "$got" = "$expected" ] || fail "faxaccount.exe --binding $binding printed \"$got\", not \"$expected\""
  echo "balance over $binding: $got"
done

echo "-- faxsend.exe with the password from the Credential Manager"
grep -v '^AccountPassword=' "$folder/设置.ini" >"$work/vault.ini"
chmod 600 "$work/vault.ini"
run_exe "$windows/tests/windows/store_password.exe" WIN-TST-000-00001 "$listening" "$password" ||
  fail "the password could not be kept in the Credential Manager"
id=$(run_exe "$windows/faxsend/faxsend.exe" --again --settings "$(windows_path "$work/vault.ini")" \
  "$(windows_path "$folder/文件.doc")") || fail "faxsend.exe with the kept password failed"
id=${id%$'\r'}
cmp "$folder/文件.doc" "$work/outbox/$id" || fail "the outbox does not hold the document sent"
echo "faxsend.exe, password from the Credential Manager: answer $id, document stored whole"

echo "-- a settings file others may read is refused"
chmod 644 "$folder/设置.ini"
if run_exe "$windows/faxsend/faxsend.exe" --settings "$(windows_path "$folder/设置.ini")" \
  "$(windows_path "$folder/文件.doc")" >/dev/null 2>"$work/refused.err"; then
  fail "faxsend.exe sent with a settings file others may read"
fi
grep -q "others may access it" "$work/refused.err" ||
  fail "faxsend.exe failed for another reason: $(cat "$work/refused.err")"
echo "refused: $(head -n1 "$work/refused.err")"
echo "-- a reply over the cap, and an error status, from a hostile peer"
cat >"$work/hostile.py" <<'PEER'
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((sys.argv[1], 8060))
server.listen(1)
server.settimeout(60)
print("listening", flush=True)
for reply in (b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * (2 << 20),
              b"HTTP/1.0 500 Internal Server Error\r\n\r\nno fax today"):
    connection, _ = server.accept()
    connection.settimeout(30)
    data = b""
    while b"\r\n\r\n" not in data:
        data += connection.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = int([l.split(b":")[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0])
    while len(body) < length:
        body += connection.recv(65536)
    try:
        connection.sendall(reply)
    except OSError:
        pass
    connection.close()
PEER
python3 "$work/hostile.py" "$recorded" >"$work/hostile.out" 2>"$work/hostile.err" &
pids+=($!)
for _ in $(seq 50); do
  grep -q listening "$work/hostile.out" && break
  sleep 0.1
done
# The same document went to this number above: these sends are about the
# failure words, so they leave the journal out.
for want in "is larger than 1024 KiB" "HTTP status 500"; do
  if run_exe "$windows/faxsend/faxsend.exe" --no-journal --settings "$(windows_path "$work/same.ini")" \
    "$(windows_path "$work/same.doc")" >/dev/null 2>"$work/hostile.client"; then
    fail "faxsend.exe succeeded against a peer that should fail it with \"$want\""
  fi
  grep -q "$want" "$work/hostile.client" ||
    fail "faxsend.exe did not say \"$want\": $(cat "$work/hostile.client")"
  echo "refused: $(head -n1 "$work/hostile.client" | tr -d '\r')"
done

echo "-- Chinese on a console, and through a pipe"
# The message for a missing settings file names it. script runs Wine on a
# terminal of its own, so Wine gives the program a console and shows on the
# terminal what the console shows; the screen is the typescript without
# the terminal's control sequences.
console_dir="$work/中文目录"
mkdir -p "$console_dir"
: >"$console_dir/文件.doc"
missing=$(windows_path "$console_dir/没有的设置.ini")
printf -v command '%q ' "$wine" "$windows/faxsend/faxsend.exe" --settings "$missing" \
  "$(windows_path "$console_dir/文件.doc")"
script -qc "$command" "$work/console.typescript" </dev/null >/dev/null 2>&1 || true
# The console may wrap a long line and move the cursor between pieces: the
# screen is compared with the line ends and control sequences taken out.
python3 - "$work/console.typescript" "Cannot read settings file \"$missing\"" <<'SCREEN' ||
import re, sys
raw = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
# Not script's own first and last lines, which hold the command.
raw = "\n".join(line for line in raw.split("\n") if not line.startswith("Script "))
# Wine may draw a space as a cursor move to the right.
raw = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), raw)
screen = re.sub(r"\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>]",
                "", raw)
screen = screen.replace("\r", "").replace("\n", "")
found = sys.argv[2] in screen
print(("console: " if found else "the console shows: ") + screen[:400])
sys.exit(0 if found else 1)
SCREEN
  fail "the console does not show the path as written"
run_exe "$windows/faxsend/faxsend.exe" --settings "$missing" "$(windows_path "$console_dir/文件.doc")" \
  >/dev/null 2>"$work/pipe.err" </dev/null && fail "faxsend.exe sent without a settings file"
grep -qF "Cannot read settings file \"$missing\"" "$work/pipe.err" ||
  fail "the pipe did not get the path as UTF-8: $(od -c "$work/pipe.err" | head -n5)"
echo "pipe: $(head -n1 "$work/pipe.err" | tr -d '\r')"

echo "-- the tools' help, manuals and advice speak of Windows"
for tool in faxsend faxaccount; do
  [ -s "$windows/man/$tool.txt" ] || fail "$windows/man/$tool.txt is missing"
  run_exe "$windows/$tool/$tool.exe" --help >"$work/$tool.help" || fail "$tool.exe --help failed"
  grep -qF '%APPDATA%\faxclient\settings.ini' "$work/$tool.help" ||
    fail "$tool.exe --help does not name %APPDATA%\\faxclient\\settings.ini"
  grep -qF '%APPDATA%\faxclient\settings.ini' "$windows/man/$tool.txt" ||
    fail "$tool.txt does not name %APPDATA%\\faxclient\\settings.ini"
done
grep -qF icacls "$windows/man/faxsend.txt" || fail "faxsend.txt does not give the icacls advice"
grep -qF 'netsh winhttp' "$windows/man/faxsend.txt" || fail "faxsend.txt does not name WinHTTP's proxy"
grep -qF 'Credential Manager' "$windows/man/faxsend.txt" || fail "faxsend.txt does not name the Credential Manager"
for file in "$work/faxsend.help" "$work/faxaccount.help" "$windows/man/faxsend.txt" \
  "$windows/man/faxaccount.txt" "$windows/man/faxjournal.txt" "$windows/man/faxbook.txt" \
  "$work/pipe.err"; do
  if grep -nE 'XDG|~/\.config|chmod|curl|0600|keyring|faxclient\(1\)' "$file" >"$work/linux-words"; then
    fail "$file speaks of Linux: $(cat "$work/linux-words")"
  fi
done
echo "--help, faxsend.txt, faxaccount.txt and the advice name Windows' places only"

echo "-- all Windows checks passed"
