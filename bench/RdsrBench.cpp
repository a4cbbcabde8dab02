// The dose-report mode on a generated 500-event biplane procedure (kVp 60 to 119, copper 0 to 0.9 mm,
// rectangular fields, shipped data): reading the report alone, reading and resolving every event,
// the whole run as dbsf-cli --rdsr does it (read, resolve, EvaluateBeam per event, CSV), and as the
// baseline the same 500 beams through EvaluateBeam without any report. One run gives every side of
// each ratio:
//   taskset -c 2 dbsf_bench_rdsr
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "BeamCalculation.h"
#include "DoseReport.h"
#include "DoseReportCli.h"
#include "EventBeam.h"
#include "EventPhysics.h"
#include "RdsrFixtures.h"

namespace {

using namespace dbsf;
using namespace dbsf::rdsr;

constexpr int kEvents = 500;

rdsr::testing::TempFolder& Folder() {
  static rdsr::testing::TempFolder folder;
  return folder;
}

const std::string& ReportPath() {
  static const std::string path = [] {
    const std::string p = (Folder() / "procedure.dcm").string();
    const std::string error = rdsr::testing::WriteDoseReport(rdsr::testing::GeneratedProcedure(kEvents), p);
    if (!error.empty()) throw std::runtime_error(error);
    return p;
  }();
  return path;
}

// The same procedure as makers write it (free-text reference points, contradicted collimated
// fields, shutter containers, the final SID under a private code): every rule of the reader runs.
const std::string& VendorReportPath() {
  static const std::string path = [] {
    const std::string p = (Folder() / "vendor.dcm").string();
    const std::string error = rdsr::testing::WriteDoseReport(rdsr::testing::GeneratedVendorProcedure(kEvents), p);
    if (!error.empty()) throw std::runtime_error(error);
    return p;
  }();
  return path;
}

struct Data {
  DataTables tables{};
  std::optional<AirCoefficients> air;
};

const Data& Shipped() {
  static const Data data = [] {
    Data d;
    if (!LoadDataTables(DBSF_SHARE_DIR, d.tables).ok() || !LoadAirCoefficients(DBSF_SHARE_DIR, d.air).ok() || !d.air) {
      throw std::runtime_error("the shipped data cannot be loaded");
    }
    return d;
  }();
  return data;
}

void Rate(benchmark::State& state) {
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate);
}

void ReadReport(benchmark::State& state) {
  const std::string& path = ReportPath();
  for (auto _ : state) {
    const ReadResult read = ReadDoseReport(path);
    if (!read.ok() || read.report->events.size() != kEvents) state.SkipWithError("the report was not read");
    benchmark::DoNotOptimize(read.report->events.data());
  }
  Rate(state);
}
BENCHMARK(ReadReport)->Unit(benchmark::kMillisecond);

void ReadAndResolve(benchmark::State& state) {
  const std::string& path = ReportPath();
  const DoseReportSettings settings = DefaultDoseReportSettings();
  for (auto _ : state) {
    const ReadResult read = ReadDoseReport(path);
    double sum = 0.0;
    for (const IrradiationEvent& e : read.report->events) sum += ResolveEvent(e, read.report->device, settings).beam.settings.FocusSurfaceDistance;
    benchmark::DoNotOptimize(sum);
  }
  Rate(state);
}
BENCHMARK(ReadAndResolve)->Unit(benchmark::kMillisecond);

// The baseline: the report's 500 beams, resolved once outside the timing, through EvaluateBeam.
void BeamsWithoutReport(benchmark::State& state) {
  const ReadResult read = ReadDoseReport(ReportPath());
  const DoseReportSettings settings = DefaultDoseReportSettings();
  std::vector<Beam> beams;
  for (const IrradiationEvent& e : read.report->events) beams.push_back(ResolveEvent(e, read.report->device, settings).beam);
  const Data& data = Shipped();
  for (auto _ : state) {
    double sum = 0.0;
    for (const Beam& beam : beams) {
      BeamReport report;
      if (EvaluateBeam(beam, data.tables, &*data.air, report).ok()) sum += report.calculation.Central.CentralBsf;
    }
    benchmark::DoNotOptimize(sum);
  }
  Rate(state);
}
BENCHMARK(BeamsWithoutReport)->Unit(benchmark::kMillisecond);

// What dbsf-cli --rdsr does after loading the data: read, resolve, evaluate, write the CSV; on the
// plain procedure (range 0) and on the makers' ways of writing it (range 1).
void WholeRun(benchmark::State& state) {
  cli::DoseReportOptions options;
  options.files = {state.range(0) ? VendorReportPath() : ReportPath()};
  const Data& data = Shipped();
  const BeamCalculator calculator = CalculatorOver(data.tables, &*data.air);
  for (auto _ : state) {
    std::ostringstream out, err;
    if (cli::RunDoseReportCli(options, calculator, out, err) != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
  Rate(state);
}
BENCHMARK(WholeRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
