// The resolution of an event to the beam at the skin. Expected values by hand: the field scaled by
// similar triangles (receptor side x FSD / SID), the inverse square law from the reference point,
// d_RP from its definition (isocentre - 15 cm, SID - 30 cm).
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "BaseEvent.h"
#include "DoseReportTable.h"
#include "EventBeam.h"

namespace dbsf::rdsr {
namespace {

DoseReportSettings BaseSettings() {
  DoseReportSettings s;
  s.targetAngle_deg = 12.0;
  s.inherentAl_mm = 2.5;
  s.waveform = 1;
  return s;
}

struct ResolveCase {
  const char* name;
  std::function<void(IrradiationEvent&, DoseReportSettings&)> change;
  bool beamComplete;
  double fieldWidth_cm, fieldHeight_cm, fsd_cm;
  std::optional<double> dRp_cm;
  std::optional<double> airKerma_Gy;
  const char* error;  // a part of the error text; "" for none
  const char* flag = "";
};

std::vector<ResolveCase> ResolveCases() {
  return {
      {"ReferencePointPlane", nullptr, true, 7.2, 6.0, 60.0, 60.0, 0.001, ""},
      {"TablePlanePlusOffset",
       [](IrradiationEvent&, DoseReportSettings& s) { s.skinPlane = SkinPlane::TablePlane; s.patientSupportOffset_cm = 2.0; },
       true, 8.64, 7.2, 72.0, 60.0, 0.001 * (60.0 / 72.0) * (60.0 / 72.0), ""},
      {"FixedFsd", [](IrradiationEvent&, DoseReportSettings& s) { s.skinPlane = SkinPlane::FixedFsd; s.fixedFsd_cm = 50.0; },
       true, 6.0, 5.0, 50.0, 60.0, 0.00144, ""},
      {"TableTransmission", [](IrradiationEvent&, DoseReportSettings& s) { s.tableTransmission = 0.8; },
       true, 7.2, 6.0, 60.0, 60.0, 0.0008, ""},
      {"DRpFromIsocentre", [](IrradiationEvent& e, DoseReportSettings&) { e.sourceToReferencePoint_mm.reset(); },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "d_rp_derived"},
      {"DRpFromInputSurface",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::InFrontOfInputSurface30cm;
       },
       true, 8.4, 7.0, 70.0, 70.0, 0.001, "", "d_rp_derived"},
      {"NoReferencePointDistance",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::Other;
       },
       false, 0.0, 0.0, 0.0, std::nullopt, std::nullopt, "no distance to the reference point"},
      {"NoReferencePointDistanceTablePlane",
       [](IrradiationEvent& e, DoseReportSettings& s) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::NotGiven;
         s.skinPlane = SkinPlane::TablePlane;
       },
       true, 8.4, 7.0, 70.0, std::nullopt, std::nullopt, "Dose (RP) cannot be carried to the skin"},
      {"NoTablePlane",
       [](IrradiationEvent& e, DoseReportSettings& s) { e.sourceToTablePlane_mm.reset(); s.skinPlane = SkinPlane::TablePlane; },
       false, 0.0, 0.0, 0.0, 60.0, std::nullopt, "no Distance Source to Table Plane"},
      {"NoKvp", [](IrradiationEvent& e, DoseReportSettings&) { e.kvp_kV.reset(); },
       false, 7.2, 6.0, 60.0, 60.0, 0.001, "no KVP"},
      {"KvpAbove150", [](IrradiationEvent& e, DoseReportSettings&) { e.kvp_kV = 151.0; },
       false, 7.2, 6.0, 60.0, 60.0, 0.001, "above 150 kV"},
      {"Kvp150IsInRange", [](IrradiationEvent& e, DoseReportSettings&) { e.kvp_kV = 150.0; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, ""},
      // 150 + 2^-46 (the next double but one above 150): shown as it is, not as the limit itself.
      {"KvpARoundingAbove150", [](IrradiationEvent& e, DoseReportSettings&) { e.kvp_kV = 150.00000000000003; },
       false, 7.2, 6.0, 60.0, 60.0, 0.001, "KVP 150.00000000000003 kV is above 150 kV"},
      // The skin lies between the focus and the detector: a skin plane beyond it is refused, not
      // used to magnify the collimated field (12 x 10 cm at 100 cm would become 24 x 20 at 200).
      {"ReferencePointBeyondTheDetector",
       [](IrradiationEvent& e, DoseReportSettings&) { e.sourceToReferencePoint_mm = 2000.0; },
       false, 0.0, 0.0, 0.0, 200.0, std::nullopt, "skin plane at 200 cm from the source lies beyond the detector at 100 cm"},
      {"FixedFsdBeyondTheDetector",
       [](IrradiationEvent&, DoseReportSettings& s) { s.skinPlane = SkinPlane::FixedFsd; s.fixedFsd_cm = 150.0; },
       false, 0.0, 0.0, 0.0, 60.0, std::nullopt, "skin plane at 150 cm from the source lies beyond the detector at 100 cm"},
      {"FixedFsdAtTheDetectorIsTaken",
       [](IrradiationEvent&, DoseReportSettings& s) { s.skinPlane = SkinPlane::FixedFsd; s.fixedFsd_cm = 100.0; },
       true, 12.0, 10.0, 100.0, 60.0, 0.001 * 0.36, ""},
      {"TinySourceToDetector", [](IrradiationEvent& e, DoseReportSettings&) { e.sourceToDetector_mm = 1e-300; },
       false, 0.0, 0.0, 0.0, 60.0, std::nullopt, "lies beyond the detector at 1e-301 cm"},
      // DAP / Dose (RP) = 43.2 cm2 at a reference point 1e-301 cm from the focus, carried to a table
      // plane at 70 cm: the area overflows, so the field is no number, and its columns stay empty.
      {"TinyReferenceDistanceWithDapField",
       [](IrradiationEvent& e, DoseReportSettings& s) {
         e.sourceToReferencePoint_mm = 1e-300;
         e.dap_Gym2 = 4.32e-6;
         s.skinPlane = SkinPlane::TablePlane;
         s.fieldChoice = FieldChoice::Dap;
       },
       false, 0.0, 0.0, 70.0, 1e-301, 0.0, "the field at the skin is not a finite size"},
      {"UnknownFilter",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.filters.push_back({"Flat filter", FilterMaterial::Other, "C-150F9", 0.03, 0.03});
         e.flags.clear();
         DeriveFiltration(e);
       },
       false, 7.2, 6.0, 60.0, 60.0, 0.001, "filter of unknown material"},
      {"NoField",
       [](IrradiationEvent& e, DoseReportSettings&) { e.fieldWidth_mm.reset(); e.fieldHeight_mm.reset(); DeriveReceptorField(e); },
       false, 0.0, 0.0, 60.0, 60.0, 0.001, "no field"},
      {"NoFieldWithDefault",
       [](IrradiationEvent& e, DoseReportSettings& s) {
         e.fieldWidth_mm.reset();
         e.fieldHeight_mm.reset();
         DeriveReceptorField(e);
         s.defaultField = FieldSize_cm{20.0, 15.0};
       },
       true, 20.0, 15.0, 60.0, 60.0, 0.001, "", "default_field"},
      {"FieldBelowOneCentimetre",
       [](IrradiationEvent& e, DoseReportSettings&) { e.fieldWidth_mm = 15.0; DeriveReceptorField(e); },
       false, 0.9, 6.0, 60.0, 60.0, 0.001, "outside 1 to 40 cm"},
      {"FieldAboveFortyCentimetres",
       [](IrradiationEvent& e, DoseReportSettings&) { e.fieldHeight_mm = 700.0; DeriveReceptorField(e); },
       false, 7.2, 42.0, 60.0, 60.0, 0.001, "outside 1 to 40 cm"},
      {"NoSourceToDetector",
       [](IrradiationEvent& e, DoseReportSettings&) { e.sourceToDetector_mm.reset(); },
       false, 0.0, 0.0, 60.0, 60.0, 0.001, "no Distance Source to Detector"},
      {"NoDoseRp", [](IrradiationEvent& e, DoseReportSettings&) { e.doseRp_Gy.reset(); },
       true, 7.2, 6.0, 60.0, 60.0, std::nullopt, "no Dose (RP)"},
      // The field against DAP / Dose (RP): 1 mGy over the collimated field at the reference point
      // (72 x 60 mm = 43.2 cm2) is a DAP of 4.32e-6 Gy.m2.
      {"DapAgreeingKeepsTheCollimatedField", [](IrradiationEvent& e, DoseReportSettings&) { e.dap_Gym2 = 4.32e-6; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, ""},
      {"DapNearlyTwiceTheCollimatedFieldStillAgrees", [](IrradiationEvent& e, DoseReportSettings&) { e.dap_Gym2 = 8.6e-6; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, ""},
      // 100 cm2 from DAP against 43.2 cm2: more than a factor 2, so the DAP field, in the shape of
      // the 7.2 x 6 cm collimated field (sides the calculator takes, so only its size is wrong):
      // sqrt(100 x 1.2) = 10.954451, sqrt(100 / 1.2) = 9.128709 (to the 1e-6 cm grid).
      {"DapContradictingTheCollimatedFieldKeepsItsShape",
       [](IrradiationEvent& e, DoseReportSettings&) { e.dap_Gym2 = 1e-5; },
       true, 10.954451, 9.128709, 60.0, 60.0, 0.001, "", "field_contradicts_dap"},
      {"AWiderConsistencyFactorKeepsTheCollimatedField",
       [](IrradiationEvent& e, DoseReportSettings& s) { e.dap_Gym2 = 1e-5; s.fieldConsistencyFactor = 3.0; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, ""},
      {"GarbageTwoByFiveMillimetreFieldGivesTheTenCentimetreDapField",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm = 2.0;
         e.fieldHeight_mm = 5.0;
         DeriveReceptorField(e);
         e.dap_Gym2 = 1e-5;
       },
       true, 10.0, 10.0, 60.0, 60.0, 0.001, "", "field_contradicts_dap"},
      // The garbage field's shape is no better than its size: the detector's 400 x 300 mm instead,
      // sqrt(100 x 4/3) = 11.547005, sqrt(100 x 3/4) = 8.660254.
      {"GarbageFieldWithADetectorFieldTakesTheDetectorShape",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm = 2.0;
         e.fieldHeight_mm = 5.0;
         DeriveReceptorField(e);
         e.detectorFieldWidth_mm = 400.0;
         e.detectorFieldHeight_mm = 300.0;
         e.dap_Gym2 = 1e-5;
       },
       true, 11.547005, 8.660254, 60.0, 60.0, 0.001, "", "field_contradicts_dap"},
      {"NoCollimatedFieldTakesTheDetectorShape",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm.reset();
         e.fieldHeight_mm.reset();
         DeriveReceptorField(e);
         e.detectorFieldWidth_mm = 300.0;
         e.detectorFieldHeight_mm = 400.0;
         e.dap_Gym2 = 1e-5;
       },
       true, 8.660254, 11.547005, 60.0, 60.0, 0.001, "", "field_from_dap"},
      {"FieldSourceCollimationKeepsTheContradictedField",
       [](IrradiationEvent& e, DoseReportSettings& s) {
         e.fieldWidth_mm = 2.0;
         e.fieldHeight_mm = 5.0;
         DeriveReceptorField(e);
         e.dap_Gym2 = 1e-5;
         s.fieldChoice = FieldChoice::Collimation;
       },
       false, 0.12, 0.3, 60.0, 60.0, 0.001, "outside 1 to 40 cm", "field_contradicts_dap"},
      // 43.2 cm2 in the shape of 120 x 100: sqrt(43.2 x 1.2) = 7.2, sqrt(43.2 / 1.2) = 6.
      {"FieldSourceDapTakesTheShapeOfTheCollimatedField",
       [](IrradiationEvent& e, DoseReportSettings& s) { e.dap_Gym2 = 4.32e-6; s.fieldChoice = FieldChoice::Dap; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "field_from_dap"},
      {"FieldSourceDapWithoutDap", [](IrradiationEvent&, DoseReportSettings& s) { s.fieldChoice = FieldChoice::Dap; },
       false, 0.0, 0.0, 60.0, 60.0, 0.001, "no field from DAP / Dose (RP)"},
      {"NoSourceToDetectorFallsToTheDapField",
       [](IrradiationEvent& e, DoseReportSettings&) { e.sourceToDetector_mm.reset(); e.dap_Gym2 = 4.32e-6; },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "field_from_dap"},
      // Shutters 60 + 60 by 50 + 50 mm at 1 m: 12 x 10 cm there, 7.2 x 6 at 60 cm, 43.2 cm2.
      {"ShuttersAgreeingWithDap",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm.reset();
         e.fieldHeight_mm.reset();
         DeriveReceptorField(e);
         e.shutters = Shutters{60.0, 60.0, 50.0, 50.0};
         e.dap_Gym2 = 4.32e-6;
       },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "field_from_shutters"},
      {"ShuttersContradictingDapAreNotUsed",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm.reset();
         e.fieldHeight_mm.reset();
         DeriveReceptorField(e);
         e.shutters = Shutters{60.0, 60.0, 50.0, 50.0};
         e.dap_Gym2 = 1e-5;
       },
       true, 10.0, 10.0, 60.0, 60.0, 0.001, "", "shutters_contradict_dap"},
      {"ShuttersWithoutDapAreNotUsed",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.fieldWidth_mm.reset();
         e.fieldHeight_mm.reset();
         DeriveReceptorField(e);
         e.shutters = Shutters{60.0, 60.0, 50.0, 50.0};
       },
       false, 0.0, 0.0, 60.0, 60.0, 0.001, "no field", "shutters_unchecked"},
      // The distance to the reference point, rule by rule.
      {"DRpFromThePlaneTotals",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.planeSourceToReferencePoint_mm = 650.0;
       },
       true, 7.8, 6.5, 65.0, 65.0, 0.001, "", "d_rp_from_plane_totals"},
      {"DRpFromFreeTextBelowTheIsocentre",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::Other;
         e.referencePointText = "15cm below BeamIsocenter";
       },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "d_rp_derived"},
      {"DRpFromATextThatStatesItFromTheFocus",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::Other;
         e.referencePointText = "530 mm from tube focus towards the image receptor";
       },
       true, 6.36, 5.3, 53.0, 53.0, 0.001, "", "d_rp_from_definition"},
      {"DRpUnknownSaysWhatWasTried",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.referencePoint = ReferencePointDefinition::Other;
         e.referencePointText = "Unknown";
       },
       false, 0.0, 0.0, 0.0, std::nullopt, std::nullopt,
       "no distance to the reference point (tried: Distance Source to Reference Point (event, plane totals), the "
       "definition 'Unknown' (not understood), reference_point_distance_cm of the device settings)"},
      {"SidFromTheFinalDistance",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToDetector_mm.reset();
         e.finalSourceToDetector_mm = 1000.0;
       },
       true, 7.2, 6.0, 60.0, 60.0, 0.001, "", "sid_final"},
      {"NoGeometryAtAllAsksForTheFsd",
       [](IrradiationEvent& e, DoseReportSettings&) {
         e.sourceToReferencePoint_mm.reset();
         e.sourceToDetector_mm.reset();
         e.sourceToIsocenter_mm.reset();
         e.sourceToTablePlane_mm.reset();
         e.referencePoint = ReferencePointDefinition::Other;
         e.referencePointText = "Unknown";
       },
       false, 0.0, 0.0, 0.0, std::nullopt, std::nullopt, "give --fsd CM"},
  };
}

class Resolution : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolution, GivesTheHandWorkedBeamAndDose) {
  const ResolveCase& c = GetParam();
  IrradiationEvent event = BaseEvent();
  DoseReportSettings settings = BaseSettings();
  if (c.change) c.change(event, settings);
  const ResolvedEvent r = ResolveEvent(event, Device{}, settings);
  EXPECT_EQ(r.beamComplete, c.beamComplete) << r.error;
  EXPECT_NEAR(r.beam.field.width_cm, c.fieldWidth_cm, 1e-12);
  EXPECT_NEAR(r.beam.field.height_cm, c.fieldHeight_cm, 1e-12);
  EXPECT_NEAR(r.beam.settings.FocusSurfaceDistance, c.fsd_cm, 1e-12);
  ASSERT_EQ(r.dRp_cm.has_value(), c.dRp_cm.has_value());
  if (c.dRp_cm) {
    EXPECT_NEAR(*r.dRp_cm, *c.dRp_cm, 1e-12);
  }
  ASSERT_EQ(r.incidentAirKerma_Gy.has_value(), c.airKerma_Gy.has_value()) << r.error;
  if (c.airKerma_Gy) {
    EXPECT_NEAR(*r.incidentAirKerma_Gy, *c.airKerma_Gy, 1e-15);
  }
  if (*c.error) {
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  } else {
    EXPECT_EQ(r.error, "");
  }
  if (*c.flag) {
    EXPECT_TRUE(HasFlag(r.flags, c.flag)) << FlagsText(r.flags);
  }
  EXPECT_EQ(r.beam.settings.TubeVoltage, event.kvp_kV.value_or(0.0));
  EXPECT_EQ(r.beam.settings.AddedCu, event.addedCu_mm * 0.1);
  EXPECT_EQ(r.skinPlane, settings.skinPlane);
}

INSTANTIATE_TEST_SUITE_P(Events, Resolution, ::testing::ValuesIn(ResolveCases()),
                         [](const ::testing::TestParamInfo<ResolveCase>& param) { return std::string(param.param.name); });

TEST(ReferencePoint, FreeTextsOfTheSameMeaningAreRead) {
  using From = ReferencePointMeaning::From;
  struct Case {
    const char* text;
    std::optional<From> from;
    double distance_mm;
  };
  const Case cases[] = {
      {"15cm below BeamIsocenter", From::Isocenter, 150.0},
      {"15 cm from Isocenter toward Source", From::Isocenter, 150.0},
      {"15cm in Front of Image Input Surface", From::ImageInputSurface, 150.0},
      {"30 CM IN FRONT OF THE DETECTOR", From::ImageInputSurface, 300.0},
      {"530 mm from tube focus towards the image receptor", From::Focus, 530.0},
      {"Unknown", std::nullopt, 0.0},
      {"15 cm above isocenter", std::nullopt, 0.0},
      {"Interventional Reference Point", std::nullopt, 0.0},
      {"15 inches below isocenter", std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto meaning = ReferencePointMeaningOf(ReferencePointDefinition::Other, c.text);
    ASSERT_EQ(meaning.has_value(), c.from.has_value());
    if (!meaning) continue;
    EXPECT_EQ(meaning->from, *c.from);
    EXPECT_EQ(meaning->distance_mm, c.distance_mm);
  }
  // The codes, whatever text stands beside them.
  EXPECT_EQ(ReferencePointMeaningOf(ReferencePointDefinition::InFrontOfInputSurface30cm, "")->distance_mm, 300.0);
  EXPECT_EQ(ReferencePointMeaningOf(ReferencePointDefinition::FromIsocenter15cm, "")->from, From::Isocenter);
}

TEST(Resolution, TubeSettingsComeFromTheDeviceEntryElseTheOptions) {
  const DeviceSettingsFile file = ParseDeviceSettings(
      "# two systems\n"
      "[device]\n"
      "observer_uid = 1.2.840.99.7\n"
      "target_angle_deg = 10\n"
      "table_transmission = 0.75\n"
      "\n"
      "[device]\n"
      "manufacturer =  ACME Medical \n"
      "model = angio one\n"
      "inherent_al_mm = 3.5\n"
      "waveform = 2\n",
      "devices.ini");
  ASSERT_TRUE(file.ok()) << file.error;
  ASSERT_EQ(file.entries.size(), 2u);
  DoseReportSettings settings = BaseSettings();
  settings.devices = file.entries;

  const ResolvedEvent byUid = ResolveEvent(BaseEvent(), Device{"ACME Medical", "Angio One", "1.2.840.99.7", ""}, settings);
  EXPECT_EQ(byUid.beam.settings.TargetAngle, 10.0);
  EXPECT_EQ(byUid.inherentAl_mm, 2.5);
  EXPECT_EQ(byUid.beam.settings.InherentAl, 2.5 * 0.1);
  EXPECT_EQ(byUid.beam.settings.Rectification, 1);
  EXPECT_NEAR(*byUid.incidentAirKerma_Gy, 0.00075, 1e-15);

  const ResolvedEvent byModel = ResolveEvent(BaseEvent(), Device{"acme medical", "Angio One", "9.9", ""}, settings);
  EXPECT_EQ(byModel.beam.settings.TargetAngle, 12.0);
  EXPECT_EQ(byModel.inherentAl_mm, 3.5);
  EXPECT_EQ(byModel.beam.settings.InherentAl, 3.5 * 0.1);
  EXPECT_EQ(byModel.beam.settings.Rectification, 2);
  EXPECT_TRUE(HasFlag(byModel.flags, "device_settings"));

  const ResolvedEvent none = ResolveEvent(BaseEvent(), Device{"Other", "Angio One", "", ""}, settings);
  EXPECT_EQ(none.beam.settings.TargetAngle, 12.0);
  EXPECT_EQ(none.inherentAl_mm, 2.5);
  EXPECT_FALSE(HasFlag(none.flags, "device_settings"));
}

// A measured table, given out of order: at Cu 0, 3.0 and 4.0 mm Al at 70 and 90 kV; at Cu 0.2, 5.0
// and 7.0. By hand: 80 kV, Cu 0 -> 3.5; Cu 0.2 -> 6.0; Cu 0.1 -> their mean 4.75; 90 kV, Cu 0.05 ->
// 4 + (7 - 4) / 4 = 4.75.
TEST(DeviceSettings, MeasuredHvl1IsInterpolatedAndRefusedOutsideItsTable) {
  const DeviceSettingsFile file =
      ParseDeviceSettings("[device]\nobserver_uid = 1\nhvl1_mm_al = 90:0.2:7, 70:0:3, 70:0.2:5.0, 90:0:4\n", "devices.ini");
  ASSERT_TRUE(file.ok()) << file.error;
  const std::vector<MeasuredHvl1>& table = file.entries.at(0).tube.hvl1Table;
  ASSERT_EQ(table.size(), 4u);
  const struct {
    double kvp, cu;
    std::optional<double> hvl1;
    const char* refusal;
  } cases[] = {
      {70, 0, 3.0, ""},     {80, 0, 3.5, ""},   {80, 0.2, 6.0, ""}, {80, 0.1, 4.75, ""}, {90, 0.05, 4.75, ""},
      {90, 0.2, 7.0, ""},   {60, 0, std::nullopt, "60 kV is outside the measured HVL1 table at Cu 0 mm (70 to 90 kV)"},
      {80, 0.3, std::nullopt, "Cu 0.3 mm is outside the measured HVL1 table (Cu 0 to 0.2 mm)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kvp) + " kV, Cu " + std::to_string(c.cu));
    const Hvl1Lookup lookup = MeasuredHvl1At(table, c.kvp, c.cu);
    ASSERT_EQ(lookup.hvl1_mmAl.has_value(), c.hvl1.has_value()) << lookup.refusal;
    if (c.hvl1) {
      EXPECT_NEAR(*lookup.hvl1_mmAl, *c.hvl1, 1e-12);
    } else {
      EXPECT_EQ(lookup.refusal, c.refusal);
    }
  }
  // The event's added aluminium is found for it; outside the table the event says why.
  IrradiationEvent event = BaseEvent();
  event.filters = {{"Flat filter", FilterMaterial::Copper, "C-127F9", 0.1, 0.1}};
  DeriveFiltration(event);
  DoseReportSettings settings = BaseSettings();
  settings.devices = file.entries;
  Device device;
  device.observerUid = "1";
  const ResolvedEvent r = ResolveEvent(event, device, settings);
  ASSERT_TRUE(r.beam.hvl1Target_mmAl.has_value()) << r.error;
  EXPECT_NEAR(*r.beam.hvl1Target_mmAl, 4.75, 1e-12);
  EXPECT_TRUE(HasFlag(r.flags, "measured_hvl1"));
  event.kvp_kV = 100.0;
  const ResolvedEvent outside = ResolveEvent(event, device, settings);
  EXPECT_FALSE(outside.beamComplete);
  EXPECT_NE(outside.error.find("100 kV is outside the measured HVL1 table at Cu 0 mm (70 to 90 kV) of the device settings "
                               "entry at line 1"),
            std::string::npos)
      << outside.error;
}

TEST(DeviceSettings, TheTableOfTheSkinDoseMap) {
  const DeviceSettingsFile file = ParseDeviceSettings(
      "[device]\nobserver_uid = 1\ntable_axes = -longitudinal, +lateral, +height\ntable_offset_cm = 2.5\n"
      "table_top_below_isocentre_cm = 16\ntable_al_mm = 0.8\npad_al_mm = 0.3\n",
      "devices.ini");
  ASSERT_TRUE(file.ok()) << file.error;
  const TableGeometry& t = file.entries.at(0).table;
  ASSERT_TRUE(t.axes);
  // x from the longitudinal position reversed (a table whose long travel is its "lateral" axis), y
  // from the lateral, z from the height.
  EXPECT_EQ((*t.axes)[0].tableAxis, 1);
  EXPECT_EQ((*t.axes)[0].sign, -1);
  EXPECT_EQ((*t.axes)[1].tableAxis, 0);
  EXPECT_EQ((*t.axes)[2].tableAxis, 2);
  EXPECT_EQ(TableAxesText(*t.axes), "-longitudinal +lateral +height");
  EXPECT_EQ(t.offset_cm, 2.5);
  EXPECT_EQ(t.topBelowIsocentre_cm, 16);
  EXPECT_EQ(t.topAl_mm, 0.8);
  EXPECT_EQ(t.padAl_mm, 0.3);
}

TEST(DeviceSettings, BadFilesNameTheLineAndTheCause) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[device]\nobserver_uid = 1\ncolour = red\n", "devices.ini:3: unknown key 'colour'"},
      {"target_angle_deg = 10\n", "devices.ini:1: a setting before the first [device] line"},
      {"[device]\nmodel = X\n", "names neither an observer_uid nor both manufacturer and model"},
      {"[device]\nobserver_uid = 1\ntarget_angle_deg = 1O\n", "devices.ini:3: target_angle_deg: '1O' is not a number"},
      {"[device]\nobserver_uid = 1\nwaveform = 4\n", "waveform must be 1, 2 or 3"},
      // The calculator's own words for a setting it refuses (the single-beam mode says the same).
      {"[device]\nobserver_uid = 1\ntarget_angle_deg = 90\n",
       "devices.ini:3: target_angle_deg: the target angle is 90 degrees; the angle of a real anode lies between 0 "
       "and 90 degrees"},
      {"[device]\nobserver_uid = 1\ninherent_al_mm = -1\n",
       "devices.ini:3: inherent_al_mm: the inherent filtration is -1 mm; a thickness must be 0 mm or more"},
      {"[device]\nobserver_uid = 1\ntable_transmission = 1.2\n", "table_transmission must lie in (0, 1]"},
      {"[device]\nobserver_uid 1\n", "devices.ini:2: expected '[device]' or 'key = value'"},
      {"[device]\nobserver_uid = 1\nsid_cm = 0\n", "devices.ini:3: sid_cm must lie in (0, 1000] cm"},
      {"[device]\nobserver_uid = 1\ndefault_field_cm = 20 by 25\n", "default_field_cm: '20 by 25' is not a side or WIDTHxHEIGHT"},
      {"[device]\nobserver_uid = 1\nhvl1_mm_al = 70:0:3, 80:0\n", "devices.ini:3: hvl1_mm_al: '80:0' is not kvp:cu:hvl1"},
      {"[device]\nobserver_uid = 1\nhvl1_mm_al = 70:0:3, 70:0:3.1\n", "hvl1_mm_al: two values at 70:0"},
      {"[device]\nobserver_uid = 1\nhvl1_mm_al = 170:0:3\n", "hvl1_mm_al: '170:0:3' outside kVp (0, 150]"},
      {"[device]\nobserver_uid = 1\ntable_axes = +lateral +lateral +height\n", "devices.ini:3: table_axes"},
      {"[device]\nobserver_uid = 1\ntable_axes = lateral longitudinal height\n", "devices.ini:3: table_axes"},
      {"[device]\nobserver_uid = 1\npad_al_mm = -1\n", "pad_al_mm must lie in [0, 50] mm"},
      // One value per key and one block per device: neither the last value nor the first block wins.
      {"[device]\nobserver_uid = 1\nsid_cm = 100\nsid_cm = 120\n",
       "devices.ini:4: 'sid_cm' given twice in one [device] block (first at line 3)"},
      {"[device]\nobserver_uid = 1\nobserver_uid = 2\n", "devices.ini:3: 'observer_uid' given twice"},
      {"[device]\nobserver_uid = 1.2\nsid_cm = 100\n[device]\nobserver_uid = 1.2\nsid_cm = 120\n",
       "the [device] block from line 4 names the same device as the block from line 1 (observer_uid '1.2')"},
      {"[device]\nmanufacturer = M\nmodel = X\n[device]\nmanufacturer = M\nmodel = X\n[device]\nobserver_uid = 3\n",
       "the [device] block from line 4 names the same device as the block from line 1 (manufacturer 'M', model 'X')"},
      // The file's text is shown with its control bytes escaped.
      {"[device]\nobserver_uid = 1\ncol\x1b]0;x\x07our = red\n", "unknown key 'col\\x1B]0;x\\x07our'"},
      {"[device]\nobserver_uid = 1\nsid_cm = 1\x1b[2J\n", "sid_cm: '1\\x1B[2J' is not a number"},
  };
  for (const auto& c : cases) {
    const DeviceSettingsFile file = ParseDeviceSettings(c.text, "devices.ini");
    EXPECT_NE(file.error.find(c.error), std::string::npos) << c.text << " -> " << file.error;
    EXPECT_TRUE(file.entries.empty());
  }
  EXPECT_NE(ReadDeviceSettings("no-such-devices.ini").error.find("cannot be opened"), std::string::npos);
  EXPECT_EQ(ReadDeviceSettings(".").error, ".: is a folder, not a device settings file");
}

TEST(DeviceSettings, BlocksOfDifferentDevicesAreAllKept) {
  // The same model in two rooms (two observer UIDs), and a block by model for the other rooms.
  const DeviceSettingsFile file = ParseDeviceSettings(
      "[device]\nobserver_uid = 1\nmanufacturer = M\nmodel = X\n[device]\nobserver_uid = 2\nmanufacturer = M\nmodel = X\n"
      "[device]\nmanufacturer = M\nmodel = X\n",
      "devices.ini");
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.entries.size(), 3u);
}

TEST(EntranceSkinDose, AnEventKeepsEveryReasonItLacksANumber) {
  IrradiationEvent event = BaseEvent();
  event.doseRp_Gy.reset();
  const ResolvedEvent beam = ResolveEvent(event, Device{}, BaseSettings());
  const EventResult r = CompleteEvent(event, beam, BeamPhysics{3.1, 1.35, 1.06, std::nullopt, "", std::nullopt, "design", std::nullopt, {}, std::nullopt, "skin-icrp", {}});
  EXPECT_EQ(r.error, "no Dose (RP)");
  EXPECT_FALSE(r.computed());
  EXPECT_EQ(*r.physics.centralBsf, 1.35);

  const EventResult refused =
      CompleteEvent(BaseEvent(), ResolveEvent(BaseEvent(), Device{}, BaseSettings()),
                    BeamPhysics{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "refused", std::nullopt, "design", std::nullopt, {}, std::nullopt, "skin-icrp", {}});
  EXPECT_FALSE(refused.entranceSkinDose_Gy.has_value());
  EXPECT_EQ(refused.error, "refused");
}

TEST(EntranceSkinDose, TotalsPerPlaneAndOverTheReport) {
  DoseReport report;
  report.accumulated = {{Plane::A, 0.004, 3e-4, ReferencePointDefinition::NotGiven, "", {}, std::nullopt}};
  std::vector<EventResult> results;
  auto add = [&](Plane plane, double dose, double dap, std::optional<double> esd, const char* error) {
    EventResult r;
    r.event.plane = plane;
    r.event.doseRp_Gy = dose;
    r.event.dap_Gym2 = dap;
    r.entranceSkinDose_Gy = esd;
    r.error = error;
    results.push_back(r);
  };
  add(Plane::A, 0.001, 1e-5, 0.0015, "");
  add(Plane::A, 0.002, 2e-5, 0.0030, "");
  add(Plane::B, 0.004, 4e-5, std::nullopt, "no KVP");
  add(Plane::B, 0.003, 3e-5, 0.0040, "");
  const std::vector<DoseTotals> totals = SumEvents(report, results);
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0].plane, Plane::A);
  EXPECT_EQ(totals[0].events, 2);
  EXPECT_EQ(totals[0].computed, 2);
  EXPECT_NEAR(totals[0].doseRp_Gy, 0.003, 1e-15);
  EXPECT_NEAR(totals[0].dap_Gym2, 3e-5, 1e-18);
  EXPECT_NEAR(totals[0].entranceSkinDoseSum_Gy.value_or(-1), 0.0045, 1e-15);
  EXPECT_TRUE(totals[0].SumCoversEveryEvent());
  EXPECT_NEAR(*totals[0].reportedDoseRpTotal_Gy, 0.004, 1e-15);
  EXPECT_EQ(totals[1].plane, Plane::B);
  EXPECT_EQ(totals[1].events, 2);
  EXPECT_EQ(totals[1].computed, 1);
  EXPECT_NEAR(totals[1].doseRp_Gy, 0.007, 1e-15);
  EXPECT_NEAR(totals[1].entranceSkinDoseSum_Gy.value_or(-1), 0.0040, 1e-15);
  EXPECT_EQ(totals[1].withSkinDose, 1);
  EXPECT_FALSE(totals[1].SumCoversEveryEvent()) << "a sum over 1 of 2 events bounds nothing";
  EXPECT_FALSE(totals[1].reportedDoseRpTotal_Gy.has_value());
  EXPECT_FALSE(totals[2].plane.has_value());
  EXPECT_EQ(totals[2].events, 4);
  EXPECT_EQ(totals[2].computed, 3);
  EXPECT_NEAR(totals[2].doseRp_Gy, 0.010, 1e-15);
  EXPECT_NEAR(totals[2].dap_Gym2, 1e-4, 1e-18);
  EXPECT_NEAR(totals[2].entranceSkinDoseSum_Gy.value_or(-1), 0.0085, 1e-15);
  EXPECT_FALSE(totals[2].SumCoversEveryEvent());
}

// A sum over no event is no sum (not 0 Gy), and an event whose UID an earlier event has is the same
// irradiation reported twice: in the table, not in the totals.
TEST(EntranceSkinDose, NoSumOverNoEventAndDuplicatesLeftOut) {
  DoseReport report;
  std::vector<EventResult> results(3);
  for (EventResult& r : results) {
    r.event.plane = Plane::A;
    r.event.doseRp_Gy = 0.001;
    r.error = "no KVP";
  }
  std::vector<DoseTotals> totals = SumEvents(report, results);
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[1].events, 3);
  EXPECT_EQ(totals[1].computed, 0);
  EXPECT_FALSE(totals[1].entranceSkinDoseSum_Gy.has_value());
  EXPECT_FALSE(totals[1].SumCoversEveryEvent());

  for (EventResult& r : results) {
    r.error.clear();
    r.entranceSkinDose_Gy = 0.002;
  }
  results[2].event.duplicateOf = 1;
  totals = SumEvents(report, results);
  EXPECT_EQ(totals[1].events, 2);
  EXPECT_NEAR(totals[1].doseRp_Gy, 0.002, 1e-15);
  EXPECT_NEAR(totals[1].entranceSkinDoseSum_Gy.value_or(-1), 0.004, 1e-15);
  EXPECT_TRUE(totals[1].SumCoversEveryEvent());
}

TEST(EventColumnCells, ANumberThatIsNotFiniteLeavesItsCellEmpty) {
  // A field scaled by a vanishing distance must never reach the CSV or the JSON as inf or nan.
  const double inf = std::numeric_limits<double>::infinity();
  for (const double value : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(Cell::Of(value).kind, Cell::Kind::Empty);
    EXPECT_EQ(CsvText(Cell::Of(value)), "");
  }
  EXPECT_EQ(CsvText(Cell::Of(0.1)), "0.1");
  EXPECT_EQ(CsvText(Cell::Of(std::optional<double>(inf))), "");
}

}  // namespace
}  // namespace dbsf::rdsr
