#!/usr/bin/env bash
# Starts Project1 under a private Xvfb server with a throwaway settings file
# (pointing at 127.0.0.1, nothing is sent), waits for the window Form1 and
# saves a PNG of it. Builds nothing.
#
# Usage: scripts/screenshot.sh [PROJECT1 [OUTPUT.png]]
#   PROJECT1    the program to start (default: build/app/Project1)
#   OUTPUT.png  where the picture goes (default: Form1.png)
#
# With --send first, it then drives the window through three sends to a local
# gateway (a small Python server on a spare 127.0.0.x address at port 8060)
# and saves screens of the whole display next to OUTPUT.png:
#   SendProgress.png  the progress dialog mid-upload (the gateway reads 1 MiB/s)
#   SendNotSent.png   the box after Escape cancelled that upload
#   SendWaiting.png   the dialog once the body is sent (no Cancel; the gateway
#                     holds its answer for a few seconds)
#   SendError.png     the error box for a 500 answer with an ASP.NET-like page
#
# Debian packages: xvfb (Xvfb), x11-utils (xwininfo), imagemagick (import),
# fonts-wqy-microhei (the Chinese texts), and for --send xdotool and python3;
# installed here when missing and run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

send=
if [ "${1:-}" = "--send" ]; then
  send=1
  shift
fi
program=${1:-build/app/Project1}
output=${2:-Form1.png}
[ -x "$program" ] || { echo "screenshot.sh: no program at $program (build it first)" >&2; exit 1; }
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xwininfo >/dev/null || missing+=(x11-utils)
command -v import >/dev/null || missing+=(imagemagick)
if [ -n "$send" ]; then
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v python3 >/dev/null || missing+=(python3)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "screenshot.sh: missing packages: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi

work=$(mktemp -d)
chmod 700 "$work"
xvfb_pid=
app_pid=
gateway_pid=
# The programs end by our signal here, which is no failure of this script.
cleanup() {
  for pid in $gateway_pid $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# With --send, the gateway listens on the first free 127.0.0.x:8060.
host=127.0.0.1
if [ -n "$send" ]; then
  cat >"$work/gateway.py" <<'PY'
# Serves three connections in turn: reads the first at 1 MiB/s (until the
# client gives up), holds its answer to the second for 4 s, answers the third
# with an ASP.NET-like 500 page. Prints its address once listening.
import socket, sys, time
for n in range(60, 90):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind((f"127.0.0.{n}", 8060))
        break
    except OSError:
        listener.close()
listener.listen(4)
print(listener.getsockname()[0], flush=True)
answer = b'<?xml version="1.0" encoding="utf-8"?>\r\n<string xmlns="http://tempuri.org/">875</string>'
page = (b"<!DOCTYPE html>\r\n<html><head><title>Upload size exceeds httpRuntime limit</title>"
        b"<style>body {font-family:Verdana}</style></head><body><h1>Server Error in '/' "
        b"Application.</h1><h2><i>Maximum request length exceeded.</i></h2></body></html>")
def respond(conn, status, body):
    conn.sendall(b"HTTP/1.0 " + status + b"\r\nContent-Type: text/html\r\nContent-Length: "
                 + str(len(body)).encode() + b"\r\n\r\n" + body)
for mode in ("slow", "hold", "error"):
    conn, _ = listener.accept()
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    data = b""
    while b"\r\n\r\n" not in data:
        data += conn.recv(65536)
    head, body = data.split(b"\r\n\r\n", 1)
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0].split(b":")[1])
    got = len(body)
    while got < length:
        if mode == "slow":
            time.sleep(1 / 16)
        chunk = conn.recv(65536)
        if not chunk:
            break
        got += len(chunk)
    if got >= length:
        if mode == "hold":
            time.sleep(4)
        respond(conn, b"200 OK" if mode != "error" else b"500 Internal Server Error",
                answer if mode != "error" else page)
    conn.close()
PY
  python3 "$work/gateway.py" >"$work/gateway.out" 2>"$work/gateway.log" &
  gateway_pid=$!
  for _ in $(seq 50); do
    [ -s "$work/gateway.out" ] && break
    sleep 0.1
  done
  host=$(head -n1 "$work/gateway.out")
  [ -n "$host" ] || { echo "screenshot.sh: the gateway did not start" >&2; cat "$work/gateway.log" >&2; exit 1; }
  head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/fax.doc"
fi

# A private settings file, as the program demands (0600).
settings="$work/settings.ini"
(
  umask 077
  cat >"$settings" <<INI
[ServiceSettings]
AccountSerial=ABC-DEF-123-12345
AccountPassword=screenshot-only
ServiceHost=$host
ServiceNamespace=http://tempuri.org/
FaxDestination=01234567890
INI
)
chmod 600 "$settings"

# Xvfb picks a free display number and writes it to the pipe.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 20 number <"$work/displayfd" || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=":$number"

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" FAX_SETTINGS="$settings" \
  "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Wait until Form1 is mapped and has taken its final size.
window=
last=
stable=0
for _ in $(seq 200); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "screenshot.sh: $program ended early:" >&2
    cat "$work/app.log" >&2
    exit 1
  fi
  if info=$(xwininfo -display "$display" -name Form1 2>/dev/null) && grep -q 'IsViewable' <<<"$info"; then
    window=$(awk '/Window id:/ {print $4}' <<<"$info")
    geometry=$(grep -E 'Absolute upper-left|Width:|Height:' <<<"$info" | tr -s ' ' | tr '\n' ' ')
    if [ "$geometry" = "$last" ]; then
      stable=$((stable + 1))
    else
      stable=0
      last=$geometry
    fi
    [ "$stable" -ge 5 ] && break
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the window Form1 did not appear" >&2; cat "$work/app.log" >&2; exit 1; }

import -display "$display" -window "$window" "$output"
echo "Form1 ($last) saved to $output"
[ -n "$send" ] || exit 0

folder=$(dirname "$output")
xdo() { xdotool "$@"; }
export DISPLAY="$display"
# Visible windows captioned with the application's title (dialogs and boxes).
titled() { xdotool search --onlyvisible --name '^Project1$' 2>/dev/null || true; }
wait_titled() {
  for _ in $(seq 100); do
    [ -n "$(titled)" ] && return 0
    sleep 0.1
  done
  echo "screenshot.sh: no window titled Project1 appeared" >&2
  return 1
}
wait_untitled() {
  for _ in $(seq 200); do
    [ -z "$(titled)" ] && return 0
    sleep 0.1
  done
  echo "screenshot.sh: a window titled Project1 stayed" >&2
  return 1
}
shot() {
  import -display "$display" -window root "$folder/$1"
  echo "$1 saved to $folder/$1"
}
press_send() {
  xdo windowfocus --sync "$window"
  xdo mousemove --window "$window" 224 74 click 1
}

# The path typed into Edit2 as a user would, then the send button.
xdo windowfocus --sync "$window"
xdo mousemove --window "$window" 200 33 click 1
xdo type --delay 2 "$work/fax.doc"
press_send
wait_titled
sleep 2
shot SendProgress.png
xdo windowfocus --sync "$(titled | head -n1)"
xdo key Escape
sleep 1
wait_titled
shot SendNotSent.png
xdo windowfocus --sync "$(titled | head -n1)"
xdo key Return
wait_untitled

press_send
wait_titled
sleep 2
shot SendWaiting.png
# The answer comes after the gateway's hold; its box is dismissed.
sleep 3
xdo windowfocus --sync "$(titled | head -n1)"
xdo key Return
wait_untitled

press_send
wait_titled
sleep 0.5
shot SendError.png
xdo windowfocus --sync "$(titled | head -n1)"
xdo key Return
wait_untitled
