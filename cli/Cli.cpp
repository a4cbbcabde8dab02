#include "Cli.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "AirCoefficients.h"
#include "BeamQuality.h"
#include "CliOutput.h"
#include "NumberText.h"

namespace dbsf::cli {
namespace {

constexpr const char* kProgram = "dbsf-cli";

// What every case reads: the data tables and, if the folder has them, the air coefficients.
struct Session {
  std::string dataDirectory;
  DataTables tables{};
  std::optional<AirCoefficients> air;
};

int LoadSession(const CliOptions& options, const std::string& programPath, Session& session, std::ostream& err) {
  session.dataDirectory = FindDataDirectory(options.dataDirectory, programPath);
  if (Status s = LoadDataTables(session.dataDirectory, session.tables); !s.ok()) {
    err << kProgram << ": data file problem: " << s.message << "\n";
    return kExitDataFile;
  }
  if (Status s = LoadAirCoefficients(session.dataDirectory, session.air); !s.ok()) {
    err << kProgram << ": data file problem: " << s.message << "\n";
    return kExitDataFile;
  }
  return kExitDone;
}

std::int16_t WaveformOf(const CaseInputs& inputs, const CaseInputs* fallback) {
  if (inputs.waveform) return *inputs.waveform;
  if (fallback && fallback->waveform) return *fallback->waveform;
  return 1;
}

FieldOption FieldOf(const CaseInputs& inputs, const CaseInputs* fallback) {
  if (inputs.field) return *inputs.field;
  if (fallback && fallback->field) return *fallback->field;
  return FieldOption::Option6;  // "30 x 30 cm", selected at start-up
}

std::string RefusalText(const Outcome& outcome) {
  std::string text = outcome.message;
  if (outcome.box) {
    std::string option = InfoOf(*outcome.box).cliName;
    for (char& c : option) {
      if (c == '_') c = '-';
    }
    text += " (--" + option + ")";
  }
  return text;
}

std::optional<BeamQuality> QualityOf(const Session& session, const Calculator& calculator) {
  if (!session.air) return std::nullopt;
  return ComputeBeamQuality(calculator.Spectrum(), calculator.Settings().TubeVoltage, session.tables,
                            session.air->MuEnAir);
}

std::string Short(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// How one case ended: the refusal, or a calculation that ran; with --hvl1 also the target as the
// box rule read it and the added aluminium the search found.
struct CaseResult {
  std::string error;  // empty: the calculation ran and its results are in the calculator
  std::optional<double> hvl1Target_mm;
  std::optional<double> foundAddedAl_cm;
  bool ok() const { return error.empty(); }
};

// The HVL1 the spectrum model gives for `settings` with `addedAl_cm` of added aluminium.
std::optional<double> ModelledHvl1_mm(const Session& session, CalculationSettings settings, double addedAl_cm) {
  settings.AddedAl = addedAl_cm;
  BinArray spectrum{};
  const double total = ComputeSpectrum(settings, session.tables, spectrum);
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  const auto quality = ComputeBeamQuality(spectrum, settings.TubeVoltage, session.tables, session.air->MuEnAir);
  if (!quality) return std::nullopt;
  return quality->Hvl1_mmAl;
}

// The calculation command as the window runs it: defaults, the given boxes committed as typed,
// the waveform option, then the calculation with the selected field-size option. With an HVL1
// target the added-aluminium box is not committed: the filter comes from the search over the
// committed settings instead. A search that fails refuses the case; it never falls back to the
// box's filter.
CaseResult RunCase(Calculator& calculator, const Session& session, const CaseInputs& inputs,
                   const CaseInputs* fallback) {
  CaseResult result;
  const std::optional<std::string> hvl1Text = Hvl1TextOf(inputs, fallback);
  const std::size_t addedAl = *BoxIndexByName("added_al");
  calculator.SetDefaultSettings();
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (hvl1Text && i == addedAl) continue;
    if (inputs.boxTexts[i] || (fallback && fallback->boxTexts[i])) {
      calculator.CommitBox(boxes[i].box, BoxText(inputs, i, fallback));
    }
  }
  calculator.SetRectification(WaveformOf(inputs, fallback));
  const FieldOption field = FieldOf(inputs, fallback);
  const auto refused = [&](const Outcome& outcome) {
    Outcome shown = outcome;
    if (hvl1Text && shown.box == Boxes()[addedAl].box) shown.box.reset();  // no such box was given
    result.error = RefusalText(shown);
  };
  if (!hvl1Text) {
    if (const Outcome outcome = calculator.Calculate(field); !outcome.ok()) refused(outcome);
    return result;
  }

  if (!session.air) {
    result.error = std::string("the HVL1 search needs the air coefficients, and the data folder \"") +
                   (session.dataDirectory.empty() ? "." : session.dataDirectory) + "\" has no " +
                   kAirCoefficientFileName + " (--hvl1)";
    return result;
  }
  const double target = ReadBoxNumber(*hvl1Text);
  if (!std::isfinite(target)) {
    result.error = "the value of hvl1 is not a finite number (--hvl1)";
    return result;
  }
  result.hvl1Target_mm = target;
  // The limits of the model and the plausibility check first, on the unfiltered beam: a setting
  // the calculator refuses is reported as itself, not as an HVL1 out of reach.
  calculator.MutableSettings().AddedAl = 0;
  if (const Outcome outcome = calculator.Calculate(field); !outcome.ok()) {
    refused(outcome);
    return result;
  }
  const CalculationSettings committed = calculator.Settings();
  const auto found = FindAddedAlForHvl1_cm(committed, session.tables, session.air->MuEnAir, target);
  if (!found) {
    const auto lowest = ModelledHvl1_mm(session, committed, 0);
    const auto highest = ModelledHvl1_mm(session, committed, kMaxAddedAlForHvl1_cm);
    const std::string most = Short(10 * kMaxAddedAlForHvl1_cm);
    if (lowest && highest) {
      result.error = "no added aluminium from 0 to " + most + " mm gives an HVL1 of " + Short(target) +
                     " mm Al: with these settings the modelled HVL1 reaches from " + Short(*lowest) +
                     " mm Al (0 mm added) to " + Short(*highest) + " mm Al (" + most + " mm added) (--hvl1)";
    } else {
      result.error = "the modelled spectrum has no HVL1 for these settings, so no added aluminium can be "
                     "found for it (--hvl1)";
    }
    return result;
  }
  result.foundAddedAl_cm = *found;
  calculator.MutableSettings().AddedAl = *found;
  if (const Outcome outcome = calculator.Calculate(field); !outcome.ok()) refused(outcome);
  return result;
}

const char* WaveformName(std::int16_t code) {
  switch (code) {
    case 1: return "constant potential / inverter";
    case 2: return "three-phase 12-peak";
    case 3: return "single-phase full-wave";
    default: return "unknown waveform";
  }
}

// Writes one output file; false (with the message on err) when it cannot be written.
template <class Write>
bool WriteFile(const std::string& path, std::ostream& err, Write write) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    err << kProgram << ": cannot write \"" << path << "\": " << std::strerror(errno) << "\n";
    return false;
  }
  write(file);
  file.flush();
  if (!file) {
    err << kProgram << ": writing \"" << path << "\" failed\n";
    return false;
  }
  return true;
}

void PrintText(std::ostream& out, const Calculator& calculator, FieldOption field, const CaseResult& result,
               const std::optional<BeamQuality>& quality) {
  const CalculationSettings& s = calculator.Settings();
  const int side = static_cast<int>(FullSideOf(field));
  out << "BSF at the beam centre: " << calculator.CentralBsfText() << "\n";
  out << "  " << Short(s.TubeVoltage) << " kV, target " << Short(s.TargetAngle) << " deg, filters "
      << Short(10 * s.InherentAl) << " mm Al inherent + " << Short(10 * s.AddedAl) << " mm Al + "
      << Short(10 * s.AddedCu) << " mm Cu, " << WaveformName(s.Rectification) << "\n";
  out << "  field " << side << " x " << side << " cm at FSD " << Short(s.FocusSurfaceDistance) << " cm\n";
  if (result.foundAddedAl_cm) {
    out << "  added Al for HVL1 " << Short(*result.hvl1Target_mm) << " mm: "
        << FormatFixed(10 * *result.foundAddedAl_cm, 3) << " mm\n";
  }
  if (quality) {
    out << "  HVL1 " << FormatFixed(quality->Hvl1_mmAl, 3) << " mm Al\n";
    out << "  HVL2 " << FormatFixed(quality->Hvl2_mmAl, 3) << " mm Al\n";
    out << "  mean energy " << FormatFixed(quality->MeanEnergy_keV, 2) << " keV\n";
  }
}

void PrintJson(std::ostream& out, const Session& session, const Calculator& calculator, const CaseInputs& inputs,
               FieldOption field, const CaseResult& result, const std::optional<BeamQuality>& quality) {
  const CalculationSettings& s = calculator.Settings();
  const CentralBsfResult& c = calculator.Central();
  std::ostringstream j;
  j << "{\n";
  j << "  \"central_bsf\": " << JsonNumber(c.CentralBsf) << ",\n";
  j << "  \"central_bsf_text\": " << JsonString(calculator.CentralBsfText()) << ",\n";
  j << "  \"top_grid_index\": " << c.TopGridIndex << ",\n";
  j << "  \"field_size_cm\": " << JsonNumber(calculator.FieldSize().value_or(0)) << ",\n";
  j << "  \"half_field_mm\": " << JsonNumber(calculator.HalfFieldMm().value_or(0)) << ",\n";
  j << "  \"distribution_ready\": " << calculator.DistributionReady() << ",\n";
  j << "  \"settings\": {";
  const auto& boxes = Boxes();
  const char* fieldNames[8] = {"TargetAngle", "InherentAl", "AddedAl", "AddedCu",
                               "TubeVoltage", "FocusReceptorDistance", "FocusSurfaceDistance", "SubjectThickness"};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    j << (i ? ", " : "") << JsonString(fieldNames[i]) << ": " << JsonNumber(s.*boxes[i].field);
  }
  j << ", \"Rectification\": " << s.Rectification << ", \"FieldOption\": " << static_cast<int>(field) << "},\n";
  j << "  \"inputs\": {";
  const std::optional<std::string> hvl1Text = Hvl1TextOf(inputs);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const bool searched = hvl1Text && i == *BoxIndexByName("added_al");  // the box was not used
    j << JsonString(boxes[i].cliName) << ": " << (searched ? "null" : JsonString(BoxText(inputs, i))) << ", ";
  }
  j << "\"hvl1\": " << (hvl1Text ? JsonString(*hvl1Text) : "null") << ", ";
  j << "\"waveform\": " << s.Rectification << ", \"field\": " << static_cast<int>(field) << "},\n";
  j << "  \"data_directory\": " << JsonString(session.dataDirectory.empty() ? "." : session.dataDirectory) << ",\n";
  j << "  \"beam_quality\": ";
  if (quality) {
    j << "{\"hvl1_mm_al\": " << JsonNumber(quality->Hvl1_mmAl) << ", \"hvl2_mm_al\": " << JsonNumber(quality->Hvl2_mmAl)
      << ", \"mean_energy_keV\": " << JsonNumber(quality->MeanEnergy_keV) << "},\n";
  } else {
    j << "null,\n";
  }
  const auto numberOrNull = [](const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; };
  j << "  \"hvl1_mm_al\": " << numberOrNull(quality ? std::optional(quality->Hvl1_mmAl) : std::nullopt) << ",\n";
  j << "  \"hvl2_mm_al\": " << numberOrNull(quality ? std::optional(quality->Hvl2_mmAl) : std::nullopt) << ",\n";
  j << "  \"mean_energy_kev\": " << numberOrNull(quality ? std::optional(quality->MeanEnergy_keV) : std::nullopt)
    << ",\n";
  j << "  \"hvl1_target_mm_al\": " << numberOrNull(result.hvl1Target_mm) << ",\n";
  j << "  \"added_al_mm_for_hvl1\": "
    << numberOrNull(result.foundAddedAl_cm ? std::optional(10 * *result.foundAddedAl_cm) : std::nullopt) << ",\n";
  j << "  \"dose_weight_total\": " << JsonNumber(c.DoseWeightTotal) << ",\n";
  j << "  \"central_bsf_at_grid\": " << JsonArray(c.CentralBsfAtGrid) << ",\n";
  j << "  \"spectrum\": " << JsonArray(calculator.Spectrum()) << ",\n";
  j << "  \"dose_weight\": " << JsonArray(c.DoseWeight) << "\n";
  j << "}\n";
  out << j.str();
}

int RunSingle(const CliOptions& options, const std::string& programPath, std::ostream& out, std::ostream& err) {
  Session session;
  if (int status = LoadSession(options, programPath, session, err); status != kExitDone) return status;

  Calculator calculator(session.tables);
  const CaseResult result = RunCase(calculator, session, options.inputs, nullptr);
  if (!result.ok()) {
    err << kProgram << ": input refused: " << result.error << "\n";
    return kExitRefused;
  }
  const FieldOption field = FieldOf(options.inputs, nullptr);
  const auto quality = QualityOf(session, calculator);

  if (!options.mapFile.empty()) {
    const Outcome map = calculator.ComputeDistribution(field);
    if (!map.ok()) {
      err << kProgram << ": input refused: " << RefusalText(map) << "\n";
      return kExitRefused;
    }
    calculator.SetDistributionReady(1);
    if (!WriteFile(options.mapFile, err, [&](std::ostream& f) { WriteMapCsv(f, calculator.RelBsfMap()); })) {
      return kExitCannotWrite;
    }
  }
  if (!options.spectrumFile.empty()) {
    const auto write = [&](std::ostream& f) { WriteSpectrumCsv(f, calculator.Spectrum(), calculator.Central().DoseWeight); };
    if (!WriteFile(options.spectrumFile, err, write)) return kExitCannotWrite;
  }

  if (options.json) {
    PrintJson(out, session, calculator, options.inputs, field, result, quality);
  } else {
    PrintText(out, calculator, field, result, quality);
  }
  return kExitDone;
}

// --- batch -------------------------------------------------------------------------------------

enum class Column { Box, Waveform, Field, Hvl1 };
struct BatchColumn {
  Column kind;
  std::size_t box = 0;
};

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

constexpr const char* kBatchInputNames[] = {"kv",    "angle", "inherent_al", "added_al", "added_cu",
                                            "waveform", "field", "fsd",     "fid",      "thickness"};

int RunBatch(const CliOptions& options, const std::string& programPath, std::ostream& out, std::ostream& err) {
  std::ifstream file(options.batchFile, std::ios::binary);
  if (!file) {
    err << kProgram << ": cannot open the batch file \"" << options.batchFile << "\": " << std::strerror(errno) << "\n";
    return kExitUsage;
  }
  const std::string where = "\"" + options.batchFile + "\" line ";
  std::string line;
  std::vector<std::string> cells;
  std::string cause;
  if (!std::getline(file, line)) {
    err << kProgram << ": " << where << "1: the batch file is empty; its first line names the columns\n";
    return kExitUsage;
  }
  if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!SplitCsvLine(line, cells, cause)) {
    err << kProgram << ": " << where << "1: " << cause << "\n";
    return kExitUsage;
  }
  std::vector<BatchColumn> columns;
  std::vector<std::string> seen;
  for (const std::string& raw : cells) {
    std::string name = Trim(raw);
    for (char& c : name) {
      if (c == '-') c = '_';
    }
    BatchColumn column{Column::Box};
    if (name == "waveform") {
      column.kind = Column::Waveform;
    } else if (name == "field") {
      column.kind = Column::Field;
    } else if (name == "hvl1") {
      column.kind = Column::Hvl1;
    } else if (auto box = BoxIndexByName(name)) {
      column.box = *box;
    } else {
      err << kProgram << ": " << where << "1: unknown column \"" << raw
          << "\"; the columns are kv, angle, inherent_al, added_al, hvl1, added_cu, waveform, field, fsd, "
             "fid, thickness\n";
      return kExitUsage;
    }
    for (const std::string& other : seen) {
      if (other == name) {
        err << kProgram << ": " << where << "1: the column \"" << name << "\" is named twice\n";
        return kExitUsage;
      }
    }
    seen.push_back(name);
    columns.push_back(column);
  }

  Session session;
  if (int status = LoadSession(options, programPath, session, err); status != kExitDone) return status;
  Calculator calculator(session.tables);

  out << "line";
  for (const char* name : kBatchInputNames) out << ',' << name;
  out << ",central_bsf,central_bsf_text,hvl1_mm_al,hvl2_mm_al,mean_energy_keV,hvl1_target,added_al_mm_found,error\n";

  int status = kExitDone;
  for (long lineNumber = 2; std::getline(file, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;

    CaseInputs inputs;
    std::string error;
    cause.clear();
    if (!SplitCsvLine(line, cells, cause)) {
      error = cause;
    } else if (cells.size() != columns.size()) {
      error = std::to_string(cells.size()) + " cells where the header names " + std::to_string(columns.size());
    } else {
      for (std::size_t c = 0; c < columns.size() && error.empty(); ++c) {
        const std::string cell = Trim(cells[c]);
        if (cell.empty()) continue;  // an empty cell takes the default, like a missing column
        switch (columns[c].kind) {
          case Column::Box: inputs.boxTexts[columns[c].box] = cells[c]; break;
          case Column::Hvl1: inputs.hvl1Text = cells[c]; break;
          case Column::Waveform:
            inputs.waveform = ParseWaveform(cell);
            if (!inputs.waveform) error = "waveform must be 1, 2 or 3, not \"" + cell + "\"";
            break;
          case Column::Field:
            inputs.field = ParseField(cell);
            if (!inputs.field) error = "field must be 10, 20, 30 or 40, not \"" + cell + "\"";
            break;
        }
      }
    }

    if (error.empty() && inputs.hvl1Text && inputs.boxTexts[*BoxIndexByName("added_al")]) {
      error = "hvl1 and added_al are both given; give the measured HVL1 or the added filter, not both";
    }

    const bool inputsValid = error.empty();
    const std::optional<std::string> hvl1Text = Hvl1TextOf(inputs, &options.inputs);
    std::optional<BeamQuality> quality;
    CaseResult result;
    if (inputsValid) {
      result = RunCase(calculator, session, inputs, &options.inputs);
      if (result.ok()) {
        quality = QualityOf(session, calculator);
      } else {
        error = "input refused: " + result.error;
      }
    }

    // The row: the inputs as the case used them (a bad row: its cells as written), then the
    // results or the cause.
    std::ostringstream row;
    row << lineNumber;
    const bool cellsRead = cause.empty() && cells.size() == columns.size();
    const auto cellOf = [&](std::string_view name) {
      std::string text;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (seen[c] == name) text = cells[c];
      }
      return text;
    };
    for (const char* name : kBatchInputNames) {
      std::string text;
      if (inputsValid) {
        if (std::string_view(name) == "added_al" && hvl1Text) {
          text.clear();  // the box was not used: the filter found is in added_al_mm_found
        } else if (std::string_view(name) == "waveform") {
          text = std::to_string(WaveformOf(inputs, &options.inputs));
        } else if (std::string_view(name) == "field") {
          text = std::to_string(static_cast<int>(FieldOf(inputs, &options.inputs)));
        } else {
          text = BoxText(inputs, *BoxIndexByName(name), &options.inputs);
        }
      } else if (cellsRead) {
        text = cellOf(name);
      }
      row << ',' << CsvCell(text);
    }
    const std::string targetText = inputsValid ? hvl1Text.value_or("") : cellsRead ? cellOf("hvl1") : "";
    if (error.empty()) {
      row << ',' << FullPrecision(calculator.CentralBsf()) << ',' << calculator.CentralBsfText();
      if (quality) {
        row << ',' << FullPrecision(quality->Hvl1_mmAl) << ',' << FullPrecision(quality->Hvl2_mmAl) << ','
            << FullPrecision(quality->MeanEnergy_keV);
      } else {
        row << ",,,";
      }
      row << ',' << CsvCell(targetText) << ','
          << (result.foundAddedAl_cm ? FullPrecision(10 * *result.foundAddedAl_cm) : "") << ",\n";
    } else {
      row << ",,,,," << ',' << CsvCell(targetText) << ",," << CsvCell(error) << "\n";
      err << kProgram << ": " << where << lineNumber << ": " << error << "\n";
      status = kExitRefused;
    }
    out << row.str();
  }
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, const std::string& programPath, std::ostream& out,
           std::ostream& err) {
  const ParseResult parsed = ParseCommandLine(arguments);
  if (parsed.ok() && parsed.options.help) {
    out << UsageText();
    return kExitDone;
  }
  if (!parsed.ok()) {
    err << kProgram << ": " << parsed.error << "\n\n" << UsageText();
    return kExitUsage;
  }
  if (!parsed.options.batchFile.empty()) return RunBatch(parsed.options, programPath, out, err);
  return RunSingle(parsed.options, programPath, out, err);
}

}  // namespace dbsf::cli
