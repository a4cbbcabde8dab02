// dbsf-cli --rdsr on the shipped data, one fixture per situation. For each event the beam at the skin
// (field, FSD) and the air kerma carried to it are worked out by hand; the expected BSF, skin-air
// ratio and HVL1 are the single-beam mode's for that same beam (dbsf-cli --json --field WxH --fsd F
// ...), and the expected entrance skin dose is the hand formula
//   Dose (RP) x (d_RP / FSD)^2 x table transmission x BSF x ratio
// over those numbers.
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../MiniJson.h"
#include "../ProgramRun.h"
#include "Cli.h"
#include "RdsrFixtures.h"
#include "ReportRun.h"

namespace dbsf::rdsr {
namespace {

using namespace dbsf::rdsr::testing;
using dbsf::testing::Json;

const std::string kShare = DBSF_SHARE_DIR;

std::string Text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct RunCase {
  const char* name;
  std::function<void(FixtureEvent&)> change;
  std::vector<std::string> options;  // of the dose-report run
  // The beam at the skin by hand, as the single-beam mode's options.
  double kv, al_mm, cu_mm, width_cm, height_cm, fsd_cm;
  double angle_deg = 12.0, inherentAl_mm = 2.5;
  int waveform = 1;
  double airKerma_Gy = 0.001;  // Dose (RP) x (d_RP / FSD)^2 x transmission
  // The rules that gave the field, the distance to the reference point and the SID, and a flag.
  const char* fieldSource = "collimation";
  const char* dRpSource = "event";
  const char* sidSource = "event";
  const char* flag = "";
};

// A reference point definition as free text, without the event's distance to it.
std::function<void(FixtureEvent&)> ReferencePointText(const char* text) {
  return [text](FixtureEvent& e) {
    e.referencePointCode.reset();
    e.referencePointText = text;
    e.sourceToReferencePoint.reset();
  };
}

std::vector<RunCase> RunCases() {
  return {
      {"ReferencePointAt60cm", nullptr, {}, 80, 0, 0.3, 7.2, 6.0, 60},
      {"CopperWedgeAtItsMean",
       [](FixtureEvent& e) {
         e.kvp = Num{"70", "kV"};
         e.filters = {{{"113651", "DCM", "Wedge filter"}, Copper(), Num{"0", "mm"}, Num{"0.4", "mm"}}};
       },
       {}, 70, 0, 0.2, 7.2, 6.0, 60},
      {"AluminiumAndCopper",
       [](FixtureEvent& e) {
         e.kvp = Num{"90", "kV"};
         e.filters = {{{"113653", "DCM", "Flat filter"}, Aluminium(), Num{"1", "mm"}, Num{"1", "mm"}},
                      {{"113653", "DCM", "Flat filter"}, Copper(), Num{"0.1", "mm"}, Num{"0.1", "mm"}}};
       },
       {}, 90, 1.0, 0.1, 7.2, 6.0, 60},
      {"FieldOnlyAsAreaIsASquare",
       [](FixtureEvent& e) {
         e.kvp = Num{"100", "kV"};
         e.fieldWidth.reset();
         e.fieldHeight.reset();
         e.fieldArea = Num{"0.04", "m2"};  // 200 mm square at SID 1000 mm -> 120 mm at 600 mm
         e.dap = Num{"0.0000144", "Gy.m2"};  // 1 mGy over that 144 cm2
       },
       {}, 100, 0, 0.3, 12.0, 12.0, 60},
      {"TablePlanePlusSupportOffset",
       [](FixtureEvent& e) { e.sourceToTablePlane = Num{"700", "mm"}; },
       {"--skin-plane", "table", "--support-offset", "2"}, 80, 0, 0.3, 8.64, 7.2, 72,
       12.0, 2.5, 1, 0.001 * (60.0 / 72.0) * (60.0 / 72.0)},
      {"FixedFsdWithTableTransmission", nullptr, {"--fsd", "50", "--table-transmission", "0.8"}, 80, 0, 0.3, 6.0, 5.0,
       50, 12.0, 2.5, 1, 0.001 * 1.44 * 0.8},
      {"ReferencePoint30cmInFrontOfTheDetector",
       [](FixtureEvent& e) {
         e.sourceToReferencePoint.reset();
         e.referencePointCode = ReferencePoint30cm();
         e.sourceToDetector = Num{"1200", "mm"};  // d_RP = 90 cm
         e.doseRp = Num{"2", "mGy"};
         e.dap = Num{"0.0000135", "Gy.m2"};  // 2 mGy over 90 x 75 mm at the reference point
       },
       {}, 80, 0, 0.3, 9.0, 7.5, 90, 12.0, 2.5, 1, 0.002, "collimation", "input_surface_definition", "event", "d_rp_derived"},
      {"PlaneBInOtherUnits",
       [](FixtureEvent& e) {
         e.plane = PlaneB();
         e.sourceToDetector = Num{"130", "cm"};
         e.sourceToReferencePoint = Num{"0.65", "m"};
         e.fieldWidth = Num{"12", "cm"};
         e.doseRp = Num{"1.5", "mGy"};
       },
       {}, 80, 0, 0.3, 6.0, 5.0, 65, 12.0, 2.5, 1, 0.0015},
      {"TubeFromTheOptions", nullptr, {"--angle", "10", "--inherent-al", "3.5", "--waveform", "2"}, 80, 0, 0.3, 7.2,
       6.0, 60, 10.0, 3.5, 2},
      // Free-text reference points: isocentre 750 mm - 15 cm = 60 cm; SID 1000 mm - 30 cm = 70 cm
      // (the 120 x 100 mm field at 70 cm: 8.4 x 7; its DAP at 1 mGy is 58.8 cm2, within a factor 2 of
      // the fixture's 43.2); 530 mm from the focus (6.36 x 5.3 cm at 53 cm, 33.7 cm2).
      {"FreeTextBelowBeamIsocenter", ReferencePointText("15cm below BeamIsocenter"), {}, 80, 0, 0.3, 7.2, 6.0, 60,
       12.0, 2.5, 1, 0.001, "collimation", "isocenter_definition", "event", "d_rp_derived"},
      {"FreeTextFromIsocenterTowardSource", ReferencePointText("15 CM from isocenter toward the source"), {}, 80, 0, 0.3,
       7.2, 6.0, 60, 12.0, 2.5, 1, 0.001, "collimation", "isocenter_definition", "event", "d_rp_derived"},
      {"FreeTextInFrontOfImageInputSurface", ReferencePointText("30cm in Front of Image Input Surface"), {}, 80, 0, 0.3,
       8.4, 7.0, 70, 12.0, 2.5, 1, 0.001, "collimation", "input_surface_definition", "event", "d_rp_derived"},
      {"FreeTextInFrontOfTheDetectorInMillimetres", ReferencePointText("300 mm in front of the detector"), {}, 80, 0, 0.3,
       8.4, 7.0, 70, 12.0, 2.5, 1, 0.001, "collimation", "input_surface_definition", "event", "d_rp_derived"},
      {"FreeTextFromTubeFocus", ReferencePointText("530 mm from tube focus towards the image receptor"), {}, 80, 0, 0.3,
       6.36, 5.3, 53, 12.0, 2.5, 1, 0.001, "collimation", "definition_from_focus", "event", "d_rp_from_definition"},
      {"FinalDistanceSourceToDetectorUnderAPrivateCode",
       [](FixtureEvent& e) {
         e.sourceToDetector.reset();
         e.finalSourceToDetector = Num{"1000", "mm"};
       },
       {}, 80, 0, 0.3, 7.2, 6.0, 60, 12.0, 2.5, 1, 0.001, "collimation", "event", "final_distance", "sid_final"},
      // Shutters 60 + 60 by 50 + 50 mm at 1 m from the focus: 7.2 x 6 cm at 60 cm, 43.2 cm2 as DAP says.
      {"ShutterContainer",
       [](FixtureEvent& e) {
         e.fieldWidth.reset();
         e.fieldHeight.reset();
         e.shutters = FixtureShutters{Num{"60", "mm"}, Num{"60", "mm"}, Num{"50", "mm"}, Num{"50", "mm"}};
       },
       {}, 80, 0, 0.3, 7.2, 6.0, 60, 12.0, 2.5, 1, 0.001, "shutters", "event", "event", "field_from_shutters"},
      // A 2 x 5 mm collimated field (1.2 x 3 mm at the reference point) against DAP / Dose (RP) =
      // 1e-5 Gy.m2 / 1 mGy = 100 cm2: the DAP field, 10 x 10 cm.
      {"GarbageCollimatedFieldGivesTheDapField",
       [](FixtureEvent& e) {
         e.fieldWidth = Num{"2", "mm"};
         e.fieldHeight = Num{"5", "mm"};
         e.dap = Num{"0.00001", "Gy.m2"};
       },
       {}, 80, 0, 0.3, 10.0, 10.0, 60, 12.0, 2.5, 1, 0.001, "dap", "event", "event", "field_contradicts_dap"},
      {"DapInTheSpellingGym2", [](FixtureEvent& e) { e.dap = Num{"0.00000432", "Gym2"}; },
       {"--field-source", "dap"}, 80, 0, 0.3, 7.2, 6.0, 60, 12.0, 2.5, 1, 0.001, "dap", "event", "event", "field_from_dap"},
  };
}

class DoseReportRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(DoseReportRun, EachEventIsTheSingleBeamModesBeamWithTheHandWorkedSkinDose) {
  const RunCase& c = GetParam();
  TempFolder folder;
  FixtureReport fixture;
  FixtureEvent event = TypicalEvent("1.2.3.30.1");
  if (c.change) c.change(event);
  fixture.events.push_back(event);
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");

  std::vector<std::string> arguments = {"--rdsr", path, "--json"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const Output report = RunOnShippedData(arguments);
  ASSERT_EQ(report.status, 0) << report.err;
  const Json json = dbsf::testing::ParseJson(report.out);
  const Json& e = json["reports"].items.at(0)["events"].items.at(0);
  EXPECT_EQ(e["error"].text, "");
  EXPECT_NEAR(e["field_width_cm"].number, c.width_cm, 1e-12);
  EXPECT_NEAR(e["field_height_cm"].number, c.height_cm, 1e-12);
  EXPECT_NEAR(e["fsd_cm"].number, c.fsd_cm, 1e-12);
  EXPECT_NEAR(e["incident_air_kerma_gy"].number, c.airKerma_Gy, 1e-15);
  EXPECT_EQ(e["field_source"].text, c.fieldSource);
  EXPECT_EQ(e["d_rp_source"].text, c.dRpSource);
  EXPECT_EQ(e["sid_source"].text, c.sidSource);
  if (*c.flag) {
    EXPECT_NE(e["flags"].text.find(c.flag), std::string::npos) << e["flags"].text;
  }

  const Output single = RunOnShippedData({"--json", "--kv", Text(c.kv), "--added-al", Text(c.al_mm), "--added-cu", Text(c.cu_mm),
                             "--angle", Text(c.angle_deg), "--inherent-al", Text(c.inherentAl_mm), "--waveform",
                             std::to_string(c.waveform), "--field", Text(c.width_cm) + "x" + Text(c.height_cm),
                             "--fsd", Text(c.fsd_cm), "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  const Json beam = dbsf::testing::ParseJson(single.out);
  const double bsf = beam["central_bsf"].number;
  const double ratio = beam["skin_air_muen_ratio"].number;
  EXPECT_EQ(e["central_bsf"].number, bsf);
  EXPECT_EQ(e["skin_air_muen_ratio"].number, ratio);
  EXPECT_EQ(e["hvl1_mm_al"].number, beam["hvl1_mm_al"].number);
  // The skin dose by the BSF of the default method, the point-source one (the shipped table covers these FSDs).
  EXPECT_EQ(e["bsf_method"].text, "point-source");
  EXPECT_EQ(e["central_bsf_point_source"].number, beam["central_bsf_point_source"].number);
  const double used = beam["central_bsf_point_source"].number;
  const double expected = c.airKerma_Gy * used * ratio;
  EXPECT_NEAR(e["entrance_skin_dose_gy"].number, expected, 1e-12 * expected);
  EXPECT_NEAR(e["entrance_surface_air_kerma_gy"].number, c.airKerma_Gy * used, 1e-12 * c.airKerma_Gy * used);
  const Json& totals = json["reports"].items.at(0)["totals"]["report"];
  EXPECT_NEAR(totals["entrance_skin_dose_sum_gy"].number, expected, 1e-12 * expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DoseReportRun, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

// The event's numbers against the single-beam mode's for the hand-worked beam (the window's tube
// defaults), and its skin dose against the hand formula.
void ExpectTheSingleBeam(const Json& e, double kv, double cu_mm, double width_cm, double height_cm, double fsd_cm,
                         double airKerma_Gy) {
  EXPECT_EQ(e["error"].text, "");
  EXPECT_NEAR(e["field_width_cm"].number, width_cm, 1e-12);
  EXPECT_NEAR(e["field_height_cm"].number, height_cm, 1e-12);
  EXPECT_NEAR(e["fsd_cm"].number, fsd_cm, 1e-12);
  EXPECT_NEAR(e["incident_air_kerma_gy"].number, airKerma_Gy, 1e-15);
  const Output single = RunOnShippedData({"--json", "--kv", Text(kv), "--added-al", "0", "--added-cu", Text(cu_mm), "--angle",
                                    "12", "--inherent-al", "2.5", "--waveform", "1", "--field",
                                    Text(width_cm) + "x" + Text(height_cm), "--fsd", Text(fsd_cm), "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  const Json beam = dbsf::testing::ParseJson(single.out);
  EXPECT_EQ(e["central_bsf"].number, beam["central_bsf"].number);
  EXPECT_EQ(e["hvl1_mm_al"].number, beam["hvl1_mm_al"].number);
  // The skin dose by the BSF of the method the event names, the same as the single beam's.
  EXPECT_EQ(e["bsf_method"].text, beam["bsf_method"].text);
  const double bsf = beam[e["bsf_method"].text == "point-source" ? "central_bsf_point_source" : "central_bsf"].number;
  const double expected = airKerma_Gy * bsf * beam["skin_air_muen_ratio"].number;
  EXPECT_NEAR(e["entrance_skin_dose_gy"].number, expected, 1e-12 * expected);
}

// Units whose reports leave their geometry out, given by the device settings file: a mini C-arm
// with no SID (its distance to the reference point only in the plane's accumulated dose data) and
// a radiography room with no distance at all.
TEST(DoseReportRun, FixedGeometryUnitsTakeTheirDistancesFromTheDeviceSettings) {
  TempFolder folder;
  FixtureReport mini;
  mini.model = "Mini One";
  mini.observerUid = "1.2.826.0.1.3680043.10.543.2";
  mini.totals = {{SinglePlane(), Num{"0.0000024", "Gy.m2"}, Num{"0.001", "Gy"}, std::nullopt,
                  "15cm in Front of Image Input Surface", Num{"300", "mm"}}};
  FixtureEvent small = TypicalEvent("1.2.3.32.1");
  small.sourceToDetector.reset();
  small.sourceToIsocenter.reset();
  small.sourceToReferencePoint.reset();
  small.referencePointCode.reset();
  small.fieldWidth = Num{"90", "mm"};  // at SID 45 cm: 6 x 4 cm at 30 cm, 24 cm2
  small.fieldHeight = Num{"60", "mm"};
  small.dap = Num{"0.0000024", "Gy.m2"};
  mini.events.push_back(small);
  const std::string miniPath = (folder / "mini.dcm").string();
  ASSERT_EQ(WriteDoseReport(mini, miniPath), "");

  FixtureReport room;
  room.model = "Room One";
  room.observerUid = "1.2.826.0.1.3680043.10.543.3";
  FixtureEvent chest = TypicalEvent("1.2.3.33.1");
  chest.type = StationaryAcquisition();
  chest.kvp = Num{"70", "kV"};
  chest.filters.clear();
  chest.sourceToDetector.reset();
  chest.sourceToIsocenter.reset();
  chest.sourceToReferencePoint.reset();
  chest.referencePointCode.reset();
  chest.referencePointText = "Unknown";
  chest.fieldWidth = Num{"300", "mm"};  // at SID 120 cm: 25 x 20 cm at 100 cm
  chest.fieldHeight = Num{"240", "mm"};
  chest.dap = Num{"0.0000605", "Gy.m2"};  // 1 mGy over 720 cm2 x (110/120)^2 at the reference point
  room.events.push_back(chest);
  const std::string roomPath = (folder / "room.dcm").string();
  ASSERT_EQ(WriteDoseReport(room, roomPath), "");

  // Without the settings: the room's error says what it needs.
  const Output bare = RunOnShippedData({"--rdsr", roomPath, "--json"});
  EXPECT_EQ(bare.status, 1);
  const Json bareJson = dbsf::testing::ParseJson(bare.out);
  const Json& refused = bareJson["reports"].items.at(0)["events"].items.at(0);
  EXPECT_NE(refused["error"].text.find("the report states no geometry for this event: give --fsd CM"), std::string::npos)
      << refused["error"].text;
  // A skin plane alone does not carry Dose (RP) there: the reference point's distance is still needed.
  const Output fsdOnly = RunOnShippedData({"--rdsr", roomPath, "--fsd", "100", "--json"});
  EXPECT_EQ(fsdOnly.status, 1);
  const Json fsdJson = dbsf::testing::ParseJson(fsdOnly.out);
  const std::string fsdError = fsdJson["reports"].items.at(0)["events"].items.at(0)["error"].text;
  EXPECT_NE(fsdError.find("reference_point_distance_cm of the device settings), so Dose (RP) cannot be carried to the skin"),
            std::string::npos)
      << fsdError;

  std::ofstream(folder / "devices.ini") << "[device]\nobserver_uid = 1.2.826.0.1.3680043.10.543.2\nsid_cm = 45\n"
                                        << "[device]\nmanufacturer = ACME Medical\nmodel = Room One\nsid_cm = 120\n"
                                        << "reference_point_distance_cm = 110\nskin_plane_fsd_cm = 100\n";
  const Output run = RunOnShippedData({"--rdsr", miniPath, roomPath, "--device-settings", (folder / "devices.ini").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json json = dbsf::testing::ParseJson(run.out);
  const Json& c = json["reports"].items.at(0)["events"].items.at(0);
  ExpectTheSingleBeam(c, 80, 0.3, 6.0, 4.0, 30.0, 0.001);
  EXPECT_EQ(c["sid_source"].text, "device_settings");
  EXPECT_EQ(c["d_rp_source"].text, "plane_totals");
  EXPECT_EQ(c["field_source"].text, "collimation");
  const Json& r = json["reports"].items.at(1)["events"].items.at(0);
  ExpectTheSingleBeam(r, 70, 0.0, 25.0, 20.0, 100.0, 0.001 * 1.1 * 1.1);
  EXPECT_EQ(r["sid_source"].text, "device_settings");
  EXPECT_EQ(r["d_rp_source"].text, "device_settings");
  EXPECT_EQ(r["skin_plane"].text, "fixed_fsd");
  for (const char* flag : {"sid_from_device", "d_rp_from_device", "fsd_from_device"}) {
    EXPECT_NE(r["flags"].text.find(flag), std::string::npos) << flag << ": " << r["flags"].text;
  }
}

// Whether the text is UTF-8, by the C library's converter (not the reader's own check).
bool IsUtf8(const std::string& text) {
  iconv_t converter = iconv_open("UTF-8", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  std::string out(text.size() + 16, '\0');
  char* inPointer = in.data();
  char* outPointer = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t status = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  return status != static_cast<std::size_t>(-1) && inLeft == 0;
}

TEST(DoseReportRun, CsvAndJsonAreUtf8ForReportsInLatin1OrWithBytesThatAreNotUtf8) {
  TempFolder folder;
  FixtureReport latin1;
  latin1.characterSet = "ISO_IR 100";
  latin1.manufacturer = "\xC5" "cme";
  FixtureEvent e = TypicalEvent("1.2.3.34.1");
  e.protocol = "Hj\xE4rta";
  latin1.events = {e};
  ASSERT_EQ(WriteDoseReport(latin1, folder / "latin1.dcm"), "");
  FixtureReport broken = latin1;
  broken.characterSet = "ISO_IR 192";  // but the bytes are still Latin-1
  ASSERT_EQ(WriteDoseReport(broken, folder / "broken.dcm"), "");
  ASSERT_FALSE(IsUtf8(e.protocol));  // the check can fail

  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "CSV");
    std::vector<std::string> arguments = {"--rdsr", (folder / "latin1.dcm").string(), (folder / "broken.dcm").string()};
    if (json) arguments.push_back("--json");
    const Output run = RunOnShippedData(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsUtf8(run.out));
    EXPECT_TRUE(IsUtf8(run.err));
    EXPECT_NE(run.out.find("Hj\xC3\xA4rta"), std::string::npos);              // converted from Latin-1
    EXPECT_NE(run.out.find("Hj\xEF\xBF\xBDrta"), std::string::npos);          // the byte that is not UTF-8, replaced
    EXPECT_NE((json ? run.out : run.err).find("text_not_utf8"), std::string::npos);
  }
}

// A file name is no report text, but it reaches the same CSV and JSON: a name in Latin-1 bytes
// (one that is read and one that is missing) must not make them invalid UTF-8.
TEST(DoseReportRun, CsvAndJsonAreUtf8ForFileNamesThatAreNotUtf8) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.36.1")};
  const std::string read = (folder / "Hj\xE4rta.dcm").string();
  const std::string missing = (folder / "Gr\xFCn.dcm").string();
  ASSERT_FALSE(IsUtf8(read));  // the check can fail
  ASSERT_EQ(WriteDoseReport(fixture, read), "");
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "CSV");
    std::vector<std::string> arguments = {"--rdsr", read, missing};
    if (json) arguments.push_back("--json");
    const Output run = RunOnShippedData(arguments);
    EXPECT_NE(run.status, 0);  // the missing file
    EXPECT_TRUE(IsUtf8(run.out)) << run.out;
    EXPECT_TRUE(IsUtf8(run.err)) << run.err;
    EXPECT_NE(run.out.find("rta.dcm"), std::string::npos) << run.out;  // the report read, under its name
    if (json) {
      EXPECT_NE(run.out.find("Gr\xEF\xBF\xBDn.dcm"), std::string::npos) << run.out;  // and the missing one
    }
  }
}

TEST(DoseReportRun, EachReportIsSummedUpOnStderrAndADeviceBlockThatMatchesNothingIsNamed) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.35.1"));
  FixtureEvent garbage = TypicalEvent("1.2.3.35.2");
  garbage.fieldWidth = Num{"2", "mm"};
  garbage.fieldHeight = Num{"5", "mm"};
  garbage.dap = Num{"0.00001", "Gy.m2"};
  fixture.events.push_back(garbage);
  FixtureEvent shutters = TypicalEvent("1.2.3.35.3");
  shutters.fieldWidth.reset();
  shutters.fieldHeight.reset();
  shutters.shutters = FixtureShutters{Num{"60", "mm"}, Num{"60", "mm"}, Num{"50", "mm"}, Num{"50", "mm"}};
  fixture.events.push_back(shutters);
  FixtureEvent noKvp = TypicalEvent("1.2.3.35.4");
  noKvp.kvp.reset();
  fixture.events.push_back(noKvp);
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const std::string devices = (folder / "devices.ini").string();
  std::ofstream(devices) << "# two rooms\n[device]\nmanufacturer = ACME Medical\nmodel = Angio One\n"
                         << "\n[device]\nmanufacturer = ACME Medical\nmodel = Angio Two\ntarget_angle_deg = 10\n";

  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "CSV");
    std::vector<std::string> arguments = {"--rdsr", path, path, "--device-settings", devices};
    if (json) arguments.push_back("--json");
    const Output run = RunOnShippedData(arguments);
    EXPECT_EQ(run.status, 1);
    const std::string summary = "report.dcm: 3 of 4 events computed; field from DAP for 1; field from shutters for 1; "
                                "1 not computed (see the error column)\n";
    const std::size_t first = run.err.find(summary);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(summary, first + 1), std::string::npos) << "once per report: " << run.err;
    const std::string unmatched = "devices.ini:6: the [device] block (manufacturer \"ACME Medical\", model \"Angio Two\") "
                                  "matches no device of the reports read\n";
    const std::size_t at = run.err.find(unmatched);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(unmatched, at + 1), std::string::npos) << "said once: " << run.err;
    EXPECT_EQ(run.err.find("devices.ini:2:"), std::string::npos) << run.err;
    if (json) {
      const Json parsed = dbsf::testing::ParseJson(run.out);
      EXPECT_EQ(parsed["reports"].items.at(0)["summary"].text, "3 of 4 events computed; field from DAP for 1; field from shutters for 1");
    }
  }
}

// 80 kV, Cu 0.3 mm, with the unit's measured HVL1 of 7.0 and 8.0 mm Al at 70 and 90 kV: 7.5 mm Al,
// and the beam is the single-beam mode's with --hvl1 7.5.
TEST(DoseReportRun, AMeasuredHvl1TableGivesTheAddedAluminiumAsHvl1Does) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.36.1"));
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  std::ofstream(folder / "devices.ini") << "[device]\nmanufacturer = ACME Medical\nmodel = Angio One\n"
                                        << "hvl1_mm_al = 70:0.3:7.0, 90:0.3:8.0\n";
  const Output run = RunOnShippedData({"--rdsr", path, "--device-settings", (folder / "devices.ini").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json json = dbsf::testing::ParseJson(run.out);
  const Json& e = json["reports"].items.at(0)["events"].items.at(0);
  EXPECT_NE(e["flags"].text.find("measured_hvl1 (measured HVL1 7.5 mm Al at 80 kV, Cu 0.3 mm"), std::string::npos)
      << e["flags"].text;
  const Output single = RunOnShippedData({"--json", "--kv", "80", "--hvl1", "7.5", "--added-cu", "0.3", "--angle", "12",
                                    "--inherent-al", "2.5", "--waveform", "1", "--field", "7.2x6", "--fsd", "60",
                                    "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  const Json beam = dbsf::testing::ParseJson(single.out);
  EXPECT_EQ(e["added_al_mm_for_hvl1"].number, beam["added_al_mm_for_hvl1"].number);
  EXPECT_EQ(e["hvl1_mm_al"].number, beam["hvl1_mm_al"].number);
  EXPECT_NEAR(e["hvl1_mm_al"].number, 7.5, 1e-3);
  EXPECT_EQ(e["central_bsf"].number, beam["central_bsf"].number);
  const double bsf = beam[e["bsf_method"].text == "point-source" ? "central_bsf_point_source" : "central_bsf"].number;
  const double expected = 0.001 * bsf * beam["skin_air_muen_ratio"].number;
  EXPECT_NEAR(e["entrance_skin_dose_gy"].number, expected, 1e-12 * expected);
}

// A procedure as makers write it (free-text reference points without their distance, 2 x 5 mm
// collimated fields, shutter containers with the SID only under a private code): with the defaults
// every event is computed, and the summary says on which fields.
TEST(DoseReportRun, EveryEventOfTheMakersPatternsIsComputedWithTheDefaults) {
  TempFolder folder;
  const std::string path = (folder / "vendor.dcm").string();
  ASSERT_EQ(WriteDoseReport(GeneratedVendorProcedure(16), path), "");
  const Output run = RunOnShippedData({"--rdsr", path, "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Json json = dbsf::testing::ParseJson(run.out);
  const Json& report = json["reports"].items.at(0);
  EXPECT_EQ(report["summary"].text, "16 of 16 events computed; field from DAP for 4; field from shutters for 4");
  for (const Json& e : report["events"].items) {
    const int n = static_cast<int>(e["event_number"].number) - 1;
    SCOPED_TRACE(n);
    EXPECT_EQ(e["error"].text, "");
    EXPECT_EQ(e["field_source"].text, n % 4 == 2 ? "dap" : n % 4 == 3 ? "shutters" : "collimation");
    EXPECT_EQ(e["d_rp_source"].text, n % 4 == 1 ? "isocenter_definition" : "event");
    EXPECT_EQ(e["sid_source"].text, n % 4 == 3 ? "final_distance" : "event");
  }
}

TEST(DoseReportRun, DeviceSettingsAndRefusedEventsInOneReport) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.31.1"));
  FixtureEvent high = TypicalEvent("1.2.3.31.2");
  high.kvp = Num{"151", "kV"};
  fixture.events.push_back(high);
  FixtureEvent zero = TypicalEvent("1.2.3.31.3");
  zero.kvp = Num{"0", "kV"};
  fixture.events.push_back(zero);
  FixtureEvent tiny = TypicalEvent("1.2.3.31.4");
  tiny.fieldWidth = Num{"15", "mm"};  // 0.9 cm at the skin
  tiny.dap = Num{"0.00000054", "Gy.m2"};  // 1 mGy over 9 x 60 mm at the reference point: consistent
  fixture.events.push_back(tiny);
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  std::ofstream(folder / "devices.ini") << "[device]\nmanufacturer = acme medical\nmodel = ANGIO ONE\n"
                                        << "target_angle_deg = 10\ninherent_al_mm = 3.5\nwaveform = 2\n";

  const Output report = RunOnShippedData({"--rdsr", path, "--device-settings", (folder / "devices.ini").string(), "--json"});
  EXPECT_EQ(report.status, 1) << report.err;
  const Json json = dbsf::testing::ParseJson(report.out);
  const auto& events = json["reports"].items.at(0)["events"].items;
  ASSERT_EQ(events.size(), 4u);
  const Output single = RunOnShippedData({"--json", "--kv", "80", "--added-al", "0", "--added-cu", "0.3", "--angle", "10",
                             "--inherent-al", "3.5", "--waveform", "2", "--field", "7.2x6", "--fsd", "60",
                             "--thickness", "0"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(events[0]["central_bsf"].number, dbsf::testing::ParseJson(single.out)["central_bsf"].number);
  EXPECT_EQ(events[0]["target_angle_deg"].number, 10.0);
  EXPECT_NE(events[1]["error"].text.find("above 150 kV"), std::string::npos) << events[1]["error"].text;
  EXPECT_EQ(events[1]["central_bsf"].kind, Json::Kind::Null);
  EXPECT_EQ(events[2]["error"].text, "no KVP");
  EXPECT_NE(events[3]["error"].text.find("outside 1 to 40 cm"), std::string::npos) << events[3]["error"].text;
  const Json& totals = json["reports"].items.at(0)["totals"]["report"];
  EXPECT_EQ(totals["events"].number, 4.0);
  EXPECT_EQ(totals["computed"].number, 1.0);
  EXPECT_NEAR(totals["entrance_skin_dose_sum_gy"].number, events[0]["entrance_skin_dose_gy"].number, 1e-18);
  EXPECT_NEAR(totals["dose_rp_gy"].number, 0.004, 1e-15);
}

// The tube settings that both modes take are refused by both alike: the same line on stderr, the
// same status, and nothing on stdout.
TEST(DoseReportRun, RefusesTheSettingsTheSingleBeamModeRefusesInItsWords) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.32.1"));
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const std::vector<std::vector<std::string>> settings = {
      {"--angle", "90"}, {"--angle", "0"}, {"--angle", "1e-320"}, {"--inherent-al", "-0.5"}, {"--fsd", "0"},
      {"--fsd", "-20"}};
  for (const std::vector<std::string>& setting : settings) {
    SCOPED_TRACE(setting[0] + " " + setting[1]);
    const Output single = RunOnShippedData(setting);
    std::vector<std::string> arguments = {"--rdsr", path};
    arguments.insert(arguments.end(), setting.begin(), setting.end());
    const Output report = RunOnShippedData(arguments);
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(single.err, "");
    EXPECT_EQ(report.err, single.err);
    EXPECT_EQ(report.out, "");
  }
}

TEST(DoseReportRun, BadFilesExit65AndTheCsvStillHoldsTheGoodReport) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events.push_back(TypicalEvent("1.2.3.32.1"));
  const std::string good = (folder / "good.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, good), "");
  const std::string image = (folder / "image.dcm").string();
  ASSERT_EQ(WriteImage(image), "");
  const std::string nested = (folder / "nested.dcm").string();
  ASSERT_EQ(WriteNestedReport(nested, 6000), "");  // would overflow the stack of DCMTK's reading
  const Output o = RunOnShippedData({"--rdsr", image, nested, good});
  EXPECT_EQ(o.status, 65);
  EXPECT_NE(o.err.find(image + ": DICOM, but not a structured report"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(nested + ": refused: its content is nested more than 200 levels deep"), std::string::npos)
      << o.err;
  std::istringstream lines(o.out);
  std::string header, row, extra;
  ASSERT_TRUE(std::getline(lines, header));
  ASSERT_TRUE(std::getline(lines, row));
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(row.rfind(good + ",1.2.3.32.1,", 0), 0u) << row;

  const std::string zeros = (folder / "zeros.dcm").string();
  std::ofstream(zeros).close();
  std::filesystem::resize_file(zeros, 1ULL << 30);  // sparse: no disk blocks
  const Output refused = RunOnShippedData({"--rdsr", zeros, "--json"});
  EXPECT_EQ(refused.status, 65);
  EXPECT_NE(refused.err.find(zeros + ": not a DICOM file"), std::string::npos) << refused.err;
  EXPECT_EQ(dbsf::testing::ParseJson(refused.out)["reports"].items.at(0)["file"].text, zeros);

  const Output usage = RunOnShippedData({"--rdsr"});
  EXPECT_EQ(usage.status, 64);
  EXPECT_NE(usage.err.find("needs at least one dose report file"), std::string::npos);
  const Output help = RunOnShippedData({"--rdsr", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--skin-plane"), std::string::npos);
}

// The program itself, as a shell runs it: rows on a real standard output, and a standard output
// that cannot be written (full disk, closed, no reader) ends the run with 73 and the cause.
TEST(DoseReportRun, TheProgramChecksItsStandardOutput) {
  TempFolder folder;
  FixtureReport fixture;
  fixture.events = {TypicalEvent("1.2.3.33.1"), TypicalEvent("1.2.3.33.2")};
  const std::string path = (folder / "report.dcm").string();
  ASSERT_EQ(WriteDoseReport(fixture, path), "");
  const std::vector<std::string> args = {"--data", kShare, "--rdsr", path};

  const dbsf::testing::Ran ok = dbsf::testing::RunProgram(args, folder.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '\n'), 3) << ok.out;
  for (const auto output : {dbsf::testing::StandardOutput::FullDisk, dbsf::testing::StandardOutput::Closed,
                            dbsf::testing::StandardOutput::ReaderGone}) {
    dbsf::testing::ProgramRun run;
    run.args = args;
    run.output = output;
    const dbsf::testing::Ran failed = dbsf::testing::RunProgram(run, folder.path());
    EXPECT_EQ(failed.status, 73) << failed.err;
    EXPECT_NE(failed.err.find("cannot write standard output"), std::string::npos) << failed.err;
  }
}

}  // namespace
}  // namespace dbsf::rdsr
