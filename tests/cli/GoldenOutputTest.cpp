// dbsf-cli's outputs on a table of beams, on the shipped data, compared byte for byte with the
// outputs recorded in tests/cli/golden (see GoldenFiles.h for how and when to record them again).
// Each row runs the text mode, --json, and, where the case computes, --map and --spectrum; the
// batch and the usage text have their own rows.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Cli.h"
#include "GoldenFiles.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;
using dbsf::testing::GoldenSection;

// Calls RunCli inside the test process with string streams in place of the console, and builds one
// text record per case that ExpectGolden compares or records. RunIn does the call, RunSections
// turns its result into headed sections, and the tests append these in a fixed order, which is
// part of the recorded bytes. Files a run writes go to a scratch folder and must be read into the
// record before that folder is removed. The fixture adds a data folder that lacks the air
// coefficients, shared by the tests of a suite.
const std::string kShare = DBSF_SHARE_DIR;
const std::string kGolden = DBSF_GOLDEN_DIR;

struct Ran {
  int status = -1;
  std::string out, err;
};

// The arguments are taken by value, so putting --data in front leaves the caller's list as it was;
// the beam test reuses its list for three runs.
Ran RunIn(const std::string& dataDir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--data", dataDir});
  std::ostringstream out, err;
  Ran r;
  r.status = RunCli(args, "dbsf-cli", out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// No quoting is added: the two arguments "--kv" and "80 kV" are recorded as --kv 80 kV. An empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// A run's status, stdout and stderr as sections, with the machine's folders as placeholders.
std::string RunSections(const std::string& label, const Ran& r, const std::string& folder, const std::string& dataDir) {
  // The folders are replaced before GoldenSection measures the text, because its byte count and
  // digest would otherwise change with the length and spelling of the machine's paths. An empty
  // folder name is allowed: Replaced then returns the text unchanged.
  const auto clean = [&](const std::string& t) {
    return dbsf::testing::Replaced(dbsf::testing::Replaced(t, folder, "<scratch>"), dataDir, "<data>");
  };
  return "=== " + label + ": status " + std::to_string(r.status) + "\n" + GoldenSection("stdout", clean(r.out)) +
         GoldenSection("stderr", clean(r.err));
}

struct BeamCase {
  const char* name;
  std::vector<std::string> args;
  bool withAir = true;  // false: a data folder without MuEn-Air.dat
};

// The name serves both as the gtest parameter name, so it must be unique and made of letters,
// digits or underscores, and as the golden file's name, so a renamed case needs its file recorded
// under the new name.
std::vector<BeamCase> BeamCases() {
  return {
      {"Default", {}},
      {"LowKvSmallFieldShortFsd", {"--kv", "50", "--field", "10", "--fsd", "60"}},
      {"RectangleWithCopper", {"--kv", "90", "--field", "12.4x17", "--added-cu", "0.2"}},
      {"CircleAtOneMetre", {"--circle", "10", "--fsd", "100"}},
      {"Hvl1Target", {"--hvl1", "4", "--kv", "80"}},
      {"Hvl1Unreachable", {"--hvl1", "40"}},
      {"Monoenergetic", {"--mono-kev", "40", "--field", "20"}},
      {"SkinDosePointSource", {"--air-kerma", "2.5", "--bsf-method", "point-source"}},
      {"SkinDoseDesign", {"--air-kerma", "2.5", "--kv", "110", "--added-cu", "0.1", "--bsf-method", "design"}},
      {"SkinDoseByDefault", {"--air-kerma", "2.5", "--kv", "110", "--added-cu", "0.1"}},
      {"PointSourceAbsentFallsBack", {"--fsd", "20", "--air-kerma", "1", "--bsf-method", "point-source"}},
      {"UnitsTypedWaveform3", {"--kv", "80 kV", "--added-al", "1.5mm", "--waveform", "3", "--angle", "10deg"}},
      {"Waveform2LargeField", {"--waveform", "2", "--field", "40", "--kv", "120", "--thickness", "30", "--fid", "120"}},
      {"RefusedAngle90", {"--angle", "90"}},
      {"RefusedKv200", {"--kv", "200"}},
      {"RefusedField41", {"--field", "41"}},
      {"RefusedNegativeFsd", {"--fsd", "-5"}},
      {"UsageNotANumber", {"--kv", "1,5"}},
      {"UsageFieldAndCircle", {"--field", "10", "--circle", "10"}},
      {"NoAirFile", {"--air-kerma", "2", "--field", "20"}, false},
  };
}

// The shipped data without the air coefficients.
class GoldenData : public ::testing::Test {
 protected:
  // Runs once for each suite built on this fixture, GoldenData's own tests and the GoldenBeam
  // ones. Both use the one static s_noAir, which works because gtest finishes a suite, teardown
  // included, before it sets up the next.
  static void SetUpTestSuite() {
    s_noAir = dbsf::testing::MakeTempDirectory("golden-noair");
    for (const char* name : {"dBSF-SkinDose-SoftPhantom.dat", "Att_coeff2020.dat", "dBSF-SkinDose-PointSource.dat"}) {
      fs::copy_file(fs::path(kShare) / name, fs::path(s_noAir) / name);
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(s_noAir, ec);
  }
  static inline std::string s_noAir;
};

// GoldenData already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GoldenBeam : public GoldenData, public ::testing::WithParamInterface<BeamCase> {};

TEST_P(GoldenBeam, TextJsonMapAndSpectrumAreAsRecorded) {
  const BeamCase& c = GetParam();
  const std::string data = c.withAir ? kShare : s_noAir;
  const std::string scratch = dbsf::testing::MakeTempDirectory("golden-beam");
  std::string record = "args: " + Joined(c.args) + "\n";
  record += RunSections("text", RunIn(data, c.args), scratch, data);
  std::vector<std::string> json = c.args;
  json.push_back("--json");
  record += RunSections("json", RunIn(data, json), scratch, data);
  std::vector<std::string> files = c.args;
  const std::string map = scratch + "/map.csv", spectrum = scratch + "/spectrum.csv";
  files.insert(files.end(), {"--map", map, "--spectrum", spectrum});
  const Ran withFiles = RunIn(data, files);
  record += RunSections("map and spectrum", withFiles, scratch, data);
  // An absent file is recorded as "(none)", 6 bytes, and an empty one as 0 bytes, so a refused run
  // that starts to leave a file behind changes the record.
  record += GoldenSection("map.csv", fs::exists(map) ? dbsf::testing::ReadFileText(map) : "(none)");
  record += GoldenSection("spectrum.csv", fs::exists(spectrum) ? dbsf::testing::ReadFileText(spectrum) : "(none)");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  dbsf::testing::ExpectGolden(kGolden, "single-beam", c.name, record);
}

INSTANTIATE_TEST_SUITE_P(Beams, GoldenBeam, ::testing::ValuesIn(BeamCases()),
                         [](const ::testing::TestParamInfo<BeamCase>& p) { return std::string(p.param.name); });

TEST_F(GoldenData, BatchRowsAreAsRecorded) {
  const std::string scratch = dbsf::testing::MakeTempDirectory("golden-batch");
  const std::string cases = scratch + "/cases.csv";
  // Binary mode keeps the mixed line ends as typed: CR LF after the header and the first row, LF
  // after the others. The \xBF escape ends only because k is not a hex digit; a first column
  // starting with a to f would be drawn into it. Among the rows are a blank line, one with 3 cells
  // instead of 10, and a quoted cell containing a comma.
  std::ofstream(cases, std::ios::binary)
      << "\xEF\xBB\xBFkv,added_al,hvl1,added_cu,waveform,field,circle,fsd,mono_kev,air_kerma\r\n"
         "75,,,,,,,,,\r\n"
         "50,2,,,,10,,60,,1\n"
         "90,,,0.2,2,12.4x17,,,,\n"
         ",,4,,,,,100,,2.5\n"
         ",,,,3,,10,,,\n"
         ",,,,,20,,,40,\n"
         "200,,,,,,,,,\n"
         ",1,3,,,,,,,\n"
         "\"8,0\",,,,,,,,,\n"
         ",,,,,41,,,,\n"
         "1,2,3\n"
         "\n"
         ",,,,,,,20,,1\n";
  std::string record;
  record += RunSections("batch", RunIn(kShare, {"--batch", cases}), scratch, kShare);
  // The same rows against command-line settings, some of which a row also gives: the second row
  // has an air_kerma of 1 where the command line says 3.
  record += RunSections("batch with settings",
                        RunIn(kShare, {"--batch", cases, "--angle", "10", "--added-al", "1.5", "--bsf-method",
                                       "point-source", "--air-kerma", "3"}),
                        scratch, kShare);
  record += RunSections("batch without air", RunIn(s_noAir, {"--batch", cases}), scratch, s_noAir);
  std::ofstream(scratch + "/bad.csv") << "kv,colour\n80,red\n";
  record += RunSections("unknown column", RunIn(kShare, {"--batch", scratch + "/bad.csv"}), scratch, kShare);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  dbsf::testing::ExpectGolden(kGolden, "batch", "Rows", record);
}

TEST_F(GoldenData, UsageTextsAreAsRecorded) {
  std::string record;
  record += RunSections("help", RunIn(kShare, {"--help"}), "", kShare);
  record += RunSections("unknown option", RunIn(kShare, {"--colour", "red"}), "", kShare);
  dbsf::testing::ExpectGolden(kGolden, "usage", "Texts", record);
}

}  // namespace
}  // namespace dbsf::cli
