// The command-line run, timed: load the data files, the spectrum, the beam-centre BSF, the beam
// quality and the skin-dose ratio at the default settings (tube voltage and field as given, 40 x 40
// cm by default), the map, the map written as CSV. The steps are the command line's own
// (ResolveBeam, EvaluateBeam, ComputeBeamDistribution, MapCsvText, WriteOutputFile); only the
// distribution differs:
//   dbsf_bench_cli_run [--literal] [--data DIR] [--kv TEXT] [--field TEXT] [--map FILE]
// Without --data the synthetic tables are written to a temporary folder first (not timed).
// Prints the milliseconds of each step and of the whole run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AirCoefficients.h"
#include "BeamCalculation.h"
#include "CliOutput.h"
#include "OutputFile.h"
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
  std::string dataDirectory, kvText = "75", fieldText = "40", mapFile;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t k = 0; k < args.size(); ++k) {
    const bool hasValue = k + 1 < args.size();
    if (args[k] == "--literal") {
      literal = true;
    } else if (args[k] == "--data" && hasValue) {
      dataDirectory = args[++k];
    } else if (args[k] == "--kv" && hasValue) {
      kvText = args[++k];
    } else if (args[k] == "--field" && hasValue) {
      fieldText = args[++k];
    } else if (args[k] == "--map" && hasValue) {
      mapFile = args[++k];
    } else {
      std::fprintf(stderr, "usage: dbsf_bench_cli_run [--literal] [--data DIR] [--kv TEXT] [--field TEXT] [--map FILE]\n");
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
  std::optional<AirCoefficients> air;
  const Status airLoaded = LoadAirCoefficients(dataDirectory, air);
  if (!loaded.ok() || !airLoaded.ok()) {
    std::fprintf(stderr, "%s%s\n", loaded.message.c_str(), airLoaded.message.c_str());
    return 2;
  }
  const auto t1 = Clock::now();

  BeamTexts texts;
  texts[Input::Kv] = kvText;
  texts[Input::Field] = fieldText;
  const BeamResolution resolved = ResolveBeam(texts);
  if (!resolved.ok()) {
    std::fprintf(stderr, "%s\n", resolved.error.c_str());
    return 64;
  }
  BeamReport report;
  const Outcome calculated = EvaluateBeam(resolved.beam, tables, air ? &*air : nullptr, report);
  if (!calculated.ok()) {
    std::fprintf(stderr, "calculation refused: %s\n", calculated.message.c_str());
    return 1;
  }
  const BeamCalculation& calc = report.calculation;
  const auto t2 = Clock::now();

  auto map = std::make_unique<RelBsfMapArray>();
  if (literal) {
    // What ComputeBeamDistribution hands to the distribution, given to the literal one.
    DistributionInputs in;
    in.HalfSide_cm = 0.5 * calc.beam.field.width_cm;
    if (!calc.beam.field.IsSquare()) in.HalfHeight_cm = 0.5 * calc.beam.field.height_cm;
    in.TubeVoltage = calc.BinVoltage;
    in.DoseWeight = calc.Central.DoseWeight;
    in.TopGridIndex = calc.Central.TopGridIndex;
    ComputeBsfDistributionLiteral(in, tables, *map);
  } else {
    const Outcome distributed = ComputeBeamDistribution(calc, tables, *map);
    if (!distributed.ok()) {
      std::fprintf(stderr, "distribution refused: %s\n", distributed.message.c_str());
      return 1;
    }
  }
  const auto t3 = Clock::now();

  // Written as dbsf-cli writes it, so that both processes pay the same for the file: the text
  // whole, into a temporary file that is synced to the disk and renamed over the target.
  if (const Status written = WriteOutputFile(mapFile, MapCsvText(*map)); !written.ok()) {
    std::fprintf(stderr, "%s\n", written.message.c_str());
    return 73;
  }
  const auto t4 = Clock::now();

  // Not part of the run: the same map written as the program wrote it before (each number by
  // printf's %.17g, one line string at a time), for the writer's ratio measured in this process.
  const std::string printfFile = mapFile + ".printf";
  {
    std::ofstream out(printfFile);
    std::string line;
    char text[40];
    for (int i = 0; i < kMapSize; ++i) {
      line.clear();
      for (int j = 0; j < kMapSize; ++j) {
        if (j) line += ',';
        std::snprintf(text, sizeof text, "%.17g", (*map)[i][j]);
        line += text;
      }
      line += '\n';
      out << line;
    }
  }
  const auto t5 = Clock::now();
  std::filesystem::remove(printfFile);

  std::printf("%s distribution, %s kV, field %s cm: load %.3f ms, spectrum + beam-centre BSF + quality %.3f ms "
              "(BSF %s), map %.3f ms, CSV %.3f ms, whole run %.3f ms (the CSV by %%.17g: %.3f ms)\n",
              literal ? "literal" : "fast", kvText.c_str(), fieldText.c_str(), Milliseconds(t0, t1),
              Milliseconds(t1, t2), calc.CentralBsfText.c_str(), Milliseconds(t2, t3), Milliseconds(t3, t4),
              Milliseconds(t0, t4), Milliseconds(t4, t5));
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  return 0;
}
