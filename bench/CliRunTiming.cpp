// The command-line run, timed: load both data files, the spectrum and the beam-centre BSF at the
// default settings (tube voltage as given), the 40 x 40 cm map, the map written as CSV. The steps
// are the command line's own (Calculator, WriteMapCsv); only the distribution differs:
//   dbsf_bench_cli_run [--literal] [--data DIR] [--kv TEXT] [--map FILE]
// Without --data the synthetic tables are written to a temporary folder first (not timed).
// Prints the milliseconds of each step and of the whole run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Calculator.h"
#include "CliOutput.h"
#include "SyntheticTables.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dbsf;
  bool literal = false;
  std::string dataDirectory, kvText = "75", mapFile;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t k = 0; k < args.size(); ++k) {
    const bool hasValue = k + 1 < args.size();
    if (args[k] == "--literal") {
      literal = true;
    } else if (args[k] == "--data" && hasValue) {
      dataDirectory = args[++k];
    } else if (args[k] == "--kv" && hasValue) {
      kvText = args[++k];
    } else if (args[k] == "--map" && hasValue) {
      mapFile = args[++k];
    } else {
      std::fprintf(stderr, "usage: dbsf_bench_cli_run [--literal] [--data DIR] [--kv TEXT] [--map FILE]\n");
      return 64;
    }
  }
  std::string scratch;
  if (dataDirectory.empty()) {
    scratch = testing::MakeTempDirectory("cli-run-timing");
    testing::WriteDataFiles(testing::MakeSyntheticTables(), scratch);
    dataDirectory = scratch;
  }
  if (mapFile.empty()) mapFile = (std::filesystem::temp_directory_path() / "dbsf-cli-run-timing-map.csv").string();

  const auto t0 = Clock::now();
  DataTables tables;
  const Status loaded = LoadDataTables(dataDirectory, tables);
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message.c_str());
    return 2;
  }
  const auto t1 = Clock::now();

  Calculator calc(tables);
  calc.SetDefaultSettings();
  calc.CommitBox(Box::Text5, kvText);
  const Outcome calculated = calc.Calculate(FieldOption::Option7);
  if (!calculated.ok()) {
    std::fprintf(stderr, "calculation refused: %s\n", calculated.message.c_str());
    return 1;
  }
  const auto t2 = Clock::now();

  auto literalMap = std::make_unique<RelBsfMapArray>();
  const RelBsfMapArray* map = nullptr;
  if (literal) {
    // What Calculator::ComputeDistribution hands to the distribution, given to the literal one.
    DistributionInputs in;
    in.HalfSide_cm = HalfSideOf(FieldOption::Option7);
    in.TubeVoltage = calc.Settings().TubeVoltage;
    in.DoseWeight = calc.Central().DoseWeight;
    in.TopGridIndex = calc.Central().TopGridIndex;
    ComputeBsfDistributionLiteral(in, tables, *literalMap);
    map = literalMap.get();
  } else {
    const Outcome distributed = calc.ComputeDistribution(FieldOption::Option7);
    if (!distributed.ok()) {
      std::fprintf(stderr, "distribution refused: %s\n", distributed.message.c_str());
      return 1;
    }
    map = &calc.RelBsfMap();
  }
  const auto t3 = Clock::now();

  {
    std::ofstream out(mapFile);
    cli::WriteMapCsv(out, *map);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", mapFile.c_str());
      return 73;
    }
  }
  const auto t4 = Clock::now();

  std::printf("%s distribution, %s kV, 40 x 40 cm: load %.3f ms, spectrum + beam-centre BSF %.3f ms (BSF %s), "
              "map %.3f ms, CSV %.3f ms, whole run %.3f ms\n",
              literal ? "literal" : "fast", kvText.c_str(), Milliseconds(t0, t1), Milliseconds(t1, t2),
              calc.CentralBsfText().c_str(), Milliseconds(t2, t3), Milliseconds(t3, t4), Milliseconds(t0, t4));
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  return 0;
}
