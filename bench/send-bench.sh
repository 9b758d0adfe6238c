#!/usr/bin/env bash
# Sends the same documents to a loopback sink four ways and prints medians of
# wall time, processor time (user + system), peak memory and minor page
# faults, faxsend's ratios to the others, and where faxsend's time goes:
#   faxsend      this project's command-line sender (streams the body)
#   curl -T      curl streaming the already-built body (the floor for sending)
#   pipeline     base64 | sed for the escapes | curl posting the built body
#   python       base64 + quote_plus + http.client
#   window       the window's send (send_gap_bench, offscreen), when built:
#                also its send alone and its memory before the send (Qt's)
#   wine         faxsend.exe under Wine (with --wine), beside the Linux faxsend:
#                Wine is not Windows, so only a guard against a Windows-only
#                slowness; a real Windows runner's row is printed as not run
# Usage: bench/send-bench.sh [--smoke] [--huge] [--fast] [--rounds N]
#                            [--wine WINDOWS_BUILD_DIR] [BUILD_DIR]
#   --smoke   one round of a 1 KiB document only (for CI: shows it runs)
#   --huge    also 1 GiB (faxsend and curl -T only: the pipeline and Python
#             would need several GiB and minutes a round)
#   --fast    faxsend and curl -T only (and Wine and the window when asked for)
#   --wine    also faxsend.exe from WINDOWS_BUILD_DIR under Wine, in a prefix
#             of its own that is removed afterwards
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
sizes=(1024 16777216 134217728)
build=build
fast=0
windows=
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) rounds=1; sizes=(1024) ;;
    --huge) sizes+=(1073741824) ;;
    --fast) fast=1 ;;
    --wine) windows=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done

faxsend=$build/faxsend/faxsend
sink=$build/bench/fax_sink
phases=$build/bench/fax_send_phases
window=$build/bench/send_gap_bench   # optional: needs Qt
for tool in "$faxsend" "$sink" "$phases" /usr/bin/time curl python3; do
  command -v "$tool" >/dev/null || { echo "send-bench: $tool is missing (build the faxsend, fax_sink and fax_send_phases targets)" >&2; exit 2; }
done

host=127.0.0.77   # a spare loopback address keeps port 8060 free
bench_name=send-bench
. bench/lib.sh
url="http://$host:8060/webservice.asmx/mdFaxSend"
head="sn=$serial&pwd=$digest&mobile=01012345678&content=1%2Edoc%2C"
tail='&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber='
wineserver=
bench_exit_hooks+=('[ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null')

umask 077
write_settings "$host" MaxDocumentMiB=2048

# faxsend.exe under Wine: a prefix of its own, made once and kept running by
# a persistent wineserver, so each round times the program, not Wine's start
# of a fresh prefix. It reads the same settings through Wine's Z: drive.
if [ -n "$windows" ]; then
  exe=$windows/faxsend/faxsend.exe
  [ -f "$exe" ] || { echo "send-bench: $exe is missing (scripts/build-windows.sh)" >&2; exit 2; }
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine" wineboot -i >/dev/null 2>&1 || true
  winpath() { printf 'Z:%s' "${1//\//\\}"; }
fi

# The shell pipeline's way to build the body; also the prepared body for curl -T.
build_body() {  # FILE OUT
  { printf '%s' "$head"; base64 -w0 "$1" | sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g'; printf '%s' "$tail"; } > "$2"
}

cat > "$work/send.py" <<'PY'
import base64, http.client, sys, urllib.parse
path, host, head, tail = sys.argv[1:5]
with open(path, "rb") as f:
    data = f.read()
body = (head + urllib.parse.quote_plus(base64.b64encode(data).decode("ascii")) + tail).encode("latin-1")
conn = http.client.HTTPConnection(host, 8060, timeout=60)
conn.request("POST", "/webservice.asmx/mdFaxSend", body,
             {"Content-Type": "application/x-www-form-urlencoded"})
reply = conn.getresponse().read()
sys.stdout.write(reply.decode("utf-8", "replace").splitlines()[-1] + "\n")
PY

measure() {  # NAME COMMAND...: appends "seconds kib cpu-seconds minor-faults" to $work/NAME
  local name=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S %R' -o "$work/t" "$@" > "$work/out" 2>"$work/err" || {
    echo "send-bench: $name failed:" >&2; cat "$work/err" >&2; exit 1; }
  local end=$EPOCHREALTIME
  grep -q 875 "$work/out" || { echo "send-bench: $name got no answer" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  read -r m u y r < <(tail -n1 "$work/t")
  awk -v s="$start" -v e="$end" -v m="$m" -v c="$(awk -v u="$u" -v y="$y" 'BEGIN { print u + y }')" -v r="$r" \
    'BEGIN { printf "%.4f %d %.3f %d\n", e - s, m, c, r }' >> "$work/$name"
}

thp=$(sed 's/.*\[\(.*\)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo none)
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), transparent huge pages: $thp, load $(cut -d' ' -f1 /proc/loadavg); rounds: $rounds"
printf '%-10s %-9s %10s %8s %10s %12s\n' size tool "wall s" "cpu s" "peak MiB" "minor faults"
for size in "${sizes[@]}"; do
  doc="$work/doc-$size.bin"
  head -c "$size" /dev/urandom > "$doc"
  build_body "$doc" "$work/body-$size"

  # Same bytes on the wire: what faxsend sends equals the prepared body.
  start_sink "$sink" "$host" "$work/dump"
  "$faxsend" --no-journal "$doc" > /dev/null
  cmp -s "$work/dump" "$work/body-$size" || { echo "send-bench: faxsend's body differs from the prepared body" >&2; exit 1; }
  start_sink "$sink" "$host"

  tools=(faxsend curl-T pipeline python)
  [ "$size" -gt 134217728 ] || [ "$fast" = 1 ] && tools=(faxsend curl-T)
  [ -x "$window" ] && tools+=(window)
  [ -n "$windows" ] && tools+=(wine)
  # Every tool's figures, also those a bigger size skips: none carry over.
  rm -f "$work/faxsend" "$work/curl-T" "$work/pipeline" "$work/python" "$work/window" "$work/window-send" "$work/wine"
  for _ in $(seq "$rounds"); do
    measure faxsend "$faxsend" --no-journal "$doc"
    measure curl-T curl -sS --http1.0 -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
      -H 'Expect:' -T "$work/body-$size" "$url"
    if [ -n "$windows" ]; then
      FAX_SETTINGS=$(winpath "$work/settings.ini") measure wine "$wine" "$exe" "$(winpath "$doc")"
    fi
    if [ -x "$window" ]; then
      measure window env QT_QPA_PLATFORM=offscreen "$window" --file "$doc" --gateway "$host" --no-timer
      # "send took S s" and "... X MiB before the send": the send alone, and Qt's share.
      awk '/^send took/ { s = $3 } /before the send/ { b = $5 } END { print s, b }' "$work/out" >> "$work/window-send"
    fi
  done
  # The pipeline and Python churn through up to 2 GiB, which this virtual
  # machine hands back to its host; whatever runs next pays to get fresh pages
  # again. So they run after the alternated pairs, never between them.
  for _ in $(seq "$rounds"); do
    [ "$size" -le 134217728 ] && [ "$fast" = 0 ] || break
    measure pipeline bash -c "$(declare -f build_body); head='$head'; tail='$tail'; build_body '$doc' '$work/pbody' && curl -sS --http1.0 -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @'$work/pbody' '$url'"
    measure python python3 "$work/send.py" "$doc" "$host" "$head" "$tail"
  done
  for tool in "${tools[@]}"; do
    awk -v s="$size" -v t="$tool" -v w="$(median "$work/$tool" 1)" -v m="$(median "$work/$tool" 2)" \
      -v c="$(median "$work/$tool" 3)" -v r="$(median "$work/$tool" 4)" \
      'BEGIN { printf "%-10s %-9s %10.3f %8.3f %10.1f %12d\n", s, t, w, c, m / 1024, r }'
  done
  f=$(median "$work/faxsend" 1); c=$(median "$work/curl-T" 1)
  p=$([ -f "$work/pipeline" ] && median "$work/pipeline" 1 || echo 0)
  fm=$(median "$work/faxsend" 2)
  awk -v f="$f" -v c="$c" -v p="$p" -v fm="$fm" -v s="$size" 'BEGIN {
    printf "  faxsend/curl-T time %.2f; ", (c > 0 ? f / c : 0)
    if (p > 0) printf "pipeline/faxsend time %.1f; ", p / f
    printf "faxsend peak = file + %.1f MiB\n", fm / 1024 - s / 1048576 }'
  if [ -x "$window" ]; then
    wm=$(median "$work/window" 2)
    awk -v w="$(median "$work/window" 1)" -v f="$f" -v s="$(median "$work/window-send" 1)" \
      -v b="$(median "$work/window-send" 2)" -v wm="$wm" -v fm="$fm" -v z="$size" 'BEGIN {
      printf "  window/faxsend time %.2f (its send alone %.3f s); window peak = %.1f MiB before the send + file + %.1f MiB (faxsend: file + %.1f)\n",
        w / f, s, b, wm / 1024 - b - z / 1048576, fm / 1024 - z / 1048576 }'
  fi
  if [ -n "$windows" ]; then
    awk -v w="$(median "$work/wine" 1)" -v f="$f" -v wm="$(median "$work/wine" 2)" -v z="$size" 'BEGIN {
      printf "  wine/faxsend time %.2f; faxsend.exe under Wine peak = file + %.1f MiB\n", w / f, wm / 1024 - z / 1048576 }'
    echo "  faxsend.exe on a real Windows runner: not run (no Windows machine here)"
  fi
  # Where faxsend's time goes (one run; the send phase reads and encodes again).
  printf '  '; "$phases" "$work/settings.ini" "$doc"
  rm -f "$doc" "$work/body-$size" "$work/pbody" "$work/dump"
done
