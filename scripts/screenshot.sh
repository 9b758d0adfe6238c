#!/usr/bin/env bash
# Starts Project1 under a private Xvfb server with a throwaway settings file
# (pointing at 127.0.0.1, nothing is sent), waits for the window Form1 and
# saves a PNG of it. Builds nothing.
#
# Usage: scripts/screenshot.sh [PROJECT1 [OUTPUT.png]]
#   PROJECT1    the program to start (default: build/app/Project1)
#   OUTPUT.png  where the picture goes (default: Form1.png)
#
# Debian packages: xvfb (Xvfb), x11-utils (xwininfo), imagemagick (import),
# fonts-wqy-microhei (the Chinese texts); installed here when missing and run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/app/Project1}
output=${2:-Form1.png}
[ -x "$program" ] || { echo "screenshot.sh: no program at $program (build it first)" >&2; exit 1; }
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xwininfo >/dev/null || missing+=(x11-utils)
command -v import >/dev/null || missing+=(imagemagick)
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
# The programs end by our signal here, which is no failure of this script.
cleanup() {
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A private settings file, as the program demands (0600).
settings="$work/settings.ini"
(
  umask 077
  cat >"$settings" <<'INI'
[ServiceSettings]
AccountSerial=ABC-DEF-123-12345
AccountPassword=screenshot-only
ServiceHost=127.0.0.1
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
