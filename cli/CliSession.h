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
#include "BeamResults.h"
#include "CliOptions.h"
#include "PointSourceTables.h"
#include "Session.h"

namespace dbsf::cli {

inline constexpr const char* kProgram = "dbsf-cli";

// The data and the case runs are app/'s (Session.h); this front end prints them.
// Finds and loads the data folder; a data-file problem is printed on err (kExitDataFile).
int LoadSession(const CliOptions& options, const std::string& programPath, Session& session, std::ostream& err);

// The short text of a case, and the JSON object of a case: every result of BeamResults() that the
// JSON has, in its order.
void PrintText(std::ostream& out, const ResultSource& source);
void PrintJson(std::ostream& out, const ResultSource& source);

}  // namespace dbsf::cli
