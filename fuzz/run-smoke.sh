#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in a build
# folder of their own and runs each for a short, fixed number of inputs from the committed seeds.
# For CI; a finding stops the script with the fuzzer's report and the input saved as crash-*.
# The dose-report reader's seeds are not committed: MakeDoseReportSeeds writes them with the test
# fixtures' report writer at each run (when the build has the dose-report reader, i.e. DCMTK).
#   fuzz/run-smoke.sh [build-folder]
#   environment: RUNS (number rule), FILE_RUNS (data-file readers), REPORT_RUNS (dose reports), JOBS
# A long run of a data-file reader, on 8 cores (comparison tracing off is about 3 times faster):
#   cmake -S . -B build-fuzz-long -DCMAKE_CXX_COMPILER=clang++ -DDBSF_BUILD_FUZZERS=ON -DDBSF_BUILD_TESTS=OFF \
#     -DDBSF_BUILD_GUI=OFF -DDBSF_BUILD_TOOLS=OFF -DDBSF_FUZZ_EXTRA_FLAGS=-fno-sanitize-coverage=trace-cmp
#   build-fuzz-long/bin/FuzzDiffBsfFile -jobs=8 -workers=8 -runs=1250000 corpus-dir fuzz/corpus/diffbsf
# and of the dose-report reader (its seeds first; the dictionary helps it reach the numbers' edges):
#   build-fuzz-long/bin/MakeDoseReportSeeds report-seeds
#   build-fuzz-long/bin/FuzzDoseReport -jobs=2 -workers=2 -max_total_time=300 -dict=fuzz/rdsr.dict corpus-dir report-seeds
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-fuzz"}
runs=${RUNS:-20000}
file_runs=${FILE_RUNS:-4000}
report_runs=${REPORT_RUNS:-3000}
jobs=${JOBS:-$(nproc)}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DDBSF_BUILD_FUZZERS=ON -DDBSF_BUILD_TESTS=OFF -DDBSF_BUILD_GUI=OFF -DDBSF_BUILD_TOOLS=OFF \
  -DDBSF_BUILD_BENCHMARKS=OFF >/dev/null
targets="FuzzNumberText FuzzDiffBsfFile FuzzCoefficientFile FuzzPointSourceFile"
runs_of="FuzzNumberText:number:$runs FuzzDiffBsfFile:diffbsf:$file_runs FuzzCoefficientFile:coefficient:$file_runs FuzzPointSourceFile:pointsource:$file_runs"
if grep -q '^DBSF_BUILD_RDSR:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  targets="$targets FuzzDoseReport MakeDoseReportSeeds"
  runs_of="$runs_of FuzzDoseReport:rdsr:$report_runs"
fi
# shellcheck disable=SC2086
cmake --build "$build_dir" -j "$jobs" --target $targets

# The working corpus grows while fuzzing; the committed seeds stay as they are.
work="$build_dir/corpus-work"
rm -f "$build_dir"/crash-* "$build_dir"/leak-* "$build_dir"/timeout-* "$build_dir"/oom-*
generated="$build_dir/corpus-generated"
if [ -x "$build_dir/bin/MakeDoseReportSeeds" ]; then
  rm -rf "$generated/rdsr"
  "$build_dir/bin/MakeDoseReportSeeds" "$generated/rdsr"
fi
for pair in $runs_of; do
  target=${pair%%:*}
  rest=${pair#*:}
  seeds=${rest%%:*}
  count=${rest#*:}
  seed_dir="$source_dir/fuzz/corpus/$seeds"
  [ -d "$seed_dir" ] || seed_dir="$generated/$seeds"
  rm -rf "$work/$seeds"
  mkdir -p "$work/$seeds"
  echo "== $target: $count inputs"
  (cd "$build_dir" && "$build_dir/bin/$target" -runs="$count" -seed=1 -timeout=30 -print_final_stats=1 \
     "$work/$seeds" "$seed_dir" 2>&1 | grep -E '^(stat::number_of_executed_units|Done)|ERROR|violated|SUMMARY' || true)
  # A finding leaves a crash-, leak-, timeout- or oom- file behind.
  if ls "$build_dir"/crash-* "$build_dir"/leak-* "$build_dir"/timeout-* "$build_dir"/oom-* >/dev/null 2>&1; then
    echo "fuzzing found a fault in $target; the input is in $build_dir" >&2
    exit 1
  fi
done
echo "fuzz smoke run passed"
