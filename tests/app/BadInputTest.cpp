// Box texts and settings that a user can type, through the calculation and distribution commands.
// Each gives a finite beam-centre BSF in [1, 2] or a refusal with a message, and a refusal changes
// no result; never NaN, infinity, a hang or a crash. The reason column says what the text reads as
// (by the box rule: blanks skipped, the longest leading decimal number, 0 when there is none) and why
// the outcome is right.
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Calculator.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

// The synthetic table scaled so that every grid BSF of the largest field, at every energy, stays
// below 2: then [1, 2] is a consequence of the model (weights in [0, 1], shares of rings in [0, 1],
// dose weights summing to 1), and a value outside it can only be a fault.
DataTables Tables() {
  DataTables t = testing::MakeSyntheticTables();
  for (auto& row : t.DiffBsf) {
    for (double& v : row) v *= 0.3;
  }
  return t;
}

// 1 + the largest sum of DiffBsf over all rings at any grid energy: no BSF can exceed it.
double UpperBound(const DataTables& t) {
  double largest = 0;
  for (int k = 1; k <= kGridCount; ++k) {
    double sum = 0;
    for (int r = 1; r <= kRingCount; ++r) sum += t.DiffBsf[k][r];
    largest = std::max(largest, sum);
  }
  return 1 + largest;
}

using Commits = std::vector<std::pair<Box, std::string>>;

struct InputCase {
  const char* name;
  Commits commits;               // box texts committed after the defaults
  Refusal expected;              // Refusal::None: a BSF
  std::optional<Commits> sameAs;  // for a BSF: the commits that must give the very same BSF
  std::int16_t rectification = 1;
  const char* reason = "";
};

std::string Long(const std::string& head, std::size_t zeros, const std::string& tail = "") {
  return head + std::string(zeros, '0') + tail;
}

std::vector<InputCase> InputCases() {
  using B = Box;
  return {
      {"EmptyTubeVoltage", {{B::Text5, ""}}, Refusal::NoSpectrum, {}, 1,
       "an empty box reads 0; at 0 kV no bin lies below 2 V, so there is no spectrum"},
      {"LettersInTubeVoltage", {{B::Text5, "abc"}}, Refusal::NoSpectrum, {}, 1, "letters read 0: as 0 kV"},
      {"LettersInFilter", {{B::Text3, "abc"}}, Refusal::None, Commits{{B::Text3, "0"}}, 1,
       "letters read 0 by the box rule: no added aluminium, a valid beam"},
      {"CommaEndsTheNumber", {{B::Text2, "1,5"}}, Refusal::None, Commits{{B::Text2, "1"}}, 1,
       "the comma ends the number: 1 mm, not 1.5 mm (the box rule, whatever the locale)"},
      {"UnitAfterTheNumber", {{B::Text3, "3mm"}}, Refusal::None, Commits{{B::Text3, "3"}}, 1,
       "the letters end the number: 3 mm"},
      {"BlanksInsideTheNumber", {{B::Text5, " 7 5 "}}, Refusal::None, Commits{{B::Text5, "75"}}, 1,
       "blanks anywhere are skipped: 75 kV"},
      {"OverflowingTubeVoltage", {{B::Text5, "1e999"}}, Refusal::NonFiniteInput, {}, 1,
       "1e999 reads as infinity, which no setting may be"},
      {"NegativeOverflowingFilter", {{B::Text4, "-1e999"}}, Refusal::NonFiniteInput, {}, 1,
       "-infinity of copper would turn attenuation into an infinite gain"},
      {"UnderflowingFilter", {{B::Text3, "1e-400"}}, Refusal::None, Commits{{B::Text3, "0"}}, 1,
       "1e-400 rounds to 0 (a number, not an error): no added aluminium"},
      {"UnderflowingTubeVoltage", {{B::Text5, "1e-400"}}, Refusal::NoSpectrum, {}, 1, "as 0 kV"},
      {"NanText", {{B::Text5, "nan"}}, Refusal::NoSpectrum, {}, 1,
       "\"nan\" is letters to the box rule and reads 0, never a NaN"},
      {"NanTargetAngle", {{B::Text1, "nan"}}, Refusal::TargetAngleOutOfRange, {}, 1,
       "reads 0 degrees: no anode has it (and 1 / tan 0 is infinite)"},
      {"HexadecimalText", {{B::Text5, "0x10"}}, Refusal::NoSpectrum, {}, 1,
       "only decimal numbers: \"0\" then the letter x ends it, so 0 kV, not 16"},
      {"HexadecimalFilter", {{B::Text3, "0x10"}}, Refusal::None, Commits{{B::Text3, "0"}}, 1, "reads 0 mm"},
      {"LongDigitStringTooLarge", {{B::Text5, Long("75", 400)}}, Refusal::NonFiniteInput, {}, 1,
       "75 followed by 400 zeros overflows to infinity"},
      {"LongDigitStringWithFraction", {{B::Text5, Long("75.", 5000, "1")}}, Refusal::None,
       Commits{{B::Text5, "75"}}, 1, "75.000...0001 with 5000 zeros is 75 to the last bit of a double"},
      {"LongLeadingZeros", {{B::Text2, Long("", 5000, "2.5")}}, Refusal::None, Commits{{B::Text2, "2.5"}}, 1,
       "leading zeros do not change the number"},
      {"FullWidthDigits", {{B::Text5, "７５"}}, Refusal::None, Commits{{B::Text5, "75"}}, 1,
       "full-width digits, as a Japanese input method types them, are folded to ASCII first: 75 kV"},
      {"FullWidthDigitsInFilter", {{B::Text3, "１"}}, Refusal::None, Commits{{B::Text3, "1"}}, 1,
       "folded the same way: 1 mm of added aluminium, not a silent 0"},
      {"NegativeAddedAluminium", {{B::Text3, "-1"}}, Refusal::NegativeThickness, {}, 1,
       "no filter is thinner than nothing, though 2.5 - 1 mm of aluminium in all would give a number"},
      {"NegativeAluminiumBeyondInherent", {{B::Text3, "-10"}}, Refusal::NegativeThickness, {}, 1,
       "-7.5 mm of aluminium in all would turn attenuation into a gain that overflows"},
      {"NegativeCopper", {{B::Text4, "-1"}}, Refusal::NegativeThickness, {}, 1, "as for aluminium"},
      {"TinyNegativeCopper", {{B::Text4, "-0.001"}}, Refusal::NegativeThickness, {}, 1,
       "-1 um of copper: finite, but still no filter"},
      {"NoCopper", {{B::Text4, "0"}}, Refusal::None, Commits{{B::Text4, "-0"}}, 1,
       "0 mm is a filter not there; -0 reads as the same zero"},
      {"HugeFocusSurfaceDistance", {{B::Text9, "1e200"}}, Refusal::Implausible, {}, 1,
       "FID - FSD is far below the subject thickness: the model's own warning comes first"},
      {"HugeFocusSurfaceDistancePlausible", {{B::Text8, "1e300"}, {B::Text9, "1e200"}}, Refusal::NonFiniteResult,
       {}, 1, "FSD squared overflows, so the inverse-square weight is inf / inf; refused, never a NaN shown"},
      {"LargeFocusSurfaceDistance", {{B::Text8, "1e300"}, {B::Text9, "1e150"}}, Refusal::None, {}, 1,
       "FSD squared is still finite: the weights are 1, a parallel beam"},
      {"ZeroFocusSurfaceDistance", {{B::Text9, "0"}}, Refusal::DistanceNotPositive, {}, 1,
       "every ring weight would be 0 / rho^2 = 0 and the BSF exactly 1: a number for no geometry"},
      {"NegativeFocusSurfaceDistance", {{B::Text9, "-80"}}, Refusal::DistanceNotPositive, {}, 1,
       "only FSD squared enters the BSF, so -80 would give the BSF of 80 for a focus behind the patient"},
      {"TinyFocusSurfaceDistance", {{B::Text9, "0.01"}}, Refusal::None, {}, 1,
       "0.1 mm from the focus: every ring but the first weighs almost nothing, still a geometry"},
      {"SubnormalFocusSurfaceDistance", {{B::Text9, "5e-324"}}, Refusal::FocusSurfaceTooNear, {}, 1,
       "FSD squared underflows to 0: every ring weight is 0 and the BSF 1 less a rounding, below any real BSF"},
      {"FocusSurfaceDistanceBelowOneMicrometre", {{B::Text9, "0.00009999999999999999"}}, Refusal::FocusSurfaceTooNear, {}, 1,
       "just below 1 um: the ring-1 weight 4e-6 by hand, no backscatter left to compute"},
      {"FocusSurfaceDistanceOneMicrometre", {{B::Text9, "0.0001"}}, Refusal::None, {}, 1, "1 um is still taken"},
      {"ZeroFocusReceptorDistance", {{B::Text8, "0"}, {B::Text23, "0"}}, Refusal::DistanceNotPositive, {}, 1,
       "a receptor at the focus; refused as such, before the plausibility check would compare it"},
      {"TargetAngleNinety", {{B::Text1, "90"}}, Refusal::TargetAngleOutOfRange, {}, 1,
       "an anode face along the beam: no anode; tan(3.14159 / 2) would give almost no path"},
      {"TargetAngleJustBelowNinety", {{B::Text1, "89.9"}}, Refusal::None, {}, 1, "a steep but real anode"},
      {"TargetAngleMinusNinety", {{B::Text1, "-90"}}, Refusal::TargetAngleOutOfRange, {}, 1,
       "a negative angle would be a negative path, a gain in place of the self-absorption"},
      {"TargetAngleZero", {{B::Text1, "0"}}, Refusal::TargetAngleOutOfRange, {}, 1, "1 / tan 0 is infinite"},
      {"TargetAngleNegative", {{B::Text1, "-12"}}, Refusal::TargetAngleOutOfRange, {}, 1,
       "the gain would reach e^170 at 1 keV before the inherent aluminium takes it back"},
      {"TargetAngleSubnormal", {{B::Text1, "1e-320"}}, Refusal::TargetAngleUnusable, {}, 1,
       "tan of a subnormal angle is subnormal, and its reciprocal overflows"},
      {"TubeVoltage150", {{B::Text5, "150"}}, Refusal::None, {}, 1, "the top of the tables, still inside them"},
      {"TubeVoltage150Point4", {{B::Text5, "150.4"}}, Refusal::TubeVoltageTooHigh, {}, 1,
       "bin 300.8 and a grid energy above 150 keV do not exist"},
      {"TubeVoltage1", {{B::Text5, "1"}}, Refusal::NoSpectrum, {}, 1,
       "V = 1 - 9e-13 kV falls short of bin 2 (1 keV): every bin is 0"},
      {"TubeVoltageBelow1", {{B::Text5, "0.99"}}, Refusal::NoSpectrum, {}, 1, "no bin at all"},
      {"TubeVoltageNegative", {{B::Text5, "-75"}}, Refusal::NoSpectrum, {}, 1, "no bin at all"},
      {"UnknownWaveform", {}, Refusal::NoSpectrum, {}, 7, "a waveform code outside 1..3 has no phases"},
  };
}

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<InputCase> {};

Calculator Defaults() {
  Calculator calc(Tables());
  calc.SetDefaultSettings();
  return calc;
}

void CommitAll(Calculator& calc, const Commits& commits) {
  for (const auto& [box, text] : commits) calc.CommitBox(box, text);
}

// The shipped tables, when the source tree holds them: real backscatter factors lie in [1, 2] too.
const DataTables* ShippedTables() {
  static const std::optional<DataTables> tables = []() -> std::optional<DataTables> {
    const std::string dir = FindDataDirectory("", "");
    if (dir.empty()) return std::nullopt;
    DataTables t{};
    if (!LoadDataTables(dir, t).ok()) return std::nullopt;
    return t;
  }();
  return tables ? &*tables : nullptr;
}

void CheckCase(const InputCase& c, const DataTables& tables) {
  // A good calculation first, so a refusal can be seen to leave its results alone.
  Calculator calc(tables);
  calc.SetDefaultSettings();
  ASSERT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  const double before = calc.CentralBsf();
  const std::string beforeText = calc.CentralBsfText();
  calc.SetDistributionReady(1);

  CommitAll(calc, c.commits);
  calc.SetRectification(c.rectification);
  const Outcome outcome = calc.Calculate(FieldOption::Option6);
  EXPECT_EQ(outcome.refusal, c.expected) << outcome.message;

  if (c.expected == Refusal::None) {
    ASSERT_TRUE(outcome.ok()) << outcome.message;
    const double bsf = calc.CentralBsf();
    EXPECT_TRUE(std::isfinite(bsf));
    // A BSF of 1 (every ring weight 0) is the sum of the normalised dose weights: 1 within a few ulp.
    EXPECT_GE(bsf, 1.0 - 1e-12);
    EXPECT_LE(bsf, 2.0);
    EXPECT_EQ(calc.CentralBsfText().size(), 5u) << calc.CentralBsfText();  // "#0.000" of a value in [1, 2)
    EXPECT_EQ(calc.DistributionReady(), 0);
    if (c.sameAs) {
      Calculator plain(tables);
      plain.SetDefaultSettings();
      CommitAll(plain, *c.sameAs);
      ASSERT_TRUE(plain.Calculate(FieldOption::Option6).ok());
      EXPECT_EQ(bsf, plain.CentralBsf()) << "the text did not read as the number the box rule gives";
    }
  } else {
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_FALSE(JapaneseMessage(outcome).empty());
    EXPECT_EQ(calc.CentralBsf(), before) << "a refused calculation changed the result";
    EXPECT_EQ(calc.CentralBsfText(), beforeText);
    EXPECT_EQ(calc.DistributionReady(), 1) << "a refused calculation reset DistributionReady";
  }
}

TEST_P(BadInput, GivesAFiniteBsfInRangeOrARefusal) {
  const InputCase& c = GetParam();
  SCOPED_TRACE(c.reason);
  ASSERT_LT(UpperBound(Tables()), 2.0) << "the fixture no longer bounds the BSF below 2";
  {
    SCOPED_TRACE("synthetic tables");
    CheckCase(c, Tables());
  }
  if (const DataTables* shipped = ShippedTables()) {
    SCOPED_TRACE("shipped tables");
    CheckCase(c, *shipped);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(InputCases()),
                         [](const ::testing::TestParamInfo<InputCase>& row) { return std::string(row.param.name); });

// The distribution reads the tube voltage committed now and the dose weights of the last
// calculation; a box edited in between must give a finite map or a refusal.
struct DistributionCase {
  const char* name;
  std::string tubeVoltageText;  // committed after the calculation at 75 kV
  bool computes;
  const char* reason;
};

void PrintTo(const DistributionCase& c, std::ostream* os) { *os << c.name; }

class BadDistributionInput : public ::testing::TestWithParam<DistributionCase> {};

TEST_P(BadDistributionInput, GivesAFiniteMapOrARefusal) {
  const DistributionCase& c = GetParam();
  SCOPED_TRACE(c.reason);
  Calculator calc = Defaults();
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  const RelBsfMapArray before = calc.RelBsfMap();
  calc.CommitBox(Box::Text5, c.tubeVoltageText);
  const Outcome outcome = calc.ComputeDistribution(FieldOption::Option4);
  ASSERT_EQ(outcome.ok(), c.computes) << outcome.message;
  if (!c.computes) {
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_TRUE(calc.RelBsfMap() == before) << "a refused distribution changed the map";
    return;
  }
  const RelBsfMapArray& map = calc.RelBsfMap();
  EXPECT_EQ(map[0][0], 100.0);
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) {
      ASSERT_TRUE(std::isfinite(map[i][j])) << i << ", " << j;
      // The centre gets the most scatter: every other point lies nearer the field's edge.
      ASSERT_GE(map[i][j], 0.0) << i << ", " << j;
      ASSERT_LE(map[i][j], 100.0 + 1e-9) << i << ", " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadDistributionInput,
    ::testing::ValuesIn(std::vector<DistributionCase>{
        {"Unchanged", "75", true, "the map of the last calculation"},
        {"LowerVoltage", "30", true, "fewer bins of the last dose weights are averaged: a valid ratio"},
        {"AboveTheTables", "150.4", true, "the bins stop at 300, which at 75 kV hold no dose anyway"},
        {"Infinite", "1e999", false, "an infinite bound is refused"},
        {"Letters", "abc", false, "0 kV leaves no bin of the last spectrum"},
        {"Negative", "-5", false, "no bin at all"},
    }),
    [](const ::testing::TestParamInfo<DistributionCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace dbsf
