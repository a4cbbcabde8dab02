// dbsf-cli with the point-source table: the divergent-beam BSF in the text, JSON and batch outputs,
// --bsf-method choosing the BSF of the skin dose, and saying which was used.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "PointSourceTables.h"

namespace dbsf::cli {
namespace {

using namespace testsupport;

double AirMuEn(double E_keV) { return 3.6 * std::pow(E_keV / 10, -3.0) + 0.024; }

// The point-source table scales the parallel table by g(u) = 1 - 3 u - 200 u^2, u = 1 / FSD, which
// the interpolation over the nodes reproduces exactly: BSF - 1 = g(u) x (parallel BSF - 1).
double G(double fsd) { return 1 - 3 / fsd - 200 / (fsd * fsd); }
const double kNodes[] = {40, 50, 70, 100, 150};

void WritePointSourceFile(const std::string& directory) {
  const DataTables t = dbsf::testing::MakeSyntheticTables();
  std::FILE* f = std::fopen((std::filesystem::path(directory) / kPointSourceFileName).string().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "synthetic divergent-beam table for tests\n5 40 50 70 100 150\n");
  for (double fsd : kNodes)
    for (int r = 1; r <= kRingCount; ++r) {
      std::fprintf(f, "%d", r);
      for (int k = 1; k <= kGridCount; ++k) std::fprintf(f, " %.17g", G(fsd) * t.DiffBsf[k][r]);
      std::fprintf(f, "\n");
    }
  std::fclose(f);
}

// The focus-receptor distance far beyond every FSD here, so the plausibility check always passes.
std::vector<std::string> Far(std::vector<std::string> args) {
  args.insert(args.end(), {"--fid", "1e10"});
  return args;
}

class PointSourceCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_with = MakeDataFolder("cli-ps", AirMuEn);
    WritePointSourceFile(*s_with);
    s_without = MakeDataFolder("cli-no-ps", AirMuEn);
  }
  static void TearDownTestSuite() {
    RemoveDataFolder(s_with);
    RemoveDataFolder(s_without);
  }
  static inline std::unique_ptr<std::string> s_with, s_without;
};

TEST_F(PointSourceCli, JsonCarriesTheDivergentBsfAndTheSkinDoseUsesTheChosenOne) {
  // The parallel BSF of the same field: the design's with its focus 10^9 cm away.
  const double parallel = RunJson(Far({"--circle", "20", "--fsd", "1e9"}), *s_with)["central_bsf"].number;
  for (const char* fsd : {"45", "80", "100", "250"}) {
    SCOPED_TRACE(fsd);
    const double expected = 1 + G(std::stod(fsd)) * (parallel - 1);
    const auto design = RunJson(Far({"--circle", "20", "--fsd", fsd, "--air-kerma", "2", "--bsf-method", "design"}), *s_with);
    EXPECT_NEAR(design["central_bsf_point_source"].number, expected, 1e-12);
    EXPECT_EQ(design["bsf_method"].text, "design");
    EXPECT_NEAR(design["entrance_skin_dose_mgy"].number,
                2 * design["skin_air_muen_ratio"].number * design["central_bsf"].number, 1e-12);
    const auto ps = RunJson(Far({"--circle", "20", "--fsd", fsd, "--air-kerma", "2"}), *s_with);  // the default
    EXPECT_EQ(ps["bsf_method"].text, "point-source");
    EXPECT_EQ(ps["bsf_method_fallback"].kind, dbsf::testing::Json::Kind::Null);
    EXPECT_EQ(ps["central_bsf"].number, design["central_bsf"].number);  // the design's number stays
    EXPECT_NEAR(ps["entrance_skin_dose_mgy"].number, 2 * ps["skin_air_muen_ratio"].number * expected, 1e-12);
  }
}

TEST_F(PointSourceCli, AnAbsentPointSourceBsfIsExplainedAndTheDesignsIsUsed) {
  struct Case {
    const char* name;
    const std::unique_ptr<std::string>* folder;
    std::vector<std::string> args;
    const char* because;
  };
  const Case cases[] = {
      {"no table", &s_without, {}, "has no dBSF-SkinDose-PointSource.dat"},
      {"FSD below the table", &s_with, {"--fsd", "35"}, "below 40 cm, the shortest of the point-source table"},
      {"FSD a rounding below the table", &s_with, {"--fsd", "39.99999999999999"},
       "distance 39.99999999999999 cm is below 40 cm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (const char* a : {"--air-kerma", "2", "--bsf-method", "point-source"}) args.push_back(a);
    const auto j = RunJson(Far(args), **c.folder);
    EXPECT_EQ(j["central_bsf_point_source"].kind, dbsf::testing::Json::Kind::Null);
    EXPECT_NE(j["central_bsf_point_source_absent_because"].text.find(c.because), std::string::npos);
    EXPECT_EQ(j["bsf_method_requested"].text, "point-source");
    EXPECT_EQ(j["bsf_method"].text, "design");
    EXPECT_EQ(j["bsf_method_fallback"].text, j["central_bsf_point_source_absent_because"].text);
    const RunResult text = RunProgram(Far(args), **c.folder);
    EXPECT_NE(text.out.find("no point-source BSF: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("so the design's BSF was used"), std::string::npos) << text.out;
  }
}

TEST_F(PointSourceCli, TextAndBatchShowItAndABadMethodIsAUsageError) {
  const RunResult text = RunProgram(Far({"--fsd", "100"}), *s_with);
  ASSERT_EQ(text.status, 0) << text.err;
  const auto j = RunJson(Far({"--fsd", "100"}), *s_with);
  char line[128];
  std::snprintf(line, sizeof line, "  point-source BSF at the beam centre (divergent beam from the focus): %.3f\n",
                j["central_bsf_point_source"].number);
  EXPECT_NE(text.out.find(line), std::string::npos) << text.out;

  const std::string cases = dbsf::testing::MakeTempDirectory("cli-ps-batch") + "/cases.csv";
  {
    std::ofstream out(cases);
    out << "fsd,circle\n100,20\n30,20\n";
  }
  const RunResult batch = RunProgram(Far({"--batch", cases, "--bsf-method", "point-source"}), *s_with);
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::istringstream rows(batch.out);
  std::string header, first, second;
  std::getline(rows, header);
  std::getline(rows, first);
  std::getline(rows, second);
  const std::vector<std::string> names = SplitCommas(header);
  const auto column = [&](const char* name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return names.size();
  };
  const std::size_t ps = column("central_bsf_point_source"), method = column("bsf_method");
  ASSERT_LT(method, names.size());
  EXPECT_EQ(names.back(), "error");
  const auto one = RunJson(Far({"--fsd", "100", "--circle", "20"}), *s_with);
  EXPECT_NEAR(std::stod(SplitCommas(first)[ps]), one["central_bsf_point_source"].number, 1e-15);
  EXPECT_EQ(SplitCommas(first)[method], "point-source");
  EXPECT_EQ(SplitCommas(second)[ps], "");  // FSD 30 cm lies below the table
  EXPECT_EQ(SplitCommas(second)[method], "design");
  std::filesystem::remove_all(std::filesystem::path(cases).parent_path());

  const RunResult bad = RunProgram(Far({"--bsf-method", "exact"}), *s_with);
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_NE(bad.err.find("--bsf-method takes design or point-source, not \"exact\""), std::string::npos) << bad.err;
  // A control byte in the value is shown escaped, never written to the terminal as it is.
  const RunResult control = RunProgram(Far({"--bsf-method", "ex\x1b[2Jact"}), *s_with);
  EXPECT_EQ(control.status, kExitUsage);
  EXPECT_NE(control.err.find("not \"ex\\x1B[2Jact\""), std::string::npos) << control.err;
  EXPECT_EQ(control.err.find('\x1b'), std::string::npos) << control.err;
}

TEST_F(PointSourceCli, ABrokenPointSourceTableIsADataFileProblem) {
  const auto folder = MakeDataFolder("cli-ps-broken");
  {
    std::ofstream out(std::filesystem::path(*folder) / kPointSourceFileName);
    out << "header\n2 100 50\n";
  }
  const RunResult r = RunProgram(Far({}), *folder);
  EXPECT_EQ(r.status, kExitDataFile);
  EXPECT_NE(r.err.find("the distance 50 cm does not exceed the one before it, 100 cm"), std::string::npos) << r.err;
  auto owned = std::make_unique<std::string>(*folder);
  RemoveDataFolder(owned);
}

}  // namespace
}  // namespace dbsf::cli
