#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

CalculationSettings DefaultSettings() { return testing::DefaultCalculationSettings(); }

double Sum(const BinArray& a, int from, int to) {
  double sum = 0;
  for (int i = from; i <= to; ++i) sum += a[i];
  return sum;
}

TEST(SpectrumModel, ConstantsAtDefaultVoltageMatchHandValues) {
  // Hand: 141766 + 12157*75 - 111.046*75^2 + 0.552536*75^3 - 0.000970158*75^4 = 631312.0.
  EXPECT_NEAR(ThomsonWhiddingtonConstant(75), 631312.0, 1.0);
  // Hand: (sqrt(8.79856*75 - 595.149) - 4.55528) / 4.39928 = (8.046302 - 4.55528) / 4.39928.
  EXPECT_NEAR(KLineFactor(75), 0.793542, 1e-5);
  EXPECT_NEAR(KLineFactor(100), 2.80, 0.01);
  EXPECT_NEAR(KLineFactor(150), 5.0835, 1e-4);  // (sqrt(724.635) - 4.55528) / 4.39928; "about 5.1"
  EXPECT_EQ(KLineFactor(70), 0);
  // 1 / tan(3.14159 x 12 / 180) = 4.7046 and at 90 degrees 1 / tan(1.570795) = tan(2.65e-6/2) ~ 1.33e-6.
  EXPECT_NEAR(TargetCotangent(12), 4.704631, 1e-5);
  EXPECT_NEAR(TargetCotangent(90), 1.3268e-6, 1e-9);
}

TEST(SpectrumModel, TopBinStaysEmptyAtWholeKilovolts) {
  const DataTables t = testing::MakeSyntheticTables();
  for (std::int16_t waveform : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}}) {
    for (double kv : {75.0, 40.0, 150.0}) {
      SCOPED_TRACE(::testing::Message() << "waveform " << waveform << ", " << kv << " kV");
      CalculationSettings s = DefaultSettings();
      s.TubeVoltage = kv;
      s.Rectification = waveform;
      BinArray spectrum{};
      const double total = ComputeSpectrum(s, t, spectrum);
      ASSERT_GT(total, 0);
      const int top = static_cast<int>(2 * kv);
      // sin(3.14159 / 2) = 1 - 8.8e-13: no phase voltage reaches the peak, so E = kV gets nothing.
      EXPECT_EQ(spectrum[top], 0);
      EXPECT_GT(spectrum[top - 1], 0);
      EXPECT_EQ(spectrum[1], 0);
      for (int i = top + 1; i <= kBinCount; ++i) EXPECT_EQ(spectrum[i], 0) << "bin " << i;
      EXPECT_NEAR(Sum(spectrum, 1, kBinCount), 1.0, 1e-8);  // 1 less the entries cut below 1e-10
      for (int i = 1; i <= kBinCount; ++i) {
        EXPECT_TRUE(spectrum[i] == 0 || spectrum[i] >= 1e-10) << "bin " << i;
      }
    }
  }
}

TEST(SpectrumModel, NonIntegerVoltageModelsItsLastWholeBin) {
  const DataTables t = testing::MakeSyntheticTables();
  CalculationSettings s = DefaultSettings();
  s.TubeVoltage = 80.3;  // 2V = 160.6: bins 2..160, bin 160 = 80.0 keV lies below V
  BinArray spectrum{};
  ASSERT_GT(ComputeSpectrum(s, t, spectrum), 0);
  EXPECT_GT(spectrum[160], 0);
  EXPECT_EQ(spectrum[161], 0);
}

// One and two bins, computed here from the model's formulas by hand.
double HandBrems(double E, double T, double V, double cot, double muTarget) {
  const double r = E / T;
  const double B = 1 - 5.049 * r + 10.847 * r * r - 10.516 * r * r * r + 3.842 * r * r * r * r;
  const double Q = B * (0.03658 + 0.000029 * E);
  const double S = 1036.1 * std::exp(-0.04695 * T) + 202.41;
  const double Ctw = 141766 + 12157 * V - 111.046 * V * V + 0.552536 * V * V * V - 0.000970158 * V * V * V * V;
  const double d = cot * (V * V - T * T) / (Ctw * 19.3);
  return std::exp(-d * muTarget) * Q * (1 + 511 / T) / S;
}

TEST(SpectrumModel, LowestVoltagesGiveTheHandComputedBins) {
  const DataTables t = testing::MakeSyntheticTables();
  CalculationSettings s = DefaultSettings();
  s.InherentAl = s.AddedAl = 0;  // no filtration: only the anode and the 1/E conversion shape it
  s.TubeVoltage = 1.5;           // V just below 1.5: bin 2 (1 keV) with T = 1 only
  BinArray spectrum{};
  ASSERT_GT(ComputeSpectrum(s, t, spectrum), 0);
  EXPECT_EQ(spectrum[2], 1.0);
  EXPECT_EQ(Sum(spectrum, 3, kBinCount), 0);

  s.TubeVoltage = 2.0;  // V just below 2: bin 2 with T = 1, 1.5; bin 3 with T = 1.5; bin 4 empty
  ASSERT_GT(ComputeSpectrum(s, t, spectrum), 0);
  const double V = 2.0 * std::sin(3.14159 / 2);
  const double cot = 1 / std::tan(3.14159 * 12 / 180);
  const double bin2 = (HandBrems(1, 1, V, cot, t.MuTarget[2]) + HandBrems(1, 1.5, V, cot, t.MuTarget[2])) / 1.0;
  const double bin3 = HandBrems(1.5, 1.5, V, cot, t.MuTarget[3]) / 1.5;
  EXPECT_NEAR(spectrum[2], bin2 / (bin2 + bin3), 1e-13);
  EXPECT_NEAR(spectrum[3], bin3 / (bin2 + bin3), 1e-13);
  EXPECT_EQ(spectrum[4], 0);
}

TEST(SpectrumModel, KLinesAddTheirSharesAboveSeventyKilovolts) {
  // With the anode made transparent and no filter, the only difference between a spectrum with and
  // without K lines is 0.01 Kf x (bremsstrahlung total) split 0.5048 / 0.2908 / 0.162 / 0.0424
  // over bins 119, 116, 134, 138; the ratio of bin 119 to its neighbour shows it.
  DataTables t = testing::MakeSyntheticTables();
  t.MuTarget.fill(0);
  t.MuAl.fill(0);
  CalculationSettings s = DefaultSettings();
  s.InherentAl = s.AddedAl = 0;
  BinArray spectrum{};
  ASSERT_GT(ComputeSpectrum(s, t, spectrum), 0);
  // Unnormalised emitted intensity per bin x (0.5 i) = the photon number x E; the K-line energy share
  // of the total intensity is 0.01 Kf / (1 + 0.01 Kf).
  double intensity = 0, lines = 0;
  for (int i = 2; i <= kBinCount; ++i) intensity += spectrum[i] * 0.5 * i;
  // Bremsstrahlung in bins 116/119/134/138 is about the mean of the neighbours; the excess is the line.
  const int lineBins[] = {119, 116, 134, 138};
  const double shares[] = {0.5048, 0.2908, 0.162, 0.0424};
  const double V = 75 * std::sin(3.14159 / 2);
  const double Kf = (std::sqrt(8.79856 * V - 595.149) - 4.55528) / 4.39928;
  for (int n = 0; n < 4; ++n) {
    const int i = lineBins[n];
    const double excess = (spectrum[i] - 0.5 * (spectrum[i - 1] + spectrum[i + 1])) * 0.5 * i;
    lines += excess;
    EXPECT_NEAR(excess / intensity, shares[n] * 0.01 * Kf / (1 + 0.01 * Kf), 2e-5) << "bin " << i;
  }
  EXPECT_NEAR(lines / intensity, 0.0079, 0.0002);  // about 0.8 % of the bremsstrahlung at 75 kV
}

TEST(SpectrumModel, EmptyRangesReturnNoTotal) {
  const DataTables t = testing::MakeSyntheticTables();
  CalculationSettings s = DefaultSettings();
  BinArray spectrum{};
  for (double kv : {0.0, 0.99, 1.0, -5.0}) {
    s.TubeVoltage = kv;
    EXPECT_EQ(ComputeSpectrum(s, t, spectrum), 0) << kv << " kV";
    EXPECT_EQ(Sum(spectrum, 1, kBinCount), 0);
  }
  s.TubeVoltage = 75;
  s.AddedCu = 1e6;  // a filter that stops every photon
  EXPECT_EQ(ComputeSpectrum(s, t, spectrum), 0);
}

}  // namespace
}  // namespace dbsf
