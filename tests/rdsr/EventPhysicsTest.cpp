// An event's beam as the calculator gets it, and the defaults of the settings a report does not carry.
// Expected values: the window's defaults (12 degrees, 2.5 mm Al, constant potential) and the filter
// boxes' unit rule (mm typed, the product with 0.1 stored in cm).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BaseEvent.h"
#include "EventPhysics.h"
#include "ReportOptions.h"
#include "ReportSkinMap.h"
#include "SyntheticTables.h"

namespace dbsf::rdsr {
namespace {

TEST(EventPhysics, DefaultsAreTheWindowsAndTheReferencePointPlane) {
  const DoseReportSettings s = DefaultDoseReportSettings();
  EXPECT_EQ(s.targetAngle_deg, 12.0);
  EXPECT_EQ(s.inherentAl_mm, 2.5);
  EXPECT_EQ(s.waveform, 1);
  EXPECT_EQ(s.skinPlane, SkinPlane::ReferencePoint);
  EXPECT_FALSE(s.tableTransmission.has_value());  // the table modelled where the beam direction is known
  EXPECT_FALSE(s.defaultField.has_value());
}

// The options a front end hands over replace exactly the defaults they name; the others stay.
TEST(EventPhysics, OptionsReplaceOnlyTheDefaultsTheyGive) {
  ReportOptions given;
  given.targetAngle_deg = 10.0;
  given.waveform = std::int16_t{2};
  given.tableTransmission = 0.8;
  given.skinPlane = SkinPlane::TablePlane;
  given.supportOffset_cm = 2.5;
  given.defaultField = FieldSize_cm{20.0, 15.0};
  const DoseReportSettings s = SettingsFrom(given);
  EXPECT_EQ(s.targetAngle_deg, 10.0);
  EXPECT_EQ(s.inherentAl_mm, 2.5);
  EXPECT_EQ(s.waveform, 2);
  EXPECT_EQ(s.tableTransmission, 0.8);
  EXPECT_EQ(s.skinPlane, SkinPlane::TablePlane);
  EXPECT_EQ(s.patientSupportOffset_cm, 2.5);
  EXPECT_FALSE(s.fixedFsd_cm.has_value());
  ASSERT_TRUE(s.defaultField.has_value());
  EXPECT_EQ(s.defaultField->width_cm, 20.0);
  EXPECT_EQ(s.defaultField->height_cm, 15.0);

  const DoseReportSettings none = SettingsFrom(ReportOptions{});
  EXPECT_EQ(none.targetAngle_deg, 12.0);
  EXPECT_EQ(none.skinPlane, SkinPlane::ReferencePoint);
  EXPECT_FALSE(none.defaultField.has_value());
}

// The skin plane the settings give together, or why they cannot be taken together.
TEST(EventPhysics, TheSkinPlaneIsSettledOrTheCombinationRefused) {
  struct Case {
    std::optional<SkinPlane> plane;
    std::optional<double> fsd_cm, offset_cm;
    std::optional<SkinPlane> settled;
    const char* problem;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
      {std::nullopt, 70.0, std::nullopt, SkinPlane::FixedFsd, ""},
      {SkinPlane::FixedFsd, 70.0, std::nullopt, SkinPlane::FixedFsd, ""},
      {SkinPlane::TablePlane, std::nullopt, 2.5, SkinPlane::TablePlane, ""},
      {SkinPlane::TablePlane, 70.0, std::nullopt, SkinPlane::TablePlane,
       "--fsd gives a fixed skin plane; it cannot be combined with --skin-plane table_plane"},
      {SkinPlane::FixedFsd, std::nullopt, std::nullopt, SkinPlane::FixedFsd, "--skin-plane fixed needs --fsd CM"},
      {std::nullopt, std::nullopt, 2.5, std::nullopt, "--support-offset applies to --skin-plane table only"},
      {std::nullopt, 70.0, 2.5, SkinPlane::FixedFsd, "--support-offset applies to --skin-plane table only"},
  };
  for (const Case& c : cases) {
    ReportOptions o;
    o.skinPlane = c.plane;
    o.fixedFsd_cm = c.fsd_cm;
    o.supportOffset_cm = c.offset_cm;
    EXPECT_EQ(SettleSkinPlane(o), c.problem);
    EXPECT_EQ(o.skinPlane, c.settled) << c.problem;
  }
}

TEST(EventPhysics, SettingRangesHoldTheirEndsUnlessOpen) {
  EXPECT_FALSE(kTableTransmissionRange.Holds(0.0));
  EXPECT_TRUE(kTableTransmissionRange.Holds(1.0));
  EXPECT_FALSE(kTableTransmissionRange.Holds(1.5));
  EXPECT_TRUE(kSupportOffsetRange_cm.Holds(-100.0));
  EXPECT_FALSE(kSupportOffsetRange_cm.Holds(std::nan("")));
}

TEST(EventPhysics, ARangeRefusalShowsTheValueAsWrittenAndTheEnds) {
  EXPECT_EQ(OutsideRangeText("--table-transmission", "1.5", kTableTransmissionRange),
            "--table-transmission: 1.5 is outside (0, 1]");
  EXPECT_EQ(OutsideRangeText("--support-offset", "-200cm", kSupportOffsetRange_cm),
            "--support-offset: -200cm is outside [-100, 100]");
  EXPECT_EQ(OutsideRangeText("--field-consistency", "0.5", kFieldConsistencyRange),
            "--field-consistency: 0.5 is outside [1, 1e+06]");
  // A control character in the value is escaped, not written to the terminal.
  EXPECT_EQ(OutsideRangeText("--grid-mm", "99\x1b", kSkinGridRange_mm), "--grid-mm: 99\\x1B is outside [1, 50]");
}

// A front end that hands a number gets what the command line gets from the number's text: the same
// setting, or the same refusal in the same words with the same kind.
TEST(EventPhysics, ASettingGivenAsANumberIsTheSettingOfItsText) {
  struct Case {
    const char* keyword;
    std::optional<double> number;
    std::vector<double> sides;
    const char* shown;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"fsd", 70, {}, "70"},
      {"fsd", 0, {}, "0"},                     // the calculator's own refusal
      {"angle", 90, {}, "90"},
      {"angle", inf, {}, "inf"},               // the strict rule's words for "inf"
      {"inherent_al", std::nan(""), {}, "nan"},
      {"inherent_al", inf, {}, "1e999"},       // a whole number too large for a double
      {"support_offset", -100.5, {}, "-100.5"},
      {"table_transmission", 1e-300, {}, "1e-300"},
      {"table_transmission", 0, {}, "0"},
      {"field_consistency", 1, {}, "1"},
      {"grid_mm", 50, {}, "50"},
      {"patient_mass_kg", 400.5, {}, "400.5"},
      {"waveform", 3, {}, "3"},
      {"waveform", 4, {}, "4"},
      {"default_field", std::nullopt, {20}, "20"},
      {"default_field", std::nullopt, {12.5, 40}, "12.5x40"},
      {"default_field", std::nullopt, {0.5, 20}, "0.5x20"},
      {"default_field", std::nullopt, {10, inf}, "10x1e999"},
      {"default_field", std::nullopt, {10, 10, 10}, "10x10x10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + c.shown);
    ReportOptions byNumber, byText;
    const SettingProblem n = SetReportSetting(byNumber, c.keyword, "--option", SettingInput{c.number, c.sides, c.shown});
    const SettingProblem t = SetReportSetting(byText, c.keyword, "--option", SettingInput{std::nullopt, {}, c.shown});
    EXPECT_EQ(n.text, t.text);
    EXPECT_EQ(n.refused, t.refused);
    EXPECT_EQ(SettingsFrom(byNumber).fixedFsd_cm, SettingsFrom(byText).fixedFsd_cm);
    EXPECT_EQ(byNumber.targetAngle_deg, byText.targetAngle_deg);
    EXPECT_EQ(byNumber.inherentAl_mm, byText.inherentAl_mm);
    EXPECT_EQ(byNumber.supportOffset_cm, byText.supportOffset_cm);
    EXPECT_EQ(byNumber.tableTransmission, byText.tableTransmission);
    EXPECT_EQ(byNumber.fieldConsistencyFactor, byText.fieldConsistencyFactor);
    EXPECT_EQ(byNumber.skinMap.grid_mm, byText.skinMap.grid_mm);
    EXPECT_EQ(byNumber.skinMap.patientMass_kg, byText.skinMap.patientMass_kg);
    EXPECT_EQ(byNumber.waveform, byText.waveform);
    EXPECT_EQ(byNumber.defaultField.has_value(), byText.defaultField.has_value());
    if (byNumber.defaultField && byText.defaultField) {
      EXPECT_EQ(byNumber.defaultField->width_cm, byText.defaultField->width_cm);
      EXPECT_EQ(byNumber.defaultField->height_cm, byText.defaultField->height_cm);
    }
  }
  // Two of the words, written out: the strict rule's for a number that is not finite, the range's
  // with the value as shown.
  ReportOptions o;
  EXPECT_EQ(SetReportSetting(o, "angle", "--angle", SettingInput{inf, {}, "inf"}).text,
            "--angle: \"inf\" is not a decimal number (optionally followed by \xE5\xBA\xA6 or deg)");
  EXPECT_EQ(SetReportSetting(o, "table_transmission", "--table-transmission", SettingInput{1.5, {}, "1.5"}).text,
            "--table-transmission: 1.5 is outside (0, 1]");
  EXPECT_EQ(SetReportSetting(o, "grid", "--grid", SettingInput{5, {}, "5"}).text,
            "unknown option --grid in the dose-report mode (see --rdsr --help)");
}

TEST(EventPhysics, TheBeamIsTheEventsRectangleAtTheSkin) {
  // 85 kV, 1 mm Al + 0.3 mm Cu, SID 110 cm, the skin at a fixed 72 cm, d_RP 72 cm, a default field
  // of 12.4 x 17 cm at the skin, Dose (RP) 2.5 mGy; the tube at 10 degrees, 3 mm Al, three-phase.
  IrradiationEvent event;
  event.kvp_kV = 85.0;
  event.filters = {{"Flat filter", FilterMaterial::Aluminium, "", 1.0, 1.0}, {"Flat filter", FilterMaterial::Copper, "", 0.3, 0.3}};
  event.sourceToDetector_mm = 1100.0;
  event.sourceToReferencePoint_mm = 720.0;
  event.doseRp_Gy = 0.0025;
  DeriveFiltration(event);
  DoseReportSettings settings = DefaultDoseReportSettings();
  settings.targetAngle_deg = 10;
  settings.inherentAl_mm = 3;
  settings.waveform = 2;
  settings.skinPlane = SkinPlane::FixedFsd;
  settings.fixedFsd_cm = 72.0;
  settings.defaultField = FieldSize_cm{12.4, 17.0};
  const ResolvedEvent e = ResolveEvent(event, Device{}, settings);
  ASSERT_TRUE(e.beamComplete) << e.error;
  const Beam& b = e.beam;
  EXPECT_EQ(b.settings.TubeVoltage, 85);
  EXPECT_EQ(b.settings.TargetAngle, 10);
  EXPECT_EQ(b.settings.InherentAl, 3 * 0.1);
  EXPECT_EQ(e.inherentAl_mm, 3);
  EXPECT_EQ(b.settings.AddedAl, 1 * 0.1);
  EXPECT_EQ(b.settings.AddedCu, 0.3 * 0.1);
  EXPECT_EQ(b.settings.Rectification, 2);
  EXPECT_EQ(b.settings.FocusSurfaceDistance, 72);
  EXPECT_EQ(b.settings.FocusReceptorDistance, 110);
  EXPECT_EQ(b.settings.SubjectThickness, 0);
  EXPECT_FALSE(b.field.IsCircle());
  EXPECT_EQ(b.field.width_cm, 12.4);
  EXPECT_EQ(b.field.height_cm, 17);
  ASSERT_TRUE(b.airKerma_mGy.has_value());
  EXPECT_DOUBLE_EQ(*b.airKerma_mGy, 2.5);
  EXPECT_FALSE(b.monoEnergy_keV.has_value());
  EXPECT_FALSE(b.hvl1Target_mmAl.has_value());

  // No detector distance puts the receptor at the skin, so the plausibility check has nothing to
  // refuse; no Dose (RP), no air kerma.
  event.sourceToDetector_mm.reset();
  event.doseRp_Gy.reset();
  const ResolvedEvent noSid = ResolveEvent(event, Device{}, settings);
  EXPECT_EQ(noSid.beam.settings.FocusReceptorDistance, 72);
  EXPECT_FALSE(noSid.beam.airKerma_mGy.has_value());
}

// Air coefficients of the shape of air's (a photoelectric E^-3 over a constant), enough for an
// HVL1 and a skin-air ratio on the synthetic tables.
AirCoefficients SyntheticAir() {
  AirCoefficients air;
  for (int i = 1; i <= kBinCount; ++i) {
    air.Energy_keV[i] = i / 2.0;
    air.MuEnAir[i] = 3.6 * std::pow(i / 20.0, -3.0) + 0.024;
  }
  return air;
}

TEST(EventPhysics, TheSkinDoseTakesThePointSourceBsfWhenAskedAndSaysWhich) {
  const DataTables tables = dbsf::testing::MakeSyntheticTables();
  const AirCoefficients air = SyntheticAir();
  // A point-source table of 0.9 times the parallel one at two distances: its BSF - 1 is 0.9 times the
  // parallel beam's.
  PointSourceTables ps;
  ps.Fsd_cm = {50, 100};
  for (int m = 0; m < 2; ++m) {
    RingTable t{};
    for (int k = 1; k <= kGridCount; ++k)
      for (int r = 1; r <= kRingCount; ++r) t[k][r] = 0.9 * tables.DiffBsf[k][r];
    ps.DiffBsfAt.push_back(t);
  }
  ResolvedEvent e;
  CalculationSettings& s = e.beam.settings;
  s.TubeVoltage = 80;
  s.TargetAngle = 12;
  s.InherentAl = 0.25;
  s.Rectification = 1;
  e.beam.field = Field::Square(20);
  s.FocusSurfaceDistance = s.FocusReceptorDistance = 70;
  e.beam.airKerma_mGy = 2.0;
  const BeamPhysics design = EvaluateEvent(e, tables, &air, &ps, BsfMethod::Design);
  const BeamPhysics point = EvaluateEvent(e, tables, &air, &ps, BsfMethod::PointSource);
  ASSERT_TRUE(design.centralBsf && design.centralBsfPointSource && design.skinAirMuenRatio && design.entranceSkinDose_Gy);
  ASSERT_TRUE(point.entranceSkinDose_Gy);
  EXPECT_EQ(design.bsfMethod, "design");
  EXPECT_EQ(point.bsfMethod, "point-source");
  EXPECT_EQ(*point.centralBsf, *design.centralBsf);
  EXPECT_NEAR(*design.entranceSkinDose_Gy, 0.002 * *design.skinAirMuenRatio * *design.centralBsf, 1e-15);
  EXPECT_NEAR(*point.entranceSkinDose_Gy, 0.002 * *point.skinAirMuenRatio * *point.centralBsfPointSource, 1e-15);
  // Without the table the point-source BSF is absent and the design's is used.
  const BeamPhysics without = EvaluateEvent(e, tables, &air, nullptr, BsfMethod::PointSource);
  EXPECT_FALSE(without.centralBsfPointSource.has_value());
  EXPECT_EQ(without.bsfMethod, "design");
  EXPECT_EQ(*without.entranceSkinDose_Gy, *design.entranceSkinDose_Gy);
  // The stand-in is flagged with its reason; the method asked for and used has no flag.
  ASSERT_EQ(without.flags.size(), 1u);
  EXPECT_EQ(without.flags[0].code, FlagCode::BsfMethodFallback);
  EXPECT_NE(without.flags[0].detail.find("dBSF-SkinDose-PointSource.dat"), std::string::npos);
  EXPECT_TRUE(design.flags.empty() && point.flags.empty());
  // The entrance-surface air kerma: the air kerma times the BSF of the method used.
  EXPECT_EQ(*design.entranceSurfaceAirKerma_Gy, 0.001 * (2.0 * *design.centralBsf));
  EXPECT_EQ(*point.entranceSurfaceAirKerma_Gy, 0.001 * (2.0 * *point.centralBsfPointSource));
  // The medium is named; another than the design's skin needs the media file, and says so.
  EXPECT_EQ(design.medium, "skin-icrp");
  const BeamPhysics water = EvaluateEvent(e, tables, &air, &ps, BsfMethod::PointSource, DoseMedium::Water);
  EXPECT_EQ(water.medium, "water");
  EXPECT_FALSE(water.skinAirMuenRatio.has_value());
  EXPECT_NE(water.error.find("MuEn-Media.dat"), std::string::npos) << water.error;
  AirCoefficients withMedia = air;
  withMedia.media = MediumCoefficients{};
  for (auto& column : withMedia.media->MuEn) column = tables.MuEnSkin;
  withMedia.media->MuEn[static_cast<std::size_t>(DoseMedium::Water)] = air.MuEnAir;  // water as air: ratio 1
  const BeamPhysics asAir = EvaluateEvent(e, tables, &withMedia, &ps, BsfMethod::PointSource, DoseMedium::Water);
  ASSERT_TRUE(asAir.skinAirMuenRatio.has_value());
  EXPECT_NEAR(*asAir.skinAirMuenRatio, 1.0, 1e-14);
  // Below the table's shortest distance, too.
  s.FocusSurfaceDistance = s.FocusReceptorDistance = 30;
  const BeamPhysics near = EvaluateEvent(e, tables, &air, &ps, BsfMethod::PointSource);
  ASSERT_EQ(near.flags.size(), 1u);
  EXPECT_NE(near.flags[0].detail.find("below 50 cm"), std::string::npos) << near.flags[0].detail;
}

// The calculator gives, when asked, the calculation behind its figures and the relative BSF
// distribution over the event's field: the same map as the main window's distribution command for
// the same beam (its own route from boxes and a field option), nothing where it was not asked, and
// a refusal for a field that has no distribution.
TEST(EventPhysics, TheCalculatorGivesTheCalculationAndTheDistributionWhenAsked) {
  const DataTables tables = dbsf::testing::MakeSyntheticTables();
  const AirCoefficients air = SyntheticAir();
  ResolvedEvent e;
  CalculationSettings& s = e.beam.settings;
  s.TubeVoltage = 80;
  s.TargetAngle = 12;
  s.InherentAl = 2.5 * 0.1;
  s.Rectification = 1;
  e.beam.field = Field::Square(20);
  s.FocusSurfaceDistance = s.FocusReceptorDistance = 70;

  const EventCalculation plain = CalculateEvent(e, {}, tables, &air);
  EXPECT_FALSE(plain.calculation || plain.distribution);
  CalculationRequest request;
  request.calculation = true;
  request.distribution = MapMethod::Design;
  const EventCalculation asked = CalculateEvent(e, request, tables, &air);
  ASSERT_TRUE(asked.calculation && asked.distribution) << asked.distributionOutcome.message;
  EXPECT_EQ(asked.calculation->Central.CentralBsf, *asked.physics.centralBsf);
  EXPECT_EQ(*asked.physics.centralBsf, *plain.physics.centralBsf);

  Calculator window(tables);
  const std::pair<Box, const char*> boxes[] = {{Box::Text1, "12"}, {Box::Text2, "2.5"}, {Box::Text3, "0"}, {Box::Text4, "0"},
                                               {Box::Text5, "80"}, {Box::Text8, "70"},  {Box::Text9, "70"}, {Box::Text23, "0"}};
  for (const auto& [box, text] : boxes) window.CommitBox(box, text);
  window.SetRectification(1);
  ASSERT_TRUE(window.Calculate(FieldOption::Option5).ok());
  ASSERT_TRUE(window.ComputeDistribution(FieldOption::Option5).ok());
  EXPECT_EQ(window.CentralBsf(), *asked.physics.centralBsf);
  EXPECT_TRUE(*asked.distribution == window.RelBsfMap());

  // A circle has no distribution: the figures stand, the refusal says why.
  e.beam.field = Field::Circle(20);
  const EventCalculation circle = CalculateEvent(e, request, tables, &air);
  EXPECT_TRUE(circle.physics.centralBsf.has_value());
  EXPECT_FALSE(circle.distribution);
  EXPECT_EQ(circle.distributionOutcome.refusal, Refusal::NoDistribution);
}

// A report computed with the calculation kept maps the same skin doses as one whose events are
// calculated again by the map, the way the window's map does it.
TEST(EventPhysics, TheSkinMapOfKeptCalculationsIsTheMapOfCalculationsMadeAgain) {
  const DataTables tables = dbsf::testing::MakeSyntheticTables();
  const AirCoefficients air = SyntheticAir();
  // Two PA events of BaseEvent 40 cm apart along the table.
  DoseReport report;
  for (const double longitudinal_mm : {0.0, 400.0}) {
    IrradiationEvent e = BaseEvent();
    e.number = static_cast<int>(report.events.size()) + 1;
    e.uid += "." + std::to_string(e.number);
    e.primaryAngle_deg = e.secondaryAngle_deg = 0.0;
    e.tableLongitudinal_mm = longitudinal_mm;
    e.tableLateral_mm = e.tableHeight_mm = 0.0;
    report.events.push_back(e);
  }
  const DoseReportSettings settings = DefaultDoseReportSettings();
  const BeamCalculator calculator = CalculatorOver(tables, &air, nullptr, BsfMethod::Design);
  CalculationRequest keep;
  keep.calculation = true;
  const ReportResult kept = ComputeReport(report, settings, calculator, keep);
  const ReportResult again = ComputeReport(report, settings, calculator);
  for (std::size_t n = 0; n < report.events.size(); ++n) {
    ASSERT_TRUE(kept.events[n].computed()) << kept.events[n].error;
    ASSERT_TRUE(kept.events[n].calculation);
    EXPECT_EQ(kept.events[n].calculation->Central.CentralBsf, *kept.events[n].physics.centralBsf);
    EXPECT_FALSE(again.events[n].calculation);
  }
  const ReportSkinMap fromKept = SkinMapOfReport(kept, settings, {}, tables, &air);
  const ReportSkinMap fromAgain = SkinMapOfReport(again, settings, {}, tables, &air);
  EXPECT_EQ(fromKept.map.eventsUsed, 2u);
  EXPECT_GT(fromKept.map.peak_Gy, 0.0);
  EXPECT_EQ(fromKept.map.dose_Gy, fromAgain.map.dose_Gy);
  EXPECT_EQ(fromKept.map.peak_Gy, fromAgain.map.peak_Gy);
}

}  // namespace
}  // namespace dbsf::rdsr

namespace dbsf::rdsr {
namespace {

// Each name a user may give, and the written name of what it reads as (EventBeam's names).
TEST(EventPhysics, SettingNamesReadAsTheirPlaneOrFieldChoice) {
  const std::pair<const char*, const char*> planes[] = {
      {"reference_point", "reference_point"}, {"table", "table_plane"}, {"table_plane", "table_plane"},
      {"fixed", "fixed_fsd"}, {"fixed_fsd", "fixed_fsd"}, {"fsd", "fixed_fsd"}};
  for (const auto& [given, read] : planes) {
    const std::optional<SkinPlane> plane = SkinPlaneByName(given);
    ASSERT_TRUE(plane.has_value()) << given;
    EXPECT_STREQ(SkinPlaneName(*plane), read);
  }
  for (const char* choice : {"auto", "collimation", "dap"}) {
    const std::optional<FieldChoice> read = FieldChoiceByName(choice);
    ASSERT_TRUE(read.has_value()) << choice;
    EXPECT_STREQ(FieldChoiceName(*read), choice);
  }
  EXPECT_FALSE(SkinPlaneByName("sideways").has_value());
  EXPECT_FALSE(SkinPlaneByName("").has_value());
  EXPECT_FALSE(FieldChoiceByName("shutters").has_value());
}

}  // namespace
}  // namespace dbsf::rdsr
