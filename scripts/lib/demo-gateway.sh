# Sourced by scripts that need a demo gateway on port 8060, which the clients
# always use: it takes the first of a few loopback addresses that is free.
#
# write_demo_account FILE SERIAL PASSWORD HOST [COMMENT]
#   Replaces FILE with an owner-only settings file for a demo account whose
#   gateway is HOST, COMMENT (if any) as its first line.
write_demo_account() {
  (
    umask 077
    {
      [ -z "${5:-}" ] || printf '; %s\n' "$5"
      printf '[ServiceSettings]\nAccountSerial=%s\nAccountPassword=%s\nServiceHost=%s\n' "$2" "$3" "$4"
      printf 'ServiceNamespace=http://tempuri.org/\nFaxDestination=01012345678\n'
    } >"$1.new"
    chmod 600 "$1.new"
    mv -f "$1.new" "$1"
  )
}
#
# start_demo_gateway PROGRAM SETTINGS OUTBOX OUT ERR WRITE_SETTINGS ADDRESS...
#   Before each try calls `WRITE_SETTINGS ADDRESS` (it writes SETTINGS for
#   that host), starts PROGRAM with its standard output in OUT and its
#   errors appended to ERR, and waits up to 10 s for it to listen. Sets
#   gateway_pid and listening; returns 1, with both empty, if no address
#   worked.
start_demo_gateway() {
  local program=$1 settings=$2 outbox=$3 out=$4 err=$5 write_settings=$6
  shift 6
  listening=
  for address in "$@"; do
    "$write_settings" "$address"
    : >"$out"
    "$program" --settings "$settings" --listen "$address" --port 8060 \
      --outbox "$outbox" >"$out" 2>>"$err" &
    gateway_pid=$!
    for _ in $(seq 100); do
      if grep -q '^listening on ' "$out"; then
        listening=$address
        return 0
      fi
      kill -0 "$gateway_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
    gateway_pid=
  done
  return 1
}
