// --medium: the skin dose in the design's ICRP skin or in ICRU 46 skin, ICRU 44 soft tissue or
// water, each ratio to air from the shipped MuEn-Media.dat; checked against NIST's published
// mu_en/rho (SRD 126), in the order the compositions imply, and named in every output. A batch row
// may choose its own medium and BSF method; the command line's are the default of the others.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "SyntheticTables.h"

namespace dbsf::cli {
namespace {

using namespace testsupport;

// NIST SRD 126 (Hubbell and Seltzer), mu_en/rho in cm2/g.
struct NistRow {
  double E_keV, water, air;
};
constexpr NistRow kNist[] = {
    {20, 0.5503, 0.5389}, {30, 0.1557, 0.1537}, {50, 0.04223, 0.04098},
    {60, 0.03190, 0.03041}, {80, 0.02597, 0.02407}, {100, 0.02546, 0.02325},
};

// Log-log interpolation in the table above, for energies between its rows.
double LogLog(double E, double NistRow::*value) {
  for (std::size_t i = 0; i + 1 < std::size(kNist); ++i) {
    const NistRow &a = kNist[i], &b = kNist[i + 1];
    if (E >= a.E_keV && E <= b.E_keV) {
      const double t = std::log(E / a.E_keV) / std::log(b.E_keV / a.E_keV);
      return std::exp(std::log(a.*value) + t * std::log(b.*value / a.*value));
    }
  }
  return NAN;
}

TEST(Medium, WaterOverAirIsNistsRatioAtFiveEnergiesAndForATwoBinSpectrum) {
  for (double E : {20.0, 30.0, 50.0, 80.0, 100.0}) {
    SCOPED_TRACE(E);
    const auto j = RunJson({"--mono-kev", std::to_string(E), "--medium", "water"}, DBSF_SHARE_DIR);
    EXPECT_EQ(j["medium"].text, "water");
    EXPECT_NEAR(j["skin_air_muen_ratio"].number / (LogLog(E, &NistRow::water) / LogLog(E, &NistRow::air)), 1.0, 0.002);
  }
  // 50.25 keV shares its photons between the bins of 50 and 50.5 keV; the ratio is the energy-fluence
  // average over the two, each with NIST's values interpolated to its energy.
  const auto j = RunJson({"--mono-kev", "50.25", "--medium", "water"}, DBSF_SHARE_DIR);
  double water = 0, air = 0;
  int bins = 0;
  for (std::size_t i = 0; i < j["spectrum"].items.size(); ++i) {
    const double n = j["spectrum"].items[i].number;
    if (n == 0) continue;
    ++bins;
    const double E = static_cast<double>(i) / 2.0;  // the bins are 0.5 keV apart
    water += E * n * LogLog(E, &NistRow::water);
    air += E * n * LogLog(E, &NistRow::air);
  }
  EXPECT_EQ(bins, 2);
  EXPECT_NEAR(j["skin_air_muen_ratio"].number / (water / air), 1.0, 0.002);
}

TEST(Medium, TheMediaLieInTheOrderOfTheirCompositionsAndTheDefaultIsTheDesignsSkin) {
  // At 60 kV: ICRP skin (the most carbon, the least oxygen) < ICRU 46 skin < water < ICRU 44 soft
  // tissue (the most oxygen, phosphorus and potassium of the four).
  std::vector<double> ratios;
  for (const char* medium : {"skin-icrp", "skin-icru46", "water", "tissue-icru44"}) {
    const auto j = RunJson({"--kv", "60", "--air-kerma", "1", "--medium", medium}, DBSF_SHARE_DIR);
    EXPECT_EQ(j["medium"].text, medium);
    EXPECT_EQ(j["entrance_skin_dose_mgy"].number, j["skin_air_muen_ratio"].number * j["central_bsf_point_source"].number);
    ratios.push_back(j["skin_air_muen_ratio"].number);
  }
  for (std::size_t m = 1; m < ratios.size(); ++m) EXPECT_LT(ratios[m - 1], ratios[m]) << m;
  const auto byDefault = RunJson({"--kv", "60"}, DBSF_SHARE_DIR);
  EXPECT_EQ(byDefault["medium"].text, "skin-icrp");
  EXPECT_EQ(byDefault["skin_air_muen_ratio"].number, ratios[0]);
  const RunResult text = RunProgram({"--kv", "60", "--medium", "water"}, DBSF_SHARE_DIR);
  EXPECT_NE(text.out.find(", medium water\n"), std::string::npos) << text.out;
}

TEST(Medium, AnotherMediumNeedsTheMediaFileAndABadNameIsAUsageError) {
  auto folder = MakeDataFolder("cli-medium", [](double E) { return 3.6 * std::pow(E / 10, -3.0) + 0.024; });
  const auto water = RunJson({"--medium", "water", "--air-kerma", "1"}, *folder);
  EXPECT_EQ(water["skin_air_muen_ratio"].kind, dbsf::testing::Json::Kind::Null);
  EXPECT_NE(water["skin_dose_absent_because"].text.find("has no MuEn-Media.dat"), std::string::npos);
  EXPECT_EQ(water["entrance_surface_air_kerma_mgy"].kind, dbsf::testing::Json::Kind::Number);
  const auto skin = RunJson({"--medium", "skin-icrp"}, *folder);
  EXPECT_EQ(skin["skin_air_muen_ratio"].kind, dbsf::testing::Json::Kind::Number);
  RemoveDataFolder(folder);
  const RunResult bad = RunProgram({"--medium", "bone"}, DBSF_SHARE_DIR);
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_NE(bad.err.find("--medium takes skin-icrp, skin-icru46, tissue-icru44 or water, not \"bone\""),
            std::string::npos)
      << bad.err;
}

// A batch run in its own folder: the output lines split into cells named by the header.
struct BatchRun {
  RunResult result;
  std::vector<std::map<std::string, std::string>> rows;
};
BatchRun RunBatchFile(const std::string& csv, std::vector<std::string> args) {
  const std::string folder = dbsf::testing::MakeTempDirectory("medium-batch");
  const std::string cases = (std::filesystem::path(folder) / "cases.csv").string();
  std::ofstream(cases, std::ios::binary) << csv;
  args.push_back("--batch");
  args.push_back(cases);
  BatchRun run;
  run.result = RunProgram(args, DBSF_SHARE_DIR);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  const std::vector<std::string> lines = SplitLines(run.result.out);
  if (lines.empty()) return run;
  const std::vector<std::string> header = SplitCommas(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = SplitCommas(lines[i]);
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    run.rows.push_back(row);
  }
  return run;
}

// Each row's numbers must be those of the single beam run on its own with --medium and
// --bsf-method set to what the row chose, else to the batch's options.
TEST(Medium, BatchRowsChooseTheirMediumAndBsfMethodOverTheCommandLines) {
  struct Case {
    const char *kv, *fsd, *kerma, *mediumCell, *methodCell, *medium, *method;
  };
  // The batch runs with --medium skin-icru46 --bsf-method design: an empty cell takes those.
  const Case cases[] = {
      {"80", "50", "2", "water", "point-source", "water", "point-source"},
      {"80", "50", "2", "skin-icrp", "", "skin-icrp", "design"},
      {"60", "70", "1.5", " tissue-icru44 ", "design", "tissue-icru44", "design"},
      {"100", "100", "3", "", "point-source", "skin-icru46", "point-source"},
      {"70", "60", "1", "", "", "skin-icru46", "design"},
  };
  std::string csv = "kv,fsd,air_kerma,medium,bsf_method\n";
  for (const Case& c : cases) {
    csv += std::string(c.kv) + "," + c.fsd + "," + c.kerma + "," + c.mediumCell + "," + c.methodCell + "\n";
  }
  const BatchRun run = RunBatchFile(csv, {"--medium", "skin-icru46", "--bsf-method", "design"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_EQ(run.rows.size(), std::size(cases)) << run.result.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i + 2);
    const auto single = RunJson({"--kv", c.kv, "--fsd", c.fsd, "--air-kerma", c.kerma, "--medium", c.medium,
                                 "--bsf-method", c.method},
                                DBSF_SHARE_DIR);
    const auto& row = run.rows[i];
    EXPECT_EQ(row.at("medium"), c.medium);
    EXPECT_EQ(row.at("bsf_method"), c.method);
    EXPECT_EQ(single["medium"].text, c.medium);
    EXPECT_EQ(single["bsf_method"].text, c.method);
    for (const char* name : {"skin_air_muen_ratio", "entrance_skin_dose_mgy", "entrance_surface_air_kerma_mgy",
                             "central_bsf", "central_bsf_point_source"}) {
      SCOPED_TRACE(name);
      ASSERT_FALSE(row.at(name).empty());
      EXPECT_EQ(std::strtod(row.at(name).c_str(), nullptr), single[name].number);
    }
  }
  // The media differ where the beam does not: rows 2 and 3 are one beam in water and ICRP skin.
  EXPECT_NE(run.rows[0].at("skin_air_muen_ratio"), run.rows[1].at("skin_air_muen_ratio"));
}

TEST(Medium, ABatchRowWithAnUnknownMediumOrMethodIsRefusedByItsLineAndTheOthersRun) {
  const BatchRun run = RunBatchFile(
      "kv,medium,bsf_method\n80,water,\n80,bo\x01ne,\n80,,pencil\n", {});
  EXPECT_EQ(run.result.status, kExitRefused);
  ASSERT_EQ(run.rows.size(), 3u) << run.result.out;
  EXPECT_EQ(run.rows[0].at("medium"), "water");
  EXPECT_EQ(run.rows[0].at("error"), "");
  EXPECT_NE(run.result.err.find(
                "line 3: medium must be skin-icrp, skin-icru46, tissue-icru44 or water, not \"bo\\x01ne\"\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_NE(run.result.err.find("line 4: bsf_method must be design or point-source, not \"pencil\"\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(run.result.out.find('\x01'), std::string::npos);  // the output shows the cell escaped
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(run.rows[i].at("central_bsf"), "") << i;
    EXPECT_EQ(run.rows[i].at("medium"), "") << i;
  }
}

TEST(Medium, ColumnsLeftEmptyGiveTheDefaultsOfTheSingleBeam) {
  const BatchRun run = RunBatchFile("kv,air_kerma,medium,bsf_method\n80,2,,\n", {});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_EQ(run.rows.size(), 1u);
  const auto single = RunJson({"--kv", "80", "--air-kerma", "2"}, DBSF_SHARE_DIR);
  EXPECT_EQ(run.rows[0].at("medium"), "skin-icrp");
  EXPECT_EQ(run.rows[0].at("bsf_method"), "point-source");
  EXPECT_EQ(std::strtod(run.rows[0].at("entrance_skin_dose_mgy").c_str(), nullptr),
            single["entrance_skin_dose_mgy"].number);
}

}  // namespace
}  // namespace dbsf::cli
