#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and starts it.
# Without settings of the user's own, it runs a local demo gateway for the
# session and points the window at it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Project1 faxsend fax-gateway-demo

# The same rule as the program's own: FAX_SETTINGS, else XDG_CONFIG_HOME
# (an absolute path), else ~/.config.
settings_path() {
  if [ -n "${FAX_SETTINGS:-}" ]; then
    printf '%s\n' "$FAX_SETTINGS"
  elif [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then
    printf '%s\n' "$XDG_CONFIG_HOME/faxclient/settings.ini"
  else
    printf '%s\n' "$HOME/.config/faxclient/settings.ini"
  fi
}

user_settings=$(settings_path)
if [ -e "$user_settings" ]; then
  exec build/app/Project1
fi

# First run: a demo account on a loopback gateway. Its files live apart from
# the user's settings, so writing real settings later needs nothing undone.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
[[ "$data_home" == /* ]] || data_home=$HOME/.local/share
demo=$data_home/faxclient/demo
demo_settings=$demo/settings.ini
outbox=$demo/outbox
log=$demo/gateway.log
(umask 077 && mkdir -p "$demo")

# One random password per machine, kept for later runs.
password=
if [ -f "$demo_settings" ]; then
  password=$(sed -n 's/^AccountPassword=//p' "$demo_settings" | head -n 1)
fi
if [ -z "$password" ]; then
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
fi

. scripts/lib/demo-gateway.sh
write_demo_settings() {
  write_demo_account "$demo_settings" DEM-OAC-000-00001 "$password" "$1" \
    "Written by scripts/run.sh for the local demo gateway; not a real account."
}

gateway_pid=
cleanup() {
  if [ -n "$gateway_pid" ] && kill -0 "$gateway_pid" 2>/dev/null; then
    kill -TERM "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
    echo "run.sh: the demo gateway has stopped." >&2
  fi
}
trap cleanup EXIT

# The window always talks to port 8060, so the gateway needs that port on
# some loopback address; the first free one of these is used.
start_demo_gateway build/gateway-demo/fax-gateway-demo "$demo_settings" "$outbox" \
  "$demo/gateway.out" "$log" write_demo_settings \
  127.0.0.1 127.0.80.60 127.0.80.61 127.0.80.62 || true
if [ -z "$listening" ]; then
  echo "run.sh: no settings at $user_settings, and the demo gateway could not start; see $log" >&2
  exit 1
fi

cat <<EOF

No fax settings were found at $user_settings,
so this session runs with a demo account on a local demo gateway:
  - the demo gateway (fax-gateway-demo) listens on $listening:8060, on this machine only,
    and stops when you close the window;
  - the demo settings are in $demo_settings (readable by you only);
  - faxes you send land in $outbox/, one file per fax named by the id the window shows;
  - the gateway's log is $log.
To send real faxes, start build/app/Project1 by itself: with no settings yet it opens
the settings dialog, which saves yours to $user_settings. Later the dialog opens
from the window with Ctrl+, or its context menu (right-click the window's background);
in this demo session it changes the demo settings only.

EOF

status=0
FAX_SETTINGS=$demo_settings build/app/Project1 || status=$?
exit "$status"
