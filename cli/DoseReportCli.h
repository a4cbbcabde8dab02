// dbsf-cli --rdsr: the BSF and entrance skin dose of every irradiation event in X-ray radiation
// dose reports.
//
// Each report is read (refused files are named on stderr with the cause; the others still run),
// each event resolved to its beam at the skin, the calculator run on every complete beam, and the
// events written as CSV (one row per event, nothing else on stdout) or, with --json, as one JSON
// object with the device, the events, the totals and the notes of each report. What the reader
// tolerated, the totals and the notes go to stderr in CSV mode.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BeamCalculation.h"
#include "EventBeam.h"
#include "ReportOptions.h"
#include "ReportSkinMap.h"

namespace dbsf::cli {

inline constexpr int kExitNotADoseReport = 65;  // EX_DATAERR: a file is not a readable dose report
inline constexpr int kExitStopped = 130;        // the caller stopped the run (as a shell reports SIGINT)

// The command line's own options around the settings every front end hands the reader.
struct DoseReportOptions : rdsr::ReportOptions {
  std::vector<std::string> files;
  bool json = false;
  bool help = false;
  std::string dataDirectory;
  // --skin-map PREFIX: the skin-dose map of the (one) report into PREFIX.csv, .png and .npy.
  std::string skinMapPrefix;
};

using rdsr::SkinMapTables;

struct DoseReportParse {
  DoseReportOptions options;
  std::string error;
  // The error refuses a tube setting by the calculator's own check (CheckSetting), in the words
  // and with the exit status of the single-beam mode, rather than a malformed command line.
  bool refused = false;
  bool ok() const { return error.empty(); }
};

// Whether the command line asks for the dose-report mode (it holds --rdsr).
bool IsDoseReportCommandLine(const std::vector<std::string>& arguments);
DoseReportParse ParseDoseReportCommandLine(const std::vector<std::string>& arguments);
std::string DoseReportUsageText();

using rdsr::SettingsFrom;

// Runs the mode with the given calculator of beam physics. keepGoing is asked while each report is
// read (see rdsr::KeepGoing), between reports and after each report's events are computed; when it
// says no, the run ends at once with kExitStopped and "stopped" on err, the output left incomplete.
int RunDoseReportCli(const DoseReportOptions& options, const rdsr::BeamCalculator& calculator, std::ostream& out,
                     std::ostream& err, const SkinMapTables& skinTables = {},
                     const rdsr::KeepGoing& keepGoing = {});

// The mode as dbsf-cli runs it: the command line, the data folder, app/'s calculator.
int RunDoseReportMode(const std::vector<std::string>& arguments, const std::string& programPath, std::ostream& out,
                      std::ostream& err);

}  // namespace dbsf::cli
