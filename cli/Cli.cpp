#include "Cli.h"

#include <cerrno>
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

// The calculation command as the window runs it: defaults, the given boxes committed as typed,
// the waveform option, then the calculation with the selected field-size option.
Outcome RunCase(Calculator& calculator, const CaseInputs& inputs, const CaseInputs* fallback) {
  calculator.SetDefaultSettings();
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (inputs.boxTexts[i] || (fallback && fallback->boxTexts[i])) {
      calculator.CommitBox(boxes[i].box, BoxText(inputs, i, fallback));
    }
  }
  calculator.SetRectification(WaveformOf(inputs, fallback));
  return calculator.Calculate(FieldOf(inputs, fallback));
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

const char* WaveformName(std::int16_t code) {
  switch (code) {
    case 1: return "constant potential / inverter";
    case 2: return "three-phase 12-peak";
    case 3: return "single-phase full-wave";
    default: return "unknown waveform";
  }
}

std::string Short(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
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

void PrintText(std::ostream& out, const Calculator& calculator, FieldOption field,
               const std::optional<BeamQuality>& quality) {
  const CalculationSettings& s = calculator.Settings();
  const int side = static_cast<int>(FullSideOf(field));
  out << "BSF at the beam centre: " << calculator.CentralBsfText() << "\n";
  out << "  " << Short(s.TubeVoltage) << " kV, target " << Short(s.TargetAngle) << " deg, filters "
      << Short(10 * s.InherentAl) << " mm Al inherent + " << Short(10 * s.AddedAl) << " mm Al + "
      << Short(10 * s.AddedCu) << " mm Cu, " << WaveformName(s.Rectification) << "\n";
  out << "  field " << side << " x " << side << " cm at FSD " << Short(s.FocusSurfaceDistance) << " cm\n";
  if (quality) {
    out << "  HVL1 " << FormatFixed(quality->Hvl1_mmAl, 3) << " mm Al, HVL2 " << FormatFixed(quality->Hvl2_mmAl, 3)
        << " mm Al, mean energy " << FormatFixed(quality->MeanEnergy_keV, 2) << " keV\n";
  }
}

void PrintJson(std::ostream& out, const Session& session, const Calculator& calculator, const CaseInputs& inputs,
               FieldOption field, const std::optional<BeamQuality>& quality) {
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
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    j << JsonString(boxes[i].cliName) << ": " << JsonString(BoxText(inputs, i)) << ", ";
  }
  j << "\"waveform\": " << s.Rectification << ", \"field\": " << static_cast<int>(field) << "},\n";
  j << "  \"data_directory\": " << JsonString(session.dataDirectory.empty() ? "." : session.dataDirectory) << ",\n";
  j << "  \"beam_quality\": ";
  if (quality) {
    j << "{\"hvl1_mm_al\": " << JsonNumber(quality->Hvl1_mmAl) << ", \"hvl2_mm_al\": " << JsonNumber(quality->Hvl2_mmAl)
      << ", \"mean_energy_keV\": " << JsonNumber(quality->MeanEnergy_keV) << "},\n";
  } else {
    j << "null,\n";
  }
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
  const Outcome outcome = RunCase(calculator, options.inputs, nullptr);
  if (!outcome.ok()) {
    err << kProgram << ": input refused: " << RefusalText(outcome) << "\n";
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
    PrintJson(out, session, calculator, options.inputs, field, quality);
  } else {
    PrintText(out, calculator, field, quality);
  }
  return kExitDone;
}

// --- batch -------------------------------------------------------------------------------------

enum class Column { Box, Waveform, Field };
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
    } else if (auto box = BoxIndexByName(name)) {
      column.box = *box;
    } else {
      err << kProgram << ": " << where << "1: unknown column \"" << raw
          << "\"; the columns are kv, angle, inherent_al, added_al, added_cu, waveform, field, fsd, fid, "
             "thickness\n";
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
  out << ",central_bsf,central_bsf_text,hvl1_mm_al,hvl2_mm_al,mean_energy_keV,error\n";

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

    const bool inputsValid = error.empty();
    std::optional<BeamQuality> quality;
    if (inputsValid) {
      const Outcome outcome = RunCase(calculator, inputs, &options.inputs);
      if (outcome.ok()) {
        quality = QualityOf(session, calculator);
      } else {
        error = "input refused: " + RefusalText(outcome);
      }
    }

    // The row: the inputs as the case used them (a bad row: its cells as written), then the
    // results or the cause.
    std::ostringstream row;
    row << lineNumber;
    const bool cellsRead = cause.empty() && cells.size() == columns.size();
    for (const char* name : kBatchInputNames) {
      std::string text;
      if (inputsValid) {
        if (std::string_view(name) == "waveform") {
          text = std::to_string(WaveformOf(inputs, &options.inputs));
        } else if (std::string_view(name) == "field") {
          text = std::to_string(static_cast<int>(FieldOf(inputs, &options.inputs)));
        } else {
          text = BoxText(inputs, *BoxIndexByName(name), &options.inputs);
        }
      } else if (cellsRead) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          if (seen[c] == name) text = cells[c];
        }
      }
      row << ',' << CsvCell(text);
    }
    if (error.empty()) {
      row << ',' << FullPrecision(calculator.CentralBsf()) << ',' << calculator.CentralBsfText();
      if (quality) {
        row << ',' << FullPrecision(quality->Hvl1_mmAl) << ',' << FullPrecision(quality->Hvl2_mmAl) << ','
            << FullPrecision(quality->MeanEnergy_keV);
      } else {
        row << ",,,";
      }
      row << ",\n";
    } else {
      row << ",,,,,," << CsvCell(error) << "\n";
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
