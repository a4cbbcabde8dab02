// The dose-report mode on a generated 500-event procedure: reading the report alone, and reading with
// every event resolved to its beam at the skin. One run gives every side of each ratio:
//   taskset -c 2 dbsf_bench_rdsr
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "DoseReport.h"
#include "EventBeam.h"
#include "RdsrFixtures.h"

namespace {

using namespace dbsf::rdsr;

constexpr int kEvents = 500;

const std::string& ReportPath() {
  static testing::TempFolder folder;
  static const std::string path = [] {
    const std::string p = (folder / "procedure.dcm").string();
    if (const std::string error = testing::WriteDoseReport(testing::GeneratedProcedure(kEvents), p); !error.empty()) {
      throw std::runtime_error(error);
    }
    return p;
  }();
  return path;
}

void ReadReport(benchmark::State& state) {
  const std::string& path = ReportPath();
  for (auto _ : state) {
    const ReadResult read = ReadDoseReport(path);
    if (!read.ok() || read.report->events.size() != kEvents) state.SkipWithError("the report was not read");
    benchmark::DoNotOptimize(read.report->events.data());
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ReadReport)->Unit(benchmark::kMillisecond);

void ReadAndResolve(benchmark::State& state) {
  const std::string& path = ReportPath();
  DoseReportSettings settings;
  settings.targetAngle_deg = 12.0;
  settings.inherentAl_mm = 2.5;
  for (auto _ : state) {
    const ReadResult read = ReadDoseReport(path);
    double sum = 0.0;
    for (const IrradiationEvent& e : read.report->events) sum += ResolveEvent(e, read.report->device, settings).fsd_cm;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ReadAndResolve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
