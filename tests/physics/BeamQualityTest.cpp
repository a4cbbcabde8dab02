#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "BeamQuality.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

// Air coefficients of the tests: a photoelectric part and a constant part, like dry air's
// mu_en/rho (about 4.6 cm^2/g at 10 keV, 0.024 above 100 keV).
BinArray MakeAir() {
  BinArray air{};
  for (int i = 1; i <= kBinCount; ++i) air[i] = 3.6 * std::pow(i / 20.0, -3.0) + 0.024;
  return air;
}

TEST(BeamQuality, SingleBinHalvesAtLn2OverMu) {
  struct Row {
    const char* name;
    int bin;
    double muAl_perCm;
    double tubeVoltage;
  };
  const Row rows[] = {
      {"50 keV, 2.5 per cm", 100, 2.5, 75},
      {"10 keV, 50 per cm", 20, 50, 75},
      {"149.5 keV, 0.4 per cm", 299, 0.4, 150},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DataTables tables{};
    tables.MuAl.fill(1e3);  // other bins would halve far sooner, if they counted
    tables.MuAl[row.bin] = row.muAl_perCm;
    BinArray spectrum{};
    spectrum[row.bin] = 0.7;
    const auto q = ComputeBeamQuality(spectrum, row.tubeVoltage, tables, MakeAir());
    ASSERT_TRUE(q.has_value());
    // K(t) = K0 exp(-mu t): every further ln 2 / mu halves it again (hand calculation).
    const double hvl_mm = 10 * std::log(2.0) / row.muAl_perCm;
    EXPECT_NEAR(q->Hvl1_mmAl, hvl_mm, 1e-15 * hvl_mm);
    EXPECT_NEAR(q->Hvl2_mmAl, hvl_mm, 1e-15 * hvl_mm);
    EXPECT_EQ(q->MeanEnergy_keV, row.bin / 2.0);
  }
}

TEST(BeamQuality, TwoBinsMatchTheClosedFormWhenOneMuIsTwiceTheOther) {
  // With mu2 = 2 mu1 and x = exp(-mu1 t), K(t) / K0 = f reads w1 x + w2 x^2 = f (w1 + w2):
  // x = (-w1 + sqrt(w1^2 + 4 w2 f (w1 + w2))) / (2 w2), t = -ln(x) / mu1.
  struct Row {
    const char* name;
    double n1, n2;  // photon numbers at 40 keV (bin 80) and 20 keV (bin 40)
  };
  const Row rows[] = {{"equal photons", 0.5, 0.5}, {"hard-heavy", 0.9, 0.1}, {"soft-heavy", 0.05, 0.95}};
  const BinArray air = MakeAir();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DataTables tables{};
    const double mu1 = 0.7;
    tables.MuAl[80] = mu1;
    tables.MuAl[40] = 2 * mu1;
    BinArray spectrum{};
    spectrum[80] = row.n1;
    spectrum[40] = row.n2;
    const double w1 = row.n1 * 40 * air[80], w2 = row.n2 * 20 * air[40];
    const auto thickness = [&](double f) {
      const double x = (-w1 + std::sqrt(w1 * w1 + 4 * w2 * f * (w1 + w2))) / (2 * w2);
      return -std::log(x) / mu1;
    };
    const double t1 = thickness(0.5), t2 = thickness(0.25);
    const auto q = ComputeBeamQuality(spectrum, 75, tables, air);
    ASSERT_TRUE(q.has_value());
    EXPECT_NEAR(q->Hvl1_mmAl, 10 * t1, 1e-13 * 10 * t1);
    EXPECT_NEAR(q->Hvl2_mmAl, 10 * (t2 - t1), 1e-13 * 10 * (t2 - t1));
    EXPECT_GT(q->Hvl2_mmAl, q->Hvl1_mmAl);  // the soft bin is gone first: the beam hardens
    EXPECT_NEAR(q->MeanEnergy_keV, (row.n1 * 40 + row.n2 * 20) / (row.n1 + row.n2), 1e-13);
  }
}

TEST(BeamQuality, ManyBinsMatchAnIndependentBisection) {
  // A modelled spectrum of the synthetic tables; the HVLs found here by 200 plain bisection steps.
  const DataTables tables = testing::MakeSyntheticTables();
  CalculationSettings s = testing::DefaultCalculationSettings();
  s.TubeVoltage = 80.3;
  s.AddedCu = 0.01;
  s.Rectification = 2;
  BinArray spectrum{};
  ASSERT_GT(ComputeSpectrum(s, tables, spectrum), 0);
  const BinArray air = MakeAir();
  const auto kerma = [&](double t) {
    double k = 0;
    for (int i = 1; i <= 160; ++i) k += spectrum[i] * (i / 2.0) * air[i] * std::exp(-tables.MuAl[i] * t);
    return k;
  };
  const auto bisect = [&](double target) {
    double lo = 0, hi = 100;
    for (int n = 0; n < 200; ++n) {
      const double mid = 0.5 * (lo + hi);
      (kerma(mid) > target ? lo : hi) = mid;
    }
    return lo;
  };
  const double t1 = bisect(kerma(0) / 2), t2 = bisect(kerma(0) / 4);
  const auto q = ComputeBeamQuality(spectrum, s.TubeVoltage, tables, air);
  ASSERT_TRUE(q.has_value());
  EXPECT_NEAR(q->Hvl1_mmAl, 10 * t1, 1e-12 * 10 * t1);
  EXPECT_NEAR(q->Hvl2_mmAl, 10 * (t2 - t1), 1e-12 * 10 * (t2 - t1));
}

TEST(BeamQuality, OnlyBinsUpToTwiceTheTubeVoltageCount) {
  DataTables tables{};
  tables.MuAl.fill(1);
  tables.MuAl[200] = 0.1;
  BinArray spectrum{};
  spectrum[100] = 1;
  spectrum[200] = 1;  // 100 keV: above a 75 kV spectrum, never filled by the model
  const auto q = ComputeBeamQuality(spectrum, 75, tables, MakeAir());
  ASSERT_TRUE(q.has_value());
  EXPECT_NEAR(q->Hvl1_mmAl, 10 * std::log(2.0), 1e-14);
  EXPECT_EQ(q->MeanEnergy_keV, 50);
}

TEST(BeamQuality, IsAbsentRatherThanGuessed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    int bin;            // the one bin of the spectrum
    double spectrum;    // its photon number
    double muAl;        // its aluminium coefficient
    double air;         // its air coefficient
    double tubeVoltage;
  };
  const Row rows[] = {
      {"empty spectrum", 100, 0, 1, 1, 75},
      {"no air kerma", 100, 1, 1, 0, 75},
      {"aluminium does not attenuate", 100, 1, 0, 1, 75},
      {"negative aluminium coefficient", 100, 1, -1, 1, 75},
      {"air coefficient not a number", 100, 1, 1, nan, 75},
      {"infinite aluminium coefficient", 100, 1, inf, 1, 75},
      {"negative photon number", 100, -1, 1, 1, 75},
      {"infinite tube voltage", 100, 1, 1, 1, inf},
      {"only bins above the tube voltage", 200, 1, 1, 1, 75},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DataTables tables{};
    tables.MuAl[row.bin] = row.muAl;
    BinArray spectrum{}, air{};
    spectrum[row.bin] = row.spectrum;
    air[row.bin] = row.air;
    EXPECT_FALSE(ComputeBeamQuality(spectrum, row.tubeVoltage, tables, air).has_value());
  }
}

class AddedAlSearch : public ::testing::Test {
 protected:
  AddedAlSearch() : tables(testing::MakeSyntheticTables()), air(MakeAir()) {
    settings.TubeVoltage = 75;
    settings.TargetAngle = 12;
    settings.InherentAl = 0.25;
    settings.Rectification = 1;
  }
  double Hvl1At(double addedAl_cm) const {
    CalculationSettings s = settings;
    s.AddedAl = addedAl_cm;
    BinArray spectrum{};
    EXPECT_GT(ComputeSpectrum(s, tables, spectrum), 0);
    return ComputeBeamQuality(spectrum, s.TubeVoltage, tables, air).value().Hvl1_mmAl;
  }
  DataTables tables;
  BinArray air;
  CalculationSettings settings;
};

TEST_F(AddedAlSearch, InvertsTheHvl1OfTheModelledSpectrum) {
  struct Row {
    const char* name;
    double addedAl_cm;
    std::int16_t waveform;
    double addedCu_cm;
  };
  const Row rows[] = {
      {"0.5 mm Al", 0.05, 1, 0},
      {"3 mm Al, single-phase", 0.3, 3, 0},
      {"12 mm Al with 0.2 mm Cu", 1.2, 1, 0.02},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.Rectification = row.waveform;
    settings.AddedCu = row.addedCu_cm;
    const double target = Hvl1At(row.addedAl_cm);
    settings.AddedAl = 99;  // the search sets the added filter itself
    const auto found = FindAddedAlForHvl1_cm(settings, tables, air, target);
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(*found, row.addedAl_cm, 1e-11 * row.addedAl_cm);
    EXPECT_NEAR(Hvl1At(*found), target, 1e-13 * target);
  }
}

TEST_F(AddedAlSearch, IsAbsentForTargetsNoFilterReaches) {
  const double unfiltered = Hvl1At(0);
  EXPECT_EQ(FindAddedAlForHvl1_cm(settings, tables, air, unfiltered).value_or(-1), 0);
  for (double target : {0.5 * unfiltered, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e6}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(FindAddedAlForHvl1_cm(settings, tables, air, target).has_value());
  }
}

}  // namespace
}  // namespace dbsf
