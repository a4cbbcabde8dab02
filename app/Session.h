// The state every front end that runs beams outside the windows holds: the data folder it found,
// the tables read from it, and the BSF method of the skin dose; and the one way a case runs
// through app/'s operations (RunCase). The command line and the Python module both stand on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AirCoefficients.h"
#include "BeamCalculation.h"
#include "PointSourceTables.h"

namespace dbsf {

// The data tables and, if the folder has them, the air coefficients and the point-source table.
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

// Finds (FindDataDirectory: `dataDirectory` when given, else the search from the program's path)
// and loads the data folder. A problem comes back as "data file problem: <file and cause>", the
// text each front end shows after its own prefix. An air file that reads but gives no half-value
// layer or skin-to-air ratio for the default beam is refused like one that does not read.
Status LoadSession(const std::string& dataDirectory, const std::string& programPath, BsfMethod method,
                   Session& session);

// An input's name as its option is spelt, without the dashes: "added_al" -> "added-al".
std::string OptionName(std::string_view inputName);

// The options a refusal asks to correct, as the message ends: " (--angle)", " (--added-al,
// --added-cu)"; empty when it names none.
std::string RefusalOptions(const Outcome& outcome);

// A refusal's message with the data folder where the air coefficients are missing, and the
// option to correct: "... (--kv)".
std::string RefusalText(const Outcome& outcome, const Session& session);

// How one case ended: the refusal (error, outcome), or the report of a calculation that ran.
struct CaseResult {
  std::string error;  // empty: the report holds the results
  Outcome outcome;
  BeamReport report;
  bool ok() const { return error.empty(); }
};
// The skin dose by the beam's own BSF method and medium where it chose them, else the session's.
CaseResult RunCase(const Session& session, const Beam& beam);
// The same with the skin dose by `method` and in `medium` in place of the beam's and the session's.
CaseResult RunCase(const Session& session, const Beam& beam, BsfMethod method, DoseMedium medium);

}  // namespace dbsf
