#!/usr/bin/env bash
# Runs the keyring tests against real D-Bus session buses of their own:
#  1. gnome-keyring-daemon unlocked with a throwaway password: KeyringPresent,
#     then the same daemon with its collection locked: KeyringLocked (after
#     KeyringBeforeLock wrote the entry it reads);
#  2. a bus on which no Secret Service exists or can be started: KeyringAbsent;
#  3. the same kind of bus with a peer that owns the Secret Service's name and
#     never answers: KeyringSilent.
# Nothing touches the user's own bus or keyring: HOME and the temporary folder
# are private to the run and removed after it. The account passwords the
# tests use must appear in no output and no file left behind.
#
# Usage: run-keyring-tests.sh KEYRING_TESTS SILENT_SECRET_SERVICE
# Debian packages: dbus (dbus-run-session, dbus-send), gnome-keyring.
set -euo pipefail

tests=$(realpath "$1")
silent=$(realpath "$2")
for tool in dbus-run-session dbus-send gnome-keyring-daemon timeout; do
  command -v "$tool" >/dev/null || { echo "run-keyring-tests.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME XDG_DATA_HOME FAX_SETTINGS
export QT_QPA_PLATFORM=offscreen

# Inside dbus-run-session: the daemon in the foreground of a background job,
# so its process id is known and it is stopped by this script.
cat >"$work/with-keyring.sh" <<'INNER'
set -euo pipefail
tests=$1
# The unlock password goes down a pipe: a file removed right after starting
# the job could be gone before the job opened it.
password=$(head -c 18 /dev/urandom | base64 | tr -d '\n')
printf '%s' "$password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$HOME/daemon.out" 2>"$HOME/daemon.err" &
daemon=$!
unset password
stop() { kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; }
trap stop EXIT
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do
  owned && break
  kill -0 "$daemon" 2>/dev/null || { echo "gnome-keyring-daemon ended:" >&2; cat "$HOME/daemon.err" >&2; exit 1; }
  sleep 0.1
done
owned || { echo "gnome-keyring-daemon did not come up on the bus" >&2; exit 1; }

status=0
timeout 120 "$tests" --gtest_filter='KeyringPresent.*' || status=$?
timeout 60 "$tests" --gtest_filter='KeyringBeforeLock.*' || status=$?
# Lock the default collection; with no display its unlock prompt cannot be answered.
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
timeout 60 "$tests" --gtest_filter='KeyringLocked.*' || status=$?
exit "$status"
INNER

# A session bus that can start no service at all: no Secret Service on it.
cat >"$work/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/runtime</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Inside a bare bus: the silent peer, stopped by this script once it ran.
cat >"$work/with-silent.sh" <<'INNER'
set -euo pipefail
tests=$1 silent=$2
"$silent" 2>"$HOME/silent.err" &
peer=$!
stop() { kill "$peer" 2>/dev/null || true; wait "$peer" 2>/dev/null || true; }
trap stop EXIT
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do
  owned && break
  kill -0 "$peer" 2>/dev/null || { echo "the silent Secret Service ended:" >&2; cat "$HOME/silent.err" >&2; exit 1; }
  sleep 0.1
done
owned || { echo "the silent Secret Service did not come up on the bus" >&2; exit 1; }
timeout 120 "$tests" --gtest_filter='KeyringSilent.*'
INNER

status=0
timeout 300 dbus-run-session -- bash "$work/with-keyring.sh" "$tests" >"$work/present.log" 2>&1 || status=$?
timeout 120 dbus-run-session --config-file="$work/bare-bus.conf" -- \
  "$tests" --gtest_filter='KeyringAbsent.*' >"$work/absent.log" 2>&1 || status=$?
timeout 150 dbus-run-session --config-file="$work/bare-bus.conf" -- \
  bash "$work/with-silent.sh" "$tests" "$silent" >"$work/silent.log" 2>&1 || status=$?
cat "$work/present.log" "$work/absent.log" "$work/silent.log"

# The passwords never show in what the tests printed, nor in any file left
# behind other than the keyring's own (encrypted) store.
leaks=0
for password in kr-Test-Pass-7391 kr-Other-Pass-2046; do
  if grep -q -- "$password" "$work/present.log" "$work/absent.log" "$work/silent.log"; then
    echo "run-keyring-tests.sh: a password appeared in the test output" >&2
    leaks=1
  fi
  if grep -rlq --exclude-dir=keyrings -- "$password" "$work/home" "$work/tmp" "$work/runtime" 2>/dev/null; then
    echo "run-keyring-tests.sh: a password was left in a file:" >&2
    grep -rl --exclude-dir=keyrings -- "$password" "$work/home" "$work/tmp" "$work/runtime" >&2 || true
    leaks=1
  fi
done
[ "$leaks" -eq 0 ] || status=1
exit "$status"
