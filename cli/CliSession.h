// The pieces every mode of dbsf-cli shares, so that a new mode (a dose report, say) reads the data
// once, runs each beam through app/ and prints it as the single and batch modes do.
//
// A mode resolves or builds a Beam (ResolveBeam on BeamTexts, or a Beam filled directly), calls
// RunCase, and prints the report with PrintText or PrintJson, or its own rows. RunCli dispatches on
// the options (ParseCommandLine): --batch to the batch mode, else the single case.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "AirCoefficients.h"
#include "BeamCalculation.h"
#include "CliOptions.h"
#include "PointSourceTables.h"

namespace dbsf::cli {

inline constexpr const char* kProgram = "dbsf-cli";

// What every case reads: the data tables and, if the folder has them, the air coefficients and the
// point-source table; and the BSF method of the command line.
struct Session {
  std::string dataDirectory;
  DataTables tables{};
  std::optional<AirCoefficients> air;
  std::optional<PointSourceTables> pointSource;
  BsfMethod bsfMethod = kDefaultBsfMethod;
  DoseMedium medium = kDefaultDoseMedium;
  const AirCoefficients* Air() const { return air ? &*air : nullptr; }
  const PointSourceTables* PointSource() const { return pointSource ? &*pointSource : nullptr; }
  std::string DirectoryName() const { return dataDirectory.empty() ? "." : dataDirectory; }
};

// Finds and loads the data folder; a data-file problem is printed on err (kExitDataFile).
int LoadSession(const CliOptions& options, const std::string& programPath, Session& session, std::ostream& err);

// A refusal's message with the option to correct, "(--kv)".
std::string RefusalText(const Outcome& outcome, const Session& session);

// How one case ended: the refusal (error, outcome), or the report of a calculation that ran.
struct CaseResult {
  std::string error;  // empty: the report holds the results
  Outcome outcome;
  BeamReport report;
  bool ok() const { return error.empty(); }
};
CaseResult RunCase(const Session& session, const Beam& beam);
// The same with the skin dose by `method` and in `medium` in place of the session's.
CaseResult RunCase(const Session& session, const Beam& beam, BsfMethod method, DoseMedium medium);

// The short text of a case, and the JSON object of a case (inputs: the texts as typed).
void PrintText(std::ostream& out, const BeamReport& report);
void PrintJson(std::ostream& out, const Session& session, const BeamReport& report, const BeamTexts& inputs,
               std::optional<MapMethod> distribution);  // absent: no map was computed

}  // namespace dbsf::cli
