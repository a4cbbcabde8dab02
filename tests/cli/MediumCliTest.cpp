// --medium: the skin dose in the design's ICRP skin or in ICRU 46 skin, ICRU 44 soft tissue or
// water, each ratio to air from the shipped MuEn-Media.dat; checked against NIST's published
// mu_en/rho (SRD 126), in the order the compositions imply, and named in every output.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"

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

}  // namespace
}  // namespace dbsf::cli
