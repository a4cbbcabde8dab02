#include "DoseReportCli.h"

#include <algorithm>
#include <cmath>

#include "Beam.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "DoseReport.h"
#include "DoseReportTable.h"
#include "EventPhysics.h"
#include "NumberText.h"
#include "OutputFile.h"
#include "ReportValues.h"
#include "SkinMapFiles.h"

namespace dbsf::cli {
namespace {

using namespace dbsf::rdsr;

// A message line from a report, a file name or a settings file as the terminal shows it: every
// control character and byte that is not UTF-8 escaped (an ESC or OSC sequence in a report's
// text would otherwise act on the terminal), by the one rule of every message.
std::string Shown(std::string_view text) { return EscapedText(text, kWholeText); }

// The report's values as the JSON writer takes them.
Json JsonOf(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Integer: return v.integer;
    case Value::Kind::Number: return JsonValue(v.number);
    case Value::Kind::Text: return v.text;
    case Value::Kind::List: {
      Json list = Json::array();
      for (const Value& item : v.items) list.push_back(JsonOf(item));
      return list;
    }
    case Value::Kind::Object: {
      Json object = Json::object();
      for (const auto& [key, item] : v.fields) object[key] = JsonOf(item);
      return object;
    }
  }
  return nullptr;
}

std::string ShortNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::vector<std::string> NoteTexts(const std::vector<ReportNote>& notes) {
  std::vector<std::string> texts;
  for (const ReportNote& note : notes) texts.push_back(NoteText(note));
  return texts;
}

std::string TotalsText(const DoseTotals& t) {
  std::string text = t.plane ? std::string("plane ") + PlaneName(*t.plane) : std::string("report");
  text += ": " + std::to_string(t.events) + " events, " + std::to_string(t.computed) + " computed; Dose (RP) " +
          ShortNumber(t.doseRp_Gy) + " Gy, DAP " + ShortNumber(t.dap_Gym2) + " Gy.m2";
  if (t.reportedDoseRpTotal_Gy) text += " (report's total " + ShortNumber(*t.reportedDoseRpTotal_Gy) + " Gy)";
  text += "; sum of entrance skin doses ";
  if (!t.entranceSkinDoseSum_Gy) {
    text += "not available (no event has one)";
  } else if (t.SumCoversEveryEvent()) {
    text += ShortNumber(*t.entranceSkinDoseSum_Gy) + " Gy (same-spot upper bound)";
  } else {
    text += ShortNumber(*t.entranceSkinDoseSum_Gy) + " Gy over " + std::to_string(t.withSkinDose) + " of " +
            std::to_string(t.events) + " events (no bound of the peak skin dose)";
  }
  return text;
}

}  // namespace

bool IsDoseReportCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--") return false;
    if (a == "--rdsr") return true;
  }
  return false;
}

namespace {

// What the options say together, once all are read; empty when they agree.
std::string OptionsTogetherProblem(DoseReportOptions& o, bool mapShaped) {
  if (std::string problem = SettleSkinPlane(o); !problem.empty()) return problem;
  if (mapShaped && o.skinMapPrefix.empty()) {
    return "--phantom, --grid-mm, --patient-height-cm and --patient-mass-kg shape the map of --skin-map PREFIX";
  }
  if (!o.skinMapPrefix.empty() && o.files.size() > 1) return "--skin-map maps one dose report; give one file";
  if (o.files.empty() && !o.help) return "--rdsr needs at least one dose report file";
  return {};
}

}  // namespace

DoseReportParse ParseDoseReportCommandLine(const std::vector<std::string>& arguments) {
  DoseReportParse result;
  DoseReportOptions& o = result.options;
  bool filesOnly = false;
  bool mapShaped = false;  // a setting of the skin-dose map was given
  for (std::size_t n = 0; n < arguments.size(); ++n) {
    const std::string& argument = arguments[n];
    if (filesOnly || argument.empty() || argument[0] != '-' || argument == "-") {
      o.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      filesOnly = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      o.help = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = NormalisedName(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
    if (argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument \"" + argument + "\" (options begin with --)";
      return result;
    }
    if (name == "rdsr" || name == "json") {
      if (equals != std::string::npos) {
        result.error = "--" + name + " takes no value";
        return result;
      }
      if (name == "json") o.json = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (n + 1 < arguments.size()) {
      value = arguments[++n];
    } else {
      result.error = "--" + name + " needs a value";
      return result;
    }
    const std::string option = argument.substr(0, equals);
    if (name == "data") {
      o.dataDirectory = value;
    } else if (name == "skin_map") {
      if (value.empty()) {
        result.error = option + " needs a file prefix";
        return result;
      }
      o.skinMapPrefix = value;
    } else {
      SettingProblem problem = SetReportSetting(o, name, option, SettingInput{std::nullopt, {}, value});
      if (!problem.ok()) {
        result.error = std::move(problem.text);
        result.refused = problem.refused;
        return result;
      }
      mapShaped = mapShaped || IsSkinMapSetting(name);
    }
  }
  result.error = OptionsTogetherProblem(o, mapShaped);
  return result;
}

std::string DoseReportUsageText() {
  return "Usage: dbsf-cli --rdsr REPORT.dcm [MORE.dcm ...] [options]\n"
         "The BSF and entrance skin dose of every irradiation event of X-ray radiation dose reports.\n"
         "Options:\n"
         "  --json                   one JSON object instead of the CSV\n"
         "  --skin-plane PLANE       reference-point (default): the skin at the reference point;\n"
         "                           table: at the table plane plus --support-offset CM;\n"
         "                           fixed: at --fsd CM from the source\n"
         "  --support-offset CM      the skin lies this far beyond the table plane (default 0)\n"
         "  --fsd CM                 a fixed focus-to-skin distance (implies --skin-plane fixed)\n"
         "  --angle DEG              target angle (default: the window's)\n"
         "  --inherent-al MM         inherent filtration in mm Al (default: the window's)\n"
         "  --waveform 1|2|3         1 constant potential (default), 2 three-phase 12-peak, 3 single-phase\n"
         "  --table-transmission T   factor for the table and pad, (0, 1], for every event; default:\n"
         "                           the central ray's through the map's table where known, else 1\n"
         "  --default-field WxH      field at the skin in cm for events that state none\n"
         "  --field-source S         auto (default): the collimated field where DAP / Dose (RP) agrees\n"
         "                           with it, else the field from DAP / Dose (RP), else --default-field;\n"
         "                           collimation or dap: only that field, else --default-field\n"
         "  --field-consistency F    the factor by which the collimated field and DAP / Dose (RP) may\n"
         "                           differ before they contradict each other (default 2, at least 1)\n"
         "  --bsf-method M           the BSF of the entrance skin dose: point-source (default; with\n"
         "                           dBSF-SkinDose-PointSource.dat) or design; where the point-source BSF\n"
         "                           is absent the design's is used and the event is flagged\n"
         "                           bsf_method_fallback with the reason; both BSFs are reported and the\n"
         "                           bsf_method column says which was used\n"
         "  --medium M               the medium of the entrance skin dose: skin-icrp (default), skin-icru46,\n"
         "                           tissue-icru44 or water (with MuEn-Media.dat); the medium column names it\n"
         "  --device-settings FILE   per-device target angle, inherent filtration, waveform, table\n"
         "                           transmission and the geometry the reports leave out (sid_cm,\n"
         "                           reference_point_distance_cm, skin_plane_fsd_cm, default_field_cm,\n"
         "                           shutter_plane_cm) and measured HVL1 (hvl1_mm_al = kvp:cu:hvl1, ...),\n"
         "                           keyed by Device Observer UID or manufacturer + model\n"
         "  --skin-map PREFIX        the skin-dose map of the report (one file): PREFIX.csv (u_cm, x_cm,\n"
         "                           y_cm, z_cm, dose_gy per skin point), PREFIX.png (with a colour bar in\n"
         "                           Gy and the peak marked) and PREFIX.npy (rows along y); the peak skin\n"
         "                           dose and its place on stderr, or the \"skin_map\" block of --json.\n"
         "                           Each event's field is placed by its positioner angles, Distance Source\n"
         "                           to Isocenter and table positions; the dose at each skin point has the\n"
         "                           inverse square, the table's and pad's transmission along the ray and\n"
         "                           the exact relative BSF at its place in the field\n"
         "  --phantom plane|cylinder the patient model: the table-top sheet (default) or an elliptic\n"
         "                           cylinder lying on the table\n"
         "  --grid-mm G              the map's spacing on the skin, 1 to 50 mm (default 5)\n"
         "  --patient-height-cm H, --patient-mass-kg M\n"
         "                           the patient (default 176 cm, 73 kg); the cylinder's width and\n"
         "                           thickness follow from them\n"
         "  --data DIR               the data folder\n"
         "Exit status: 0 every event computed, 1 some not (the error column says why), 2 data-file\n"
         "problem, 64 bad command line or device settings file, 65 a file is not a readable dose report\n"
         "(the others still run), 73 the output cannot be written.\n";
}

int RunDoseReportCli(const DoseReportOptions& options, const BeamCalculator& calculator, std::ostream& out,
                     std::ostream& err, const SkinMapTables& skinTables, const KeepGoing& keepGoing) {
  if (!options.skinMapPrefix.empty() && !skinTables.tables) {
    err << kProgram << ": --skin-map needs the calculator's tables\n";
    return kExitUsage;
  }
  DoseReportSettings settings = SettingsFrom(options);
  if (!options.deviceSettingsFile.empty()) {
    const DeviceSettingsFile devices = ReadDeviceSettings(options.deviceSettingsFile);
    if (!devices.ok()) {
      err << kProgram << ": device settings: " << Shown(devices.error) << "\n";
      return kExitUsage;
    }
    settings.devices = devices.entries;
  }

  bool unreadable = false;
  bool someNotComputed = false;
  if (options.json) {
    out << "{\"reports\":[";
  } else {
    bool first = true;
    for (const EventColumn& column : EventColumns()) {
      out << (first ? "" : ",") << column.name;
      first = false;
    }
    out << "\n";
  }
  bool firstReport = true;
  std::vector<std::string> notes;  // of every report, each once, for stderr at the end
  std::vector<bool> matched(settings.devices.size(), false);  // the device entries some report used
  const auto stopped = [&] {
    err << kProgram << ": stopped\n";
    return kExitStopped;
  };
  for (const std::string& file : options.files) {
    ReadResult read = ReadDoseReport(file, keepGoing);
    if (read.stopped) return stopped();
    if (!read.ok()) {
      unreadable = true;
      err << kProgram << ": " << Shown(read.error) << "\n";
      if (options.json) {
        out << (firstReport ? "" : ",") << JsonText(Json{{"file", file}, {"error", read.error}});
        firstReport = false;
      }
      continue;
    }
    for (const std::string& t : read.report->tolerated) {
      err << kProgram << ": " << Shown(file) << ": tolerated: " << Shown(t) << "\n";
    }
    for (const Flag& f : read.report->flags) err << kProgram << ": " << Shown(file) << ": " << Shown(FlagText(f)) << "\n";
    if (const DeviceEntry* entry = FindDevice(settings.devices, read.report->device)) {
      matched[static_cast<std::size_t>(entry - settings.devices.data())] = true;
    }
    // The skin-dose map weighs each event by its calculation: kept for it.
    CalculationRequest request;
    request.calculation = !options.skinMapPrefix.empty();
    ReportResult result = ComputeReportThroughTable(std::move(*read.report), settings, calculator, request,
                                                    options.skinMap, skinTables.tables, skinTables.air);
    if (keepGoing && !keepGoing()) return stopped();
    err << kProgram << ": " << Shown(file) << ": " << SummaryText(SummariseReport(result.events));
    if (result.notComputed() > 0) {
      someNotComputed = true;
      err << "; " << result.notComputed() << " not computed (see the error column)";
    }
    err << "\n";
    for (const std::string& note : NoteTexts(ReportNotes(settings, result.events))) {
      if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }
    std::optional<Value> skinValue;
    if (!options.skinMapPrefix.empty()) {
      const ReportSkinMap skinMap = SkinMapOfReport(result, settings, options.skinMap, *skinTables.tables, skinTables.air);
      const std::string& prefix = options.skinMapPrefix;
      const std::pair<std::string, std::string> files[] = {{prefix + ".csv", skin::SkinMapCsv(skinMap.map)},
                                                          {prefix + ".npy", skin::SkinMapNpy(skinMap.map)},
                                                          {prefix + ".png", skin::SkinMapPng(skinMap.map)}};
      for (const auto& [path, bytes] : files) {
        if (const Status s = WriteOutputFile(path, bytes); !s.ok()) {
          err << kProgram << ": " << Shown(s.message) << "\n";
          return kExitCannotWrite;
        }
      }
      const skin::SkinMap& m = skinMap.map;
      if (options.json) {
        skinValue = SkinMapValue(skinMap, {prefix + ".csv", prefix + ".png", prefix + ".npy"});
      } else {
        err << kProgram << ": " << Shown(file) << ": skin-dose map (" << skin::PhantomName(m.phantom) << ", "
            << MessageNumber(m.grid_mm) << " mm): peak " << MessageNumber(m.peak_Gy) << " Gy";
        if (!m.position.empty()) {
          const skin::Vec3& p = m.position[m.peakIndex];
          err << " at x " << MessageNumber(p.x) << ", y " << MessageNumber(p.y) << ", z " << MessageNumber(p.z)
              << " cm (" << skin::RegionName(m.peakRegion) << ")";
        }
        err << "; " << m.eventsUsed << " events placed, " << m.skipped.size() << " not\n";
        err << kProgram << ": " << file << ": skin-dose map patient: " << MessageNumber(skinMap.patient.height_cm)
            << " cm (" << PatientValueSourceName(skinMap.heightFrom) << "), " << MessageNumber(skinMap.mass_kg) << " kg ("
            << PatientValueSourceName(skinMap.massFrom) << ")\n";
        for (const skin::SkippedEvent& s : m.skipped) {
          err << kProgram << ": " << Shown(file) << ": skin-dose map: " << skinMap.eventNames[s.event] << " not placed: "
              << skin::SkippedText(s) << "\n";
        }
        for (const rdsr::SkinMapDefault& d : skinMap.defaultsUsed) {
          err << kProgram << ": " << Shown(file) << ": skin-dose map default: " << SkinMapDefaultText(d) << "\n";
        }
      }
    }
    if (options.json) {
      // The reports of a run are written one after another, so that only one is held at a time.
      out << (firstReport ? "" : ",") << JsonText(JsonOf(ReportValue(result, settings, skinValue ? &*skinValue : nullptr)));
      firstReport = false;
    } else {
      for (const EventResult& event : result.events) {
        bool first = true;
        for (const EventColumn& column : EventColumns()) {
          out << (first ? "" : ",") << CsvText(column.value(file, event));
          first = false;
        }
        out << "\n";
      }
      for (const DoseTotals& t : result.totals) err << kProgram << ": " << Shown(file) << ": " << TotalsText(t) << "\n";
    }
    if (const Status s = FlushChecked(out); !s.ok()) {
      err << kProgram << ": " << s.message << "\n";
      return kExitCannotWrite;
    }
  }
  // A block that matches no report's device is most often a misspelt name or UID: say so, once.
  for (std::size_t i = 0; i < matched.size(); ++i) {
    if (matched[i]) continue;
    const DeviceEntry& e = settings.devices[i];
    err << kProgram << ": device settings: " << options.deviceSettingsFile << ":" << e.line << ": the [device] block ("
        << (e.observerUid.empty() ? "manufacturer \"" + EscapedText(e.manufacturer) + "\", model \"" + EscapedText(e.model) + "\""
                                  : "observer_uid \"" + EscapedText(e.observerUid) + "\"")
        << ") matches no device of the reports read\n";
  }
  if (options.json) {
    out << "],\"settings\":" << JsonText(JsonOf(SettingsValue(settings))) << "}\n";
  } else {
    for (const std::string& note : notes) err << kProgram << ": note: " << note << "\n";
  }
  if (const Status s = FlushChecked(out); !s.ok()) {
    err << kProgram << ": " << s.message << "\n";
    return kExitCannotWrite;
  }
  if (unreadable) return kExitNotADoseReport;
  return someNotComputed ? 1 : 0;
}

int RunDoseReportMode(const std::vector<std::string>& arguments, const std::string& programPath, std::ostream& out,
                      std::ostream& err) {
  const DoseReportParse parsed = ParseDoseReportCommandLine(arguments);
  if (parsed.ok() && parsed.options.help) {
    out << DoseReportUsageText();
    if (const Status s = FlushChecked(out); !s.ok()) {
      err << kProgram << ": " << s.message << "\n";
      return kExitCannotWrite;
    }
    return kExitDone;
  }
  if (parsed.refused) {
    err << kProgram << ": input refused: " << parsed.error << "\n";
    return kExitRefused;
  }
  if (!parsed.ok()) {
    err << kProgram << ": " << parsed.error << "\n\n" << DoseReportUsageText();
    return kExitUsage;
  }
  CliOptions sessionOptions;
  sessionOptions.dataDirectory = parsed.options.dataDirectory;
  Session session;
  if (const int status = LoadSession(sessionOptions, programPath, session, err); status != kExitDone) return status;
  if (!session.air) {
    err << kProgram << ": note: the data folder \"" << session.DirectoryName() << "\" has no " << kAirCoefficientFileName
        << ": no HVL1, skin-air ratio or entrance skin dose\n";
  }
  return RunDoseReportCli(parsed.options,
                          CalculatorOver(session.tables, session.Air(), session.PointSource(), parsed.options.bsfMethod,
                                         parsed.options.medium),
                          out, err, SkinMapTables{&session.tables, session.Air()});
}

}  // namespace dbsf::cli
