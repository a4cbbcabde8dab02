// The one resolver of a case's texts and the operations on a beam: what wins over what, how each
// text is read, and that the window's commands give what the operations give.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Beam.h"
#include "BeamCalculation.h"
#include "Calculator.h"
#include "DefaultSettings.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

TEST(ResolveBeam, AbsentTextsTakeTheWindowsDefaults) {
  const BeamResolution r = ResolveBeam(BeamTexts{});
  ASSERT_TRUE(r.ok()) << r.error;
  const CalculationSettings& s = r.beam.settings;
  testsupport::ExpectDefaultSettings(s);
  EXPECT_EQ(r.beam.field, Field::Square(30));
  EXPECT_FALSE(r.beam.monoEnergy_keV || r.beam.hvl1Target_mmAl || r.beam.airKerma_mGy);
}

TEST(ResolveBeam, ReadsEachTextByItsRule) {
  BeamTexts t;
  t[Input::AddedAl] = "3mm";  // the box rule: 3, times 0.1 to cm
  t[Input::Kv] = "80.5kV";
  t[Input::Waveform] = " 3 ";
  t[Input::Field] = "12.4x17";
  t[Input::MonoKev] = "49.35";
  t[Input::AirKerma] = " 2.5 ";
  const BeamResolution r = ResolveBeam(t);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.beam.settings.AddedAl, 3 * 0.1);
  EXPECT_EQ(r.beam.settings.TubeVoltage, 80.5);
  EXPECT_EQ(r.beam.settings.Rectification, 3);
  EXPECT_EQ(r.beam.field, Field::Rectangle(12.4, 17));
  EXPECT_EQ(r.beam.monoEnergy_keV, 49.35);
  EXPECT_EQ(r.beam.airKerma_mGy, 2.5);

  const struct {
    const char* text;
    std::optional<Field> field;
  } fields[] = {
      {"30", Field::Square(30)},          {" 25.5 ", Field::Square(25.5)},  {"12.4X17", Field::Rectangle(12.4, 17)},
      {"12.4 \xC3\x97 17", Field::Rectangle(12.4, 17)},                    {"1e1x2e1", Field::Rectangle(10, 20)},
      {"30cm", std::nullopt},             {"12.4x", std::nullopt},          {"x17", std::nullopt},
      {"", std::nullopt},                 {"12,4x17", std::nullopt},        {"1e999", std::nullopt},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(ParseFieldText(f.text), f.field);
    BeamTexts only;
    only[Input::Field] = f.text;
    const BeamResolution fr = ResolveBeam(only);
    EXPECT_EQ(fr.ok(), f.field.has_value());
    if (!fr.ok()) {
      EXPECT_EQ(fr.input, "field");
    }
  }
  EXPECT_EQ(ParseCircleText("10"), Field::Circle(10));
  EXPECT_FALSE(ParseCircleText("10 cm"));
  for (const Input input : {Input::Waveform, Input::MonoKev, Input::AirKerma, Input::Circle}) {
    BeamTexts bad;
    bad[input] = input == Input::Waveform ? "4" : "2 mGy";
    EXPECT_FALSE(ResolveBeam(bad).ok());
  }
  BeamTexts both;
  both[Input::Field] = "20";
  both[Input::Circle] = "10";
  EXPECT_EQ(ResolveBeam(both).input, "circle");
  BeamTexts target;
  target[Input::Hvl1] = "3";
  target[Input::AddedAl] = "1";
  EXPECT_EQ(ResolveBeam(target).input, "hvl1");
}

TEST(LayerTexts, TheRowWinsAndItsPairsReplaceTheCommandLinesPartner) {
  BeamTexts line;  // the command line
  line[Input::Kv] = "90";
  line[Input::Fsd] = "70";
  line[Input::Hvl1] = "2.8";
  line[Input::Field] = "25";
  line[Input::AirKerma] = "3";
  BeamTexts row;
  row[Input::Kv] = "60";
  row[Input::AddedAl] = "2";  // replaces the command line's hvl1
  row[Input::Circle] = "10";                      // replaces the command line's field
  const BeamTexts t = LayerTexts(row, line);
  EXPECT_EQ(t[Input::Kv], "60");
  EXPECT_EQ(t[Input::Fsd], "70");
  EXPECT_EQ(t[Input::AddedAl], "2");
  EXPECT_FALSE(t[Input::Hvl1]);
  EXPECT_FALSE(t[Input::Field]);
  EXPECT_EQ(t[Input::Circle], "10");
  EXPECT_EQ(t[Input::AirKerma], "3");
  ASSERT_TRUE(ResolveBeam(t).ok());
  // And the other way round: the row's hvl1 and field replace the command line's filter and circle.
  BeamTexts line2;
  line2[Input::AddedAl] = "2";
  line2[Input::Circle] = "10";
  BeamTexts row2;
  row2[Input::Hvl1] = "3";
  row2[Input::Field] = "12x15";
  const BeamTexts t2 = LayerTexts(row2, line2);
  EXPECT_FALSE(t2[Input::AddedAl]);
  EXPECT_FALSE(t2[Input::Circle]);
  EXPECT_EQ(t2[Input::Hvl1], "3");
  EXPECT_EQ(t2[Input::Field], "12x15");
  // The box texts a case used: the typed or the default text; none for the box hvl1 replaces.
  EXPECT_FALSE(UsedText(t2, Input::AddedAl));
  EXPECT_EQ(UsedText(t2, Input::Kv), "75");
}

class BeamOperations : public ::testing::Test {
 protected:
  BeamOperations() : tables(testing::MakeSyntheticTables()), calc(tables) { calc.SetDefaultSettings(); }
  DataTables tables;
  Calculator calc;
};

TEST_F(BeamOperations, TheWindowsCommandsGiveWhatTheOperationsGive) {
  for (const FieldOption option : {FieldOption::Option4, FieldOption::Option7}) {
    ASSERT_TRUE(calc.Calculate(option).ok());
    BeamCalculation c;
    ASSERT_TRUE(CalculateBeam(calc.BeamFor(option), tables, nullptr, c).ok());
    EXPECT_EQ(c.Central.CentralBsf, calc.CentralBsf());
    EXPECT_EQ(c.CentralBsfText, calc.CentralBsfText());
    EXPECT_EQ(c.Spectrum, calc.Spectrum());
    auto map = std::make_unique<RelBsfMapArray>();
    ASSERT_TRUE(ComputeBeamDistribution(c, tables, *map).ok());
    EXPECT_EQ(calc.DistributionReady(), 0);
    ASSERT_TRUE(calc.ComputeDistribution(option).ok());
    EXPECT_EQ(calc.DistributionReady(), 1);  // the command marks the map ready itself
    EXPECT_EQ(*map, calc.RelBsfMap());
  }
}

TEST_F(BeamOperations, AStoppedDistributionChangesNothing) {
  ASSERT_TRUE(calc.Calculate(FieldOption::Option4).ok());
  ASSERT_TRUE(calc.ComputeDistribution(FieldOption::Option4).ok());
  const RelBsfMapArray before = calc.RelBsfMap();
  ASSERT_TRUE(calc.Calculate(FieldOption::Option5).ok());
  const Outcome stopped = calc.ComputeDistribution(FieldOption::Option5, [](long n, long) { return n < 10; });
  EXPECT_EQ(stopped.refusal, Refusal::Cancelled);
  EXPECT_EQ(calc.DistributionReady(), 0);
  EXPECT_EQ(calc.RelBsfMap(), before);
  EXPECT_EQ(calc.FieldSize(), 10.0);  // as the calculation left it
}

TEST_F(BeamOperations, RefusalsNameTheInputAndLeaveTheResultAlone) {
  BeamCalculation c;
  c.CentralBsfText = "untouched";
  struct Case {
    const char* name;
    Beam beam;
    Refusal refusal;
    const char* input;
  };
  Beam wide = DefaultBeam(), round = DefaultBeam(), low = DefaultBeam(), kerma = DefaultBeam(), hot = DefaultBeam();
  Beam huge = DefaultBeam();
  huge.airKerma_mGy = 1.7e308;  // times any BSF above 1.06 it overflows to infinity
  wide.field = Field::Rectangle(10, 40.5);
  round.field = Field::Circle(0.8);
  low.monoEnergy_keV = 0.9;
  kerma.airKerma_mGy = -0.1;
  hot.settings.TubeVoltage = 151;
  hot.monoEnergy_keV = 60;  // a monoenergetic beam is not limited by the tube voltage
  const Case cases[] = {
      {"field", wide, Refusal::FieldOutOfRange, "field"},
      {"circle", round, Refusal::FieldOutOfRange, "circle"},
      {"energy", low, Refusal::MonoEnergyOutOfRange, "mono_kev"},
      {"air kerma", kerma, Refusal::AirKermaUnusable, "air_kerma"},
      {"air kerma that overflows the dose", huge, Refusal::AirKermaTooHigh, "air_kerma"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Outcome o = CalculateBeam(k.beam, tables, nullptr, c);
    EXPECT_EQ(o.refusal, k.refusal);
    EXPECT_EQ(o.input, k.input);
    EXPECT_FALSE(o.box);
    EXPECT_EQ(c.CentralBsfText, "untouched");
  }
  EXPECT_TRUE(CalculateBeam(hot, tables, nullptr, c).ok());
  Beam target = DefaultBeam();
  target.hvl1Target_mmAl = 3;
  EXPECT_EQ(CalculateBeam(target, tables, nullptr, c).refusal, Refusal::NoAirCoefficients);
}

}  // namespace
}  // namespace dbsf
