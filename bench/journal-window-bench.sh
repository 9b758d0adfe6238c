#!/usr/bin/env bash
# The 传真记录 window over a journal of 100,000 sends (Qt, offscreen): the
# time to read the rows, to the first paint, and to repaint after a scroll
# to the end; medians of N rounds.
# Usage: bench/journal-window-bench.sh [--rounds N] [--rows N] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
rows=100000
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift ;;
    --rows) rows=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
fill=$build/bench/journal_fill
bench=$build/bench/journal_window_bench
for tool in "$fill" "$bench"; do
  [ -x "$tool" ] || { echo "journal-window-bench: $tool is missing (build journal_fill and journal_window_bench)" >&2; exit 2; }
done
bench_name=journal-window-bench
. bench/lib.sh
"$fill" "$work/journal.sqlite3" "$rows" >/dev/null
for _ in $(seq "$rounds"); do
  QT_QPA_PLATFORM=offscreen "$bench" "$work/journal.sqlite3"
done | sort -t' ' -k9 -n | awk -v n="$rounds" '{ line[NR] = $0 } END { print "median of " n ": " line[int((n + 1) / 2)] }'
