// ComputeSpectrum (the fast one) against ComputeSpectrumLiteral, the reference: every bin and the
// returned normalisation total within 1e-12 relative, zeros exactly, and the same refusals (a total
// that is 0, negative or not finite comes back alike, with the same unnormalised bins).
//
// The fast version forms most anode-attenuation factors by a product recurrence and the shape
// polynomial's powers as products, so it is no longer bit-identical to the literal one (it was while
// it only hoisted the loop-invariant work); 1e-12 relative is the agreement it promises. One
// consequence: an entry that falls within 1e-12 of the 1e-10 cut after normalisation may be cut in
// one version and kept in the other. So where the kept value (the literal one, or the fast one when
// the literal entry is 0) lies within 1e-11 relative above the cut, 0 on the other side is accepted
// too; everywhere else a zero must be matched by a zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

struct Case {
  std::string name;
  double kV;
  std::int16_t waveform;
  double angle_deg;
  double inherentAl_cm;
  double addedAl_cm;
  double addedCu_cm;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Hand-picked cases: whole and non-integer voltages, the K lines (above 70 kV), 150 kV, every
// waveform, filters, and the inputs the calculation refuses: below 1 kV (no bin), 0, negative and
// above 150 kV, angle 0 (infinite path factor), no waveform, and a negative angle steep enough that
// the anode's "gain" overflows (an infinite total).
const Case kNamedCases[] = {
    {"ConstantPotential75kV", 75, 1, 12, 0.25, 0.1, 0},
    {"ConstantPotential150kV", 150, 1, 12, 0.25, 0.1, 0.02},
    {"ConstantPotential42p35kV", 42.35, 1, 16.5, 0.25, 0, 0},
    {"TwelvePeak70p2kV", 70.2, 2, 12, 0.25, 0.3, 0},
    {"TwelvePeak120kV", 120, 2, 10, 0.25, 0.1, 0.01},
    {"SinglePhase150kV", 150, 3, 12, 0.25, 0.1, 0},
    {"SinglePhase99p9kV", 99.9, 3, 20, 0.25, 0.25, 0.005},
    {"SinglePhase25kV", 25, 3, 12, 0.25, 0, 0},
    {"BelowOneKilovolt", 0.7, 1, 12, 0.25, 0.1, 0},
    {"ZeroKilovolt", 0, 1, 12, 0.25, 0.1, 0},
    {"NegativeKilovolt", -80, 3, 12, 0.25, 0.1, 0},
    {"Above150kV", 160, 1, 12, 0.25, 0.1, 0},
    {"TargetAngleZero", 75, 1, 0, 0.25, 0.1, 0},
    {"NoWaveform", 75, 0, 12, 0.25, 0.1, 0},
    {"GainOverflows", 150, 1, -1, 0.25, 0.1, 0},
};

// The table over the settings that decide which way each term goes (direct exponential or
// recurrence) and how far the recurrence runs: voltages from the first bins to 150 kV (70.00002 kV
// is just above the K-line threshold, where the K-line factor is still negative), target angles
// from 1 degree (steep anode, factors far below 1) to 90 (cot about 1.3e-6) and -12 (negative
// exponents: a gain up to about exp(500) at 150 kV), filters from none to 10 cm Al + 2 cm Cu.
// Constant potential takes every voltage at every angle; the 16 and 45 phases, which cost the
// literal version 16 and 45 times as much, every voltage at two angles each (together every angle)
// and all six angles at 150 kV.
std::vector<Case> TableCases() {
  const double kVs[] = {1.5, 2, 5, 40, 70, 70.00002, 75, 80.3, 100, 150};
  const double angles[] = {1, 12, 45, 89, 90, -12};
  struct Filter {
    const char* name;
    double inherentAl, addedAl, addedCu;
  };
  const Filter filters[] = {
      {"NoFilter", 0, 0, 0}, {"Al0p35", 0.25, 0.1, 0}, {"Al0p55Cu0p02", 0.25, 0.3, 0.02},
      {"Al2Cu0p5", 0.25, 1.75, 0.5}, {"Al10Cu2", 0.25, 9.75, 2}};
  std::vector<Case> cases;
  int n = 0;
  auto add = [&](std::int16_t waveform, double kV, double angle) {
    const Filter& f = filters[n++ % 5];
    char name[96];
    std::snprintf(name, sizeof name, "Waveform%d_%gkV_%s%gdeg_%s", waveform, kV, angle < 0 ? "minus" : "",
                  std::abs(angle), f.name);
    std::string s(name);
    for (char& ch : s)
      if (ch == '.') ch = 'p';
    cases.push_back({s, kV, waveform, angle, f.inherentAl, f.addedAl, f.addedCu});
  };
  for (double kV : kVs)
    for (double angle : angles) add(1, kV, angle);
  for (std::int16_t waveform : {std::int16_t{2}, std::int16_t{3}}) {
    for (int k = 0; k < 10; ++k) {
      if (kVs[k] == 150) continue;
      add(waveform, kVs[k], angles[k % 6]);
      add(waveform, kVs[k], angles[(k + 3) % 6]);
    }
    for (double angle : angles) add(waveform, 150, angle);
  }
  return cases;
}

bool Same(double expected, double actual) {
  if (std::isnan(expected)) return std::isnan(actual);
  if (expected == 0 || std::isinf(expected)) return actual == expected;
  return std::abs(actual - expected) <= 1e-12 * std::abs(expected);
}

// A kept entry this close above the 1e-10 cut may be cut on the other side.
bool JustAboveTheCut(double v) { return v >= 1e-10 && v <= 1e-10 * (1 + 1e-11); }

bool SameBin(double expected, double actual) {
  if (Same(expected, actual)) return true;
  if (expected == 0) return JustAboveTheCut(actual);
  if (actual == 0) return JustAboveTheCut(expected);
  return false;
}

class SpectrumFast : public ::testing::TestWithParam<Case> {};

TEST_P(SpectrumFast, EveryBinAndTheTotalMatchTheLiteralModel) {
  static const DataTables t = testing::MakeSyntheticTables();
  const Case& c = GetParam();
  CalculationSettings s;
  s.TubeVoltage = c.kV;
  s.TargetAngle = c.angle_deg;
  s.InherentAl = c.inherentAl_cm;
  s.AddedAl = c.addedAl_cm;
  s.AddedCu = c.addedCu_cm;
  s.Rectification = c.waveform;
  BinArray literal{}, fast{};
  fast.fill(-1);  // every bin is rewritten
  const double literalTotal = ComputeSpectrumLiteral(s, t, literal);
  const double fastTotal = ComputeSpectrum(s, t, fast);
  EXPECT_TRUE(Same(literalTotal, fastTotal)) << "total: literal " << literalTotal << ", fast " << fastTotal;
  for (int i = 1; i <= kBinCount; ++i) {
    EXPECT_TRUE(SameBin(literal[i], fast[i]))
        << "bin " << i << ": literal " << literal[i] << ", fast " << fast[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Named, SpectrumFast, ::testing::ValuesIn(kNamedCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });
INSTANTIATE_TEST_SUITE_P(Table, SpectrumFast, ::testing::ValuesIn(TableCases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// The tolerance of the cut itself: the comparison above must not let a real difference through.
TEST(SpectrumFastComparison, AcceptsAZeroOnlyJustAboveTheCut) {
  EXPECT_TRUE(SameBin(0, 1e-10));
  EXPECT_TRUE(SameBin(1.000000000005e-10, 0));
  EXPECT_FALSE(SameBin(0, 1.0001e-10));
  EXPECT_FALSE(SameBin(2e-10, 0));
  EXPECT_FALSE(SameBin(1, 1 + 2e-12));
  EXPECT_TRUE(SameBin(1, 1 + 0.5e-12));
}

}  // namespace
}  // namespace dbsf
