// ComputeSpectrum (the hoisted one) against ComputeSpectrumLiteral, the reference: every bin and the
// returned normalisation total within 1e-12 relative, zeros exactly, and the same refusals (a total
// that is 0, negative or not finite comes back alike, with the same unnormalised bins).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

struct Case {
  const char* name;
  double kV;
  std::int16_t waveform;
  double angle_deg;
  double addedAl_cm;
  double addedCu_cm;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Whole and non-integer voltages, the K lines (above 70 kV), 150 kV, every waveform, filters, and
// the inputs the calculation refuses: below 1 kV (no bin), 0, negative and above 150 kV, angle 0
// (infinite path factor), no waveform.
const Case kCases[] = {
    {"ConstantPotential75kV", 75, 1, 12, 0.1, 0},
    {"ConstantPotential150kV", 150, 1, 12, 0.1, 0.02},
    {"ConstantPotential42p35kV", 42.35, 1, 16.5, 0, 0},
    {"TwelvePeak70p2kV", 70.2, 2, 12, 0.3, 0},
    {"TwelvePeak120kV", 120, 2, 10, 0.1, 0.01},
    {"SinglePhase150kV", 150, 3, 12, 0.1, 0},
    {"SinglePhase99p9kV", 99.9, 3, 20, 0.25, 0.005},
    {"SinglePhase25kV", 25, 3, 12, 0, 0},
    {"BelowOneKilovolt", 0.7, 1, 12, 0.1, 0},
    {"ZeroKilovolt", 0, 1, 12, 0.1, 0},
    {"NegativeKilovolt", -80, 3, 12, 0.1, 0},
    {"Above150kV", 160, 1, 12, 0.1, 0},
    {"TargetAngleZero", 75, 1, 0, 0.1, 0},
    {"NoWaveform", 75, 0, 12, 0.1, 0},
};

bool Same(double expected, double actual) {
  if (std::isnan(expected)) return std::isnan(actual);
  if (expected == 0 || std::isinf(expected)) return actual == expected;
  return std::abs(actual - expected) <= 1e-12 * std::abs(expected);
}

class SpectrumFast : public ::testing::TestWithParam<Case> {};

TEST_P(SpectrumFast, EveryBinAndTheTotalMatchTheLiteralModel) {
  static const DataTables t = testing::MakeSyntheticTables();
  const Case& c = GetParam();
  CalculationSettings s;
  s.TubeVoltage = c.kV;
  s.TargetAngle = c.angle_deg;
  s.InherentAl = 0.25;
  s.AddedAl = c.addedAl_cm;
  s.AddedCu = c.addedCu_cm;
  s.Rectification = c.waveform;
  BinArray literal{}, fast{};
  fast.fill(-1);  // every bin is rewritten
  const double literalTotal = ComputeSpectrumLiteral(s, t, literal);
  const double fastTotal = ComputeSpectrum(s, t, fast);
  EXPECT_TRUE(Same(literalTotal, fastTotal)) << "total: literal " << literalTotal << ", fast " << fastTotal;
  for (int i = 1; i <= kBinCount; ++i) {
    EXPECT_TRUE(Same(literal[i], fast[i])) << "bin " << i << ": literal " << literal[i] << ", fast " << fast[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpectrumFast, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace dbsf
