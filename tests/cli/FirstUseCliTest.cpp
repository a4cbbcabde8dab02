// What a new user meets first: the plausibility check only where its settings were given, and
// --version with the data files' provenance.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace dbsf::cli {
namespace {

using namespace testsupport;

double AirMuEn(double E_keV) { return 3.6 * std::pow(E_keV / 10, -3.0) + 0.024; }

class FirstUseCliTest : public DataFoldersTest<AirMuEn> {};

// Matched against whole output lines, so the two leading spaces and the exact wording count.
constexpr const char* kNotRun =
    "  plausibility check (subject thickness against FID - FSD) not run: neither --fid nor --thickness was given";

// The window's defaults are FID 100 cm and a 20 cm subject: checked, FSD 85 would be refused.
TEST_F(FirstUseCliTest, PlausibilityCheckRunsOnlyWhenTheReceptorDistanceOrTheThicknessIsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool checked;
  };
  const Case cases[] = {
      {"neither given: FSD 100 beyond the default FID", {"--fsd", "100"}, 0, false},
      {"neither given: FSD 85", {"--fsd", "85"}, 0, false},
      {"FID given: 100 - 100 < 20 (default thickness)", {"--fsd", "100", "--fid", "100"}, 1, true},
      {"FID given: 130 - 100 >= 20", {"--fsd", "100", "--fid", "130"}, 0, true},
      {"thickness given: 100 - 85 >= 10", {"--fsd", "85", "--thickness", "10"}, 0, true},
      {"thickness given: 100 - 85 < 20", {"--fsd", "85", "--thickness", "20"}, 1, true},
      {"thickness given at its default, FSD 80: 100 - 80 = 20", {"--fsd", "80", "--thickness", "20"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult text = RunProgram(c.args, *s_noAir);
    EXPECT_EQ(text.status, c.status) << text.err;
    if (c.status != 0) {
      EXPECT_NE(text.err.find("FID - FSD"), std::string::npos) << text.err;
      continue;
    }
    const std::vector<std::string> lines = SplitLines(text.out);
    // Counting whole lines also catches a notice printed twice: an unchecked run must give exactly
    // 1, a checked one exactly 0.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kNotRun)), c.checked ? 0 : 1) << text.out;
    const dbsf::testing::Json json = RunJson(c.args, *s_noAir);
    EXPECT_EQ(json["plausibility_checked"].boolean, c.checked);
  }
}

TEST_F(FirstUseCliTest, BatchRowsAreCheckedWhereTheRowOrTheCommandLineGivesFidOrThickness) {
  const std::string folder = dbsf::testing::MakeTempDirectory("first-batch");
  const std::string cases = folder + "/cases.csv";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program opens it.
  std::ofstream(cases) << "fsd,fid,thickness\n"
                          "100,,\n"     // line 2: neither: computed, not checked
                          "100,100,\n"  // line 3: FID given: 0 < 20, refused
                          "85,,10\n"    // line 4: thickness given: 15 >= 10
                          "85,,20\n";   // line 5: 15 < 20, refused
  struct Run {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> checked;  // the plausibility_checked cell per row (empty: refused)
    std::vector<bool> refused;
  };
  const Run runs[] = {
      {"rows alone", {"--batch", cases}, {"no", "", "yes", ""}, {false, true, false, true}},
      {"--fid 200 on the command line: every row checked", {"--fid", "200", "--batch", cases},
       {"yes", "", "yes", "yes"}, {false, true, false, false}},  // line 3 keeps its own FID 100
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const RunResult r = RunProgram(run.args, *s_noAir);
    EXPECT_EQ(r.status, 1) << r.err;  // line 3 is refused in both
    const std::vector<std::string> lines = SplitLines(r.out);
    // One header and four data rows: a refused row must still produce an output line. Stopping
    // here also keeps lines[row + 1] in range below.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    const std::vector<std::string> header = SplitCommas(lines[0]);
    const auto column = std::find(header.begin(), header.end(), "plausibility_checked") - header.begin();
    const auto error = std::find(header.begin(), header.end(), "error") - header.begin();
    // For a missing column std::find returns end(), so the index equals header.size() and fails
    // here, before it is used on the cells.
    ASSERT_LT(column, static_cast<long>(header.size()));
    for (std::size_t row = 0; row < 4; ++row) {
      SCOPED_TRACE(row + 2);
      const std::vector<std::string> cells = SplitCommas(lines[row + 1]);
      ASSERT_EQ(cells.size(), header.size());
      EXPECT_EQ(cells[static_cast<std::size_t>(column)], run.checked[row]);
      EXPECT_EQ(cells[static_cast<std::size_t>(error)].find("FID - FSD") != std::string::npos, run.refused[row])
          << lines[row + 1];
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST_F(FirstUseCliTest, VersionNamesTheProgramTheLicenceAndEachDataFileWithItsFirstLine) {
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    // Pointers, not copies: the expected air-file line is chosen below by comparing this pointer
    // with s_withAir.get().
    for (const std::string* folder : {s_noAir.get(), s_withAir.get()}) {
      const RunResult r = RunProgram({option}, *folder);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::vector<std::string> lines = SplitLines(r.out);
      ASSERT_EQ(lines.size(), 7u) << r.out;
      EXPECT_EQ(lines[0], std::string("dbsf-cli ") + DBSF_TEST_VERSION);
      EXPECT_EQ(lines[1], "Licence: MIT (see the LICENSE file)");
      EXPECT_EQ(lines[2], "Data folder: " + *folder);
      // The headers the test support writes; the coefficient file has none, the point-source file
      // is not there.
      EXPECT_EQ(lines[3], "  dBSF-SkinDose-SoftPhantom.dat: synthetic differential BSF table for tests");
      EXPECT_EQ(lines[4], "  Att_coeff2020.dat: (a file without a header line)");
      EXPECT_EQ(lines[5], folder == s_withAir.get()
                              ? "  MuEn-Air.dat: energy_keV, mu_en/rho of dry air (cm2/g) -- synthetic, for tests"
                              : "  MuEn-Air.dat: (missing)");
      EXPECT_EQ(lines[6], "  dBSF-SkinDose-PointSource.dat: (missing)");
    }
  }
}

}  // namespace
}  // namespace dbsf::cli
