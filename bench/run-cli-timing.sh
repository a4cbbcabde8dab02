#!/bin/sh
# Times the whole command-line run (load the data files, spectrum, beam-centre BSF, beam quality, the
# map written as CSV) with the fast and with the literal distribution, on one core, and prints the
# ratio. FIELD="40" (or "40x30") picks the field.
#
#   bench/run-cli-timing.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR: a Release build with DBSF_BUILD_BENCHMARKS=ON (default: build-ci beside this folder).
# DATA_DIR: the data files (default: the shipped share/ folder). CPU=2 picks the core, KV="75 150"
# the tube voltages, REPEAT=5 the runs of the fast version (the literal one runs once per voltage).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-ci}
data=${2:-$here/../share}
cpu=${CPU:-2}
kvs=${KV:-75 150}
repeat=${REPEAT:-5}
field=${FIELD:-40}
runner=$build/bin/dbsf_bench_cli_run
cli=$build/bin/dbsf-cli
[ -x "$runner" ] || { echo "no $runner: build with -DDBSF_BUILD_BENCHMARKS=ON" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The whole-run milliseconds printed by the runner (last field of its line).
whole() { sed -n 's/.*whole run \([0-9.]*\) ms.*/\1/p'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for kv in $kvs; do
  : > "$out/fast"
  i=0
  while [ "$i" -lt "$repeat" ]; do
    taskset -c "$cpu" "$runner" --data "$data" --kv "$kv" --field "$field" --map "$out/fast.csv" | tee -a "$out/fast.log" | whole >> "$out/fast"
    i=$((i + 1))
  done
  taskset -c "$cpu" "$runner" --literal --data "$data" --kv "$kv" --field "$field" --map "$out/literal.csv" | tee "$out/literal.log"
  fast=$(median < "$out/fast")
  literal=$(whole < "$out/literal.log")
  tail -n 1 "$out/fast.log"
  echo "$kv kV: whole run fast $fast ms (median of $repeat), literal $literal ms, ratio literal / fast = $(awk -v l="$literal" -v f="$fast" 'BEGIN { printf "%.0f", l / f }')"
  # The two maps, cell by cell: the largest relative difference (0 where both are 0).
  awk -F, -v kv="$kv" 'NR == FNR { for (j = 1; j <= NF; ++j) a[FNR, j] = $j; next }
    { for (j = 1; j <= NF; ++j) { e = a[FNR, j]; d = $j - e; if (d < 0) d = -d;
        if (e != 0) { d /= (e < 0 ? -e : e) } else if ($j != 0) { d = 1 } if (d > m) m = d } }
    END { printf "%s kV: largest relative difference of the two CSV maps %.3g\n", kv, m }' \
    "$out/literal.csv" "$out/fast.csv"
  # The shipped command line itself, for comparison (fast distribution; it also computes the beam
  # quality when the air table is there).
  if [ -x "$cli" ]; then
    start=$(date +%s%N)
    taskset -c "$cpu" "$cli" --data "$data" --kv "$kv" --field "$field" --map "$out/cli.csv" > /dev/null
    end=$(date +%s%N)
    echo "$kv kV: dbsf-cli --field $field --map, wall clock including process start: $(( (end - start) / 1000 )) us"
  fi
done
