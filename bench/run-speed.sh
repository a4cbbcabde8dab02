#!/bin/sh
# The speed figures in one run, each as a ratio against its baseline measured here too:
#  1. dbsf-cli --batch of ROWS random beams (make_batch.py) on 1 thread and on all cores: rows per
#     second and the ratio (and the two outputs compared byte for byte);
#  2. the single-beam process (no map), and the 40 cm map process against the literal
#     distribution's process (dbsf_bench_cli_run --literal: the same run with the literal map);
#  3. per waveform, whole beams per second on one thread against the bare (bin, electron-step)
#     pair loop of the same beams, and a batch of beams differing in filtration alone with the
#     unfiltered spectra shared and computed alone (Google Benchmark, REPS repetitions of each
#     interleaved at random, so that a change in the machine's load falls on both sides alike);
#  4. the whole dbsf-cli --batch process for 600 rows differing in filtration alone against the
#     same rows with a tube voltage of their own each (no spectrum to share).
#
#   bench/run-speed.sh [BUILD_DIR] [DATA_DIR]   (ROWS=10000, RUNS=21, REPS=11, CPU=2 for the one-core parts)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-ci}
data=${2:-$here/../share}
rows=${ROWS:-10000}
runs=${RUNS:-21}
reps=${REPS:-11}
cpu=${CPU:-2}
cli=$build/bin/dbsf-cli
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "WALL CPU": the median wall-clock and CPU (user + system) microseconds of $runs runs of the
# command; on a machine shared with other work the CPU time moves less than the wall clock.
process_us() {
  python3 - "$runs" "$@" <<'PY'
import resource, statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
wall, cpu = [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    wall.append((time.perf_counter() - start) * 1e6)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1e6)
print("%.0f %.0f" % (statistics.median(wall), statistics.median(cpu)))
PY
}

echo "== batch of $rows random beams"
python3 "$here/make_batch.py" "$rows" > "$out/cases.csv"
cores=$(nproc)
uptime
start=$(now); "$cli" --data "$data" --threads 1 --batch "$out/cases.csv" > "$out/one.csv"; end=$(now)
one=$(( (end - start) / 1000 ))
start=$(now); "$cli" --data "$data" --batch "$out/cases.csv" > "$out/all.csv"; end=$(now)
all=$(( (end - start) / 1000 ))
cmp -s "$out/one.csv" "$out/all.csv" && same="the same bytes" || same="OUTPUTS DIFFER"
echo "1 thread: $((one / 1000)) ms, $(awk -v n="$rows" -v t="$one" 'BEGIN { printf "%.0f", n / t * 1e6 }') rows/s"
echo "$cores threads: $((all / 1000)) ms, $(awk -v n="$rows" -v t="$all" 'BEGIN { printf "%.0f", n / t * 1e6 }') rows/s"
echo "ratio 1 thread / $cores threads: $(ratio "$one" "$all") ($same)"

echo "== whole processes (median of $runs)"
set -- $(process_us "$cli" --version)
echo "start-up alone (--version, which reads only the data files' header lines): $1 us wall, $2 us CPU"
set -- $(process_us "$cli" --data "$data")
echo "single beam, no map: $1 us wall, $2 us CPU"
set -- $(process_us "$cli" --data "$data" --field 40 --map "$out/map.csv")
map=$1
echo "40 cm map to a file: $1 us wall, $2 us CPU"
if [ -x "$build/bin/dbsf_bench_cli_run" ]; then
  mapcpu=$2
  set -- $(runs=1 process_us "$build/bin/dbsf_bench_cli_run" --literal --data "$data" --field 40 --map "$out/literal.csv")
  echo "literal distribution's process, 40 cm map (one run): $1 us wall, $2 us CPU"
  echo "ratio literal / dbsf-cli, 40 cm map: $(ratio "$1" "$map") wall, $(ratio "$2" "$mapcpu") CPU"
fi

echo "== batch of beams differing in filtration alone, on one thread (median of $runs)"
# 10 tube settings (all three waveforms) x 60 filtrations (0 to 1.9 mm Al, 0 to 0.2 mm Cu added),
# against the same rows with every tube voltage moved by 0.001 to 0.06 kV, so that no two rows share
# their spectrum before the filters and the work is otherwise the same.
python3 - "$out" <<'PY'
import sys
tubes = [(60, 1), (80, 1), (100, 1), (120, 1), (70, 2), (90, 2), (110, 2), (80, 3), (100, 3), (125, 3)]
head = "kv,angle,added_al,added_cu,waveform,field,fsd,fid"
shared, alone = [head], [head]
for kv, waveform in tubes:
    for f in range(60):
        rest = "12,%.1f,%.1f,%d,20x15,80,110" % (0.1 * (f % 20), 0.1 * (f // 20), waveform)
        shared.append("%g,%s" % (kv, rest))
        alone.append("%.3f,%s" % (kv + 0.001 * (f + 1), rest))
open(sys.argv[1] + "/filtration-shared.csv", "w").write("\n".join(shared) + "\n")
open(sys.argv[1] + "/filtration-alone.csv", "w").write("\n".join(alone) + "\n")
PY
set -- $(process_us taskset -c "$cpu" "$cli" --data "$data" --threads 1 --batch "$out/filtration-shared.csv")
shared=$2
set -- $(process_us taskset -c "$cpu" "$cli" --data "$data" --threads 1 --batch "$out/filtration-alone.csv")
echo "600 rows, 10 tube settings: $shared us CPU; every row its own tube voltage: $2 us CPU; ratio $(ratio "$2" "$shared")"

echo "== per waveform on one thread (CPU $cpu, median of $reps, runs interleaved at random)"
if [ -x "$build/bin/dbsf_bench_physics" ]; then
  taskset -c "$cpu" "$build/bin/dbsf_bench_physics" --benchmark_filter='WaveformBeams|BarePairLoop|FiltrationBatch' \
    --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null |
    awk -F, '/_median/ { name = $1; gsub(/"|_median/, "", name); n = split(name, p, "/"); t[p[1] FS p[2] FS p[3]] = $4 }
      END {
        print "whole beams against the bare pair loop of the same beams:"
        for (w = 1; w <= 3; ++w) { k = "waveform:" w; b = t["WaveformBeams" FS k FS]; l = t["BarePairLoop" FS k FS];
          printf "  %s: beam %.1f us (%.0f beams/s), bare pair loop %.1f us, ratio %.2f\n", k, b / 64, 64e6 / b, l / 64, b / l }
        print "128 beams differing in filtration alone (8 tube settings x 16 filters), spectra shared and computed alone:"
        for (w = 1; w <= 3; ++w) { k = "waveform:" w; a = t["FiltrationBatch" FS k FS "shared:0"]; s = t["FiltrationBatch" FS k FS "shared:1"];
          printf "  %s: shared %.1f us a beam (%.0f beams/s), alone %.1f us a beam, ratio %.2f\n", k, s / 128, 128e6 / s, a / 128, a / s } }'
fi
