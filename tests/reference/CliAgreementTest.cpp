// The command-line program against the independent reference implementation.
//
// The synthetic tables are written as data files into a fresh folder, dbsf-cli is run on them with
// --json and --map, and its central_bsf, per-bin and per-grid results and its map CSV (all printed
// with 17 significant digits, so they read back bit for bit) must agree with the reference to
// kRelativeTolerance = 1e-12 relative, zeros exactly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ComparisonSupport.h"

namespace dbsf::reference::testing {
namespace {

#ifdef DBSF_CLI_PATH
constexpr const char* kCliPath = DBSF_CLI_PATH;
#else
// Without the macro the file still compiles, and SetUp skips the cases at run time.
constexpr const char* kCliPath = nullptr;
#endif

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing the quotes, adding an escaped quote and opening them again:
// it's becomes 'it'\''s'. An empty text becomes '' and so remains an argument.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A status of -1 means that the program could not be started through the pipe or did not exit
// normally.
struct CliRun {
  int status = -1;
  std::string output;
};

// Needs a non-null kCliPath, which SetUp ensures by skipping the test otherwise. Standard error is
// merged into the output so that a failed run shows its message in the assertion.
CliRun RunCli(const std::vector<std::string>& arguments) {
  std::string command = Quoted(kCliPath);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " 2>&1";
  CliRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Called only after reading to the end of the output, so the program cannot block on a full pipe
  // while it is being waited for.
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// The value after "key": in a JSON text, where the value is a number or an array of numbers.
std::optional<std::vector<double>> JsonNumbers(const std::string& json, const std::string& key) {
  // The closing quote and colon keep central_bsf from matching central_bsf_text or
  // central_bsf_at_grid. The colon must follow the key directly, and the first occurrence counts.
  const std::string needle = "\"" + key + "\":";
  const std::size_t at = json.find(needle);
  if (at == std::string::npos) return std::nullopt;
  const char* p = json.c_str() + at + needle.size();
  while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
  std::vector<double> values;
  const bool array = *p == '[';
  if (array) ++p;
  // A single number leaves after one pass as a vector of one, and an empty array gives an empty
  // vector. For "[1, 2.5]" the first pass reads 1 and steps over the comma, and the second reads
  // 2.5 and stops at the bracket.
  for (;;) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    if (array && *p == ']') break;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    // No progress means that there is no number here, for example a null, a string or the end of
    // the text.
    if (end == p) return std::nullopt;
    values.push_back(value);
    p = end;
    if (!array) break;
    while (*p == ' ' || *p == '\n') ++p;
    if (*p == ',') {
      ++p;
    } else if (*p == ']') {
      break;
    } else {
      return std::nullopt;
    }
  }
  return values;
}

// Expects a string value without escaped quotes, since the text ends at the next quote.
std::optional<std::string> JsonText(const std::string& json, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  std::size_t at = json.find(needle);
  if (at == std::string::npos) return std::nullopt;
  at = json.find('"', at + needle.size());
  // If no opening quote was found, at + 1 wraps round to 0 and the search is still valid; the test
  // below then rejects the result.
  const std::size_t end = json.find('"', at + 1);
  if (at == std::string::npos || end == std::string::npos) return std::nullopt;
  return json.substr(at + 1, end - at - 1);
}

// The map CSV: 201 lines of 201 values.
std::optional<std::vector<std::vector<double>>> ReadMapCsv(const std::string& path, std::string& problem) {
  std::ifstream file(path);
  if (!file) {
    problem = "the map file was not written";
    return std::nullopt;
  }
  std::vector<std::vector<double>> map;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<double> row;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) {
      char* end = nullptr;
      row.push_back(std::strtod(cell.c_str(), &end));
      if (end == cell.c_str()) {
        problem = "line " + std::to_string(map.size() + 1) + " holds a cell that is not a number: '" + cell + "'";
        return std::nullopt;
      }
    }
    // The cells are indexed later without a bounds check, so each row must have its full length.
    // An empty line counts as a row of 0 values and is refused too.
    if (row.size() != kLastMapIndex + 1) {
      problem = "line " + std::to_string(map.size() + 1) + " has " + std::to_string(row.size()) + " values";
      return std::nullopt;
    }
    map.push_back(std::move(row));
  }
  if (map.size() != kLastMapIndex + 1) {
    problem = "the map has " + std::to_string(map.size()) + " lines";
    return std::nullopt;
  }
  return map;
}

struct CliCase {
  const char* name;
  TableKind kind;
  Inputs in;
  bool map;
};

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The last member tells whether the run asks for a map; the cases without one check
// that none is written.
const CliCase kCliCases[] = {
    {"Smooth_Defaults", TableKind::Smooth, Inputs{}, true},
    {"Rough_Defaults", TableKind::Rough, Inputs{}, true},
    {"Smooth_Kv75_3_Field10", TableKind::Smooth, Typed("75.3", "12", "0", 1, 10, "80"), true},
    {"Rough_Kv75_3_SinglePhase_Field10", TableKind::Rough, Typed("75.3", "12", "0", 3, 10, "80"), true},
    {"Rough_Kv80_3_ThreePhase_Cu01_Field20_Fsd2", TableKind::Rough, Typed("80.3", "12", "0.1", 2, 20, "2"), true},
    {"Smooth_Kv80_3_SinglePhase_Field30_Fsd6", TableKind::Smooth, Typed("80.3", "13.5", "0", 3, 30, "6"),
     true},
    {"Rough_Kv100_SinglePhase_Cu03_Field40_Fsd8", TableKind::Rough, Typed("100", "16", "0.3", 3, 40, "8"),
     true},
    {"Rough_Kv150_Cu03_Field40_Angle20", TableKind::Rough, Typed("150", "20", "0.3", 1, 40, "100"), true},
    {"Smooth_Kv60_ThreePhase_Field10", TableKind::Smooth, Typed("60", "12", "0", 2, 10, "80"), false},
    {"Rough_Kv60_ThreePhase_Field10", TableKind::Rough, Typed("60", "12", "0", 2, 10, "80"), false},
    {"Smooth_Kv120_ThreePhase_Cu01_Field20_Fsd2", TableKind::Smooth, Typed("120", "45", "0.1", 2, 20, "2"),
     false},
    {"Rough_Kv150_SinglePhase_Field30", TableKind::Rough, Typed("150", "10", "0", 3, 30, "60"), false},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliAgreement : public ::testing::TestWithParam<CliCase> {
 protected:
  void SetUp() override {
    // The null test must come first, because a path cannot be built from a null pointer.
    // GTEST_SKIP returns from SetUp, and the test body is then not run.
    if (!kCliPath) GTEST_SKIP() << "dbsf-cli is not part of this build (no dbsf-cli target), so it cannot be run";
    if (!std::filesystem::exists(kCliPath)) GTEST_SKIP() << "dbsf-cli has not been built at " << kCliPath;
    m_folder = dbsf::testing::MakeTempDirectory("reference-cli");
    dbsf::testing::WriteDataFiles(MakeTables(GetParam().kind), m_folder);
  }
  void TearDown() override {
    // TearDown also runs after a skip, when no folder was made and the name is still empty.
    if (!m_folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
  }
  std::string m_folder;
};

// Runs the program and the reference on the same case, then compares from the single result to the
// per-bin and per-grid arrays and last the map. The ASSERTs guard what later lines dereference or
// index, while the EXPECTs let the remaining comparisons go on.
TEST_P(CliAgreement, JsonAndMapMatchReference) {
  const CliCase& c = GetParam();
  SCOPED_TRACE(Describe(c.in));
  const std::string mapPath = (std::filesystem::path(m_folder) / "map.csv").string();
  std::vector<std::string> arguments = {"--data",        m_folder,       "--json",       "--kv",
                                        c.in.kv,         "--angle",      c.in.angle,     "--inherent-al",
                                        c.in.inherentAl, "--added-al",   c.in.addedAl,   "--added-cu",
                                        c.in.addedCu,    "--waveform",   std::to_string(c.in.waveform),
                                        "--field",       std::to_string(c.in.field_cm), "--fsd",
                                        c.in.fsd,        "--fid",        c.in.fid,       "--thickness",
                                        c.in.thickness};
  if (c.map) {
    arguments.push_back("--map");
    arguments.push_back(mapPath);
  }
  const CliRun run = RunCli(arguments);
  ASSERT_EQ(run.status, 0) << run.output;

  // Built from the same table kind that SetUp wrote to the data files, so both sides start from
  // equal data.
  const Tables tables = ToReference(MakeTables(c.kind));
  const CentreResult expected = Calculate(ReferenceSettings(c.in), c.in.field_cm, Read(c.in.fsd), tables);

  const auto centralBsf = JsonNumbers(run.output, "central_bsf");
  ASSERT_TRUE(centralBsf && centralBsf->size() == 1) << run.output.substr(0, 400);
  EXPECT_TRUE(RelativelyClose((*centralBsf)[0], expected.centralBsf))
      << "central_bsf: program " << Number((*centralBsf)[0]) << ", reference " << Number(expected.centralBsf);
  char shown[32];
  // The displayed text must be the reference value rounded to three decimals: 1.2345678 would have
  // to appear as "1.235".
  std::snprintf(shown, sizeof shown, "%.3f", expected.centralBsf);
  EXPECT_EQ(JsonText(run.output, "central_bsf_text").value_or("(absent)"), shown);

  const auto top = JsonNumbers(run.output, "top_grid_index");
  ASSERT_TRUE(top && top->size() == 1);
  EXPECT_EQ((*top)[0], expected.topGridIndex);
  const auto fieldSize = JsonNumbers(run.output, "field_size_cm");
  ASSERT_TRUE(fieldSize && fieldSize->size() == 1);
  // The program reports half of the field passed with --field: 20 must come back as 10. Halving is
  // exact in binary, so plain equality is enough.
  EXPECT_EQ((*fieldSize)[0], 0.5 * c.in.field_cm);

  const auto spectrum = JsonNumbers(run.output, "spectrum");
  const auto doseWeight = JsonNumbers(run.output, "dose_weight");
  const auto perGrid = JsonNumbers(run.output, "central_bsf_at_grid");
  // Lengths are asserted before the loops, which index up to kLastBin and kLastGrid.
  ASSERT_TRUE(spectrum && spectrum->size() == kLastBin + 1) << "spectrum: 301 entries expected";
  ASSERT_TRUE(doseWeight && doseWeight->size() == kLastBin + 1) << "dose_weight: 301 entries expected";
  ASSERT_TRUE(perGrid && perGrid->size() == kLastGrid + 1) << "central_bsf_at_grid: 32 entries expected";
  Disagreements spectrumCheck("spectrum");
  Disagreements doseCheck("dose_weight");
  for (int bin = 0; bin <= kLastBin; ++bin) {
    spectrumCheck.Check(At(bin), (*spectrum)[bin], expected.spectrum[bin]);
    doseCheck.Check(At(bin), (*doseWeight)[bin], expected.doseWeights[bin]);
  }
  EXPECT_TRUE(spectrumCheck.Result());
  EXPECT_TRUE(doseCheck.Result());
  Disagreements gridCheck("central_bsf_at_grid");
  for (int k = 0; k <= kLastGrid; ++k) gridCheck.Check(At(k), (*perGrid)[k], expected.centreBsfPerGrid[k]);
  EXPECT_TRUE(gridCheck.Result());

  if (c.map) {
    std::string problem;
    const auto map = ReadMapCsv(mapPath, problem);
    ASSERT_TRUE(map) << problem;
    // The expected map is computed from the reference's own dose weights and top grid index, not
    // from the program's output, so an error in the program's weights cannot carry over into the
    // expected values.
    DistributionInput input;
    input.halfSide_cm = 0.5 * c.in.field_cm;
    input.tubeVoltage_kV = Read(c.in.kv);
    input.doseWeights = expected.doseWeights;
    input.topGridIndex = expected.topGridIndex;
    const auto expectedMap = RelativeBsfMap(input, tables);
    Disagreements mapCheck("map");
    for (int i = 0; i <= kLastMapIndex; ++i) {
      for (int j = 0; j <= kLastMapIndex; ++j) mapCheck.Check(At(i, j), (*map)[i][j], expectedMap[i][j]);
    }
    EXPECT_TRUE(mapCheck.Result());
  } else {
    // The folder is fresh for each case, so a file here could only come from this run.
    EXPECT_FALSE(std::filesystem::exists(mapPath));
  }
}

std::string CliName(const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, CliAgreement, ::testing::ValuesIn(kCliCases), CliName);

}  // namespace
}  // namespace dbsf::reference::testing
