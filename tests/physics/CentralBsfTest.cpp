#include <cmath>

#include <gtest/gtest.h>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

constexpr double kPi = 3.14159;

CalculationSettings DefaultSettings() { return testing::DefaultCalculationSettings(); }

// Tables whose differential BSF is 1 in one ring and 0 elsewhere, at every grid energy.
DataTables DeltaRing(int ring) {
  DataTables t = testing::MakeSyntheticTables();
  for (auto& row : t.DiffBsf) row.fill(0);
  for (int k = 1; k <= kGridCount; ++k) t.DiffBsf[k][ring] = 1;
  return t;
}

CentralBsfResult RunCentral(const DataTables& t, const CalculationSettings& s, double fullSide, double* halfSide = nullptr) {
  BinArray spectrum{};
  EXPECT_GT(ComputeSpectrum(s, t, spectrum), 0);
  double fieldSize = fullSide;
  CentralBsfResult r;
  ComputeCentralBsf(s, fieldSize, t, spectrum, r);
  if (halfSide) *halfSide = fieldSize;
  return r;
}

TEST(TopGridIndex, IsTheFirstGridEnergyAtOrAboveTheTubeVoltage) {
  GridArray grid{};
  BuildGridEnergy(grid);
  const struct { double kv; int expected; } cases[] = {
      {75, 16}, {75.3, 17}, {77, 17}, {80, 17}, {5, 2}, {1, 2}, {0, 2}, {4.99, 2}, {5.01, 3}, {150, 31}, {145.1, 31},
      {150.4, 32},  // beyond the grid: the calculation refuses such a voltage
  };
  for (const auto& c : cases) EXPECT_EQ(FindTopGridIndex(c.kv, grid), c.expected) << c.kv << " kV";
}

TEST(InterpolateAtEnergy, IsLinearInEnergyAndExactOnGridEnergies) {
  GridArray grid{};
  BuildGridEnergy(grid);
  GridArray B{};
  for (int k = 1; k <= kGridCount; ++k) B[k] = 1 + 0.01 * k + 0.003 * (k % 3);  // BSF-like values in [1, 2]
  for (int j = 1; j < kGridCount; ++j) {
    EXPECT_EQ(InterpolateAtEnergy(B, grid[j], grid), B[j]) << "grid energy " << grid[j];  // exactly
  }
  // 1 to 5 keV is the first interval; 3 keV lies halfway; 72.5 keV halfway between 70 and 75.
  EXPECT_NEAR(InterpolateAtEnergy(B, 3, grid), 0.5 * (B[1] + B[2]), 1e-15);
  EXPECT_NEAR(InterpolateAtEnergy(B, 72.5, grid), 0.5 * (B[15] + B[16]), 1e-15);
  EXPECT_NEAR(InterpolateAtEnergy(B, 74.5, grid), B[15] + 0.9 * (B[16] - B[15]), 1e-15);
}

TEST(DoseWeightedAverage, SkipsBinsWithoutWeightWithoutInterpolating) {
  GridArray grid{};
  BuildGridEnergy(grid);
  GridArray B{};
  B.fill(1.5);
  B[17] = NAN;  // read only by bins above 75 keV
  BinArray w{};
  w[100] = 0.25;   // 50 keV
  w[149] = 0.75;   // 74.5 keV
  w[152] = 0;      // 76 keV: weight 0, skipped
  EXPECT_EQ(DoseWeightedAverage(B, w, 80, grid), 1.5);
  EXPECT_EQ(DoseWeightedAverage(B, w, 74, grid), 0.25 * 1.5);  // bins above 2 x 74 are outside the range
}

TEST(CentralBsf, DefaultsWeightBinsTwoToOneFortyNineAndHalveTheField) {
  const DataTables t = testing::MakeSyntheticTables();
  double half = 0;
  const CentralBsfResult r = RunCentral(t, DefaultSettings(), 30, &half);
  EXPECT_EQ(half, 15);
  EXPECT_EQ(r.TopGridIndex, 16);
  EXPECT_EQ(r.DoseWeight[150], 0);  // the top bin of 75 kV carries no photons
  EXPECT_GT(r.DoseWeight[149], 0);
  double sum = 0;
  for (int i = 0; i <= kBinCount; ++i) sum += r.DoseWeight[i];
  EXPECT_NEAR(sum, 1, 1e-14);
  for (int k = 17; k <= kGridCount; ++k) EXPECT_EQ(r.CentralBsfAtGrid[k], 0);
}

TEST(CentralBsf, EachRingCountsWithItsInverseSquareWeightAndShare) {
  // With DiffBsf = 1 in ring r only, every CentralBsfAtGrid(k) is 1 + w f and so is CentralBsf.
  // Hand values for a 30 x 30 cm field at FSD 80 cm: rho = 0.1 r - 0.05 cm, w = 6400 / (6400 + rho^2),
  // f = 1 beyond the inscribed circle of radius 15 cm, else 1 - 4 alpha / 3.14159 with
  // alpha = arccos(15 / rho) (half the arc beyond one side).
  const struct { int ring; double share; } rings[] = {
      {1, 1.0}, {150, 1.0}, {151, 1 - 4 * std::acos(15 / 15.05) / kPi}, {212, 1 - 4 * std::acos(15 / 21.15) / kPi},
      {213, 0.0},  // beyond the last whole ring inside the corner circle: Nd = Int(sqrt(450) x 10) = 212
  };
  for (const auto& c : rings) {
    SCOPED_TRACE(::testing::Message() << "ring " << c.ring);
    const double rho = 0.1 * c.ring - 0.05;
    const double w = 6400 / (6400 + rho * rho);
    const CentralBsfResult r = RunCentral(DeltaRing(c.ring), DefaultSettings(), 30);
    EXPECT_NEAR(r.CentralBsfAtGrid[1], 1 + w * c.share, 1e-13);
    EXPECT_NEAR(r.CentralBsf, 1 + w * c.share, 1e-13);
  }
  // The design's quoted values: ring 151 about 0.90, ring 212 below 0.01, w(150) about 0.97.
  EXPECT_NEAR(1 - 4 * std::acos(15 / 15.05) / kPi, 0.896, 0.001);
  EXPECT_LT(1 - 4 * std::acos(15 / 21.15) / kPi, 0.01);
  EXPECT_NEAR(6400 / (6400 + 14.95 * 14.95), 0.966, 0.001);
}

TEST(CentralBsf, AveragesLinearTablesToTheDoseWeightedMeanEnergy) {
  // DiffBsf(k, 1) = 0.001 E_k: every bin interpolates exactly, so CentralBsf = 1 + w1 x 0.001 x <E>_dose.
  DataTables t = DeltaRing(1);
  for (int k = 1; k <= kGridCount; ++k) t.DiffBsf[k][1] = 0.001 * t.GridEnergy[k];
  for (std::int16_t waveform : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}}) {
    CalculationSettings s = DefaultSettings();
    s.Rectification = waveform;
    s.TubeVoltage = 80.3;
    BinArray spectrum{};
    ASSERT_GT(ComputeSpectrum(s, t, spectrum), 0);
    double dose = 0, doseE = 0;
    for (int i = 2; i <= 160; ++i) {
      const double d = (i / 2.0) * spectrum[i] * t.MuEnSkin[i];
      dose += d;
      doseE += d * (i / 2.0);
    }
    const double w1 = 6400 / (6400 + 0.05 * 0.05);
    const CentralBsfResult r = RunCentral(t, s, 20);
    EXPECT_NEAR(r.CentralBsf, 1 + w1 * 0.001 * doseE / dose, 1e-13) << "waveform " << waveform;
  }
}

TEST(CentralBsf, FocusSurfaceDistanceZeroGivesOneAndNegativeEqualsPositive) {
  const DataTables t = testing::MakeSyntheticTables();
  CalculationSettings s = DefaultSettings();
  s.FocusSurfaceDistance = 0;
  const CentralBsfResult zero = RunCentral(t, s, 30);
  for (int k = 1; k <= zero.TopGridIndex; ++k) EXPECT_EQ(zero.CentralBsfAtGrid[k], 1);
  EXPECT_NEAR(zero.CentralBsf, 1, 1e-14);
  s.FocusSurfaceDistance = -80;
  const CentralBsfResult negative = RunCentral(t, s, 30);
  s.FocusSurfaceDistance = 80;
  const CentralBsfResult positive = RunCentral(t, s, 30);
  EXPECT_EQ(negative.CentralBsf, positive.CentralBsf);
  EXPECT_GT(positive.CentralBsf, 1.1);
}

}  // namespace
}  // namespace dbsf
