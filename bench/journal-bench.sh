#!/usr/bin/env bash
# What the journal costs, side by side in one run (medians of N rounds):
#   - faxsend of 128 MiB and of 1 KiB to a loopback sink with the journal
#     (--again, so every round sends) and with --no-journal: the ratio, the
#     difference of the medians and the median of the rounds' differences;
#   - faxjournal list --since 1d on a journal of 100,000 sends.
# Usage: bench/journal-bench.sh [--smoke] [--rounds N] [BUILD_DIR]
#   --smoke   one round, 1 KiB and 1,000 rows (for CI: shows it runs)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
sizes=(134217728 1024)
rows=100000
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) rounds=1; sizes=(1024); rows=1000 ;;
    --rounds) rounds=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
faxsend=$build/faxsend/faxsend
faxjournal=$build/faxjournal/faxjournal
sink=$build/bench/fax_sink
fill=$build/bench/journal_fill
for tool in "$faxsend" "$faxjournal" "$sink" "$fill"; do
  [ -x "$tool" ] || { echo "journal-bench: $tool is missing (build faxsend, faxjournal, fax_sink and journal_fill)" >&2; exit 2; }
done

host=127.0.0.78
bench_name=journal-bench
. bench/lib.sh
bench_out=/dev/null
umask 077
write_settings "$host"
start_sink "$sink" "$host"

printf '%-28s %12s %12s %8s %10s %10s\n' "send" "journal s" "none s" "ratio" "diff ms" "pairs ms"
for size in "${sizes[@]}"; do
  head -c "$size" /dev/urandom > "$work/doc"
  rm -f "$work/with" "$work/without" "$work/journal.sqlite3"
  # The document is on disk before the first round: the journal's syncs
  # must not pay for writing the bench's own file out.
  sync
  for round in $(seq "$rounds"); do
    # Alternated, each first in every other round, so that a slower moment
    # of the machine, or coming after the other, weighs on both alike.
    if ((round % 2)); then
      seconds "$faxsend" --journal "$work/journal.sqlite3" --again "$work/doc" >> "$work/with"
      seconds "$faxsend" --no-journal "$work/doc" >> "$work/without"
    else
      seconds "$faxsend" --no-journal "$work/doc" >> "$work/without"
      seconds "$faxsend" --journal "$work/journal.sqlite3" --again "$work/doc" >> "$work/with"
    fi
  done
  with=$(median < "$work/with")
  without=$(median < "$work/without")
  # Also the median of each round's own difference, which a drift of the
  # machine's speed over the run moves less.
  pairs=$(paste -d' ' "$work/with" "$work/without" | awk '{ print $1 - $2 }' | median)
  awk -v n="$size bytes" -v a="$with" -v b="$without" -v p="$pairs" \
    'BEGIN { printf "%-28s %12.4f %12.4f %8.3f %10.2f %10.2f\n", n, a, b, a / b, (a - b) * 1000, p * 1000 }'
done

"$fill" "$work/list.sqlite3" "$rows"
rm -f "$work/list"
for _ in $(seq "$rounds"); do
  seconds "$faxjournal" --journal "$work/list.sqlite3" list --since 1d --format tsv >> "$work/list"
done
"$faxjournal" --journal "$work/list.sqlite3" list --since 1d --format tsv > "$work/listed"
printf 'faxjournal list --since 1d on %d rows (%d listed): %.1f ms\n' "$rows" \
  "$(($(wc -l < "$work/listed") - 1))" "$(median < "$work/list" | awk '{ print $1 * 1000 }')"
