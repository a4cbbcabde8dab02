#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Calculator.h"
#include "DefaultSettings.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

class CalculatorTest : public ::testing::Test {
 protected:
  CalculatorTest() : calc(testing::MakeSyntheticTables()) { calc.SetDefaultSettings(); }
  Calculator calc;
};

TEST_F(CalculatorTest, StartsWithTheDefaultsAndNothingComputed) {
  const CalculationSettings& s = calc.Settings();
  testsupport::ExpectDefaultSettings(s);
  EXPECT_EQ(calc.DistributionReady(), 0);
  EXPECT_FALSE(calc.FieldSize().has_value());
  EXPECT_FALSE(calc.HalfFieldMm().has_value());
  EXPECT_EQ(calc.CentralBsfText(), "");
  // The default box texts, in commit order.
  const char* texts[] = {"12", "2.5", "1.0", "0", "75", "100", "80", "20"};
  const char* names[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text8", "Text9", "Text23"};
  for (int n = 0; n < 8; ++n) {
    EXPECT_STREQ(Boxes()[n].defaultText, texts[n]);
    EXPECT_STREQ(Boxes()[n].name, names[n]);
  }
}

TEST_F(CalculatorTest, DefaultCalculationPassesTheCheckAndHalvesTheField) {
  const Outcome outcome = calc.Calculate(FieldOption::Option6);
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(*calc.FieldSize(), 15);
  EXPECT_EQ(*calc.HalfFieldMm(), 150);
  EXPECT_EQ(calc.DistributionReady(), 0);
  EXPECT_EQ(calc.Central().TopGridIndex, 16);
  EXPECT_GT(calc.CentralBsf(), 1);
  EXPECT_LT(calc.CentralBsf(), 2);
  const std::string& text = calc.CentralBsfText();
  ASSERT_EQ(text.size(), 5u);  // "#0.000"
  EXPECT_EQ(text[1], '.');
  EXPECT_NEAR(std::stod(text), calc.CentralBsf(), 0.0005);
}

TEST_F(CalculatorTest, FieldOptionActsOnlyAtTheNextCalculation) {
  ASSERT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  EXPECT_EQ(*calc.HalfFieldMm(), 50);
  EXPECT_EQ(*calc.FieldSize(), 5);
  // The distribution takes the option selected when it runs and sets FieldSize to its half side.
  ASSERT_TRUE(calc.ComputeDistribution(FieldOption::Option5).ok());
  EXPECT_EQ(*calc.FieldSize(), 10);
  EXPECT_EQ(*calc.HalfFieldMm(), 50);
  EXPECT_GT(calc.RelBsfMap()[100][100], 0);  // covers the newly selected 20 cm field
  EXPECT_EQ(calc.RelBsfMap()[101][0], 0);
}

TEST_F(CalculatorTest, PlausibilityCheckStopsWithoutChangingAnyResult) {
  ASSERT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  const double bsf = calc.CentralBsf();
  const std::string text = calc.CentralBsfText();
  calc.SetDistributionReady(1);

  struct Case {
    const char* name;
    const char* fid;
    const char* fsd;
    const char* thickness;
    bool warns;
  };
  const Case cases[] = {
      {"defaults_equal_is_not_less", "100", "80", "20", false},
      {"thicker_than_the_gap", "100", "80", "20.5", true},
      {"receptor_before_surface", "70", "80", "0", true},
      {"equal_distances_no_thickness", "80", "80", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calc.SetDistributionReady(1);
    calc.CommitBox(Box::Text8, c.fid);
    calc.CommitBox(Box::Text9, c.fsd);
    calc.CommitBox(Box::Text23, c.thickness);
    calc.CommitBox(Box::Text5, "90");  // a new voltage: a passing check changes the BSF
    const Outcome outcome = calc.Calculate(FieldOption::Option4);
    EXPECT_EQ(*calc.HalfFieldMm(), 50);  // set before the check either way
    if (c.warns) {
      EXPECT_EQ(outcome.refusal, Refusal::Implausible);
      EXPECT_EQ(JapaneseMessage(outcome), "  被写体厚が (FID-FSD) より大きくなっています  ");
      EXPECT_EQ(calc.CentralBsf(), bsf);
      EXPECT_EQ(calc.CentralBsfText(), text);
      EXPECT_EQ(calc.DistributionReady(), 1);
      EXPECT_EQ(*calc.FieldSize(), 10);  // the full side, as the check left it
      EXPECT_EQ(calc.Settings().SubjectThickness, std::stod(c.thickness));  // committed all the same
    } else {
      EXPECT_TRUE(outcome.ok()) << outcome.message;
      EXPECT_EQ(calc.DistributionReady(), 0);
      EXPECT_NE(calc.CentralBsf(), bsf);
    }
    calc.SetDefaultSettings();
    ASSERT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  }
}

TEST_F(CalculatorTest, LimitsOfTheModelAreRefusedBeforeAnythingIsComputed) {
  ASSERT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  const double bsf = calc.CentralBsf();
  struct Case {
    const char* name;
    Box box;
    const char* text;
    Refusal refusal;
    const char* fid = "100";  // the focus-receptor distance, so the plausibility check passes
  };
  const Case cases[] = {
      {"above_150_kV", Box::Text5, "150.4", Refusal::TubeVoltageTooHigh},
      {"infinite_kV", Box::Text5, "1e999", Refusal::NonFiniteInput},
      {"below_1_kV", Box::Text5, "0.99", Refusal::NoSpectrum},
      {"exactly_1_kV", Box::Text5, "1", Refusal::NoSpectrum},  // bin 2 in range, no phase reaches 1 kV
      {"empty_kV_box", Box::Text5, "", Refusal::NoSpectrum},
      {"target_angle_0", Box::Text1, "0", Refusal::TargetAngleOutOfRange},
      {"target_angle_negative", Box::Text1, "-12", Refusal::TargetAngleOutOfRange},
      {"target_angle_90", Box::Text1, "90", Refusal::TargetAngleOutOfRange},
      {"target_angle_obtuse", Box::Text1, "120", Refusal::TargetAngleOutOfRange},
      {"target_angle_subnormal", Box::Text1, "1e-320", Refusal::TargetAngleUnusable},  // 1 / tan overflows
      {"fsd_0", Box::Text9, "0", Refusal::DistanceNotPositive},
      {"fsd_negative", Box::Text9, "-80", Refusal::DistanceNotPositive},
      {"fid_0", Box::Text8, "0", Refusal::DistanceNotPositive, "0"},
      {"inherent_negative", Box::Text2, "-0.5", Refusal::NegativeThickness},
      {"added_al_negative", Box::Text3, "-0.5", Refusal::NegativeThickness},
      {"added_cu_negative", Box::Text4, "-0.001", Refusal::NegativeThickness},
      {"negative_thickness", Box::Text23, "-5", Refusal::NegativeThickness},
      {"infinite_fsd", Box::Text9, "1e999", Refusal::NonFiniteInput, "1e999"},
      // Not a number before not plausible: 100 - infinity < 20 would warn about the thickness.
      {"infinite_fsd_is_refused_as_such_first", Box::Text9, "1e999", Refusal::NonFiniteInput},
      {"fsd_squared_overflows", Box::Text9, "1e200", Refusal::NonFiniteResult, "2e200"},
      {"opaque_copper", Box::Text4, "1e999", Refusal::NonFiniteInput},
      {"copper_stops_everything", Box::Text4, "1e6", Refusal::NoSpectrum},
      {"infinite_thickness", Box::Text23, "-1e999", Refusal::NonFiniteInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calc.SetDefaultSettings();
    calc.CommitBox(Box::Text8, c.fid);
    calc.CommitBox(c.box, c.text);
    const Outcome outcome = calc.Calculate(FieldOption::Option6);
    EXPECT_EQ(outcome.refusal, c.refusal) << outcome.message;
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_FALSE(JapaneseMessage(outcome).empty());
    EXPECT_EQ(calc.CentralBsf(), bsf);
  }
  calc.SetDefaultSettings();
  calc.CommitBox(Box::Text5, "150");  // the top of the tables is accepted
  EXPECT_TRUE(calc.Calculate(FieldOption::Option6).ok());
  EXPECT_EQ(calc.Central().TopGridIndex, 31);
}

TEST_F(CalculatorTest, DistributionNeedsACalculationAndAVoltageWithDose) {
  EXPECT_EQ(calc.ComputeDistribution(FieldOption::Option4).refusal, Refusal::NoCalculation);
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  calc.CommitBox(Box::Text5, "0");  // lowered after the calculation: no bin left to average
  EXPECT_EQ(calc.ComputeDistribution(FieldOption::Option4).refusal, Refusal::NoSpectrum);
  calc.CommitBox(Box::Text5, "75");
  ASSERT_TRUE(calc.ComputeDistribution(FieldOption::Option4).ok());
  EXPECT_EQ(calc.RelBsfMap()[0][0], 100);
}

TEST_F(CalculatorTest, RaisingTheVoltageAfterTheCalculationAddsNoStaleWeights) {
  // A 100 kV calculation, then a 75 kV one: the bins above 150 must not keep the 100 kV weights, so
  // a voltage raised in the box afterwards gives the map of the 75 kV calculation.
  calc.CommitBox(Box::Text5, "100");
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  calc.CommitBox(Box::Text5, "75");
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  ASSERT_TRUE(calc.ComputeDistribution(FieldOption::Option4).ok());
  const RelBsfMapArray atCalculation = calc.RelBsfMap();
  calc.CommitBox(Box::Text5, "100");
  ASSERT_TRUE(calc.ComputeDistribution(FieldOption::Option4).ok());
  EXPECT_EQ(calc.RelBsfMap(), atCalculation);
  for (int i = 151; i <= kBinCount; ++i) EXPECT_EQ(calc.Central().DoseWeight[i], 0) << "bin " << i;
}

TEST(CommittedValue, FilterBoxesStoreTheProductWithPointOne) {
  // Millimetres typed, centimetres stored: the product with the double 0.1, not the nearest double.
  EXPECT_EQ(CommittedValue(Box::Text2, "2.5"), 2.5 * 0.1);
  EXPECT_EQ(CommittedValue(Box::Text3, "3mm"), 3 * 0.1);
  EXPECT_NE(CommittedValue(Box::Text3, "3mm"), 0.3);  // 3 x 0.1 = 0.30000000000000004
  EXPECT_EQ(CommittedValue(Box::Text4, "1,5"), 0.1);
  EXPECT_EQ(CommittedValue(Box::Text2, "abc"), 0);
  EXPECT_EQ(CommittedValue(Box::Text5, "80.3"), 80.3);  // no conversion for kV, degrees, cm
  EXPECT_EQ(CommittedValue(Box::Text9, "-80"), -80);
}

// A number put into a setting through its box and read back in the box's unit: the filters x 0.1
// in and x 10 out (written out here as the doubles they give), every other box as it is.
TEST(BoxNumbers, GoInAndComeOutThroughTheBoxesUnits) {
  struct Case {
    Box box;
    double number, setting, back;
  };
  const Case cases[] = {
      {Box::Text2, 2.5, 0.25, 2.5},
      {Box::Text4, 0.3, 0.03, 0.3},
      // The product with 0.1 is an ulp above 0.3, and ten times it an ulp above 3: the round trip
      // is not exact, which is why an output keeps the number it was given.
      {Box::Text3, 3, 0.30000000000000004, 3.0000000000000004},
      {Box::Text1, 12, 12, 12},
      {Box::Text5, 80.3, 80.3, 80.3},
      {Box::Text9, 72.25, 72.25, 72.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.box).name);
    CalculationSettings s;
    SetBoxNumber(s, c.box, c.number);
    EXPECT_EQ(s.*InfoOf(c.box).field, c.setting);
    EXPECT_EQ(BoxNumberOf(s, c.box), c.back);
    EXPECT_EQ(BoxNumberOf(c.box, c.setting), c.back);
  }
}

}  // namespace
}  // namespace dbsf
