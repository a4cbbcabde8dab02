// The reader against dose reports written by DCMTK's document writer, one per situation. The expected
// values are the fixture's own numbers converted by hand (1 cm = 10 mm, 1 mGy = 0.001 Gy,
// 1 Gy.cm2 = 1e-4 Gy.m2, the mean of a wedge's minimum and maximum, the side of a square area).
#include <pthread.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DoseReport.h"
#include "RdsrFixtures.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;

struct Expected {
  std::optional<double> kvp_kV = 80.0;
  double al_mm = 0.0;
  double cu_mm = 0.3;
  bool filtersUsable = true;
  std::optional<double> receptorWidth_mm = 120.0;
  std::optional<double> receptorHeight_mm = 100.0;
  std::optional<double> sourceToDetector_mm = 1000.0;
  std::optional<double> sourceToReferencePoint_mm = 600.0;
  std::optional<double> sourceToTablePlane_mm;
  ReferencePointDefinition referencePoint = ReferencePointDefinition::FromIsocenter15cm;
  std::optional<double> doseRp_Gy = 0.001;
  std::optional<double> dap_Gym2 = 4.32e-6;
};

struct EventCase {
  const char* name;
  std::function<void(FixtureEvent&)> change;
  std::vector<Edit> edits;
  std::function<void(Expected&)> expect;
  std::vector<std::string> flags;  // flag codes the event must carry; no others
  bool tolerated = false;          // whether DCMTK must report something it tolerated
};

void ExpectNear(const std::optional<double>& actual, const std::optional<double>& expected, const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (expected) {
    EXPECT_NEAR(*actual, *expected, 1e-12 * std::max(1.0, std::fabs(*expected))) << what;
  }
}

std::vector<EventCase> EventCases() {
  const FixtureFilter cuFlat{{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.3", "mm"}, Num{"0.3", "mm"}};
  return {
      {"Typical", nullptr, {}, nullptr, {}},
      {"CopperWedgeTakesTheMean",
       [](FixtureEvent& e) { e.filters = {{{"113651", "DCM", "Wedge filter"}, Copper(), Num{"0", "mm"}, Num{"0.4", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.2; }, {"filter_range"}},
      {"CopperAndAluminium",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, Copper(), Num{"0.1", "mm"}, Num{"0.1", "mm"}},
                                           {cuFlat.type, Aluminium(), Num{"1.0", "mm"}, Num{"1.0", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.1; x.al_mm = 1.0; }, {}},
      {"TwoCopperFiltersAddUp",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, Copper(), Num{"0.1", "mm"}, Num{"0.1", "mm"}},
                                           {cuFlat.type, Copper(), Num{"0.2", "mm"}, Num{"0.2", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.3; }, {"filters_added"}},
      {"AluminiumStripOnly",
       [cuFlat](FixtureEvent& e) { e.filters = {{{"113650", "DCM", "Strip filter"}, Aluminium(), Num{"6.0", "mm"}, Num{"7.2", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.al_mm = 6.6; }, {"filter_range"}},
      {"NoFilters", [](FixtureEvent& e) { e.filters.clear(); }, {}, [](Expected& x) { x.cu_mm = 0.0; }, {}},
      {"OnlyTheMaximumThickness",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, Copper(), std::nullopt, Num{"0.2", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.2; }, {"filter_one_thickness"}},
      {"MolybdenumIsNotUsable",
       [cuFlat](FixtureEvent& e) { e.filters.push_back({cuFlat.type, Molybdenum(), Num{"0.03", "mm"}, Num{"0.03", "mm"}}); },
       {}, [](Expected& x) { x.filtersUsable = false; }, {"filter_material_unknown"}},
      // A range from -1 to 1 mm averages to 0, a minimum above the maximum is no range: neither is used.
      {"FilterRangeFromBelowZero",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, Copper(), Num{"-1", "mm"}, Num{"1", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.filtersUsable = false; }, {"filter_thickness_negative"}},
      {"FilterMinimumAboveMaximum",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, Copper(), Num{"0.4", "mm"}, Num{"0.1", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.filtersUsable = false; }, {"filter_range_reversed"}},
      // A material is known by its whole meaning: these only begin like copper and aluminium.
      {"MaterialThatOnlyBeginsLikeCopper",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, {"X-7", "99ACME", "Copperhead alloy"}, Num{"0.3", "mm"}, Num{"0.3", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.filtersUsable = false; }, {"filter_material_unknown"}},
      {"MaterialThatOnlyBeginsLikeAluminium",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, {"X-8", "99ACME", "Aluminum oxide"}, Num{"1", "mm"}, Num{"1", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.filtersUsable = false; }, {"filter_material_unknown"}},
      {"MaterialByItsWholeMeaning",
       [cuFlat](FixtureEvent& e) { e.filters = {{cuFlat.type, {"X-9", "99ACME", "copper"}, Num{"0.3", "mm"}, Num{"0.3", "mm"}}}; },
       {}, nullptr, {}},
      {"FieldOnlyAsArea",
       [](FixtureEvent& e) { e.fieldHeight.reset(); e.fieldWidth.reset(); e.fieldArea = Num{"0.0144", "m2"}; },
       {}, [](Expected& x) { x.receptorWidth_mm = 120.0; x.receptorHeight_mm = 120.0; }, {"field_from_area"}},
      {"FieldAreaInSquareCentimetres",
       [](FixtureEvent& e) { e.fieldHeight.reset(); e.fieldWidth.reset(); e.fieldArea = Num{"400", "cm2"}; },
       {}, [](Expected& x) { x.receptorWidth_mm = 200.0; x.receptorHeight_mm = 200.0; }, {"field_from_area"}},
      {"HeightAndWidthWinOverArea", [](FixtureEvent& e) { e.fieldArea = Num{"0.5", "m2"}; }, {}, nullptr, {}},
      {"FieldAreaZeroIsNoField",
       [](FixtureEvent& e) { e.fieldHeight.reset(); e.fieldWidth.reset(); e.fieldArea = Num{"0", "m2"}; },
       {}, [](Expected& x) { x.receptorWidth_mm.reset(); x.receptorHeight_mm.reset(); },
       {"field_area_zero", "no_field"}},
      {"NoField", [](FixtureEvent& e) { e.fieldHeight.reset(); e.fieldWidth.reset(); },
       {}, [](Expected& x) { x.receptorWidth_mm.reset(); x.receptorHeight_mm.reset(); }, {"no_field"}},
      {"ReferencePoint30cmInFrontOfInputSurface",
       [](FixtureEvent& e) { e.referencePointCode = ReferencePoint30cm(); e.sourceToReferencePoint.reset(); },
       {}, [](Expected& x) {
         x.referencePoint = ReferencePointDefinition::InFrontOfInputSurface30cm;
         x.sourceToReferencePoint_mm.reset();
       }, {}},
      {"ReferencePointAsTheDefinedText",
       [](FixtureEvent& e) { e.referencePointCode.reset(); e.referencePointText = "15 cm  from isocenter toward source"; },
       {}, nullptr, {"reference_point_as_text"}},
      {"ReferencePointAsOtherText",
       [](FixtureEvent& e) { e.referencePointCode.reset(); e.referencePointText = "Interventional Reference Point"; },
       {}, [](Expected& x) { x.referencePoint = ReferencePointDefinition::Other; }, {}},
      {"ReferencePointNotGiven", [](FixtureEvent& e) { e.referencePointCode.reset(); },
       {}, [](Expected& x) { x.referencePoint = ReferencePointDefinition::NotGiven; }, {}},
      {"OtherUnitsConverted",
       [](FixtureEvent& e) {
         e.sourceToDetector = Num{"100", "cm"};
         e.sourceToReferencePoint = Num{"0.6", "m"};
         e.fieldWidth = Num{"12", "cm"};
         e.doseRp = Num{"1.5", "mGy"};
         e.dap = Num{"0.0432", "Gy.cm2"};
         e.filters = {{{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.03", "cm"}, Num{"0.03", "cm"}}};
         e.sourceToTablePlane = Num{"70", "cm"};
       },
       {}, [](Expected& x) { x.doseRp_Gy = 0.0015; x.dap_Gym2 = 4.32e-6; x.sourceToTablePlane_mm = 700.0; }, {}},
      {"DapInMicrograyMetreSquared", [](FixtureEvent& e) { e.dap = Num{"25", "uGy.m2"}; },
       {}, [](Expected& x) { x.dap_Gym2 = 25e-6; }, {}},
      {"UnexpectedUnitIsNotUsed",
       [](FixtureEvent& e) { e.sourceToDetector = Num{"1000", "kg"}; e.doseRp = Num{"1", "Gy.m2"}; },
       {}, [](Expected& x) { x.sourceToDetector_mm.reset(); x.doseRp_Gy.reset(); }, {"unit_unexpected"}},
      {"MissingUnitIsNotUsed", nullptr, {{EditKind::RemoveUnit, "113750", 1, ""}},
       [](Expected& x) { x.sourceToDetector_mm.reset(); }, {"unit_missing"}, true},
      {"MisspeltUcumSchemeIsRead", nullptr, {{EditKind::UnitScheme, "113733", 1, "UCM"}, {EditKind::UnitScheme, "113738", 1, "UCM"}},
       nullptr, {"ucum_scheme_misspelt"}},
      {"KvpZeroIsNoKvp", [](FixtureEvent& e) { e.kvp = Num{"0", "kV"}; }, {},
       [](Expected& x) { x.kvp_kV.reset(); }, {"kvp_zero"}},
      {"NoKvp", [](FixtureEvent& e) { e.kvp.reset(); }, {}, [](Expected& x) { x.kvp_kV.reset(); }, {}},
      {"KvpPerPulseTakesTheMean", [](FixtureEvent& e) { e.moreKvp = {Num{"82", "kV"}, Num{"84", "kV"}}; }, {},
       [](Expected& x) { x.kvp_kV = 82.0; }, {"repeated_values"}},
      // Numbers at the top of the double range (1.8e308 is beyond it): what is given stays finite.
      {"ConversionBeyondTheRangeIsNotUsed", [](FixtureEvent& e) { e.sourceToDetector = Num{"1e306", "m"}; }, {},
       [](Expected& x) { x.sourceToDetector_mm.reset(); }, {"value_out_of_range"}},
      {"MeanOfRepeatedValuesNearTheTop", [](FixtureEvent& e) { e.kvp = Num{"1e308", "kV"}; e.moreKvp = {Num{"1.5e308", "kV"}}; },
       {}, [](Expected& x) { x.kvp_kV = 1.25e308; }, {"repeated_values"}},
      {"FilterNearTheTopTakesItsThickness",
       [](FixtureEvent& e) { e.filters = {{{"113653", "DCM", "Flat filter"}, Copper(), Num{"1e308", "mm"}, Num{"1e308", "mm"}}}; },
       {}, [](Expected& x) { x.cu_mm = 1e308; }, {}},
      {"FiltersAddingUpBeyondTheRangeAreNotUsable",
       [](FixtureEvent& e) {
         const FixtureFilter thick{{"113653", "DCM", "Flat filter"}, Copper(), Num{"1e308", "mm"}, Num{"1e308", "mm"}};
         e.filters = {thick, thick};
       },
       {}, [](Expected& x) { x.cu_mm = 0.0; x.filtersUsable = false; }, {"filters_out_of_range"}},
      // A DS of two values ("80\\90", VM 2) is no one number: neither value is taken for the event.
      {"MultiValuedKvpIsNotUsed", [](FixtureEvent& e) { e.kvp = Num{"80\\90", "kV"}; }, {},
       [](Expected& x) { x.kvp_kV.reset(); }, {"value_unreadable"}, true},
      {"RepeatedEqualKvpIsNoQuirk", [](FixtureEvent& e) { e.moreKvp = {Num{"80", "kV"}}; }, {}, nullptr, {}},
      {"EmptyTextValue", nullptr, {{EditKind::EmptyTextValue, "125203", 1, ""}}, nullptr, {"empty_text"}, true},
      {"MissingRelationshipType", nullptr, {{EditKind::RemoveRelationshipType, "113733", 1, ""}},
       nullptr, {"relationship_type_missing"}, true},
  };
}

class EventReading : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventReading, GivesTheHandConvertedValuesAndFlags) {
  const EventCase& c = GetParam();
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent event = TypicalEvent("1.2.826.0.1.3680043.10.543.2.1");
  if (c.change) c.change(event);
  fixture.events.push_back(event);
  const auto path = folder / "report.dcm";
  ASSERT_EQ(WriteDoseReport(fixture, path, c.edits), "");

  const ReadResult read = ReadDoseReport(path.string());
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.report->events.size(), 1u);
  const IrradiationEvent& e = read.report->events[0];
  Expected x;
  if (c.expect) c.expect(x);

  EXPECT_EQ(e.uid, "1.2.826.0.1.3680043.10.543.2.1");
  EXPECT_EQ(e.dateTime, "20240131101530");
  EXPECT_EQ(e.type, "Fluoroscopy");
  EXPECT_EQ(e.plane, Plane::Single);
  EXPECT_EQ(e.number, 1);
  ExpectNear(e.kvp_kV, x.kvp_kV, "kVp");
  EXPECT_NEAR(e.addedAl_mm, x.al_mm, 1e-12);
  EXPECT_NEAR(e.addedCu_mm, x.cu_mm, 1e-12);
  EXPECT_EQ(e.filtersUsable, x.filtersUsable);
  ExpectNear(e.receptorFieldWidth_mm, x.receptorWidth_mm, "field width");
  ExpectNear(e.receptorFieldHeight_mm, x.receptorHeight_mm, "field height");
  ExpectNear(e.sourceToDetector_mm, x.sourceToDetector_mm, "SID");
  ExpectNear(e.sourceToIsocenter_mm, 750.0, "source to isocenter");
  ExpectNear(e.sourceToReferencePoint_mm, x.sourceToReferencePoint_mm, "source to reference point");
  ExpectNear(e.sourceToTablePlane_mm, x.sourceToTablePlane_mm, "source to table plane");
  EXPECT_EQ(e.referencePoint, x.referencePoint);
  ExpectNear(e.doseRp_Gy, x.doseRp_Gy, "Dose (RP)");
  ExpectNear(e.dap_Gym2, x.dap_Gym2, "DAP");

  std::vector<std::string> codes;
  for (const Flag& flag : e.flags) codes.push_back(FlagCodeName(flag.code));
  std::vector<std::string> expectedCodes = c.flags;
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  std::sort(expectedCodes.begin(), expectedCodes.end());
  EXPECT_EQ(codes, expectedCodes) << FlagsText(e.flags);
  EXPECT_EQ(!read.report->tolerated.empty(), c.tolerated) << (read.report->tolerated.empty() ? "" : read.report->tolerated[0]);
  if (std::string(c.name) == "MultiValuedKvpIsNotUsed") {
    EXPECT_NE(FlagsText(e.flags).find("KVP = '80\\90'; not used"), std::string::npos) << FlagsText(e.flags);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EventReading, ::testing::ValuesIn(EventCases()),
                         [](const ::testing::TestParamInfo<EventCase>& param) { return std::string(param.param.name); });

TEST(DoseReportReading, GeometryOfTheEventInDegreesAndMillimetres) {
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent event = TypicalEvent("1.2.826.0.1.3680043.10.543.2.1");
  event.primaryAngle = Num{"-30.5", "deg"};
  event.secondaryAngle = Num{"12", "deg"};
  event.tableLongitudinal = Num{"-12.5", "cm"};
  event.tableLateral = Num{"30", "mm"};
  event.tableHeight = Num{"0.1", "m"};
  event.tableHeadTilt = Num{"2", "deg"};
  event.tableHorizontalRotation = Num{"0", "deg"};
  event.tableCradleTilt = Num{"1", "rad"};  // not an angle unit the reader takes: left out, flagged
  event.patientTableRelationship = CodeSpec{"F-10470", "SRT", "headfirst"};
  event.patientOrientation = CodeSpec{"F-10450", "SRT", "recumbent"};
  event.patientOrientationModifier = CodeSpec{"F-10340", "SRT", "supine"};
  fixture.events.push_back(event);
  fixture.events.push_back(TypicalEvent("1.2.826.0.1.3680043.10.543.2.2"));
  const auto path = folder / "report.dcm";
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const ReadResult read = ReadDoseReport(path.string());
  ASSERT_TRUE(read.ok()) << read.error;
  const IrradiationEvent& e = read.report->events[0];
  ExpectNear(e.primaryAngle_deg, -30.5, "primary angle");
  ExpectNear(e.secondaryAngle_deg, 12.0, "secondary angle");
  ExpectNear(e.tableLongitudinal_mm, -125.0, "table longitudinal");
  ExpectNear(e.tableLateral_mm, 30.0, "table lateral");
  ExpectNear(e.tableHeight_mm, 100.0, "table height");
  ExpectNear(e.tableHeadTilt_deg, 2.0, "head tilt");
  ExpectNear(e.tableHorizontalRotation_deg, 0.0, "horizontal rotation");
  EXPECT_FALSE(e.tableCradleTilt_deg);
  EXPECT_NE(FlagsText(e.flags).find("Table Cradle Tilt Angle"), std::string::npos) << FlagsText(e.flags);
  EXPECT_EQ(e.patientTableRelationship, "headfirst");
  EXPECT_EQ(e.patientOrientation, "recumbent");
  EXPECT_EQ(e.patientOrientationModifier, "supine");
  const IrradiationEvent& none = read.report->events[1];
  EXPECT_FALSE(none.primaryAngle_deg || none.secondaryAngle_deg || none.tableLongitudinal_mm || none.tableHeight_mm);
  EXPECT_EQ(none.patientOrientation, "");
}

TEST(DoseReportReading, FlagsSayWhatWasSeenAndDone) {
  IrradiationEvent e;
  e.filters = {{"Wedge filter", FilterMaterial::Copper, "C-127F9", 0.0, 0.4}};
  DeriveFiltration(e);
  ASSERT_EQ(e.flags.size(), 1u);
  EXPECT_EQ(FlagText(e.flags[0]), "filter_range (Cu 0 mm to 0.4 mm, the mean 0.2 mm used)");
}

// Concepts under a maker's private coding scheme, known by their meanings, and the distance to the
// reference point that only the plane's accumulated dose data state.
TEST(DoseReportReading, PrivateConceptsAreReadByTheirMeaning) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.totals = {{SinglePlane(), Num{"1", "Gy.cm2"}, Num{"0.001", "Gy"}, std::nullopt,
                     "15cm in Front of Image Input Surface", Num{"30", "cm"}}};
  FixtureEvent e = TypicalEvent("1.2.3.12.1");
  e.sourceToDetector.reset();
  e.referencePointCode.reset();
  e.finalSourceToDetector = Num{"105", "cm"};
  e.shutters = FixtureShutters{Num{"61", "mm"}, Num{"5.9", "cm"}, Num{"50", "mm"}, Num{"40", "mm"}};
  e.detectorFieldSizeX = Num{"43", "cm"};
  e.detectorFieldSizeY = Num{"350", "mm"};
  fixture.events = {e, TypicalEvent("1.2.3.12.2")};
  ASSERT_EQ(WriteDoseReport(fixture, folder / "private.dcm"), "");
  const ReadResult read = ReadDoseReport((folder / "private.dcm").string());
  ASSERT_TRUE(read.ok()) << read.error;
  const IrradiationEvent& first = read.report->events.at(0);
  EXPECT_FALSE(first.sourceToDetector_mm.has_value());
  ExpectNear(first.finalSourceToDetector_mm, 1050.0, "final SID");
  ASSERT_TRUE(first.shutters.has_value());
  ExpectNear(first.shutters->left_mm, 61.0, "left");
  ExpectNear(first.shutters->right_mm, 59.0, "right");
  ExpectNear(first.shutters->top_mm, 50.0, "top");
  ExpectNear(first.shutters->bottom_mm, 40.0, "bottom");
  ExpectNear(first.detectorFieldWidth_mm, 430.0, "detector field X");
  ExpectNear(first.detectorFieldHeight_mm, 350.0, "detector field Y");
  ExpectNear(first.planeSourceToReferencePoint_mm, 300.0, "plane's distance to the reference point");
  EXPECT_EQ(first.referencePoint, ReferencePointDefinition::Other);
  EXPECT_EQ(first.referencePointText, "15cm in Front of Image Input Surface");
  const IrradiationEvent& second = read.report->events.at(1);
  EXPECT_FALSE(second.finalSourceToDetector_mm.has_value());
  EXPECT_FALSE(second.shutters.has_value());
  EXPECT_FALSE(second.detectorFieldWidth_mm || second.detectorFieldHeight_mm);
}

// Every text as UTF-8: converted from the report's character set, else taken as ASCII with the
// other bytes replaced by U+FFFD ("\xEF\xBF\xBD"), and flagged.
TEST(DoseReportReading, TextsAreUtf8WhateverTheCharacterSet) {
  struct Case {
    const char* name;
    const char* characterSet;
    const char* manufacturer;
    const char* protocol;
    const char* expectedManufacturer;
    const char* expectedProtocol;
    const char* flag;  // report-wide; "" for none
  };
  const Case cases[] = {
      {"Latin1", "ISO_IR 100", "\xC5" "cme", "Hj\xE4rta", "\xC3\x85" "cme", "Hj\xC3\xA4rta", ""},
      {"Utf8", "ISO_IR 192", "\xC3\x85" "cme", "Hj\xC3\xA4rta", "\xC3\x85" "cme", "Hj\xC3\xA4rta", ""},
      {"Utf8WithLatin1Bytes", "ISO_IR 192", "ACME", "Hj\xE4rta", "ACME", "Hj\xEF\xBF\xBDrta", "text_not_utf8"},
      {"Utf8WithOverlongAndSurrogate", "ISO_IR 192", "ACME", "a\xC0\xAF" "b\xED\xA0\x80", "ACME",
       "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "text_not_utf8"},
      {"NoCharacterSet", "", "ACME", "Hj\xC3\xA4rta", "ACME", "Hj\xEF\xBF\xBD\xEF\xBF\xBDrta", "text_not_utf8"},
      {"UnknownCharacterSet", "ISO_IR 999", "ACME", "Hj\xE4rta", "ACME", "Hj\xEF\xBF\xBDrta", "character_set_not_converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FixtureReport fixture;
    fixture.characterSet = c.characterSet;
    fixture.manufacturer = c.manufacturer;
    FixtureEvent e = TypicalEvent("1.2.3.13.1");
    e.protocol = c.protocol;
    fixture.events = {e};
    ASSERT_EQ(WriteDoseReport(fixture, folder / "text.dcm"), "");
    const ReadResult read = ReadDoseReport((folder / "text.dcm").string());
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.report->device.manufacturer, c.expectedManufacturer);
    EXPECT_EQ(read.report->events.at(0).protocol, c.expectedProtocol);
    if (*c.flag) {
      EXPECT_TRUE(HasFlag(read.report->flags, c.flag)) << FlagsText(read.report->flags);
    } else {
      EXPECT_TRUE(read.report->flags.empty()) << FlagsText(read.report->flags);
    }
  }
}

TEST(DoseReportReading, BiplaneEventsAndTotalsKeepTheirPlanes) {
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent a = TypicalEvent("1.2.3.10.1");
  a.plane = PlaneA();
  a.referencePointCode.reset();  // taken from plane A's totals
  FixtureEvent b = TypicalEvent("1.2.3.10.2");
  b.plane = PlaneB();
  b.doseRp = Num{"2", "mGy"};
  b.type = StationaryAcquisition();
  fixture.events = {a, b};
  fixture.totals = {{PlaneA(), Num{"3", "Gy.cm2"}, Num{"0.004", "Gy"}, ReferencePoint30cm(), std::nullopt, std::nullopt},
                    {PlaneB(), Num{"0.0001", "Gy.m2"}, Num{"7", "mGy"}, ReferencePoint15cm(), std::nullopt, std::nullopt}};
  ASSERT_EQ(WriteDoseReport(fixture, folder / "biplane.dcm"), "");
  const ReadResult read = ReadDoseReport((folder / "biplane.dcm").string());
  ASSERT_TRUE(read.ok()) << read.error;
  const DoseReport& r = *read.report;
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].plane, Plane::A);
  EXPECT_EQ(r.events[0].referencePoint, ReferencePointDefinition::InFrontOfInputSurface30cm);
  EXPECT_TRUE(HasFlag(r.events[0].flags, "reference_point_from_totals"));
  EXPECT_EQ(r.events[1].plane, Plane::B);
  EXPECT_EQ(r.events[1].type, "Stationary Acquisition");
  EXPECT_NEAR(*r.events[1].doseRp_Gy, 0.002, 1e-15);
  EXPECT_EQ(r.events[1].number, 2);
  ASSERT_EQ(r.accumulated.size(), 2u);
  EXPECT_EQ(r.accumulated[0].plane, Plane::A);
  EXPECT_NEAR(*r.accumulated[0].dapTotal_Gym2, 3e-4, 1e-16);
  EXPECT_NEAR(*r.accumulated[0].doseRpTotal_Gy, 0.004, 1e-15);
  EXPECT_EQ(r.accumulated[1].plane, Plane::B);
  EXPECT_NEAR(*r.accumulated[1].dapTotal_Gym2, 1e-4, 1e-16);
  EXPECT_NEAR(*r.accumulated[1].doseRpTotal_Gy, 0.007, 1e-15);
  EXPECT_EQ(r.accumulated[1].referencePoint, ReferencePointDefinition::FromIsocenter15cm);
}

TEST(DoseReportReading, DeviceFromTheObserverContextElseTheEquipmentModule) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.11.1")};
  ASSERT_EQ(WriteDoseReport(fixture, folder / "observer.dcm"), "");
  fixture.observerContext = false;
  fixture.manufacturer = "Other Vendor";
  fixture.model = "Mini C";
  ASSERT_EQ(WriteDoseReport(fixture, folder / "equipment.dcm"), "");

  const ReadResult observer = ReadDoseReport((folder / "observer.dcm").string());
  ASSERT_TRUE(observer.ok()) << observer.error;
  EXPECT_EQ(observer.report->device.manufacturer, "ACME Medical");
  EXPECT_EQ(observer.report->device.model, "Angio One");
  EXPECT_EQ(observer.report->device.observerUid, "1.2.826.0.1.3680043.10.543.1");
  EXPECT_TRUE(observer.report->flags.empty()) << FlagsText(observer.report->flags);
  EXPECT_TRUE(observer.report->tolerated.empty());

  const ReadResult equipment = ReadDoseReport((folder / "equipment.dcm").string());
  ASSERT_TRUE(equipment.ok()) << equipment.error;
  EXPECT_EQ(equipment.report->device.manufacturer, "Other Vendor");
  EXPECT_EQ(equipment.report->device.model, "Mini C");
  EXPECT_EQ(equipment.report->device.observerUid, "");
  EXPECT_TRUE(HasFlag(equipment.report->flags, "device_from_equipment_module"));
}

TEST(DoseReportReading, ManyEventsInDocumentOrder) {
  TempFolder folder;
  FixtureReport fixture;
  for (int i = 1; i <= 40; ++i) {
    FixtureEvent e = TypicalEvent("1.2.3.12." + std::to_string(i));
    e.kvp = Num{std::to_string(60 + i), "kV"};
    fixture.events.push_back(e);
  }
  ASSERT_EQ(WriteDoseReport(fixture, folder / "many.dcm"), "");
  const ReadResult read = ReadDoseReport((folder / "many.dcm").string());
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.report->events.size(), 40u);
  for (int i = 1; i <= 40; ++i) {
    EXPECT_EQ(read.report->events[i - 1].uid, "1.2.3.12." + std::to_string(i));
    EXPECT_EQ(*read.report->events[i - 1].kvp_kV, 60.0 + i);
  }
}

TEST(DoseReportReading, StopsWhenTheCallerSaysSo) {
  // 1000 events (4.5 MB): DCMTK's load alone takes several times the 0.1 s after which the
  // calling thread is first asked again, so a "no" from then on always meets a read under way.
  TempFolder folder;
  const std::string large = (folder / "large.dcm").string();
  ASSERT_EQ(WriteDoseReport(GeneratedProcedure(1000), large), "");
  struct Case {
    const char* name;
    std::string path;
    std::function<bool(int call)> keepGoing;
    bool stopped;
    int fewestCalls;
  };
  const Case cases[] = {
      {"always yes", large, [](int) { return true; }, false, 1},
      {"no before the read: the file is not even looked at", (folder / "missing.dcm").string(),
       [](int) { return false; }, true, 1},
      {"no once the read is under way", large, [](int call) { return call == 1; }, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const ReadResult read = ReadDoseReport(c.path, [&] { return c.keepGoing(++calls); });
    EXPECT_EQ(read.stopped, c.stopped);
    EXPECT_EQ(read.ok(), !c.stopped) << read.error;
    if (c.stopped) {
      EXPECT_EQ(read.error, c.path + ": reading stopped");
    } else if (read.ok()) {
      EXPECT_EQ(read.report->events.size(), 1000u);
    }
    EXPECT_GE(calls, c.fewestCalls);
  }
}

// What a report says, as text, for comparing two readings of it.
std::string Described(const DoseReport& report) {
  std::string text = report.device.manufacturer + "|" + report.device.model + "|" + report.device.observerUid + "|" +
                     report.sopInstanceUid + "\nflags " + FlagsText(report.flags) + "\n";
  for (const std::string& message : report.tolerated) text += "tolerated " + message + "\n";
  for (const AccumulatedDose& totals : report.accumulated) {
    text += std::string("plane ") + PlaneName(totals.plane) + " " + std::to_string(totals.doseRpTotal_Gy.value_or(-1)) + " " +
            totals.referencePointText + " " + FlagsText(totals.flags) + "\n";
  }
  const auto number = [](const std::optional<double>& value) { return value ? std::to_string(*value) : "-"; };
  for (const IrradiationEvent& e : report.events) {
    text += std::to_string(e.number) + " " + e.uid + " " + e.protocol + " " + PlaneName(e.plane) + " " + number(e.kvp_kV) +
            " " + std::to_string(e.addedCu_mm) + " " + number(e.receptorFieldWidth_mm) + " " +
            number(e.sourceToReferencePoint_mm) + " " + number(e.doseRp_Gy) + " " + e.referencePointText + " " +
            FlagsText(e.flags) + "\n";
  }
  return text;
}

// A little-endian report is read one top-level content item at a time; a deflated one, which cannot
// be taken apart before it is inflated, through DCMTK's reading of the whole file. Both give the
// same report, DCMTK's messages (with the content items' positions) included, whatever the quirks.
TEST(DoseReportReading, ItemByItemGivesWhatTheWholeFileGives) {
  TempFolder folder;
  FixtureReport fixture = GeneratedVendorProcedure(12);
  fixture.characterSet = "ISO_IR 100";
  fixture.events[3].protocol = "Hj\xE4rta";
  fixture.events[5].nested = {TypicalEvent("1.2.3.17.1")};
  fixture.events[5].moreKvp.assign(12000, Num{"80", "kV"});  // 1.8 MB: read in two parts
  fixture.events.push_back(fixture.events[2]);  // a repeated UID
  fixture.totals = {{SinglePlane(), Num{"0.0003", "Gy.m2"}, Num{"0.003", "Gy"}, ReferencePoint15cm()}};
  const std::vector<Edit> edits = {{EditKind::EmptyTextValue, "125203", 7, ""},
                                   {EditKind::RemoveRelationshipType, "113733", 4, ""},
                                   {EditKind::UnitScheme, "113738", 9, "UCM"},
                                   {EditKind::RemoveUnit, "113788", 6, ""}};  // after the 12 000 KVPs
  ASSERT_EQ(WriteDoseReport(fixture, folder / "explicit.dcm", edits), "");
  const ReadResult whole = [&] {
    EXPECT_EQ(SaveAs(folder / "explicit.dcm", folder / "deflated.dcm", "deflated"), "");
    return ReadDoseReport((folder / "deflated.dcm").string());
  }();
  ASSERT_TRUE(whole.ok()) << whole.error;
  EXPECT_FALSE(whole.report->tolerated.empty());
  EXPECT_NE(Described(*whole.report).find("Hj\xC3\xA4rta"), std::string::npos);
  for (const char* encoding : {"explicit", "implicit", "big-endian"}) {
    SCOPED_TRACE(encoding);
    const auto path = folder / (std::string(encoding) + "-read.dcm");
    ASSERT_EQ(std::string(encoding) == "explicit" ? std::string() : SaveAs(folder / "explicit.dcm", path, encoding), "");
    const ReadResult read = ReadDoseReport(std::string(encoding) == "explicit" ? (folder / "explicit.dcm").string()
                                                                               : path.string());
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(Described(*read.report), Described(*whole.report));
  }
}

TEST(DoseReportReading, TheSameFaultInEveryEventIsFlaggedEachTimeButToldOnlyAFewTimes) {
  TempFolder folder;
  FixtureReport fixture;
  for (int i = 1; i <= 30; ++i) fixture.events.push_back(TypicalEvent("1.2.3.14." + std::to_string(i)));
  ASSERT_EQ(WriteDoseReport(fixture, folder / "faulty.dcm", {{EditKind::EmptyTextValue, "125203", 0, ""}}), "");
  const ReadResult read = ReadDoseReport((folder / "faulty.dcm").string());
  ASSERT_TRUE(read.ok()) << read.error;
  for (const IrradiationEvent& e : read.report->events) EXPECT_TRUE(HasFlag(e.flags, "empty_text"));
  ASSERT_EQ(read.report->tolerated.size(), 21u);
  EXPECT_EQ(read.report->tolerated.back(), "(further messages left out)");
}

// ---- Files that are not readable dose reports -----------------------------------------------------

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct BadFileCase {
  const char* name;
  std::function<std::string(const std::filesystem::path&)> make;  // returns "" or a set-up error
  const char* cause;                                                 // part of the message
};

std::string WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out ? "" : "cannot write";
}

// A sparse file of `bytes` zeros (no disk blocks), optionally with "DICM" at byte 128.
std::string MakeSparse(const std::filesystem::path& path, std::uintmax_t bytes, bool magic) {
  if (!WriteText(path, magic ? std::string(128, '\0') + "DICM" : std::string()).empty()) return "cannot write";
  std::error_code ec;
  std::filesystem::resize_file(path, bytes, ec);
  return ec ? ec.message() : "";
}

std::string Truncated(const std::filesystem::path& path) {
  FixtureReport fixture;
  for (int i = 1; i <= 5; ++i) fixture.events.push_back(TypicalEvent("1.2.3.13." + std::to_string(i)));
  if (std::string e = WriteDoseReport(fixture, path); !e.empty()) return e;
  std::error_code ec;
  std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10, ec);
  return ec ? ec.message() : "";
}

// A good report with one more element at its end, (0071,0010) UT, whose length field claims
// 4 026 531 840 bytes where 3 follow.
std::string LengthBeyondTheFile(const std::filesystem::path& path) {
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.16.1")};
  if (std::string e = WriteDoseReport(fixture, path); !e.empty()) return e;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << std::string("\x71\x00\x10\x00" "UT\0\0" "\0\0\0\xF0" "abc", 15);  // explicit VR little endian
  return out ? "" : "cannot write";
}

std::vector<BadFileCase> BadFileCases() {
  return {
      {"Missing", [](const auto&) { return std::string(); }, "no such file"},
      {"Empty", [](const auto& p) { return WriteText(p, ""); }, "not a DICOM file"},
      {"TextFile", [](const auto& p) { return WriteText(p, std::string(300, 'x') + "\nkvp,80\n"); }, "no \"DICM\""},
      {"GigabyteOfZeros", [](const auto& p) { return MakeSparse(p, 1ULL << 30, false); }, "no \"DICM\""},
      {"HugeFileWithDicomMagic", [](const auto& p) { return MakeSparse(p, 300ULL << 20, true); }, "MiB"},
      {"Image", [](const auto& p) { return WriteImage(p); }, "not a structured report"},
      {"BasicTextReport", [](const auto& p) { return WriteBasicTextReport(p); }, "another kind"},
      {"EnhancedReportOfAnotherTitle", [](const auto& p) { return WriteEnhancedReportOtherTitle(p); },
       "not an X-Ray Radiation Dose Report"},
      {"TruncatedDoseReport", Truncated, "truncated"},
      // Refused for its length before any memory is reserved for it (DCMTK skips it in the file and
      // finds the end; reading it would first reserve the 4 GB, then end with "premature end of stream").
      {"ElementLongerThanTheFile", LengthBeyondTheFile, "larger (4026531840) than remaining bytes in file"},
      {"ComputedTomographyDoseReport", [](const auto& p) { return WriteCtDoseReport(p); }, "a CT dose report"},
      // 6000 levels overflow the stack of DCMTK's recursive reading; refused before it.
      {"ContentNestedSixThousandLevels", [](const auto& p) { return WriteNestedReport(p, 6000); },
       "nested more than 200 levels deep"},
      // The deepest sequence: the chain, the event, its content, the KVP's measured value and its unit.
      {"ContentNestedOneLevelBeyondTheLimit", [](const auto& p) { return WriteNestedReport(p, kMaximumReportNesting - 3); },
       "nested more than 200 levels deep"},
  };
}

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFile, IsRefusedWithTheFileAndTheCause) {
  const BadFileCase& c = GetParam();
  TempFolder folder;
  const auto path = folder / "input.dcm";
  if (std::string("Missing") != c.name) {
    ASSERT_EQ(c.make(path), "");
  }
  const long before = PeakResidentKiB();
  const ReadResult read = ReadDoseReport(path.string());
  const long grown_KiB = PeakResidentKiB() - before;
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.error.find(path.string() + ": "), std::string::npos) << read.error;
  EXPECT_NE(read.error.find(c.cause), std::string::npos) << read.error;
  // Nothing near the file's size is ever held: a read of the 1 GB file would show here.
  EXPECT_LT(grown_KiB, 32 * 1024) << read.error;
}

// 200 damaged copies of a good report, each with one byte changed at a seeded position: every read ends
// with a report or an error that names the file, never a crash (this runs under the sanitizers too).
TEST(DamagedReport, EveryOneByteChangeIsReadOrRefused) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.15.1"), TypicalEvent("1.2.3.15.2")};
  fixture.events[1].filters.push_back({{"113651", "DCM", "Wedge filter"}, Aluminium(), Num{"0", "mm"}, Num{"1", "mm"}});
  const auto good = folder / "good.dcm";
  ASSERT_EQ(WriteDoseReport(fixture, good), "");
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t state = 12345;  // a fixed linear congruential sequence (Numerical Recipes' constants)
  auto next = [&state] { return state = 1664525u * state + 1013904223u; };
  int read = 0, refused = 0;
  for (int n = 0; n < 200; ++n) {
    std::string damaged = bytes;
    const std::size_t at = 132 + next() % (damaged.size() - 132);
    damaged[at] = static_cast<char>(next() >> 24);
    const auto path = folder / "damaged.dcm";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    const ReadResult result = ReadDoseReport(path.string());
    if (result.ok()) {
      ++read;
      EXPECT_LE(result.report->events.size(), 2u);
    } else {
      ++refused;
      EXPECT_EQ(result.error.rfind(path.string() + ": ", 0), 0u) << result.error;
    }
  }
  EXPECT_EQ(read + refused, 200);
}

// An event container inside an event is its own event, not merged into the outer one (which would
// take the inner UID and add both filters, 0.6 mm Cu); a UID met again marks the same irradiation
// reported twice.
TEST(DoseReportReading, ANestedEventIsReadOnItsOwnAndARepeatedUidIsFlagged) {
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent outer = TypicalEvent("1.2.3.50.1");
  FixtureEvent inner = TypicalEvent("1.2.3.50.2");
  inner.kvp = Num{"100", "kV"};
  outer.nested = {inner};
  fixture.events = {outer, TypicalEvent("1.2.3.50.3"), TypicalEvent("1.2.3.50.1")};
  const auto path = folder / "nested-events.dcm";
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const ReadResult read = ReadDoseReport(path.string());
  ASSERT_TRUE(read.ok()) << read.error;
  const std::vector<IrradiationEvent>& events = read.report->events;
  ASSERT_EQ(events.size(), 4u);
  const struct {
    const char* uid;
    double kvp_kV;
    const char* flag;  // the one of these two flags the event carries, or none
    int duplicateOf;
  } expected[] = {{"1.2.3.50.1", 80, nullptr, 0},
                  {"1.2.3.50.2", 100, "event_nested", 0},
                  {"1.2.3.50.3", 80, nullptr, 0},
                  {"1.2.3.50.1", 80, "duplicate_event_uid", 1}};
  for (std::size_t n = 0; n < events.size(); ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(events[n].number, static_cast<int>(n) + 1);
    EXPECT_EQ(events[n].uid, expected[n].uid);
    EXPECT_EQ(events[n].kvp_kV, expected[n].kvp_kV);
    EXPECT_DOUBLE_EQ(events[n].addedCu_mm, 0.3);  // each its own filter, never the two added
    EXPECT_EQ(events[n].duplicateOf, expected[n].duplicateOf);
    for (const char* code : {"event_nested", "duplicate_event_uid"}) {
      EXPECT_EQ(HasFlag(events[n].flags, code), expected[n].flag && std::string(code) == expected[n].flag) << code;
    }
  }
  EXPECT_NE(FlagsText(events[1].flags).find("inside event 1"), std::string::npos) << FlagsText(events[1].flags);
  EXPECT_NE(FlagsText(events[3].flags).find("of event 1; not counted in the totals"), std::string::npos);
}

// At the limit the report is read, also from a thread whose stack is far smaller than the reading
// needs at that depth (the reader runs on a thread of its own).
TEST(NestedReport, AtTheNestingLimitIsReadFromAThreadWithASmallStack) {
  TempFolder folder;
  const auto path = folder / "nested.dcm";
  ASSERT_EQ(WriteNestedReport(path, kMaximumReportNesting - 4), "");
  ReadResult read;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  struct Job {
    std::string path;
    ReadResult* read;
  } work{path.string(), &read};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes,
                           [](void* j) -> void* {
                             auto* job = static_cast<Job*>(j);
                             *job->read = ReadDoseReport(job->path);
                             return nullptr;
                           },
                           &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.report->events.size(), 1u);
  EXPECT_EQ(read.report->events[0].kvp_kV, 80.0);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile, ::testing::ValuesIn(BadFileCases()),
                         [](const ::testing::TestParamInfo<BadFileCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace dbsf::rdsr
