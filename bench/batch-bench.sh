#!/usr/bin/env bash
# One document to ten numbers, side by side in one run (medians of N rounds):
#   batch      faxsend with ten --to: the document read, hashed and encoded
#              once, then ten requests
#   singles    ten faxsend runs, one number each (ten reads and encodes)
#   network    curl -T of the prepared body, once: a single send's network
#              part, pre-built bytes to the wire
#   read, encode  fax_send_phases' figures for the document
# and the goal: batch <= 10 x network + read + encode.
# Usage: bench/batch-bench.sh [--smoke] [--rounds N] [BUILD_DIR]
#   --smoke   one round of a 1 MiB document (for CI: shows it runs)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
size=16777216
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) rounds=1; size=1048576 ;;
    --rounds) rounds=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
faxsend=$build/faxsend/faxsend
sink=$build/bench/fax_sink
phases=$build/bench/fax_send_phases
for tool in "$faxsend" "$sink" "$phases"; do
  [ -x "$tool" ] || { echo "batch-bench: $tool is missing (build faxsend, fax_sink and fax_send_phases)" >&2; exit 2; }
done
command -v curl >/dev/null || { echo "batch-bench: curl is missing" >&2; exit 2; }

host=127.0.0.93   # a spare loopback address keeps port 8060 free
bench_name=batch-bench
. bench/lib.sh
url="http://$host:8060/webservice.asmx/mdFaxSend"
umask 077
write_settings "$host" MaxDocumentMiB=64
start_sink "$sink" "$host"

doc=$work/doc.bin
head -c "$size" /dev/urandom > "$doc"
numbers=()
to=()
for i in $(seq 10); do
  numbers+=("$(printf '0100000%04d' "$i")")
  to+=(--to "${numbers[-1]}")
done
# The body a send to one number makes, as curl will post it.
{ printf '%s' "sn=$serial&pwd=$digest&mobile=${numbers[0]}&content=1%2Edoc%2C"
  base64 -w0 "$doc" | sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g'
  printf '%s' '&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=' ; } > "$work/body"

singles() { for n in "${numbers[@]}"; do "$faxsend" --no-journal --to "$n" "$doc"; done; }
for _ in $(seq "$rounds"); do
  # Alternated, so a slower moment of the machine weighs on each alike.
  seconds "$faxsend" --no-journal "${to[@]}" "$doc" >> "$work/batch"
  [ "$(wc -l < "$work/out")" = 10 ] || { echo "batch-bench: the batch did not answer ten times" >&2; exit 1; }
  seconds singles >> "$work/singles"
  seconds curl -sS --http1.0 -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
    -H 'Expect:' -T "$work/body" "$url" >> "$work/network"
  "$phases" "$work/settings.ini" "$doc" | awk '{
    for (i = 1; i <= NF; ++i) { if ($i == "read+count") r = $(i + 1); if ($i == "encode" && e == "") e = $(i + 1) }
    print r, e }' >> "$work/phases"
done
batch=$(median < "$work/batch")
single=$(median < "$work/singles")
network=$(median < "$work/network")
read=$(cut -d' ' -f1 "$work/phases" | median)
encode=$(cut -d' ' -f2 "$work/phases" | median)
echo "machine: $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg); document $size bytes, 10 numbers, rounds: $rounds"
awk -v b="$batch" -v s="$single" -v n="$network" -v r="$read" -v e="$encode" 'BEGIN {
  bound = 10 * n + r + e
  printf "batch of 10 (one faxsend)     %8.3f s\n", b
  printf "10 single faxsend runs        %8.3f s\n", s
  printf "one send'\''s network part       %8.3f s (curl -T of the built body)\n", n
  printf "one read / one encode         %8.3f s / %.3f s\n", r, e
  printf "goal: 10 x network + read + encode = %.3f s; batch / goal %.2f (%s); singles / batch %.2f\n",
    bound, b / bound, (b <= bound ? "met" : "NOT met"), s / b }'
