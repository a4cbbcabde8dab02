// The program against the independent reference implementation, on synthetic tables.
//
// Every quantity must agree to kRelativeTolerance = 1e-12 relative (zeros exactly). The reference
// follows the same arithmetic rules as the program, so the only differences left are the last-bit
// freedoms of the model (how a power or a product is grouped), far below that tolerance.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>

#include "ComparisonSupport.h"
#include "Physics.h"

namespace dbsf::reference::testing {
namespace {

const DataTables& ProgramTables(TableKind kind) {
  static const DataTables smooth = MakeTables(TableKind::Smooth);
  static const DataTables rough = MakeTables(TableKind::Rough);
  return kind == TableKind::Smooth ? smooth : rough;
}

const Tables& OracleTables(TableKind kind) {
  static const Tables smooth = ToReference(ProgramTables(TableKind::Smooth));
  static const Tables rough = ToReference(ProgramTables(TableKind::Rough));
  return kind == TableKind::Smooth ? smooth : rough;
}

// ---------------------------------------------------------------------------------------------
// The calculation: spectrum, dose weights, top grid index, beam-centre BSF per grid energy, and
// the dose-weighted beam-centre BSF.

struct CentreCase {
  const char* name;
  Inputs in;
};


const CentreCase kCentreCases[] = {
    {"Defaults", Inputs{}},
    {"Kv75_3_Field10", Typed("75.3", "12", "0", 1, 10, "80")},
    {"Kv80_3_ThreePhase_Cu01_Field20_Fsd2", Typed("80.3", "12", "0.1", 2, 20, "2")},
    // Typed with units after the numbers, as a user may: the box reads the leading number.
    {"Kv80_3_SinglePhase_Cu01_Field30_TypedWithUnits", Typed("80.3kV", "12度", "0.1mm", 3, 30, "80 cm")},
    {"Kv75_3_SinglePhase_Field20_Cu02", Typed("75.3", "14", "0.2", 3, 20, "65")},
    {"Kv100_SinglePhase_Cu03_Field40_Fsd8", Typed("100", "16", "0.3", 3, 40, "8")},
    {"Kv100_ThreePhase_Field30_Fsd2_Angle7", Typed("100", "7", "0", 2, 30, "2")},
    {"Kv150_Cu03_Field40_Angle20", Typed("150", "20", "0.3", 1, 40, "100")},
    {"Kv150_SinglePhase_Field30_Angle10", Typed("150", "10", "0", 3, 30, "60")},
    {"Kv75_ThreePhase_Field10_Fsd5", Typed("75", "12", "0", 2, 10, "5")},
    {"Kv60_NoKLines_Field20", Typed("60", "12", "0", 1, 20, "80")},
    {"Kv120_ThreePhase_Angle45_Cu01_Field40", Typed("120", "45", "0.1", 2, 40, "120.5")},
    // Only the 1 keV and 5 keV grid entries are needed; every weighted energy lies in the first,
    // 4 keV wide interval.
    {"Kv4_5_Unfiltered_Field10", [] {
       Inputs in = Typed("4.5", "12", "0", 1, 10, "80");
       in.inherentAl = "0";
       in.addedAl = "0";
       return in;
     }()},
    // Little self-absorption in the anode (1 / tan of 89.5 degrees is about 0.0087; 90 degrees is no
    // anode and is refused).
    {"Kv90_Angle89_5_SinglePhase_Field30", Typed("90", "89.5", "0", 3, 30, "80")},
};

void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

using CentreParam = std::tuple<TableKind, CentreCase>;

class CentreAgreement : public ::testing::TestWithParam<CentreParam> {};

TEST_P(CentreAgreement, CalculatorMatchesReferenceInEveryBinAndGridEntry) {
  const auto& [kind, c] = GetParam();
  SCOPED_TRACE(Describe(c.in));
  const Tables& oracleTables = OracleTables(kind);
  const CentreResult expected =
      Calculate(ReferenceSettings(c.in), c.in.field_cm, Read(c.in.fsd), oracleTables);

  Calculator calc(ProgramTables(kind));
  calc.SetDefaultSettings();
  Enter(calc, c.in);
  const Outcome outcome = calc.Calculate(OptionOf(c.in.field_cm));
  ASSERT_TRUE(outcome.ok()) << outcome.message;

  Disagreements spectrum("Spectrum");
  Disagreements dose("DoseWeight");
  for (int bin = 0; bin <= kBinCount; ++bin) {
    spectrum.Check(At(bin), calc.Spectrum()[bin], expected.spectrum[bin]);
    dose.Check(At(bin), calc.Central().DoseWeight[bin], expected.doseWeights[bin]);
  }
  EXPECT_TRUE(spectrum.Result());
  EXPECT_TRUE(dose.Result());
  EXPECT_EQ(calc.Central().TopGridIndex, expected.topGridIndex);
  Disagreements perGrid("CentralBsfAtGrid");
  for (int k = 0; k <= kGridCount; ++k) {
    perGrid.Check(At(k), calc.Central().CentralBsfAtGrid[k], expected.centreBsfPerGrid[k]);
  }
  EXPECT_TRUE(perGrid.Result());
  EXPECT_TRUE(RelativelyClose(calc.CentralBsf(), expected.centralBsf))
      << "CentralBsf: program " << Number(calc.CentralBsf()) << ", reference " << Number(expected.centralBsf);

  char shown[32];
  std::snprintf(shown, sizeof shown, "%.3f", expected.centralBsf);
  EXPECT_EQ(calc.CentralBsfText(), shown);
  ASSERT_TRUE(calc.FieldSize().has_value());
  EXPECT_EQ(*calc.FieldSize(), 0.5 * c.in.field_cm);
  ASSERT_TRUE(calc.HalfFieldMm().has_value());
  EXPECT_EQ(*calc.HalfFieldMm(), 5.0 * c.in.field_cm);
}

// The free functions of the physics library, called directly with the committed settings.
TEST_P(CentreAgreement, PhysicsFunctionsMatchReference) {
  const auto& [kind, c] = GetParam();
  SCOPED_TRACE(Describe(c.in));
  const Tables& oracleTables = OracleTables(kind);
  const DataTables& tables = ProgramTables(kind);
  const CentreResult expected =
      Calculate(ReferenceSettings(c.in), c.in.field_cm, Read(c.in.fsd), oracleTables);

  Calculator calc(tables);
  calc.SetDefaultSettings();
  Enter(calc, c.in);
  const CalculationSettings& settings = calc.Settings();

  BinArray spectrum{};
  const double total = ComputeSpectrum(settings, tables, spectrum);
  ASSERT_GT(total, 0);
  Disagreements spectrumCheck("ComputeSpectrum");
  for (int bin = 0; bin <= kBinCount; ++bin) spectrumCheck.Check(At(bin), spectrum[bin], expected.spectrum[bin]);
  EXPECT_TRUE(spectrumCheck.Result());

  EXPECT_EQ(FindTopGridIndex(settings.TubeVoltage, tables.GridEnergy), expected.topGridIndex);

  double fieldSize = c.in.field_cm;
  CentralBsfResult result;
  ComputeCentralBsf(settings, fieldSize, tables, spectrum, result);
  EXPECT_EQ(fieldSize, 0.5 * c.in.field_cm);
  Disagreements dose("ComputeCentralBsf DoseWeight");
  for (int bin = 0; bin <= kBinCount; ++bin) dose.Check(At(bin), result.DoseWeight[bin], expected.doseWeights[bin]);
  EXPECT_TRUE(dose.Result());
  Disagreements perGrid("ComputeCentralBsf CentralBsfAtGrid");
  for (int k = 0; k <= kGridCount; ++k) perGrid.Check(At(k), result.CentralBsfAtGrid[k], expected.centreBsfPerGrid[k]);
  EXPECT_TRUE(perGrid.Result());
  EXPECT_TRUE(RelativelyClose(result.CentralBsf, expected.centralBsf))
      << "program " << Number(result.CentralBsf) << ", reference " << Number(expected.centralBsf);

  // The dose-weighted average of the program on the reference's per-grid values, and back.
  GridArray perGridValues{};
  for (int k = 1; k <= expected.topGridIndex; ++k) perGridValues[k] = expected.centreBsfPerGrid[k];
  EXPECT_TRUE(RelativelyClose(
      DoseWeightedAverage(perGridValues, result.DoseWeight, settings.TubeVoltage, tables.GridEnergy),
      expected.centralBsf));
}

std::string CentreName(const ::testing::TestParamInfo<CentreParam>& info) {
  return std::string(NameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CentreAgreement,
                         ::testing::Combine(::testing::Values(TableKind::Smooth, TableKind::Rough),
                                            ::testing::ValuesIn(kCentreCases)),
                         CentreName);

// ---------------------------------------------------------------------------------------------
// Interpolation in energy on a table that changes sharply from one grid energy to the next, at
// grid energies, just beside them, in the first (4 keV wide) interval and in the last.

TEST(InterpolationAgreement, InterpolateAtEnergyMatchesReferenceOnARoughTable) {
  GridArray grid{};
  BuildGridEnergy(grid);
  const std::vector<double> oracleGrid = MakeGridEnergy();
  GridArray values{};
  std::vector<double> oracleValues(kLastGrid + 1, 0.0);
  for (int k = 1; k <= kGridCount; ++k) {
    values[k] = 1.2 + 0.7 * std::sin(2.1 * k) + (k % 2 == 0 ? 0.4 : 0.0);
    oracleValues[k] = values[k];
  }
  Disagreements check("InterpolateAtEnergy");
  for (int bin = 2; bin <= 299; ++bin) {
    const double E = bin / 2.0;
    check.Check(At(bin), InterpolateAtEnergy(values, E, grid), Interpolate(oracleValues, E, oracleGrid));
  }
  for (const double E : {1.0, 1.25, 4.999999, 5.0, 5.000001, 74.9999999999, 75.0, 149.75}) {
    check.Check("(E=" + Number(E) + ")", InterpolateAtEnergy(values, E, grid),
                Interpolate(oracleValues, E, oracleGrid));
  }
  EXPECT_TRUE(check.Result());
  // At a grid energy the entry itself, whatever the entry above holds.
  EXPECT_EQ(InterpolateAtEnergy(values, 75.0, grid), values[16]);
  EXPECT_EQ(InterpolateAtEnergy(values, 1.0, grid), values[1]);
}

// ---------------------------------------------------------------------------------------------
// The distribution map.

enum class Compare { Full, Sampled, None };

struct MapCase {
  const char* name;
  TableKind kind;
  Inputs in;                               // the calculation
  std::optional<Inputs> earlier;           // a calculation run before it in the same instance
  int distributionField_cm;                // the option selected when the map is computed
  std::optional<std::string> kvAfter;      // a tube voltage committed after the calculation
  Compare literal;                         // ComputeBsfDistributionLiteral
  Compare production;                      // Calculator::ComputeDistribution
};

Inputs WithField(Inputs in, int field) {
  in.field_cm = field;
  return in;
}

const MapCase kMapCases[] = {
    {"Defaults_Field10", TableKind::Smooth, WithField(Inputs{}, 10), std::nullopt, 10, std::nullopt, Compare::Full,
     Compare::Full},
    {"Rough_Kv75_3_Field10", TableKind::Rough, Typed("75.3", "12", "0", 1, 10, "80"), std::nullopt, 10, std::nullopt,
     Compare::Full, Compare::Full},
    {"Rough_Kv80_3_ThreePhase_Cu01_Field10_Fsd2", TableKind::Rough, Typed("80.3", "12", "0.1", 2, 10, "2"),
     std::nullopt, 10, std::nullopt, Compare::Full, Compare::Full},
    {"Rough_Kv100_SinglePhase_Cu03_Field20_Fsd8", TableKind::Rough, Typed("100", "16", "0.3", 3, 20, "8"),
     std::nullopt, 20, std::nullopt, Compare::Full, Compare::Full},
    {"Smooth_Kv80_3_SinglePhase_Field30", TableKind::Smooth, Typed("80.3", "12", "0.1", 3, 30, "80"), std::nullopt, 30,
     std::nullopt, Compare::Sampled, Compare::Full},
    {"Rough_Kv75_Field30", TableKind::Rough, Inputs{}, std::nullopt, 30, std::nullopt, Compare::None, Compare::Full},
    {"Rough_Kv150_Cu03_Field40", TableKind::Rough, Typed("150", "20", "0.3", 1, 40, "100"), std::nullopt, 40,
     std::nullopt, Compare::None, Compare::Full},
    {"Smooth_Kv75_3_ThreePhase_Field40", TableKind::Smooth, Typed("75.3", "12", "0", 2, 40, "80"), std::nullopt, 40,
     std::nullopt, Compare::None, Compare::Full},
    // The option changed after the calculation: the map covers the newly selected field.
    {"Rough_CalculatedAt20_MapAt10", TableKind::Rough, Typed("80.3", "12", "0.1", 1, 20, "80"), std::nullopt, 10,
     std::nullopt, Compare::None, Compare::Full},
    {"Rough_CalculatedAt10_MapAt40", TableKind::Rough, Typed("75.3", "12", "0", 3, 10, "80"), std::nullopt, 40,
     std::nullopt, Compare::None, Compare::Sampled},
    // The tube voltage lowered after the calculation: fewer bins are averaged.
    {"Rough_Kv100_LoweredTo80_3", TableKind::Rough, Typed("100", "12", "0.1", 1, 10, "80"), std::nullopt, 10,
     std::string("80.3"), Compare::Full, Compare::Full},
    // Raised after a calculation at 75 kV that followed one at 100 kV: the bins above 150 carry no
    // weight from the earlier calculation, so the raise changes nothing.
    {"Rough_Kv100_Then75_RaisedTo100", TableKind::Rough, Typed("75", "12", "0", 2, 10, "80"),
     Typed("100", "12", "0", 2, 10, "80"), 10, std::string("100"), Compare::Full, Compare::Full},
};

// Every 7th index, the indices next to the field edge, the edge itself, 19 (where 0.1 x 19 lies just
// above 1.9) and two points beyond the field; all pairs in both orders.
std::vector<MapPoint> SampledPoints(int last) {
  std::set<int> indices;
  for (int i = 0; i <= last; i += 7) indices.insert(i);
  for (int i : {1, 19, last - 1, last}) indices.insert(i);
  if (last < 200) {
    indices.insert(last + 1);
    indices.insert(200);
  }
  std::vector<MapPoint> points;
  for (int i : indices) {
    for (int j : indices) points.push_back({i, j});
  }
  return points;
}

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapAgreement : public ::testing::TestWithParam<MapCase> {};

void CompareMaps(const std::string& quantity, const RelBsfMapArray& program, Compare how,
                 const DistributionInput& input, const Tables& tables) {
  Disagreements check(quantity);
  if (how == Compare::Full) {
    const auto expected = RelativeBsfMap(input, tables);
    for (int i = 0; i <= kLastMapIndex; ++i) {
      for (int j = 0; j <= kLastMapIndex; ++j) check.Check(At(i, j), program[i][j], expected[i][j]);
    }
  } else {
    const std::vector<MapPoint> points = SampledPoints(LastIndexInside(input.halfSide_cm));
    const std::vector<double> expected = RelativeBsfAt(points, input, tables);
    for (std::size_t n = 0; n < points.size(); ++n) {
      check.Check(At(points[n].i, points[n].j), program[points[n].i][points[n].j], expected[n]);
    }
  }
  EXPECT_TRUE(check.Result());
  EXPECT_EQ(program[0][0], 100.0) << quantity;
}

TEST_P(MapAgreement, DistributionMatchesReference) {
  const MapCase& c = GetParam();
  SCOPED_TRACE(Describe(c.in));
  const DataTables& tables = ProgramTables(c.kind);
  const Tables& oracleTables = OracleTables(c.kind);

  Calculator calc(tables);
  calc.SetDefaultSettings();
  if (c.earlier) {
    Enter(calc, *c.earlier);
    ASSERT_TRUE(calc.Calculate(OptionOf(c.earlier->field_cm)).ok());
  }
  Enter(calc, c.in);
  const Outcome outcome = calc.Calculate(OptionOf(c.in.field_cm));
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  if (c.kvAfter) calc.CommitBox(Box::Text5, *c.kvAfter);

  // The reference reads the tube voltage and field as they stand now, and the dose weights and top
  // grid index of its own last calculation.
  const CentreResult lastCalculation =
      Calculate(ReferenceSettings(c.in), c.in.field_cm, Read(c.in.fsd), oracleTables);
  DistributionInput input;
  input.halfSide_cm = 0.5 * c.distributionField_cm;
  input.tubeVoltage_kV = Read(c.kvAfter.value_or(c.in.kv));
  input.doseWeights = lastCalculation.doseWeights;
  input.topGridIndex = lastCalculation.topGridIndex;

  if (c.literal != Compare::None) {
    DistributionInputs literalInputs;
    literalInputs.HalfSide_cm = input.halfSide_cm;
    literalInputs.TubeVoltage = calc.Settings().TubeVoltage;
    literalInputs.DoseWeight = calc.Central().DoseWeight;
    literalInputs.TopGridIndex = calc.Central().TopGridIndex;
    auto map = std::make_unique<RelBsfMapArray>();
    ComputeBsfDistributionLiteral(literalInputs, tables, *map);
    CompareMaps("ComputeBsfDistributionLiteral RelBsfMap", *map, c.literal, input, oracleTables);
  }
  if (c.production != Compare::None) {
    const Outcome distribution = calc.ComputeDistribution(OptionOf(c.distributionField_cm));
    ASSERT_TRUE(distribution.ok()) << distribution.message;
    CompareMaps("Calculator::ComputeDistribution RelBsfMap", calc.RelBsfMap(), c.production, input, oracleTables);
    ASSERT_TRUE(calc.FieldSize().has_value());
    EXPECT_EQ(*calc.FieldSize(), input.halfSide_cm);
  }
}

std::string MapName(const ::testing::TestParamInfo<MapCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, MapAgreement, ::testing::ValuesIn(kMapCases), MapName);

}  // namespace
}  // namespace dbsf::reference::testing
