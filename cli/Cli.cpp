#include "Cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <malloc.h>

#include "AirCoefficients.h"
#include "BeamCalculation.h"
#include "CliOutput.h"
#include "CliSession.h"
#include "NumberText.h"
#include "OutputFile.h"
#include "OutputTargets.h"
#include "ProgramInfo.h"
#include "ThreadCrew.h"
#include "WorkPool.h"
#ifdef DBSF_HAVE_RDSR
#include "DoseReportCli.h"
#endif

namespace dbsf::cli {
namespace {

const char* WaveformName(std::int16_t code) {
  switch (code) {
    case 1: return "constant potential / inverter";
    case 2: return "three-phase 12-peak";
    case 3: return "single-phase full-wave";
    default: return "unknown waveform";
  }
}

std::string FieldDescription(const Field& field) {
  if (field.IsCircle()) return "circular field " + MessageNumber(field.width_cm) + " cm in diameter";
  return "field " + MessageNumber(field.width_cm) + " x " + MessageNumber(field.height_cm) + " cm";
}

}  // namespace

int LoadSession(const CliOptions& options, const std::string& programPath, Session& session, std::ostream& err) {
  if (const Status s = dbsf::LoadSession(options.dataDirectory, programPath, options.bsfMethod, session); !s.ok()) {
    err << kProgram << ": " << s.message << "\n";
    return kExitDataFile;
  }
  session.medium = options.medium;
  return kExitDone;
}

namespace {

// Writes one output file whole or not at all (WriteOutputFile); false (with the message on err)
// when it cannot be written.
bool WriteText(const std::string& path, std::ostream& err, std::string_view content) {
  if (const Status s = WriteOutputFile(path, content); !s.ok()) {
    err << kProgram << ": " << s.message << "\n";
    return false;
  }
  return true;
}
template <class Write>
bool WriteFile(const std::string& path, std::ostream& err, Write write) {
  std::ostringstream content;
  write(content);
  return WriteText(path, err, content.view());
}

// Standard output flushed and checked; false (with the message on err) when it failed.
bool FlushOutput(std::ostream& out, std::ostream& err) {
  if (const Status s = FlushChecked(out); !s.ok()) {
    err << kProgram << ": " << s.message << "\n";
    return false;
  }
  return true;
}

// The files the run reads, which no output may replace.
std::vector<NamedFile> FilesRead(const std::string& dataDirectory, const std::string& batchFile) {
  const auto inData = [&](const char* name) {
    return dataDirectory.empty() ? std::string(name) : (std::filesystem::path(dataDirectory) / name).string();
  };
  std::vector<NamedFile> files;
  for (const char* name : {kDiffBsfFileName, kCoefficientFileName, kAirCoefficientFileName}) {
    files.push_back({"the data file", inData(name)});
  }
  if (!batchFile.empty()) files.push_back({"the batch file", batchFile});
  return files;
}

// Outputs on one file, or on a file the run reads: refused before anything is computed.
bool CheckOutputs(const CliOptions& options, const std::string& programPath, std::ostream& err) {
  std::vector<NamedFile> outputs;
  if (!options.mapFile.empty()) outputs.push_back({"--map", options.mapFile});
  if (!options.spectrumFile.empty()) outputs.push_back({"--spectrum", options.spectrumFile});
  const std::string refusal =
      CheckOutputTargets(outputs, FilesRead(FindDataDirectory(options.dataDirectory, programPath), options.batchFile));
  if (refusal.empty()) return true;
  err << kProgram << ": " << refusal << "\n";
  return false;
}

// A data folder's air file that gives no half-value layer for a beam it should give one for.
std::string AirFileGivesNoHvl(const Session& session, const BeamReport& report) {
  if (!session.air || report.quality) return {};
  const std::string path = session.dataDirectory.empty()
                               ? std::string(kAirCoefficientFileName)
                               : (std::filesystem::path(session.dataDirectory) / kAirCoefficientFileName).string();
  return "\"" + path + "\": the air coefficients give no half-value layer for this beam";
}

}  // namespace

namespace {

Json JsonOf(const ResultValue& v) {
  switch (v.kind) {
    case ResultValue::Kind::Absent:
    case ResultValue::Kind::Null: return nullptr;
    case ResultValue::Kind::Number: return JsonValue(v.number);
    case ResultValue::Kind::Integer: return v.integer;
    case ResultValue::Kind::Flag: return v.flag;
    case ResultValue::Kind::Text: return v.text;
    case ResultValue::Kind::Numbers: return JsonArray(v.numbers);
    case ResultValue::Kind::Object: {
      Json object = Json::object();
      for (const auto& [key, member] : v.members) {
        if (member.kind != ResultValue::Kind::Absent) object[key] = JsonOf(member);
      }
      return object;
    }
  }
  return nullptr;
}

// A result as a batch cell: a number at full precision, a flag yes or no, empty for none.
std::string BatchCell(const ResultValue& v) {
  switch (v.kind) {
    case ResultValue::Kind::Number: return FullPrecision(v.number);
    case ResultValue::Kind::Integer: return std::to_string(v.integer);
    case ResultValue::Kind::Flag: return v.flag ? "yes" : "no";
    case ResultValue::Kind::Text: return CsvCell(v.text);
    default: return {};
  }
}

// The batch's result columns, in their order; those of the map only with it.
std::vector<const ResultInfo*> BatchResults(bool withMap = true) {
  static const std::vector<const ResultInfo*> rows = ResultsInPlaceOrder(&ResultInfo::batchPlace);
  std::vector<const ResultInfo*> out;
  for (const ResultInfo* info : rows) {
    if (withMap || !info->batchWithMapOnly) out.push_back(info);
  }
  return out;
}

// The batch's own column beside the beam's inputs: which map the row's edge and corner are read
// from.
constexpr const char* kMapMethodColumn = "map_method";

}  // namespace

void PrintText(std::ostream& out, const ResultSource& source) {
  const BeamReport& report = source.report;
  const BeamCalculation& c = report.calculation;
  const CalculationSettings& s = c.beam.settings;
  out << "BSF at the beam centre: " << c.CentralBsfText << "\n";
  if (c.beam.monoEnergy_keV) {
    out << "  monoenergetic beam of " << MessageNumber(*c.beam.monoEnergy_keV) << " keV\n";
  } else {
    out << "  " << MessageNumber(s.TubeVoltage) << " kV, target " << MessageNumber(s.TargetAngle) << " deg, filters "
        << MessageNumber(10 * s.InherentAl) << " mm Al inherent + " << MessageNumber(10 * s.AddedAl) << " mm Al + "
        << MessageNumber(10 * s.AddedCu) << " mm Cu, " << WaveformName(s.Rectification) << "\n";
  }
  out << "  " << FieldDescription(c.beam.field) << " at FSD " << MessageNumber(s.FocusSurfaceDistance) << " cm\n";
  if (!c.beam.checkPlausibility) {
    out << "  plausibility check (subject thickness against FID - FSD) not run: neither --fid nor --thickness was "
           "given\n";
  }
  if (report.pointSource.CentralBsfPointSource) {
    out << "  point-source BSF at the beam centre (divergent beam from the focus): "
        << FormatFixed(*report.pointSource.CentralBsfPointSource, 3) << "\n";
  } else {
    out << "  no point-source BSF: " << report.pointSource.absentBecause << "\n";
  }
  if (c.FoundAddedAl_cm) {
    out << "  added Al for HVL1 " << MessageNumber(*c.beam.hvl1Target_mmAl) << " mm: " << FormatFixed(10 * *c.FoundAddedAl_cm, 3)
        << " mm\n";
  }
  for (const ResultInfo& info : BeamResults()) {
    if (!info.textCaption) continue;
    const ResultValue value = info.value(source);
    if (value.IsNull()) continue;
    out << "  " << info.textCaption << " " << FormatFixed(value.number, info.digits) << " " << info.unit << "\n";
  }
  const SkinDose& skin = report.skinDose;
  if (skin.SkinAirMuEnRatio) {
    out << "  (mu_en/rho) medium/air " << FormatFixed(*skin.SkinAirMuEnRatio, 4) << ", medium "
        << DoseMediumName(skin.medium) << "\n";
    if (skin.EntranceSkinDose_mGy) {
      out << "  entrance skin dose " << FormatFixed(*skin.EntranceSkinDose_mGy, 3) << " mGy (air kerma "
          << MessageNumber(*c.beam.airKerma_mGy) << " mGy, " << BsfMethodName(report.bsfMethodUsed) << " BSF "
          << FormatFixed(report.OutputBsf(), 3) << ")\n";
      if (skin.EntranceSurfaceAirKerma_mGy) {
        out << "  entrance-surface air kerma " << FormatFixed(*skin.EntranceSurfaceAirKerma_mGy, 3) << " mGy\n";
      }
      if (report.bsfMethodRequested != report.bsfMethodUsed) {
        out << "  (the point-source BSF was asked for and is absent, so the design's BSF was used)\n";
      }
    }
  } else {
    out << "  no skin dose: " << skin.absentBecause << "\n";
  }
}

void PrintJson(std::ostream& out, const ResultSource& source) {
  Json j;
  for (const ResultInfo& info : BeamResults()) {
    if (!info.json) continue;
    const ResultValue value = info.value(source);
    if (value.kind != ResultValue::Kind::Absent) j[info.key] = JsonOf(value);
  }
  std::ostringstream text;
  WriteJsonLines(text, j);
  out << text.str();
}

namespace {

// Beyond this many threads a map gains nothing more: its work (the sides, the rows and the text,
// about 3 ms on one core) is then shorter than what the extra threads cost to start and to wake.
constexpr unsigned kMapThreadsUseful = 8;

// The crew of a map's helpers, one per count asked for, kept for the whole process: its threads
// end with the process instead of being joined after each map (a join waits for the thread to hand
// its stack back, about half a millisecond for seven here, as long as the map's text takes on eight
// threads). Held under its lock while a map uses it, since a crew serves one loop at a time.
struct MapCrew {
  std::unique_lock<std::mutex> lock;
  ThreadCrew* crew = nullptr;
};
MapCrew MapCrewOf(unsigned helpers) {
  static auto* const mutex = new std::mutex;
  static auto* const crews = new std::map<unsigned, ThreadCrew*>;
  MapCrew out{std::unique_lock(*mutex), nullptr};
  ThreadCrew*& crew = (*crews)[helpers];
  if (!crew) crew = new ThreadCrew(helpers);
  out.crew = crew;
  return out;
}

int RunSingle(const CliOptions& options, const std::string& programPath, std::ostream& out, std::ostream& err) {
  if (!CheckOutputs(options, programPath, err)) return kExitUsage;
  if (!options.mapFile.empty()) {
    // Large blocks from the heap, and kept there when freed: the map's arrays, side tables and text
    // then take the memory the data files were read through, instead of fresh pages from the system
    // (a page touched for the first time costs about 2 us; 130 fewer of them in a 40 cm map).
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
  Session session;
  if (int status = LoadSession(options, programPath, session, err); status != kExitDone) return status;

  // The map's sides, rows and text on several threads, all cores up to kMapThreadsUseful unless
  // --threads says otherwise. The crew is started after the data are read (its thread starts would
  // hold up the reading's page faults), and its helpers start while the beam is computed.
  MapCrew crew;
  IndexLoop loop;
  if (const unsigned threads = UsefulThreads(options.threads.value_or(std::min(AllCores(), kMapThreadsUseful)));
      !options.mapFile.empty() && threads > 1) {
    crew = MapCrewOf(threads - 1);
    loop = [&crew](std::size_t count, const std::function<void(std::size_t)>& body) { crew.crew->ForEach(count, body); };
  }

  const BeamResolution resolved = ResolveBeam(options.inputs);  // readable: the parser checked it
  const CaseResult result = RunCase(session, resolved.beam);
  if (!result.ok()) {
    err << kProgram << ": input refused: " << result.error << "\n";
    return kExitRefused;
  }
  if (const std::string broken = AirFileGivesNoHvl(session, result.report); !broken.empty()) {
    err << kProgram << ": data file problem: " << broken << "\n";
    return kExitDataFile;
  }
  const BeamCalculation& calculation = result.report.calculation;

  std::optional<MapMethod> mapDone;
  if (!options.mapFile.empty()) {
    std::unique_ptr<RelBsfMapArray> map;  // the array the distribution was computed in, not a copy
    const Outcome outcome = ComputeBeamDistribution(calculation, session.tables, map, {}, options.mapMethod, loop);
    if (!outcome.ok()) {
      err << kProgram << ": input refused: " << RefusalText(outcome, session) << "\n";
      return kExitRefused;
    }
    mapDone = options.mapMethod;
    // The plain map's 700 KB go to the file in pieces as they are formatted on the crew's threads.
    if (!options.mapAnnotated) {
      const Status s = WriteOutputFileInPieces(
          options.mapFile, [&](const std::function<bool(std::string_view)>& put) { MapCsvPieces(*map, put, loop); });
      if (!s.ok()) {
        err << kProgram << ": " << s.message << "\n";
        return kExitCannotWrite;
      }
    } else {
      const auto write = [&](std::ostream& f) {
        const auto& quality = result.report.quality;
        WriteAnnotatedMapCsv(f, *map, calculation, quality ? std::optional(quality->Hvl1_mmAl) : std::nullopt,
                             options.mapMethod);
      };
      if (!WriteFile(options.mapFile, err, write)) return kExitCannotWrite;
    }
  }
  if (!options.spectrumFile.empty()) {
    const auto write = [&](std::ostream& f) { WriteSpectrumCsv(f, calculation.Spectrum, calculation.Central.DoseWeight); };
    if (!WriteFile(options.spectrumFile, err, write)) return kExitCannotWrite;
  }

  const ResultSource source{session, result.report, options.inputs, mapDone};
  if (options.json) {
    PrintJson(out, source);
  } else {
    PrintText(out, source);
  }
  return FlushOutput(out, err) ? kExitDone : kExitCannotWrite;
}

// --- batch -------------------------------------------------------------------------------------

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

// Where a column's cell goes in the case's texts: every input is a column (a row's bsf_method and
// medium are its own, where the command line's --bsf-method and --medium are the session's).
std::optional<std::string>* TextSlot(BeamTexts& texts, std::string_view name) {
  if (const auto input = InputByName(name)) return &texts[*input];
  return nullptr;
}

bool IsBatchColumn(std::string_view name) {
  BeamTexts probe;
  return name == kMapMethodColumn || TextSlot(probe, name);
}

// A batch line longer than this is refused by its number rather than held whole.
constexpr std::size_t kMaxBatchLineBytes = 64 * 1024;

// The next line up to LF, at most kMaxBatchLineBytes of it kept; a longer line is read to its end,
// so that its rest never becomes the next line, and `tooLong` is set. False at the end of the file.
bool ReadCappedLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  const int eof = std::char_traits<char>::eof();
  int c = buffer->sbumpc();
  if (c == eof) return false;
  for (; c != eof && c != '\n'; c = buffer->sbumpc()) {
    if (line.size() < kMaxBatchLineBytes) line.push_back(static_cast<char>(c)); else tooLong = true;
  }
  return true;
}

// One row of a batch, computed on any thread: the output line, or the refusal it reports, or a
// data-file problem that ends the run there.
struct BatchRow {
  std::string row;
  std::string refusal;      // non-empty: the row is refused for this reason (its line still written)
  std::string dataProblem;  // non-empty: the run stops here with this data-file problem
};

// What every row of a batch reads and nobody changes while the rows run.
struct BatchContext {
  const Session& session;
  const BeamTexts& inputs;              // the command line's settings, under each row's own
  const std::vector<std::string>& seen;  // the header's column names, normalised
  bool withMap;                          // the header names map_method: each row's map is computed
  MapMethod mapMethod;                   // the command line's, for a row whose map_method is empty
};

// One batch line as read: its cells, the row's own texts, and the error that refuses it before
// anything is computed.
struct RowCells {
  std::vector<std::string> cells;
  bool cellsRead = false;  // the cells were split and match the header one to one
  BeamTexts texts;         // the row's own, empty cells left out
  std::optional<std::string> mapMethod;  // the row's map_method cell, when not empty
  std::string error;

  // A bad row's cell under a column as written, but never with raw control bytes.
  std::string Shown(const std::vector<std::string>& seen, std::string_view name) const {
    std::string text;
    for (std::size_t c = 0; c < seen.size(); ++c) {
      if (seen[c] == name) text = cells[c];
    }
    return EscapedText(text);
  }
};

RowCells ReadBatchLine(const std::vector<std::string>& seen, const std::string& line, bool tooLong) {
  RowCells row;
  std::string cause;
  if (tooLong) {
    row.error = "the line is longer than " + std::to_string(kMaxBatchLineBytes) + " bytes";
  } else if (!SplitCsvLine(line, row.cells, cause)) {
    row.error = cause;
  } else if (row.cells.size() != seen.size()) {
    row.error = std::to_string(row.cells.size()) + " cells where the header names " + std::to_string(seen.size());
  } else {
    row.cellsRead = true;
    for (std::size_t c = 0; c < seen.size(); ++c) {
      if (Trim(row.cells[c]).empty()) continue;  // an empty cell takes the default, like a missing column
      if (seen[c] == kMapMethodColumn) {
        row.mapMethod = row.cells[c];
      } else {
        *TextSlot(row.texts, seen[c]) = row.cells[c];
      }
    }
  }
  return row;
}

// The row's inputs as the case used them; a row whose inputs are not valid: its cells as written.
void WriteInputCells(std::ostream& row, const BatchContext& context, const RowCells& read, const BeamTexts& texts,
                     const Beam* beam, MapMethod mapMethod) {
  const std::vector<std::string>& seen = context.seen;
  for (const Input input : BatchOutputInputs()) {
    std::string text;
    if (beam) {
      switch (InfoOf(input).kind) {
        case InputKind::Waveform: text = std::to_string(beam->settings.Rectification); break;
        case InputKind::Field: if (!beam->field.IsCircle()) text = FieldText(beam->field); break;
        case InputKind::Circle: if (beam->field.IsCircle()) text = FieldText(beam->field); break;
        default: text = UsedText(texts, input).value_or(""); break;  // empty: not used
      }
    } else if (read.cellsRead) {
      text = read.Shown(seen, InfoOf(input).name);
    }
    row << ',' << CsvCell(text);
  }
  if (context.withMap) {
    row << ',' << CsvCell(beam ? std::string(MapMethodName(mapMethod)) : read.cellsRead ? read.Shown(seen, kMapMethodColumn) : "");
  }
}

// The results; a refused row: only the inputs a result column echoes (as written when they are
// not valid), and then the cause.
void WriteResultCells(std::ostream& row, const BatchContext& context, const RowCells& read,
                      const ResultSource& source, bool inputsValid, const std::string& error) {
  const std::vector<std::string>& seen = context.seen;
  for (const ResultInfo* info : BatchResults(context.withMap)) {
    std::string cell;
    if (info->batchEcho && !inputsValid) {
      cell = read.cellsRead ? CsvCell(read.Shown(seen, InfoOf(*info->batchEcho).name)) : "";
    } else if (info->batchEcho || error.empty()) {
      cell = BatchCell(info->value(source));
    }
    row << ',' << cell;
  }
  row << ',' << CsvCell(error) << "\n";
}

// The row's map method: its own cell, else the command line's; nullopt for a cell that names none.
std::optional<MapMethod> RowMapMethod(const BatchContext& context, const RowCells& read) {
  if (!read.mapMethod) return context.mapMethod;
  return MapMethodByName(TrimBlanks(*read.mapMethod));
}

BatchRow ComputeBatchRow(const BatchContext& context, long lineNumber, const std::string& line, bool tooLong) {
  const Session& session = context.session;
  RowCells read = ReadBatchLine(context.seen, line, tooLong);
  std::string error = read.error;
  // A row's own pair of exclusive texts is refused; the layering below lets a row's own text of a
  // pair replace the command line's.
  if (error.empty()) {
    if (const BeamResolution own = ResolveBeam(read.texts); !own.ok()) error = own.error;
  }
  const BeamTexts texts = LayerTexts(read.texts, context.inputs);
  BeamResolution resolved;
  if (error.empty()) {
    resolved = ResolveBeam(texts);
    if (!resolved.ok()) error = resolved.error;
  }
  const std::optional<MapMethod> mapMethod = RowMapMethod(context, read);
  if (error.empty() && !mapMethod) {
    error = "map_method must be design or exact, not \"" + EscapedText(*read.mapMethod) + "\"";
  }
  const bool inputsValid = error.empty();
  BatchRow outcome;
  CaseResult result;
  std::unique_ptr<RelBsfMapArray> map;
  if (inputsValid) {
    result = RunCase(session, resolved.beam);
    if (!result.ok()) error = "input refused: " + result.error;
    if (const std::string broken = AirFileGivesNoHvl(session, result.report); result.ok() && !broken.empty()) {
      outcome.dataProblem = broken;
      return outcome;
    }
  }
  if (error.empty() && context.withMap) {
    // The map --map writes for this beam and method, read at the edge and the corner.
    map = std::make_unique<RelBsfMapArray>();
    const Outcome drawn = ComputeBeamDistribution(result.report.calculation, session.tables, *map, {}, *mapMethod);
    if (!drawn.ok()) {
      error = "input refused: " + RefusalText(drawn, session);
      map.reset();
    }
  }
  std::ostringstream row;
  row << lineNumber;
  WriteInputCells(row, context, read, texts, inputsValid ? &resolved.beam : nullptr, mapMethod.value_or(context.mapMethod));
  ResultSource source{session, result.report, texts, std::nullopt};
  source.map = map.get();
  WriteResultCells(row, context, read, source, inputsValid, error);
  outcome.refusal = error;
  outcome.row = row.str();
  return outcome;
}

// A batch row as one line of JSON (--batch --json, JSON Lines) under the CSV's column names: the
// same cells, so that both forms say the same. The inputs stay the texts the case used, the results
// are numbers (the CSV's shortest round-trip texts read back as the same doubles), an empty cell is
// null and plausibility_checked true or false.
std::string BatchRowJson(const std::vector<std::string>& columns, const std::string& csvRow) {
  std::vector<std::string> cells;
  std::string cause;
  std::string_view line(csvRow);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  Json j;
  if (!SplitCsvLine(line, cells, cause) || cells.size() != columns.size()) {
    j["error"] = "the row could not be written as JSON: " + cause;  // never: the rows are the program's own
    return JsonText(j) + "\n";
  }
  // The inputs' cells and the error are texts, the results as their rows say.
  const auto typeOf = [](std::string_view name) {
    for (const ResultInfo* info : BatchResults()) {
      if (name == info->batchColumn) return info->type;
    }
    return name == "line" ? ResultType::Number : ResultType::Text;
  };
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& name = columns[i];
    const std::string& cell = cells[i];
    if (cell.empty()) {
      j[name] = nullptr;
    } else if (typeOf(name) == ResultType::Flag) {
      j[name] = cell == "yes";
    } else if (typeOf(name) == ResultType::Text) {
      j[name] = cell;
    } else {
      double value = 0;
      const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
      if (ec == std::errc() && end == cell.data() + cell.size()) {
        j[name] = JsonValue(value);
      } else {
        j[name] = cell;
      }
    }
  }
  return JsonText(j) + "\n";
}

// Opens the batch file and reads its header into the columns' names, normalised; the exit status
// of a usage error (with its message on err) otherwise.
int ReadBatchHeader(const std::string& batchFile, std::ifstream& file, std::vector<std::string>& seen,
                    std::ostream& err) {
  std::error_code ec;
  if (std::filesystem::is_directory(batchFile, ec)) {
    err << kProgram << ": \"" << batchFile << "\" is a folder, not a batch file\n";
    return kExitUsage;
  }
  file.open(batchFile, std::ios::binary);
  if (!file) {
    err << kProgram << ": cannot open the batch file \"" << batchFile << "\": " << std::strerror(errno) << "\n";
    return kExitUsage;
  }
  const std::string where = "\"" + batchFile + "\" line 1: ";
  std::string line;
  bool tooLong = false;
  if (!ReadCappedLine(file, line, tooLong)) {
    err << kProgram << ": " << where << "the batch file is empty; its first line names the columns\n";
    return kExitUsage;
  }
  if (tooLong) {
    err << kProgram << ": " << where << "the line is longer than " << kMaxBatchLineBytes << " bytes\n";
    return kExitUsage;
  }
  if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> cells;
  std::string cause;
  if (!SplitCsvLine(line, cells, cause)) {
    err << kProgram << ": " << where << cause << "\n";
    return kExitUsage;
  }
  for (const std::string& raw : cells) {
    const std::string name = NormalisedName(Trim(raw));
    if (!IsBatchColumn(name)) {
      err << kProgram << ": " << where << "unknown column \"" << raw << "\"; the columns are " << BatchColumnList()
          << "\n";
      return kExitUsage;
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      err << kProgram << ": " << where << "the column \"" << name << "\" is named twice\n";
      return kExitUsage;
    }
    seen.push_back(name);
  }
  return kExitDone;
}

// The output's columns: the line, the inputs, the results and the error.
std::vector<std::string> BatchOutputColumns(bool withMap) {
  std::vector<std::string> columns{"line"};
  for (const Input input : BatchOutputInputs()) columns.push_back(InfoOf(input).name);
  if (withMap) columns.push_back(kMapMethodColumn);
  for (const ResultInfo* info : BatchResults(withMap)) columns.push_back(info->batchColumn);
  columns.push_back("error");
  return columns;
}

// The rows after the header, computed on the pool and written in input order as each is ready, at
// most `window` held at once, so the output is the same bytes for any thread count and memory
// stays bounded for any length of file. Nothing is computed into a lost output: the first row that
// cannot be written ends the run, and the rows queued behind it are dropped unbegun.
int RunBatchRows(const CliOptions& options, std::istream& file, const BatchContext& context,
                 const std::vector<std::string>& columns, std::ostream& out, std::ostream& err) {
  const std::string where = "\"" + options.batchFile + "\" line ";
  const unsigned threads = options.threads.value_or(AllCores());
  WorkPool pool(threads);
  OrderedResults<BatchRow> pending(pool, 8 * std::size_t{threads});
  int status = kExitDone;
  int stop = -1;  // the exit status that ends the run before its last row, once one does
  const auto emit = [&](const BatchRow& row, long lineNumber) {
    if (!row.dataProblem.empty()) {
      err << kProgram << ": data file problem: " << row.dataProblem << "\n";
      stop = kExitDataFile;
      return;
    }
    if (!row.refusal.empty()) {
      err << kProgram << ": " << where << lineNumber << ": " << row.refusal << "\n";
      status = kExitRefused;
    }
    out << (options.json ? BatchRowJson(columns, row.row) : row.row);
    if (!FlushOutput(out, err)) stop = kExitCannotWrite;
  };
  std::deque<long> lineNumbers;  // of the rows pending, oldest first
  const auto takeOldest = [&] {
    emit(pending.Take(), lineNumbers.front());
    lineNumbers.pop_front();
  };
  std::string line;
  bool tooLong = false;
  for (long lineNumber = 2; stop < 0 && ReadCappedLine(file, line, tooLong); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!tooLong && Trim(line).empty()) continue;
    while (stop < 0 && pending.Full()) takeOldest();
    if (stop >= 0) break;
    pending.Push([&context, lineNumber, text = line, tooLong] {
      return ComputeBatchRow(context, lineNumber, text, tooLong);
    });
    lineNumbers.push_back(lineNumber);
  }
  while (stop < 0 && !pending.Empty()) takeOldest();
  return stop >= 0 ? stop : status;
}

int RunBatch(const CliOptions& options, const std::string& programPath, std::ostream& out, std::ostream& err) {
  std::ifstream file;
  std::vector<std::string> seen;
  if (const int status = ReadBatchHeader(options.batchFile, file, seen, err); status != kExitDone) return status;
  Session session;
  if (const int status = LoadSession(options, programPath, session, err); status != kExitDone) return status;
  const bool withMap = std::find(seen.begin(), seen.end(), kMapMethodColumn) != seen.end();
  const std::vector<std::string> columns = BatchOutputColumns(withMap);
  if (!options.json) {
    std::string header;
    for (const std::string& name : columns) header += (header.empty() ? "" : ",") + name;
    out << header << "\n";
    if (!FlushOutput(out, err)) return kExitCannotWrite;
  }
  const BatchContext context{session, options.inputs, seen, withMap, options.mapMethod};
  return RunBatchRows(options, file, context, columns, out, err);
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, const std::string& programPath, std::ostream& out,
           std::ostream& err) {
#ifdef DBSF_HAVE_RDSR
  if (IsDoseReportCommandLine(arguments)) return RunDoseReportMode(arguments, programPath, out, err);
#else
  if (std::find(arguments.begin(), arguments.end(), "--rdsr") != arguments.end()) {
    err << kProgram << ": this dbsf-cli was built without DCMTK, so it cannot read dose reports (--rdsr)\n";
    return kExitUsage;
  }
#endif
  const ParseResult parsed = ParseCommandLine(arguments);
  if (parsed.ok() && parsed.options.help) {
    out << UsageText();
    return FlushOutput(out, err) ? kExitDone : kExitCannotWrite;
  }
  if (parsed.ok() && parsed.options.version) {
    out << VersionText(kProgram, FindDataDirectory(parsed.options.dataDirectory, programPath));
    return FlushOutput(out, err) ? kExitDone : kExitCannotWrite;
  }
  if (!parsed.ok()) {
    err << kProgram << ": " << parsed.error << "\n\n" << UsageText();
    return kExitUsage;
  }
  if (!parsed.options.batchFile.empty()) return RunBatch(parsed.options, programPath, out, err);
  return RunSingle(parsed.options, programPath, out, err);
}

}  // namespace dbsf::cli
