#include "Session.h"

#include <filesystem>

namespace dbsf {

Status LoadSession(const std::string& dataDirectory, const std::string& programPath, BsfMethod method,
                   Session& session) {
  session.dataDirectory = FindDataDirectory(dataDirectory, programPath);
  // The point-source file, the largest, is read on other cores while the other tables are, where
  // there are cores for it. Its checks against the parallel table wait for that table, and its
  // failure is reported only after theirs, as when the files are read one after the other.
  PointSourceReading pointSource(session.dataDirectory);
  if (Status s = LoadDataTables(session.dataDirectory, session.tables); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  if (Status s = LoadAirCoefficients(session.dataDirectory, session.air); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  // An air file that reads but gives no half-value layer or skin-to-air ratio for the window's
  // default beam (coefficients so large that the air kerma overflows, say) is as unusable as one
  // that does not read, in every mode alike.
  if (session.air) {
    BeamReport probe;
    if (EvaluateBeam(DefaultBeam(), session.tables, session.Air(), probe).ok() &&
        (!probe.quality || !probe.skinDose.SkinAirMuEnRatio)) {
      const std::string path = session.dataDirectory.empty()
                                   ? std::string(kAirCoefficientFileName)
                                   : (std::filesystem::path(session.dataDirectory) / kAirCoefficientFileName).string();
      return Status{"data file problem: \"" + path +
                    "\": the air coefficients give no half-value layer or skin-to-air ratio for the default beam (75 "
                    "kV, 2.5 + 1.0 mm Al); they must be mu_en/rho of air in cm2/g"};
    }
  }
  if (Status s = FinishPointSourceFolder(pointSource.Take(), &session.tables, session.pointSource); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  session.bsfMethod = method;
  return {};
}

std::string OptionName(std::string_view inputName) {
  std::string name(inputName);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

std::string RefusalOptions(const Outcome& outcome) {
  if (outcome.boxes.size() > 1) {
    std::string options;
    for (Box box : outcome.boxes) options += (options.empty() ? "--" : ", --") + OptionName(InfoOf(box).cliName);
    return " (" + options + ")";
  }
  if (outcome.box) return " (--" + OptionName(InfoOf(*outcome.box).cliName) + ")";
  if (!outcome.input.empty()) return " (--" + OptionName(outcome.input) + ")";
  return "";
}

// The refusal's message with the option to correct.
std::string RefusalText(const Outcome& outcome, const Session& session) {
  std::string text = outcome.message;
  if (outcome.refusal == Refusal::NoAirCoefficients) text += " (data folder \"" + session.DirectoryName() + "\")";
  return text + RefusalOptions(outcome);
}

CaseResult RunCase(const Session& session, const Beam& beam) {
  return RunCase(session, beam, beam.bsfMethod.value_or(session.bsfMethod), beam.medium.value_or(session.medium));
}

CaseResult RunCase(const Session& session, const Beam& beam, BsfMethod method, DoseMedium medium) {
  CaseResult result;
  result.outcome =
      EvaluateBeam(beam, session.tables, session.Air(), result.report, session.PointSource(), method, medium);
  if (!result.outcome.ok()) result.error = RefusalText(result.outcome, session);
  return result;
}

}  // namespace dbsf
