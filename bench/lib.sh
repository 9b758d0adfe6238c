# Sourced by the bench scripts after they set bench_name: a private work
# folder removed on exit, the settings of a bench account, the loopback sink
# and medians. The sender always uses port 8060, so each script gives the
# sink a loopback address of its own.

serial=BEN-CHM-000-00001
password=bench-password
ns=http://tempuri.org/
digest=$(printf '%s' "$serial$password" | md5sum | cut -c1-32 | tr a-f A-F)

work=$(mktemp -d)
chmod 700 "$work"
sink_pid=
bench_exit_hooks=()  # commands run on exit before the work folder goes
bench_exit() {
  stop_sink
  local hook
  for hook in "${bench_exit_hooks[@]}"; do eval "$hook" || true; done
  rm -rf "$work"
}
trap bench_exit EXIT

# Writes $work/settings.ini for the bench account against HOST, with any
# further KEY=VALUE lines, and exports it once, so that faxsend is timed
# without an extra env process.
write_settings() {  # HOST [KEY=VALUE...]
  local host=$1; shift
  (umask 077; {
    printf '[ServiceSettings]\nAccountSerial=%s\nAccountPassword=%s\n' "$serial" "$password"
    printf 'ServiceHost=%s\nServiceNamespace=%s\nFaxDestination=01012345678\n' "$host" "$ns"
    printf '%s\n' "$@"
  } > "$work/settings.ini")
  export FAX_SETTINGS="$work/settings.ini"
}

stop_sink() {
  if [ -n "$sink_pid" ]; then
    { kill "$sink_pid" && wait "$sink_pid"; } 2>/dev/null || true
    sink_pid=
  fi
  return 0
}

# (Re)starts the sink on HOST:8060, keeping the bodies it gets in DUMP when
# given, and waits until it listens.
start_sink() {  # SINK HOST [DUMP]
  stop_sink
  "$1" "$2" 8060 "$ns" "${@:3}" > "$work/sink.out" &
  sink_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/sink.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "$bench_name: the sink did not start" >&2; exit 1
}

# Wall seconds of one run of COMMAND; its output goes to $bench_out
# ($work/out unless set), its errors are shown when it fails.
seconds() {  # COMMAND...
  local start=$EPOCHREALTIME
  "$@" > "${bench_out:-$work/out}" 2>"$work/err" || { echo "$bench_name: $* failed:" >&2; cat "$work/err" >&2; exit 1; }
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", e - s }'
}

# The median of column COLUMN (1 unless given) of FILE's space-separated
# lines, or of standard input's.
median() {  # [FILE [COLUMN]]
  cut -d' ' -f"${2:-1}" "${1:--}" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
