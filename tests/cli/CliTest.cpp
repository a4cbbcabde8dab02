/*
 * Runs the dbsf-cli front end in-process and checks its exit status, its two output streams and
 * the files it writes. The statuses told apart are 0 for success, 1 for refused input or bad batch
 * rows, 2 for data-file problems, 64 for usage errors and 73 for an output file that cannot be
 * written. Numbers depend on the synthetic tables, so they are mostly checked by comparing one
 * form of output with another or by recomputing them from the printed arrays. The tests share two
 * data folders made once for the suite, which they only read; a test that needs damaged data makes
 * its own folder. Files a run writes go to a scratch folder that lives for one test.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;
using dbsf::testing::Json;
using dbsf::testing::ParseJson;
using namespace testsupport;

// Reads in binary, so line ends and sizes are those on disk. A file that cannot be opened gives an
// empty string, which the callers' line-count assertions then report.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps "\r\n" and "\n" as the test spells them. An existing file is replaced, and the
// stream closes on return, so a run started afterwards sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A smooth air coefficient with a photoelectric and a constant part, like dry air's mu_en/rho.
double AirMuEn(double E_keV) { return 3.6 * std::pow(E_keV / 10, -3.0) + 0.024; }

// Passing AirMuEn to the base writes the air file of s_withAir from the same formula that the
// half-value layer test evaluates itself; the two must stay the same function. The folders are
// static members of the base, while m_scratch is made anew for each test.
class CliTest : public DataFoldersTest<AirMuEn> {
 protected:
  void SetUp() override { m_scratch = testing::MakeTempDirectory("cli-out"); }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // tear-down.
    fs::remove_all(m_scratch, ec);
  }

  // Runs the program with --data pointing at `dataDir` (none when empty).
  static RunResult Run(const std::vector<std::string>& args, const std::string& dataDir) {
    return RunProgram(args, dataDir);
  }
  // Runs on the folder without an air file, so results carry no beam quality. It dereferences
  // s_noAir, which exists only between the suite's set-up and tear-down.
  static RunResult Run(const std::vector<std::string>& args) { return Run(args, *s_noAir); }

  // Only builds the path and creates nothing, so a test can also use it to check that a file was
  // not written.
  std::string Scratch(const char* name) const { return (fs::path(m_scratch) / name).string(); }

  std::string m_scratch;
};

TEST_F(CliTest, HelpPrintsTheUsageAndSucceeds) {
  // The empty folder name leaves --data out, so help has to succeed without being told where the
  // data is.
  const RunResult r = Run({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(r.out.rfind("Usage: dbsf-cli", 0), 0u);
  for (const char* option : {"--data", "--kv", "--angle", "--inherent-al", "--added-al", "--added-cu", "--waveform",
                             "--field", "--fsd", "--fid", "--thickness", "--map", "--spectrum", "--json", "--batch"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(r.err, "");
}

// The runs get a complete data folder, so status 64 can come only from the arguments.
TEST_F(CliTest, UsageErrorsExitWith64AndTheUsageOnStderr) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* cause;
  };
  const Case cases[] = {
      {"unknown option", {"--kilovolts", "75"}, "unknown option \"--kilovolts\""},
      {"missing value", {"--kv"}, "--kv needs a value"},
      {"waveform outside 1-3", {"--waveform", "4"}, "--waveform must be 1, 2 or 3"},
      {"waveform as a word", {"--waveform=inverter"}, "--waveform must be 1, 2 or 3"},
      {"field not a size", {"--field", "large"}, "--field must be the side of a square or width x height"},
      {"field with a unit", {"--field", "12x17cm"}, "--field must be the side of a square or width x height"},
      {"circle not a number", {"--circle", "10cm"}, "--circle must be a diameter in cm"},
      {"field and circle", {"--field", "20", "--circle", "10"}, "--field and --circle cannot be combined"},
      {"mono energy as a word", {"--mono-kev", "K-edge"}, "--mono-kev must be a photon energy in keV"},
      {"air kerma with a unit", {"--air-kerma", "2mGy"}, "--air-kerma must be an air kerma in mGy"},
      {"positional argument", {"75"}, "unexpected argument \"75\""},
      {"json with a value", {"--json=yes"}, "--json takes no value"},
      {"empty map file", {"--map="}, "--map needs a non-empty value"},
      {"batch with map", {"--batch", "cases.csv", "--map", "m.csv"}, "cannot be combined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: dbsf-cli"), std::string::npos);
    // The usage text belongs on stderr here, whereas --help prints it on stdout.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliTest, DefaultOutputShowsTheBsfAsTheWindowDoes) {
  const RunResult r = Run({});
  ASSERT_EQ(r.status, 0) << r.err;
  // A second run with the same settings supplies the expected text, so no BSF value of the
  // synthetic tables is fixed in the test.
  const Json j = RunJson({}, *s_noAir);
  const std::vector<std::string> lines = SplitLines(r.out);
  // Stops the test before lines[0] is read if the output is too short.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "BSF at the beam centre: " + j["central_bsf_text"].text);
  EXPECT_NE(r.out.find("75 kV, target 12 deg, filters 2.5 mm Al inherent + 1 mm Al + 0 mm Cu"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("field 30 x 30 cm at FSD 80 cm"), std::string::npos) << r.out;
  // Without MuEn-Air.dat no half-value layer is shown.
  EXPECT_EQ(r.out.find("HVL"), std::string::npos);
}

TEST_F(CliTest, JsonHoldsEveryResultInFullPrecision) {
  const Json j = RunJson({}, *s_noAir);
  for (const char* key : {"central_bsf", "central_bsf_text", "top_grid_index", "field_size_cm", "spectrum",
                          "dose_weight", "central_bsf_at_grid", "settings", "beam_quality"}) {
    EXPECT_TRUE(j.Has(key)) << key;
  }
  EXPECT_EQ(j["top_grid_index"].number, 16);  // first grid energy at or above 75 keV: 75 = 5 x 15
  EXPECT_EQ(j["field_size_cm"].number, 15);   // the 30 cm field, halved
  EXPECT_EQ(j["beam_quality"].kind, Json::Kind::Null);
  // Entries are addressed by bin number, with bin i at i / 2 keV. Bins 1 to 300 therefore need 301
  // entries, and 75 keV is entry 150.
  ASSERT_EQ(j["spectrum"].items.size(), 301u);
  ASSERT_EQ(j["dose_weight"].items.size(), 301u);
  // Addressed by grid index in the same way: indices 1 to 31 stand for 1, 5, 10, ... 150 keV,
  // hence 32 entries.
  ASSERT_EQ(j["central_bsf_at_grid"].items.size(), 32u);

  // The "#0.000" text is the full value rounded to three decimals.
  const double bsf = j["central_bsf"].number;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", bsf);
  EXPECT_EQ(j["central_bsf_text"].text, text);
  // Backscatter adds to the primary beam, so the factor has to exceed 1.
  EXPECT_GT(bsf, 1);

  // Spectrum and dose weights each sum to 1 (the spectrum up to the entries below 1e-10 that are
  // cut to 0, at most ~300 x 1e-10); bin 1 stays empty, and at a whole-number kV the top bin 150
  // too (sin 90 degrees with pi = 3.14159 falls just short of 1).
  double spectrumSum = 0, weightSum = 0;
  for (const Json& v : j["spectrum"].items) spectrumSum += v.number;
  for (const Json& v : j["dose_weight"].items) weightSum += v.number;
  EXPECT_NEAR(spectrumSum, 1, 3e-8);
  EXPECT_NEAR(weightSum, 1, 1e-12);
  EXPECT_EQ(j["spectrum"].items[1].number, 0);
  EXPECT_EQ(j["spectrum"].items[150].number, 0);
  EXPECT_GT(j["spectrum"].items[149].number, 0);

  // The beam-centre BSF is the dose-weighted average of the per-grid values: recompute it from the
  // printed arrays (linear interpolation between the grid energies 1, 5, 10, ... keV).
  const auto grid = [](int k) { return k == 1 ? 1.0 : 5.0 * (k - 1); };
  double average = 0;
  for (int i = 1; i <= 150; ++i) {
    const double w = j["dose_weight"].items[i].number;
    if (w <= 0) continue;
    const double E = i / 2.0;
    // Finds the upper neighbour k of E. For E = 12.5 it passes 5 and 10 and stops at k = 4 (15
    // keV), so the weight between entries 3 and 4 is (12.5 - 10) / 5 = 0.5. An energy on the grid
    // becomes the lower neighbour with weight 0 for the upper one. The limit of 31 keeps 150 keV
    // in the last interval, and starting at 2 keeps k - 1 at a real grid index.
    int k = 2;
    while (k < 31 && E >= grid(k)) ++k;
    const double hi = j["central_bsf_at_grid"].items[k].number, lo = j["central_bsf_at_grid"].items[k - 1].number;
    average += w * (lo + (hi - lo) * (E - grid(k - 1)) / (grid(k) - grid(k - 1)));
  }
  EXPECT_NEAR(average, bsf, 1e-13);
}

// The settings hold centimetres while the options take millimetres. The expected values are
// written as products because the comparison is exact: in doubles 3 * 0.1 is 0.30000000000000004,
// not 0.3, so a conversion by dividing by 10 would fail.
TEST_F(CliTest, OptionTextsAreNumbersCommittedAsTheBoxesCommitThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* field;
    double expected;
  };
  const Case cases[] = {
      {"whole millimetres times the double 0.1", {"--added-al", "3"}, "AddedAl", 3 * 0.1},
      {"the box's unit after the number", {"--inherent-al", "3mm"}, "InherentAl", 3 * 0.1},
      {"full-width digits fold", {"--added-cu", "\xEF\xBC\x91"}, "AddedCu", 1 * 0.1},
      {"blanks around", {"--kv", " 80.3 "}, "TubeVoltage", 80.3},
      {"equals form", {"--kv=75.3"}, "TubeVoltage", 75.3},
      {"exponent", {"--angle", "1.5e1"}, "TargetAngle", 15},
      {"underscore spelling", {"--added_al", "2"}, "AddedAl", 2 * 0.1},
      {"last of repeated options wins", {"--kv", "60", "--kv", "70"}, "TubeVoltage", 70},
      {"untouched box keeps its default", {"--kv", "70"}, "InherentAl", 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json j = RunJson(c.args, *s_noAir);
    EXPECT_EQ(j["settings"][c.field].number, c.expected);
  }
  // A 10 cm field is reported by its half side, 5 cm or 50 mm.
  const Json wave = RunJson({"--waveform", "3", "--field", "10"}, *s_noAir);
  EXPECT_EQ(wave["settings"]["Rectification"].number, 3);
  EXPECT_EQ(wave["field_size_cm"].number, 5);
  EXPECT_EQ(wave["half_field_mm"].number, 50);
}

// These arguments are well formed, and it is their values that are refused, hence status 1 and not
// 64. The "-10" case also shows that a value starting with a minus sign is taken as the value of
// the option before it, since the message quotes -10 cm.
TEST_F(CliTest, RefusedInputsExitWith1AndAMessageAndNoResult) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* cause;
  };
  const Case cases[] = {
      {"thicker than FID - FSD", {"--thickness", "20.5"}, "FID - FSD"},
      {"above 150 kV", {"--kv", "150.5"}, "above 150 kV"},
      {"target angle 0", {"--angle", "0"}, "target angle"},
      {"below about 1 kV", {"--kv", "0.9"}, "no X-ray spectrum"},
      {"a negative value after its option", {"--fsd", "-10"}, "the focus-surface distance is -10 cm"},
      {"copper stops every photon", {"--added-cu", "1e7"}, "no X-ray spectrum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With --json a refusal must look the same: the message on stderr and no partial object on
    // stdout.
    for (bool json : {false, true}) {
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      const RunResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("input refused: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliTest, DataFileProblemsExitWith2AndNameTheFile) {
  const std::string empty = testing::MakeTempDirectory("cli-empty");
  // The folder exists but holds no files, so the message has to name a file and not just the
  // folder.
  const RunResult missing = Run({}, empty);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("dBSF-SkinDose-SoftPhantom.dat"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");

  // A present but broken air file is a data-file problem, not a missing beam quality.
  const std::string broken = testing::MakeTempDirectory("cli-broken-air");
  // The full set of tables is written first, so that the air file is the only thing wrong in this
  // folder.
  testing::WriteDataFiles(testing::MakeSyntheticTables(), broken);
  // After the header the values are read in pairs: 0.5 and 0.1 make bin 1, then 1.0 and x make bin
  // 2. The x is thus the second value of bin 2, which is the position the message must give.
  WriteText((fs::path(broken) / kAirCoefficientFileName).string(), "header\n0.5 0.1 1.0 x\n");
  const RunResult air = Run({"--json"}, broken);
  EXPECT_EQ(air.status, 2);
  EXPECT_NE(air.err.find("MuEn-Air.dat"), std::string::npos) << air.err;
  EXPECT_NE(air.err.find("bin 2, value 2 of 2"), std::string::npos) << air.err;
  EXPECT_EQ(air.out, "");

  // A short coefficient file stops the run before anything is computed.
  const std::string shortFile = testing::MakeTempDirectory("cli-short");
  testing::WriteDataFiles(testing::MakeSyntheticTables(), shortFile);
  const std::string att = (fs::path(shortFile) / kCoefficientFileName).string();
  const std::string whole = ReadWhole(att);
  // Keeps the first half of a valid file, so reading starts well and then runs out of values.
  WriteText(att, whole.substr(0, whole.size() / 2));
  const RunResult cut = Run({"--map", Scratch("map.csv")}, shortFile);
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("Att_coeff2020.dat"), std::string::npos) << cut.err;
  // The map was asked for, so its absence shows that the run ended before writing any output.
  EXPECT_FALSE(fs::exists(Scratch("map.csv")));

  std::error_code ec;
  // These folders lie outside m_scratch, so TearDown does not remove them. The checks above are
  // EXPECTs, which do not return early, so a failed one still reaches this line.
  for (const std::string& d : {empty, broken, shortFile}) fs::remove_all(d, ec);
}

TEST_F(CliTest, WithoutDataOptionTheCurrentFolderIsUsed) {
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is changed only for the one run.
  fs::current_path(*s_withAir);
  const RunResult r = Run({"--json"}, "");
  // Restored before the ASSERT below, which would return from the test on failure and leave later
  // tests in the wrong folder.
  fs::current_path(before);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = ParseJson(r.out);
  EXPECT_EQ(j["data_directory"].text, ".");
  // Beam quality needs the air file, so an object here shows that the tables really came from
  // s_withAir.
  EXPECT_EQ(j["beam_quality"].kind, Json::Kind::Object);
}

TEST_F(CliTest, BeamQualityAppearsWhenTheAirFileIsThere) {
  const Json j = RunJson({}, *s_withAir);
  ASSERT_EQ(j["beam_quality"].kind, Json::Kind::Object);
  const double hvl1 = j["beam_quality"]["hvl1_mm_al"].number;
  const double hvl2 = j["beam_quality"]["hvl2_mm_al"].number;
  EXPECT_GT(hvl1, 0);
  EXPECT_GT(hvl2, hvl1);  // a filtered polychromatic beam hardens further

  // HVL1 by plain bisection on the printed spectrum, with this test's own air coefficients and the
  // synthetic aluminium table (the formula of tests/support).
  const auto muAl = [](double E) { return 2.699 * (600 * std::pow(E, -3.0) + 0.15); };
  // Air kerma behind t_cm of aluminium, up to a constant factor that cancels when it is compared
  // with half of kerma(0).
  const auto kerma = [&](double t_cm) {
    double k = 0;
    // Bin 150 is 75 keV, the top of the default 75 kV spectrum, so the higher bins would add
    // nothing.
    for (int i = 1; i <= 150; ++i) {
      const double E = i / 2.0;
      k += j["spectrum"].items[i].number * E * AirMuEn(E) * std::exp(-muAl(E) * t_cm);
    }
    return k;
  };
  const double half = kerma(0) / 2;
  // The bracket is in centimetres. Kerma falls as the thickness grows, so a kerma still above half
  // means that mid is too thin and becomes the new lower end.
  double lo = 0, hi = 10;
  // Far more halvings than a double can resolve: the bracket shrinks to neighbouring values long
  // before the end, and the remaining rounds change nothing.
  for (int n = 0; n < 200; ++n) {
    const double mid = 0.5 * (lo + hi);
    (kerma(mid) > half ? lo : hi) = mid;
  }
  // The factor 10 turns centimetres into the millimetres of the JSON value.
  EXPECT_NEAR(hvl1, 10 * lo, 1e-12 * hvl1);

  const RunResult text = Run({}, *s_withAir);
  char expected[64];
  // The leading line break and the joined text require the two layers to stand on consecutive
  // lines of their own.
  std::snprintf(expected, sizeof expected, "\n  HVL1 %.3f mm Al\n  HVL2 %.3f mm Al\n", hvl1, hvl2);
  EXPECT_NE(text.out.find(expected), std::string::npos) << text.out;
}

TEST_F(CliTest, MapIsTheSymmetricRelativeDistributionOfTheChosenField) {
  const std::string path = Scratch("map.csv");
  const RunResult r = Run({"--field", "10", "--map", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(ReadWhole(path));
  // The map is one quadrant with the beam centre at [0][0]. Indices 0 to 200 count steps of 1 mm,
  // so the 10 cm field, with its half side of 50 mm, ends at index 50.
  ASSERT_EQ(lines.size(), 201u);
  std::vector<std::vector<double>> map;
  for (const std::string& line : lines) {
    const std::vector<std::string> cells = SplitCommas(line);
    ASSERT_EQ(cells.size(), 201u);
    std::vector<double> row;
    for (const std::string& cell : cells) row.push_back(std::strtod(cell.c_str(), nullptr));
    map.push_back(row);
  }
  EXPECT_EQ(map[0][0], 100);
  // The centre is the reference and must be printed as plain 100, without decimals.
  EXPECT_EQ(lines[0].substr(0, 4), "100,");
  for (int i = 0; i <= 200; ++i) {
    for (int j = 0; j <= 200; ++j) {
      // An ASSERT stops at the first bad point; an EXPECT could report up to 40401 of them. The
      // comparison is exact, so mirrored points must hold identical doubles.
      ASSERT_EQ(map[i][j], map[j][i]) << i << "," << j;
      // Inside the 10 cm field (N = 50) every point has a BSF; beyond it the map is 0.
      if (i <= 50 && j <= 50) {
        ASSERT_GT(map[i][j], 0) << i << "," << j;
      } else {
        ASSERT_EQ(map[i][j], 0) << i << "," << j;
      }
    }
  }
  // The centre receives the most backscatter, the field corner the least.
  EXPECT_LT(map[50][50], map[50][0]);
  EXPECT_LT(map[50][0], map[0][0]);
  // The values are printed in full precision: they read back with 17 significant digits.
  EXPECT_NE(lines[1].find_first_of("0123456789"), std::string::npos);
  // Cell [1][0] lies just off the centre, so its value is not a round number. A value cut to a few
  // decimals would be shorter than 16 characters.
  EXPECT_GE(SplitCommas(lines[1])[0].size(), 16u);

  const Json j = RunJson({"--field", "10", "--map", path}, *s_noAir);
  EXPECT_EQ(j["distribution_ready"].number, 1);
}

TEST_F(CliTest, SpectrumFileListsBinsOneTo300) {
  const std::string path = Scratch("spectrum.csv");
  // One run gives both the file and the JSON, so their numbers can be compared exactly. At 80.3 kV
  // the top bin is filled, unlike the whole-number 75 kV, where bin 150 stays 0.
  const Json j = RunJson({"--kv", "80.3", "--spectrum", path}, *s_noAir);
  const std::vector<std::string> lines = SplitLines(ReadWhole(path));
  // A header and 300 bins, so lines[i] is the row of bin i.
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], "bin,energy_keV,spectrum,dose_weight");
  for (int i = 1; i <= 300; ++i) {
    const std::vector<std::string> cells = SplitCommas(lines[i]);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(std::stoi(cells[0]), i);
    EXPECT_EQ(std::strtod(cells[1].c_str(), nullptr), i / 2.0);
    EXPECT_EQ(std::strtod(cells[2].c_str(), nullptr), j["spectrum"].items[i].number);
    EXPECT_EQ(std::strtod(cells[3].c_str(), nullptr), j["dose_weight"].items[i].number);
  }
  // 80.3 kV fills bins up to 160 = Int(160.6).
  EXPECT_GT(j["spectrum"].items[160].number, 0);
  EXPECT_EQ(j["spectrum"].items[161].number, 0);
}

TEST_F(CliTest, UnwritableOutputFileExitsWith73) {
  // The parent folder does not exist, so the file cannot be opened whatever the access rights are.
  const RunResult r = Run({"--spectrum", Scratch("no-such-folder/spectrum.csv")});
  EXPECT_EQ(r.status, 73);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

TEST_F(CliTest, BatchRunsEveryRowAndReportsBadRowsByLine) {
  const std::string cases = Scratch("cases.csv");
  WriteText(cases,
            "kv,added_al,field,waveform\r\n"  // line 1
            "75,1.0,30,1\r\n"                 // line 2: the defaults
            "80.3,2,10,3\r\n"                 // line 3
            "200,1.0,30,1\r\n"                // line 4: refused, above 150 kV
            "75,1.0\r\n"                      // line 5: too few cells
            "\r\n"                            // line 6: blank, skipped
            "75,1.0,2S,1\r\n"                 // line 7: not a field size
            "60,,20,\r\n");                   // line 8: empty cells take the defaults
  const RunResult r = Run({"--fsd", "70", "--batch", cases});
  // A single bad row is enough for status 1, although the good rows are still printed.
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0],
            "line,kv,angle,inherent_al,added_al,added_cu,waveform,field,fsd,fid,thickness,circle,mono_kev,"
            "air_kerma,central_bsf,central_bsf_text,hvl1_mm_al,hvl2_mm_al,mean_energy_kev,hvl1_target,"
            "added_al_mm_found,skin_air_muen_ratio,entrance_skin_dose_mgy,central_bsf_point_source,bsf_method,"
            "bsf_method_fallback,entrance_surface_air_kerma_mgy,medium,plausibility_checked,error");
  // SplitCommas cuts at every comma, even inside quotes. The error texts of bad rows are therefore
  // searched for in the whole line and not in a numbered cell.
  const auto row = [&](std::size_t n) { return SplitCommas(lines[n]); };
  ASSERT_EQ(row(1).size(), 30u);

  // Good rows agree with single runs of the same settings (the command-line --fsd is the default).
  struct Good {
    std::size_t row;
    const char* line;
    std::vector<std::string> args;
  };
  const Good good[] = {
      {1, "2", {"--fsd", "70"}},
      {2, "3", {"--fsd", "70", "--kv", "80.3", "--added-al", "2", "--field", "10", "--waveform", "3"}},
      {6, "8", {"--fsd", "70", "--kv", "60", "--field", "20"}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.line);
    const std::vector<std::string> cells = row(g.row);
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(cells[0], g.line);
    // Cells count from 0 in the header above: 8 is fsd, 14 central_bsf, 15 central_bsf_text and 23
    // central_bsf_point_source.
    EXPECT_EQ(cells[8], "70");
    EXPECT_EQ(cells[23], "");
    const Json single = RunJson(g.args, *s_noAir);
    EXPECT_EQ(std::strtod(cells[14].c_str(), nullptr), single["central_bsf"].number);
    EXPECT_EQ(cells[15], single["central_bsf_text"].text);
  }
  EXPECT_EQ(row(6)[4], "1.0");  // empty added_al cell: the default text
  EXPECT_EQ(row(6)[6], "1");    // empty waveform cell: the default option

  struct Bad {
    std::size_t row;
    const char* line;
    const char* cause;
  };
  const Bad bad[] = {
      {3, "4", "above 150 kV"},
      {4, "5", "2 cells where the header names 4"},
      {5, "7", "field must be the side of a square or width x height"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    const std::vector<std::string> cells = row(b.row);
    EXPECT_EQ(cells[0], b.line);
    // A failed row leaves its BSF cell empty, so it cannot be taken for a result.
    EXPECT_EQ(cells[14], "");
    EXPECT_NE(lines[b.row].find(b.cause), std::string::npos) << lines[b.row];
    // The same problem is also reported on stderr under its line number.
    EXPECT_NE(r.err.find(std::string("line ") + b.line + ": "), std::string::npos) << r.err;
  }
}

// A fault in the header or the file itself concerns the whole batch, so it ends with status 64 and
// no output, unlike a bad row, which gives status 1 beside the good results.
TEST_F(CliTest, BatchHeaderAndFileErrorsAreUsageErrors) {
  struct Case {
    const char* name;
    const char* content;
    const char* cause;
  };
  // In the second case added-al and added_al are two spellings of one column, so they count as a
  // repeat.
  const Case cases[] = {
      {"unknown column", "kv,voltage\n75,75\n", "unknown column \"voltage\""},
      {"column twice", "kv,added-al,added_al\n75,1,1\n", "named twice"},
      {"empty file", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch("cases.csv");
    WriteText(path, c.content);
    const RunResult r = Run({"--batch", path});
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A cases file that is not there is also a usage error, not status 2, which is for the data
  // folder's files.
  const RunResult missing = Run({"--batch", Scratch("absent.csv")});
  EXPECT_EQ(missing.status, 64);
  EXPECT_NE(missing.err.find("absent.csv"), std::string::npos);
}

TEST_F(CliTest, BatchWithAllRowsGoodSucceedsAndShowsTheBeamQuality) {
  const std::string path = Scratch("cases.csv");
  // The text starts with a UTF-8 byte-order mark. If it were taken as part of the first name, the
  // column would not be recognised as kv and the run would fail. Quotes appear around a header
  // name as well as around cells.
  WriteText(path, "\xEF\xBB\xBF" "kv,\"added_cu\"\n70,0.1\n\"90\",\"0.5 mm\"\n");
  const RunResult r = Run({"--batch", path}, *s_withAir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  // The header and two rows, so lines[2] is the 90 kV case.
  ASSERT_EQ(lines.size(), 3u);
  // Quoted cells are read without their quotes; the cell is shown as written.
  EXPECT_NE(lines[2].find(",0.5 mm,"), std::string::npos) << lines[2];
  // The single run gets "0.5" where the batch cell says "0.5 mm". Matching half-value layers show
  // that the unit in the cell does not change the value, which is 0.5 * 0.1 = 0.05 cm.
  const Json j = RunJson({"--kv", "90", "--added-cu", "0.5"}, *s_withAir);
  EXPECT_EQ(j["settings"]["AddedCu"].number, 0.5 * 0.1);
  char hvl[40];
  // The commas on both sides make the search match a whole cell, and 17 significant digits make it
  // an exact comparison of the doubles.
  std::snprintf(hvl, sizeof hvl, ",%.17g,", j["beam_quality"]["hvl1_mm_al"].number);
  EXPECT_NE(lines[2].find(hvl), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace dbsf::cli
